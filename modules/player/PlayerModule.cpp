// The player module as the installer sees it: loaded, asked for its interface and initialised with the
// host's value. Playback itself belongs to the product.
#include <windows.h>

#include "foundation/win/VXSupportInterfaces.h"

namespace {
class Player final : public IVXPlayerModule {
public:
    bool VXCALL Initialize(int hostValue) override {
        host_ = hostValue;
        return true;
    }

private:
    int host_ = 0;
};
}  // namespace

extern "C" __declspec(dllexport) IVXPlayerModule* WINAPI GetVXPlayerDLL() {
    static Player player;
    return &player;
}
