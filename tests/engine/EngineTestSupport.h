// The world the engine tests install into: the support modules loaded from a scratch folder with a
// fixture product description (names of Sonarel 22, settings below a scratch key), scratch registry
// roots for "machine" and "user", a location service with a scratch application-data folder, and
// helpers: a recording progress page and registrar, a second process that holds a file open without
// sharing, the system's list of replacements scheduled for the next start, and a driver that answers
// a sequence of message boxes.
//
// Everything is named with the process id and removed at the end, so test programs may run in
// parallel in one Wine prefix.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineResult.h"
#include "engine/win/CInstallEnvironment.h"
#include "engine/win/CInstallQuestions.h"
#include "foundation/VXStringPrint.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "modules/ModuleTestSupport.h"
#include "support/ChildProcessJob.h"
#include "support/LogCapture.h"

namespace vxtest {

// Builds the engine's string type from the wide character data; paths go to the engine through V
// and come back through W below.
inline VXString V(const std::wstring& text) { return VXString(text.c_str()); }

// Pending operations in the text the completion list stores them in.
inline VXStringArray PendingTexts(const std::vector<CPendingEntry>& entries) {
    // Each entry passes through PendingEntryText in order, so tests can compare against the
    // "kept|target" or "target|_REGISTERFILE" texts the completion list stores.
    VXStringArray texts;
    for (const CPendingEntry& entry : entries) texts.Add(PendingEntryText(entry));
    return texts;
}
inline std::wstring W(const VXString& text) { return std::wstring(text.wc_str()); }

// The path is read as is; a missing or unreadable file gives an empty string.
inline std::string FileBytes(const std::wstring& path) { return ReadBytes(path); }
// The name is appended straight to BinFolder(), so that folder's path has to end in a separator
// for the result to name a file inside it.
inline std::string FixtureBytes(const wchar_t* name) { return ReadBytes(BinFolder() + name); }

// Whether the file at |path| holds exactly the bytes of the fixture |name| (a short message otherwise:
// component files are binary).
inline ::testing::AssertionResult HoldsFixture(const std::wstring& path, const wchar_t* name) {
    // Both sides are read in full and compared byte for byte; the rest of the function only builds
    // a readable failure message.
    const std::string actual = ReadBytes(path);
    const std::string expected = FixtureBytes(name);
    // An empty expected never counts as a match, so a missing fixture cannot pass against a
    // missing or empty target (both would read as empty).
    if (!expected.empty() && actual == expected) return ::testing::AssertionSuccess();
    // This list only names what the file holds in the message; it plays no part in the pass or
    // fail decision.
    const char* fixtures[] = {"EngineComponentV1.dll", "EngineComponentV2.dll", "EngineComponentV2b.dll",
                              "EngineComponentPlain.dll", "ArgRecorder.exe"};
    // With no fixture match the message gives the size, for example "5120 other bytes", or says
    // the file is missing when nothing could be read.
    std::string holds = actual.empty() ? "nothing (missing or unreadable)" : std::to_string(actual.size()) + " other bytes";
    for (const char* fixture : fixtures) {
        // Fixture names are plain ASCII, so widening each char on its own gives the exact wide
        // name; a later match in the list replaces an earlier one.
        if (!actual.empty() && actual == ReadBytes(BinFolder() + std::wstring(fixture, fixture + strlen(fixture)))) holds = fixture;
    }
    return ::testing::AssertionFailure() << Utf8(path) << " holds " << holds << ", not " << Utf8(name);
}

inline bool CopyFixture(const wchar_t* name, const std::wstring& target) {
    // CopyFileW does not create folders, so every missing parent of the target is made first; the
    // result is ignored because the folder may already exist.
    const size_t slash = target.find_last_of(L'\\');
    if (slash != std::wstring::npos) ::SHCreateDirectoryExW(nullptr, target.substr(0, slash).c_str(), nullptr);
    // FALSE lets the copy overwrite a target that is already there, which is how tests put an
    // "installed" fixture in place before a case.
    return ::CopyFileW((BinFolder() + name).c_str(), target.c_str(), FALSE) != FALSE;
}

// Same parent-folder step as CopyFixture, so tests can write to deep paths below folders that do
// not exist yet.
inline bool WriteFileAt(const std::wstring& path, const std::string& bytes) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) ::SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
    return WriteBytes(path, bytes);
}

