// The television module as the installer sees it: loaded, asked for its interface and initialised.
#include <windows.h>

#include "foundation/win/VXSupportInterfaces.h"

namespace {
class Television final : public IVXTelevisionModule {
public:
    bool VXCALL Initialize(int hostValue) override {
        host_ = hostValue;
        return true;
    }

private:
    int host_ = 0;
};
}  // namespace

extern "C" __declspec(dllexport) IVXTelevisionModule* WINAPI GetVXTelevisionDLL() {
    static Television television;
    return &television;
}
