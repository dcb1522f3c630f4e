// The support modules loaded into the process-wide loader from a scratch folder, with a product
// description whose settings live below a scratch key, for engine tests that use the product's
// settings groups, log and messages.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/win/CInstallQuestions.h"
#include "foundation/win/VXSupportModules.h"
#include "modules/ModuleTestSupport.h"

namespace seqtest {

inline const wchar_t* const kModuleFiles[] = {L"VXTools.dll",  L"VXReader.dll",     L"VXDisc.dll",
                                              L"VXPlayer.dll", L"VXImage.dll",      L"VXTelevision.dll",
                                              L"VXWMFactory.dll"};

inline std::string Description(const std::wstring& settingsKey, const char* mainProgram) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VXProduct version=\"1.0\">\n  <Identity>\n"
                       "    <Name code=\"0\">Sonarel</Name>\n    <Name code=\"1\">Sonarel 22</Name>\n"
                       "    <Name code=\"2\">Sonarel</Name>\n    <Name code=\"3\">Sonarel 22</Name>\n"
                       "    <Version>22.0.0.0</Version>\n    <MainProgram>") +
           mainProgram + "</MainProgram>\n    <LauncherName>Sonarel Launcher.exe</LauncherName>\n    <SettingsKey>" +
           vxtest::Utf8(settingsKey) + "</SettingsKey>\n  </Identity>\n</VXProduct>\n";
}

// Loads the modules into VXSupportModules::Get() for the life of the object.
class LoadedModules {
public:
    LoadedModules(const std::wstring& name, const char* mainProgram = "Sonarel.exe")
        : folder_(name), key_(name) {
        for (const wchar_t* file : kModuleFiles) {
            ::CopyFileW((vxtest::BinFolder() + file).c_str(), (folder_ / file).c_str(), FALSE);
        }
        vxtest::WriteBytes(folder_ / L"Product.xml", Description(key_.Path(), mainProgram));
        VXSupportLoadSettings settings;
        settings.moduleFolder = VXString(folder_.Path().c_str());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;
        settings.fallbackLogPath = VXString((folder_ / L"fallback.log").c_str());
        loaded_ = VXSupportModules::Get().Load(settings);
        if (loaded_) {
            VXSupportModules::Get().Log()->SetLogPath((folder_ / L"engine.log").c_str());
            VXSupportModules::Get().SetSilent(false);
        }
    }
    ~LoadedModules() { VXSupportModules::Get().Unload(); }
    bool Loaded() const { return loaded_; }
    const std::wstring& KeyPath() const { return key_.Path(); }
    const std::wstring& Folder() const { return folder_.Path(); }

private:
    vxtest::ScratchFolder folder_;
    vxtest::ScratchKey key_;
    bool loaded_ = false;
};

inline std::wstring ReadRegistryText(HKEY root, const std::wstring& key, const std::wstring& name) {
    wchar_t buffer[2048] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (::RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return L"<missing>";
    }
    return buffer;
}

// Nobody at the install: questions are logged and take their default answers.
inline IInstallQuestions& Unattended() {
    static CUnattendedQuestions questions;
    return questions;
}

}  // namespace seqtest
