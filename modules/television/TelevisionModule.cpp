// The television module as the installer sees it: loaded, asked for its interface and initialised.
#include <windows.h>

#include "InitializedModule.h"

extern "C" __declspec(dllexport) IVXTelevisionModule* WINAPI GetVXTelevisionDLL() {
    static InitializedModule<IVXTelevisionModule> television;
    return &television;
}
