// The image module as the installer sees it: loaded, asked for its interface and initialised. Image
// loading for the installer's own windows comes with the drawing service of the tools module.
#include <windows.h>

#include "InitializedModule.h"

extern "C" __declspec(dllexport) IVXImageModule* WINAPI GetVXImageAppDLL() {
    static InitializedModule<IVXImageModule> image;
    return &image;
}