// ---------------------------------------------------------------------------------------------------
// Registry values as stored

struct StoredValue {
    // True only when the second query, the one that fetches the data, succeeded; a missing key or
    // value leaves it false with type REG_NONE and no bytes.
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;

    // Non-string types give an empty text rather than a reinterpretation of their bytes.
    std::wstring Text() const {
        if (!exists || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
        // The byte count is divided by the wide-character size, so an odd trailing byte is
        // dropped.
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        // Stored strings usually carry their terminator: "ab" written as 6 bytes becomes three
        // characters "ab\0" and is cut back to "ab" here.
        const size_t zero = text.find(L'\0');
        return zero == std::wstring::npos ? text : text.substr(0, zero);
    }
    // Missing values, other types and a DWORD of the wrong size all read as 0, so a test that
    // needs to tell 0 from absent checks exists as well.
    DWORD Number() const {
        DWORD value = 0;
        if (exists && type == REG_DWORD && bytes.size() == 4) memcpy(&value, bytes.data(), 4);
        return value;
    }
};

// Two queries: the first learns type and size with no buffer, the second fills a buffer of that
// size.
inline StoredValue ReadStored(HKEY root, const std::wstring& path, const std::wstring& name) {
    StoredValue value;
    HKEY key = nullptr;
    // A key that cannot be opened gives the default value: exists false, type REG_NONE.
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        value.exists = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.bytes.data(), &size) == ERROR_SUCCESS;
        // The second query reports the size it actually wrote, and the buffer is trimmed to it.
        value.bytes.resize(size);
    }
    ::RegCloseKey(key);
    return value;
}

// Opens for reading only to learn whether the key is there; the handle is closed straight away.
inline bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

// RegCreateKeyExW opens the key or creates it together with any missing keys above it, so a test
// can write into a path that does not exist yet.
inline bool WriteStored(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data,
                        DWORD size) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
    const bool ok = ::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

