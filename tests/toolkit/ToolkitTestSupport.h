// The toolkit tests' link to the tools module: the module beside the test program, loaded once, its
// window service, pump, drawing and dialogs given to the toolkit.
#pragma once

#include <windows.h>


#include <string>

#include "foundation/win/VXSupportInterfaces.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXToolkit.h"

namespace vxtest {

inline IVXTools* LoadToolsForToolkit() {
    static IVXTools* tools = [] {
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring folder(path);
        folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
        HMODULE module = ::LoadLibraryExW((folder + L"VXTools.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) return static_cast<IVXTools*>(nullptr);
        auto get = reinterpret_cast<VXGetToolsFn>(reinterpret_cast<void*>(::GetProcAddress(module, VX_ENTRY_GET_TOOLS)));
        IVXTools* loaded = get ? get(kVXToolsInterfaceVersion) : nullptr;
        if (loaded) {
            loaded->Initialize(kVXModuleHostInstaller, ::GetModuleHandleW(nullptr));
            VXToolkitSetServices(loaded->GetWindowService(), loaded->GetMessagePump());
            VXToolkitSetDrawingServices(loaded->GetDrawing(), loaded->GetDialogs());
        }
        return loaded;
    }();
    return tools;
}

}  // namespace vxtest
