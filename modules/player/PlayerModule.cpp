// The player module as the installer sees it: loaded, asked for its interface and initialised with the
// host's value. Playback itself belongs to the product.
#include <windows.h>

#include "InitializedModule.h"

extern "C" __declspec(dllexport) IVXPlayerModule* WINAPI GetVXPlayerDLL() {
    static InitializedModule<IVXPlayerModule> player;
    return &player;
}