inline bool WriteStoredText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                            DWORD type = REG_SZ) {
    // The size includes the terminator: "abc" is written as 4 wide characters, that is 8 bytes.
    return WriteStored(root, path, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The number is passed by address with its own size of 4 bytes as REG_DWORD, which is exactly the
// shape Number() accepts back.
inline bool WriteStoredNumber(HKEY root, const std::wstring& path, const std::wstring& name, DWORD number) {
    return WriteStored(root, path, name, REG_DWORD, &number, sizeof number);
}

// ---------------------------------------------------------------------------------------------------
// The world

struct ProductFixture {
    // Goes into the Features element as written; tests look for feature codes such as 84 in this
    // text.
    std::wstring features = L"2;19";
    // Empty by default, giving an empty ObsoleteFiles element; tests set a ';'-separated list of
    // relative or absolute paths.
    std::wstring obsoleteFiles;
    std::wstring keyName = L"Sonarel 22";  // name code 3
    std::wstring mainProgram = L"Sonarel.exe";
};

class EngineWorld {
public:
    // Built on first use and shared by every test in the process, so tests call Reset at the start
    // instead of building their own world.
    static EngineWorld& Get() {
        static EngineWorld* world = new EngineWorld();  // lives until the process ends
        return *world;
    }

    // False when the support modules failed to load; fixtures assert on it first and print
    // LoadFailure().
    bool Loaded() const { return loaded_; }
    // The fallback log's contents, each byte widened to one wide character.
    const std::wstring& LoadFailure() const { return loadFailure_; }

    // "HKEY_CURRENT_USER\<RootPath()>\Machine" and "...\User" stand in for the two registry roots.
    const std::wstring& RootPath() const { return rootPath_; }
    // Both handles are opened with full access in the constructor and stay open for the life of
    // the process; Reset empties the trees below them but keeps the handles.
    HKEY Machine() const { return machine_; }
    HKEY User() const { return user_; }
    // The user's roaming application-data folder, and the product's own folder inside it.
    const std::wstring& Roaming() const { return roaming_; }
    const std::wstring& AppData() const { return appData_; }
    VXLocationService& Location() { return *location_; }

    // Roots for an install into the scratch world; |folder| holds the setup, system and fonts folders.
    CInstallRoots Roots(const std::wstring& folder) {
        CInstallRoots roots;
        roots.registry.Redirect(VXRegistryRoot::kLocalMachine, machine_);
        roots.registry.Redirect(VXRegistryRoot::kCurrentUser, user_);
        roots.setupFolder = V(folder + L"Setup Folder\\");
        roots.systemFolder = V(folder + L"System32\\");
        roots.fontsFolder = V(folder + L"Fonts\\");
        // The installer borrows the world's location service; the world owns it and it is never
        // freed.
        roots.location = location_.get();
        return roots;
    }

    // Rewrites the product description and has the product information read it again.
    bool SetProduct(const ProductFixture& product) {
        // When the description cannot be written, false is returned and the product information is
        // not read again, so the previous description stays in effect.
        if (!WriteBytes(modules_->Path() + L"Product.xml", Description(product))) return false;
        return VXSupportModules::Get().ReinitializeProductInfo();
    }

    // Empties both registry roots and puts the location service back to a non-portable state.
    void Reset() {
        ::RegDeleteTreeW(machine_, nullptr);
        ::RegDeleteTreeW(user_, nullptr);
        // Portable mode is switched off before the application-data path is settled and the
        // install path cleared, so both are worked out for a per-user install.
        location_->SetPortable(false);
        location_->SettleApplicationDataPath();
        location_->SetInstallPath(VXString(), false, false);
        // The product description goes back to the fixture defaults; the result of SetProduct is
        // not checked here.
        SetProduct(ProductFixture());
    }

    // With no destructor the world can never be destroyed, which matches the pointer in Get that
    // is never freed.
    ~EngineWorld() = delete;

private:
    EngineWorld() {
        // Done before any scratch folder or key is made and before any helper process is started.
        PutTestProcessIntoKillingJob();
        modules_ = std::make_unique<ScratchFolder>(L"engine-modules");
        data_ = std::make_unique<ScratchFolder>(L"engine-data");
        key_ = std::make_unique<ScratchKey>(L"engine");
        // The "Machine" and "User" subkeys of this scratch key stand in for the two registry
        // roots; the create results are ignored, so a failure leaves the handle null.
        rootPath_ = key_->Path();
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (rootPath_ + L"\\Machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &machine_, nullptr);
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (rootPath_ + L"\\User").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user_,
                          nullptr);
        // The product's data folder carries the version in its name, as the previous version's did.
        roaming_ = data_->Path() + L"Roaming\\";
        // The path names the product version, as the product's own data folder does; it sits below
        // the scratch roaming folder set up for the location service below.
        appData_ = roaming_ + L"Quorvel\\Sonarel 22\\";
        ::SHCreateDirectoryExW(nullptr, appData_.c_str(), nullptr);

        // The support modules and the language file are copied into the scratch module folder that
        // the loader reads from; a failed copy is ignored here and shows up as a load failure.
        for (const wchar_t* name : {L"VXTools.dll", L"VXReader.dll", L"VXDisc.dll", L"VXPlayer.dll", L"VXImage.dll",
                                    L"VXTelevision.dll", L"VXWMFactory.dll", L"Language English.xml"}) {
            ::CopyFileW((BinFolder() + name).c_str(), (modules_->Path() + name).c_str(), FALSE);
        }
        // The default description has to be in place before Load, which reads the product
        // information from this folder.
        WriteBytes(modules_->Path() + L"Product.xml", Description(ProductFixture()));

        VXLocationRoots roots;
        // Only the machine root is redirected for the location service; the installer roots in
        // Roots() redirect both.
        roots.registry.Redirect(VXRegistryRoot::kLocalMachine, machine_);
        // The process id keeps this name apart from other test processes running at the same time.
        roots.blockName = V(L"VXTest Engine Block " + Pid());
        // The application-data shell folder is pointed at the scratch roaming folder, so AppData()
        // is where the product's data lands.
        roots.shellFolders.push_back(VXShellFolderOverride{kShellApplicationData, V(roaming_)});
        // The location service's debug output is thrown away.
        roots.debugOutput = [](const VXString&) {};
        location_ = std::make_unique<VXLocationService>(roots);

        VXSupportLoadSettings settings;
        settings.moduleFolder = V(modules_->Path());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;  // a loading failure must not wait for anyone
        settings.fallbackLogPath = V(modules_->Path() + L"fallback.log");
        // Loaded once for the whole process; every fixture depends on this result through
        // Loaded().
        loaded_ = VXSupportModules::Get().Load(settings);
        if (loaded_) {
            VXSupportModules::Get().Messages()->SetSilent(false);  // the message tests answer the boxes
        } else {
            // On failure, the only detail available is what the loader wrote to the fallback log.
            const std::string log = ReadBytes(modules_->Path() + L"fallback.log");
            loadFailure_.assign(log.begin(), log.end());
        }
    }

    std::string Description(const ProductFixture& product) const {
        // Lies below the scratch "User" subkey; SettingsPath builds the same path, and the two
        // must stay in step.
        const std::wstring settingsKey = rootPath_ + L"\\User\\Software\\Quorvel\\Sonarel 22";
        // Fixture values are inserted as UTF-8 exactly as given; the main window class carries the
        // process id so that separate test processes do not find each other's windows.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<VXProduct version=\"1.0\">\n"
               "  <Identity>\n"
               "    <Name code=\"0\">Sonarel</Name>\n"
               "    <Name code=\"1\">Sonarel 22 Media Center</Name>\n"
               "    <Name code=\"2\">Sonarel</Name>\n"
               "    <Name code=\"3\">" + Utf8(product.keyName) + "</Name>\n"
               "    <Name code=\"5\">Sonarel</Name>\n"
               "    <Version>22.1.2.3</Version>\n"
               "    <WebAddress>https://www.vexton.example/sonarel/</WebAddress>\n"
               "    <MainProgram>" + Utf8(product.mainProgram) + "</MainProgram>\n"
               "    <LauncherName>Sonarel Launcher.exe</LauncherName>\n"
               "    <Features>" + Utf8(product.features) + "</Features>\n"
               "    <MainWindowClass>VXTest Engine Window " + Utf8(Pid()) + "</MainWindowClass>\n"
               "    <SettingsKey>" + Utf8(settingsKey) + "</SettingsKey>\n"
               "  </Identity>\n"
               "  <Product><ObsoleteFiles>" + Utf8(product.obsoleteFiles) + "</ObsoleteFiles></Product>\n"
               "</VXProduct>\n";
    }

    std::unique_ptr<ScratchFolder> modules_;
    std::unique_ptr<ScratchFolder> data_;
    std::unique_ptr<ScratchKey> key_;
    // The scratch key's path relative to HKEY_CURRENT_USER; Machine and User lie directly below
    // it.
    std::wstring rootPath_;
    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
    std::wstring roaming_;
    std::wstring appData_;
    // Created after the registry roots, since its roots take the machine handle.
    std::unique_ptr<VXLocationService> location_;
    bool loaded_ = false;
    std::wstring loadFailure_;
};

// The product's settings key (HKCU-relative) in the world.
inline std::wstring SettingsPath(const std::wstring& group = {}) {
    // Same path as the description's SettingsKey; a group such as "Installer\\Finalize" is
    // appended after a backslash.
    std::wstring path = EngineWorld::Get().RootPath() + L"\\User\\Software\\Quorvel\\Sonarel 22";
    if (!group.empty()) path += L"\\" + group;
    return path;
}

// ---------------------------------------------------------------------------------------------------
// Recording stand-ins

class RecordingPage final : public IInstallProgress {
public:
    // Every call is appended in order, so tests can check the first and last values and whether
    // they only move forward.
    void SetStatusText(const VXString& text) override { statuses.push_back(text); }
    void SetProgressRange(int minimum, int maximum) override { ranges.emplace_back(minimum, maximum); }
    void SetProgressPosition(int position) override { positions.push_back(position); }
    // Counted rather than acted on; the folder tests compare this count with the number of files
    // they install.
    void PumpMessages() override { ++pumps; }
    // No owner, so any message box the installer shows has no parent window.
    HWND OwnerWindow() override { return nullptr; }
    IInstallQuestions& Questions() override { return questions; }

    // A person at the boxes unless a test sets other answers.
    CMessageBoxQuestions questions;
    // Each recorded range as (minimum, maximum); the folder tests expect (0, 100) first.
    std::vector<VXString> statuses;
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    int pumps = 0;
};

class RecordingRegistrar final : public IComponentRegistrar {
public:
    struct Call {
        std::string kind;  // "inproc", "regsvr64", "unregister"
        VXString path;
    };
    // Every call is recorded and reported as a success, so the installer never takes its failure
    // path during these tests.
    bool RegisterInProcess(const VXString& path) override { return Record("inproc", path); }
    bool RegisterWith64BitRegistrar(const VXString& path) override { return Record("regsvr64", path); }
    bool Unregister(const VXString& path) override { return Record("unregister", path); }

    // Calls in the order they were made; tests clear the vector between cases.
    std::vector<Call> calls;

private:
    // Always returns true after recording the call.
    bool Record(const char* kind, const VXString& path) {
        calls.push_back(Call{kind, path});
        return true;
    }
};

// ---------------------------------------------------------------------------------------------------
// A file held open by another process

class FileHolder {
public:
    explicit FileHolder(const std::wstring& path) {
        // A per-process counter, so holders created one after another get different event names
        // even within one test.
        static int counter = 0;
        const std::wstring stem = L"VXTest Hold " + Pid() + L" " + std::to_wstring(++counter);
        // Manual-reset events created unsignalled; the helper process receives their names on its
        // command line.
        ready_ = ::CreateEventW(nullptr, TRUE, FALSE, (stem + L" ready").c_str());
        release_ = ::CreateEventW(nullptr, TRUE, FALSE, (stem + L" release").c_str());
        // The file path and both event names are quoted on the command line because they contain
        // spaces.
        std::wstring command = L"\"" + BinFolder() + L"HoldFile.exe\" \"" + path + L"\" \"" + stem + L" ready\" \"" + stem +
                               L" release\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // No handles are inherited and no console window is shown; CreateProcessW needs a writable
        // command buffer, hence data().
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                             &process_)) {
            ::CloseHandle(process_.hThread);
            // The wait ends either when the helper signals ready or when it exits.
            const HANDLE waits[2] = {ready_, process_.hProcess};
            // Held only when the ready event came first; a helper that exits, or no answer within
            // 20 s, leaves Held() false.
            held_ = ::WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0;
        }
    }
    ~FileHolder() {
        // The events are closed only after the helper has been told to let go and has been waited
        // for.
        Release();
        ::CloseHandle(ready_);
        ::CloseHandle(release_);
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool Held() const { return held_; }
    // Safe to call more than once: the process handle is cleared, so a later call, including the
    // one from the destructor, returns at once.
    void Release() {
        if (!process_.hProcess) return;
        ::SetEvent(release_);
        // The helper gets 20 s to close the file and exit after the release event; after that it
        // is terminated with exit code 9.
        if (::WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) ::TerminateProcess(process_.hProcess, 9);
        ::CloseHandle(process_.hProcess);
        process_.hProcess = nullptr;
        held_ = false;
    }

private:
    HANDLE ready_ = nullptr;
    HANDLE release_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool held_ = false;
};

// ---------------------------------------------------------------------------------------------------
// Replacements scheduled for the next start (the system's own list)

inline const wchar_t* SessionManagerKey() { return L"SYSTEM\\CurrentControlSet\\Control\\Session Manager"; }

// The value is a list of strings separated by zeros; entries come in pairs of source then target.
inline std::vector<std::wstring> PendingRenames() {
    std::vector<std::wstring> entries;
    const StoredValue value = ReadStored(HKEY_LOCAL_MACHINE, SessionManagerKey(), L"PendingFileRenameOperations");
    if (!value.exists) return entries;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(value.bytes.data());
    const size_t count = value.bytes.size() / sizeof(wchar_t);
    size_t start = 0;
    // Each zero ends one entry, so "a\0b\0\0" yields "a", "b" and a final empty entry.
    for (size_t i = 0; i < count; ++i) {
        if (text[i] == L'\0') {
            entries.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    // The list ends in an empty entry; keep pairs only.
    while (!entries.empty() && entries.size() % 2) entries.pop_back();
    return entries;
}

inline std::wstring Lower(std::wstring text) {
    // Folded one character at a time with towlower.
    for (wchar_t& c : text) c = static_cast<wchar_t>(::towlower(c));
    return text;
}

inline bool EndsWithNoCase(const std::wstring& text, const std::wstring& end) {
    const std::wstring a = Lower(text);
    const std::wstring b = Lower(end);
    // A suffix match, so whatever the system writes in front of a path does not prevent a match.
    return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
}

// True when the list holds "move |from| over |to|" (either side written in the system's own form).
inline bool HasPendingRename(const std::wstring& from, const std::wstring& to) {
    const std::vector<std::wstring> entries = PendingRenames();
    // Steps over pairs only: even entries are sources, odd entries targets, and both have to match
    // for the pair to count.
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        if (EndsWithNoCase(entries[i], from) && EndsWithNoCase(entries[i + 1], to)) return true;
    }
    return false;
}

// Takes every pair that mentions |folder| out of the list again, leaving other entries alone.
inline void RemovePendingRenamesUnder(const std::wstring& folder) {
    // Used by TearDown and between cases so that scheduled replacements into scratch folders do
    // not stay in the system's list.
    const std::vector<std::wstring> entries = PendingRenames();
    std::wstring kept;
    bool changed = false;
    const std::wstring needle = Lower(folder);
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        // A case-insensitive substring match on either side removes the whole pair.
        if (Lower(entries[i]).find(needle) != std::wstring::npos || Lower(entries[i + 1]).find(needle) != std::wstring::npos) {
            changed = true;
            continue;
        }
        // Kept pairs are rebuilt in their original order, each string followed by its zero.
        kept += entries[i] + L'\0' + entries[i + 1] + L'\0';
    }
    // Nothing is written when no pair matched, so the value is left exactly as it was.
    if (!changed) return;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManagerKey(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    // With nothing left the value is deleted instead of being written as an empty list.
    if (kept.empty()) {
        ::RegDeleteValueW(key, L"PendingFileRenameOperations");
    } else {
        // The extra zero ends the list as a whole; the size written includes it.
        kept += L'\0';
        ::RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                         static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
}

// ---------------------------------------------------------------------------------------------------
// Message boxes answered one after another

class DialogSequence {
public:
    struct Step {
        std::wstring answer;             // label of the button to press
        // Runs on the driver's thread after the dialog has been read and before its button is
        // pressed, so a test can free a file or remove an obstacle just before the engine acts on
        // the answer.
        std::function<void()> before;    // runs before the answer (may be empty)
    };

    // The thread starts in the constructor; it is declared after steps_, deadlineMs_ and seen_, so
    // those members are built before Run reads them.
    explicit DialogSequence(std::vector<Step> steps, int deadlineMs = 20000)
        : steps_(std::move(steps)), deadlineMs_(deadlineMs), thread_([this] { Run(); }) {}
    // Joins, so leaving the scope waits for the driver even when the test never calls Seen.
    ~DialogSequence() { Join(); }
    DialogSequence(const DialogSequence&) = delete;
    DialogSequence& operator=(const DialogSequence&) = delete;

    // Joins first, so seen_ is complete and no longer being written when it is returned.
    const std::vector<SeenDialog>& Seen() {
        Join();
        return seen_;
    }

private:
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    void Run() {
        for (const Step& step : steps_) {
            // Every step gets its own deadline, counted from when it starts waiting for its
            // dialog.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs_);
            HWND dialog = nullptr;
            for (;;) {
                // Checked every 20 ms until a dialog appears or the deadline passes.
                dialog = FindOwnDialog();
                if (dialog) break;
                // Stopping here leaves the remaining steps unanswered and seen_ shorter than
                // steps_.
                if (std::chrono::steady_clock::now() > deadline) return;  // the test sees fewer dialogs than steps
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // A short pause after the dialog appears, before its text and buttons are read.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            SeenDialog seen;
            // Fills |seen| with the caption, text and button labels, and returns the button whose
            // label matches the step's answer.
            HWND chosen = ReadDialog(dialog, step.answer, &seen);
            seen_.push_back(seen);
            // Runs after the dialog is recorded but before the answer is given.
            if (step.before) step.before();
            PressButton(dialog, chosen);
            // Waits up to 250 x 20 ms, that is 5 s, for the dialog to close after the press.
            for (int i = 0; i < 250 && ::IsWindow(dialog); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (::IsWindow(dialog)) {
                // Not accepted: end the dialog the hard way so the test reports instead of hanging.
                ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return;
            }
        }
    }

    std::vector<Step> steps_;
    int deadlineMs_;
    std::vector<SeenDialog> seen_;
    std::thread thread_;
};

}  // namespace vxtest
