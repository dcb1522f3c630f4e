// The image module as the installer sees it: loaded, asked for its interface and initialised. Image
// loading for the installer's own windows comes with the drawing service of the tools module.
#include <windows.h>

#include "foundation/win/VXSupportInterfaces.h"

namespace {
class Image final : public IVXImageModule {
public:
    bool VXCALL Initialize(int hostValue) override {
        host_ = hostValue;
        return true;
    }

private:
    int host_ = 0;
};
}  // namespace

extern "C" __declspec(dllexport) IVXImageModule* WINAPI GetVXImageAppDLL() {
    static Image image;
    return &image;
}
