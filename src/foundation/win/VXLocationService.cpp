/*
 * Implements the location service over a process information block. The constructor maps the named
 * shared block, or falls back to a private one, and fills it only when it is still unfilled. Fill
 * records the program path, finds the install path from the portable marker or the installations
 * record, and settles the application-data path before it raises the filled flag. Getters read
 * path slots straight from the block, while folder queries ask Windows, the shell, the registry or
 * the module hooks anew on each call. The process-wide instance is created under a lock and kept
 * until the process exits.
 */
#include "foundation/win/VXLocationService.h"

#include <shlobj.h>
#include <windows.h>

#include <iterator>
#include <mutex>
#include <vector>

#include "foundation/VXDllString.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"
#include "version.h"

namespace {

using VXLocationRules::FolderOf;

// Name of the property, read and removed through the hooks' "Properties" store, that moves the
// product's temporary folder elsewhere.
constexpr char16_t kTempLocationSetting[] = u"File Location - Temp Location";
// GetModuleFileNameW is read into a buffer of this many characters; a longer path cannot be
// published anyway (a path slot holds 260).
constexpr DWORD kModulePathBuffer = 2080;

// True only for an existing entry that is not a folder; a missing path gives
// INVALID_FILE_ATTRIBUTES and so false.
bool FileExists(const VXString& path) {
    const DWORD attributes = ::GetFileAttributesW(path.wc_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder counterpart of FileExists: true only when the entry exists and carries the directory
// attribute.
bool FolderExists(const VXString& path) {
    const DWORD attributes = ::GetFileAttributesW(path.wc_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

VXString ModuleFileName(HMODULE module) {
    VXString path;
    // The call writes straight into the string's own buffer; ReleaseBuffer then sets the real
    // length, zero when nothing usable came back.
    wchar_t* buffer = path.GetBufferW(static_cast<int>(kModulePathBuffer));
    // A null module names the process's executable, which is how Fill gets the program path when
    // the roots give none.
    const DWORD length = ::GetModuleFileNameW(module, buffer, kModulePathBuffer);
    // A full buffer means the path was cut off: no path is better than a wrong one.
    path.ReleaseBuffer(length == 0 || length >= kModulePathBuffer ? 0 : static_cast<int>(length));
    return path;
}

// The module holding this code (the program itself, or a module the service is linked into).
VXString ThisModulePath() {
    HMODULE module = nullptr;
    // The address of this very function finds the module that contains it; with the
    // unchanged-refcount flag no FreeLibrary is owed for the handle.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&ThisModulePath), &module)) {
        return VXString();
    }
    return ModuleFileName(module);
}

// A folder from a Windows call that fills a buffer and answers the length it needs when the buffer is
// too small.
template <class Query>
VXString FolderFromWindows(Query query) {
    // On success these calls answer the copied length without the terminator; when the buffer is
    // short they answer the size needed, so length >= size is the too-small case.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length >= buffer.size()) {
        // The second try uses exactly the reported size; if the folder still does not fit, for
        // example because it changed in between, no folder is answered.
        buffer.resize(length + 1);
        length = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length >= buffer.size()) return VXString();
    }
    return VXWithTrailingBackslash(AsU16View(buffer.data(), length));
}

// Known folders that have no CSIDL number. SHGetKnownFolderPath is looked up at run time: Windows
// before Vista has none of these folders.
constexpr GUID kFolderDownloads = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
constexpr GUID kFolderPublic = {0xDFDF76A2, 0xC82A, 0x4D63, {0x90, 0x6A, 0x56, 0x44, 0xAC, 0x45, 0x73, 0x85}};
constexpr GUID kFolderUserProfiles = {0x0762D272, 0xC50A, 0x4BB0, {0xA3, 0x82, 0x69, 0x7D, 0xCD, 0x72, 0x9B, 0x80}};

VXString KnownFolder(const GUID& id) {
    using GetKnownFolderPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
    // GetModuleHandleW never loads shell32: when the process has not loaded it, no known folder
    // can be answered.
    HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
    if (!shell) return VXString();
    auto query = reinterpret_cast<GetKnownFolderPath>(
        reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetKnownFolderPath")));
    if (!query) return VXString();
    PWSTR path = nullptr;
    VXString folder;
    // Only a successful call with a returned path gives a folder; the buffer is freed whatever the
    // outcome, and CoTaskMemFree ignores null.
    if (SUCCEEDED(query(id, 0, nullptr, &path)) && path) folder = VXWithTrailingBackslash(AsU16(path));
    ::CoTaskMemFree(path);
    return folder;
}

VXString EnvironmentFolder(const wchar_t* name) {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH + 1);
    // Zero means the variable is not set, as with ProgramW6432 outside 64-bit Windows; a length
    // above MAX_PATH is the size needed, so a value that did not fit is dropped.
    if (length == 0 || length > MAX_PATH) return VXString();
    return VXWithTrailingBackslash(AsU16View(buffer, length));
}

// The key's default value goes to |defaultName| and each subkey becomes an entry with its
// install-path value, left empty when the subkey cannot be opened. A missing key gives no entries
// and leaves |defaultName| as it was.
std::vector<VXInstallationEntry> ReadInstallations(const VXRegistryRoots& registry, VXString& defaultName) {
    std::vector<VXInstallationEntry> entries;
    const VXRegistryKey installations = registry.Open(VXRegistryRoot::kLocalMachine, kInstallationsKeyPath, KEY_READ);
    if (!installations) return entries;
    defaultName = installations.Text(u"");
    for (const VXString& name : installations.SubKeyNames()) {
        VXInstallationEntry entry;
        entry.name = name;
        if (const VXRegistryKey subkey = installations.OpenSubKey(name.View(), KEY_READ)) {
            entry.path = subkey.Text(kInstallationPathValue);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The module answers from the loaded support modules; each answers empty while they are not loaded.
class SupportModuleHooks final : public IVXLocationModuleHooks {
public:
    VXString ProductDataFolder() override {
        VXString folder;
        if (IVXLocation* location = VXSupportModules::Get().Location()) {
            VXDllString out(folder);
            // A false answer from the module empties the result, so only a successful call yields
            // a folder; with no location module loaded the answer is empty.
            if (!location->GetProductDataFolder(&out)) folder.Empty();
        }
        return folder;
    }
    void InstallPathChanged(const VXString& path) override {
        // Nothing is told while no location module is loaded.
        if (IVXLocation* location = VXSupportModules::Get().Location()) location->OnInstallPathChanged(path.wc_str());
    }
    VXString LanguageName() override {
        VXString name;
        if (IVXTranslation* translation = VXSupportModules::Get().Translation()) {
            VXDllString out(name);
            // As with the product data folder, only a successful call from a loaded translation
            // module gives a language name.
            if (!translation->GetLanguageName(&out)) name.Empty();
        }
        return name;
    }
    VXString ReadProperty(const VXString& name) override {
        // The "Properties" group is opened anew on every read and removal; removal is skipped when
        // the group cannot be opened.
        VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", false);
        return VXReadText(properties.get(), name.View());
    }
    void RemoveProperty(const VXString& name) override {
        VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", false);
        if (properties) properties->DeleteValue(name.wc_str());
    }
};

SupportModuleHooks& DefaultHooks() {
    // A function-local static built on first use, so the constructor and SetModuleHooks(nullptr)
    // always find a live default.
    static SupportModuleHooks hooks;
    return hooks;
}

std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}

// Lives until the process ends: other modules may read the block up to the last moment.
VXLocationService*& InstanceSlot() {
    static VXLocationService* instance = nullptr;
    return instance;
}

}  // namespace

VXLocationService& VXLocationService::Instance() {
    // Creation and replacement share one lock, so concurrent first calls make a single service;
    // the returned reference is used after the lock is released.
    std::lock_guard<std::mutex> guard(InstanceLock());
    VXLocationService*& instance = InstanceSlot();
    if (!instance) instance = new VXLocationService();
    return *instance;
}

void VXLocationService::ResetInstance(VXLocationRoots roots) {
    std::lock_guard<std::mutex> guard(InstanceLock());
    VXLocationService*& instance = InstanceSlot();
    // The old service is destroyed before the new one is built, so the two never exist at once.
    delete instance;
    instance = nullptr;
    instance = new VXLocationService(std::move(roots));
}

VXLocationService::VXLocationService(VXLocationRoots roots) : roots_(std::move(roots)), hooks_(&DefaultHooks()) {
    // The default name is made from the major version and this process id, so each process has its
    // own block.
    blockName_ = roots_.blockName.IsEmpty() ? VXProcessInfoBlockName(VX_VERSION_MAJOR, ::GetCurrentProcessId())
                                            : roots_.blockName;
    // When mapping fails, a private block takes its place and IsShared() turns false; block_
    // points at one or the other from here on.
    if (memory_.Create(blockName_, kProcessInfoBlockSize)) {
        block_ = static_cast<VXProcessInfoBlock*>(memory_.GetData());
    } else {
        privateBlock_ = std::make_unique<VXProcessInfoBlock>();
        block_ = privateBlock_.get();
    }
    // Only an unfilled block is filled, and only filling makes this service the owner; otherwise
    // owner_ stays false and the owner-only setters refuse.
    if (block_->filled == 0) Fill();
}

VXLocationService::~VXLocationService() = default;

void VXLocationService::SetModuleHooks(IVXLocationModuleHooks* hooks) {
    // Null restores the default, so hooks_ is never null.
    hooks_ = hooks ? hooks : &DefaultHooks();
}

void VXLocationService::Fill() {
    // While filling_ is set, SetInstallPath does not tell the hooks, so the modules never hear of
    // the first filling.
    filling_ = true;
    // The reset comes before any slot is written, so the thread id and paths written below are not
    // cleared by it.
    VXResetProcessInfoBlock(*block_);
    block_->fillingThreadId = ::GetCurrentThreadId();
    // The program path must be in its slot before DetermineInstallPath runs: InstallerFolder reads
    // it back from there to look for the portable marker.
    const VXString program = roots_.programPath.IsEmpty() ? ModuleFileName(nullptr) : roots_.programPath;
    VXWritePathSlot(block_->programPath, program.View());  // too long: stays empty
    // The filling may set the install path whoever owns the block: nobody does yet.
    DetermineInstallPath(VXString(), true, false);
    // DetermineInstallPath may raise the portable flag, which this step reads, so the order of the
    // two calls matters.
    SettleApplicationDataPath();
    // Readers in other processes may look at any time: the flag goes up only once the content is there.
    ::MemoryBarrier();
    block_->filled = 1;
    // Ownership is granted only after the flag is up, and filling_ is lowered last.
    owner_ = true;
    filling_ = false;
}

VXString VXLocationService::ReadSlot(const char16_t (&slot)[kPathSlotLength]) const { return VXReadPathSlot(slot); }

bool VXLocationService::WriteFolderSlot(char16_t (&slot)[kPathSlotLength], const VXString& path) {
    // A folder is stored with its trailing backslash; the result tells whether it fit the slot.
    return VXWritePathSlot(slot, VXWithTrailingBackslash(path.View()).View());
}

void VXLocationService::Debug(const VXString& line) const {
    // A sink given by the roots takes every debug line; otherwise the line goes to the debugger.
    if (roots_.debugOutput) {
        roots_.debugOutput(line);
    } else {
        ::OutputDebugStringW(line.wc_str());
    }
}

VXString VXLocationService::ProgramPath() const { return ReadSlot(block_->programPath); }

// Keeps the drive and folder of the program path: "C:\Tools\setup.exe" gives "C:\Tools\".
VXString VXLocationService::InstallerFolder() const { return FolderOf(ProgramPath().View()); }

VXString VXLocationService::InstallPath() const { return ReadSlot(block_->installPath); }

bool VXLocationService::SetInstallPath(const VXString& path, bool alsoProgramPaths, bool onlyIfOwner) {
    // The owner check comes before any write, so a refused call changes nothing.
    if (onlyIfOwner && !owner_) return false;
    const VXString folder = VXWithTrailingBackslash(path.View());
    // One character of the slot is kept back, so at most kPathSlotLength - 1 characters fit; the
    // length is checked before writing, so an over-long path leaves every slot untouched.
    if (folder.Length() > kPathSlotLength - 1) return false;
    VXWritePathSlot(block_->installPath, folder.View());
    if (alsoProgramPaths) {
        VXWritePathSlot(block_->secondProgramPath, folder.View());
        VXWritePathSlot(block_->thirdProgramPath, folder.View());
    }
    // The hooks hear of every change after the first filling, while the debug line is written each
    // time, the filling included.
    if (!filling_) Hooks().InstallPathChanged(folder);
    Debug(VXString::Formatted(u"Vexton install path (process: %d): %s\r\n", ::GetCurrentProcessId(), folder));
    return true;
}

bool VXLocationService::DetermineInstallPath(const VXString& installationName, bool alsoProgramPaths,
                                             bool onlyIfOwner) {
    // The owner check is repeated here so that a non-owner neither searches nor raises the
    // portable flag.
    if (onlyIfOwner && !owner_) return false;
    bool portable = false;
    const VXString path = FindInstallPath(installationName, &portable);
    // The flag is only ever raised here, never lowered: a later search that finds no marker keeps
    // an earlier portable state.
    if (portable) block_->portable = 1;
    return SetInstallPath(path, alsoProgramPaths, onlyIfOwner);
}

VXString VXLocationService::FindInstallPath(const VXString& installationName, bool* portable) const {
    // |portable| may be null; it starts false and is set only when the marker is found.
    if (portable) *portable = false;
    const VXString programFolder = InstallerFolder();
    // The marker beside the program wins over every registered installation, and the answer is the
    // program's own folder.
    if (!programFolder.IsEmpty() && FileExists(programFolder + kPortableMarkerName)) {
        if (portable) *portable = true;
        return programFolder;
    }
    VXInstallPathQuery query;
    query.installationName = installationName;
    query.programFolder = programFolder;
    // The module path comes from the roots when set, otherwise from the module holding this code.
    query.modulePath = roots_.modulePath.IsEmpty() ? ThisModulePath() : roots_.modulePath;
    // ReadInstallations fills query.defaultName, so it must run before ChooseInstallPath reads the
    // query.
    const std::vector<VXInstallationEntry> entries = ReadInstallations(roots_.registry, query.defaultName);
    return VXLocationRules::ChooseInstallPath(entries, query);
}

VXString VXLocationService::SecondProgramPath() const { return ReadSlot(block_->secondProgramPath); }

bool VXLocationService::SetSecondProgramPath(const VXString& path) {
    // Unlike SetInstallPath these setters have no owner check and do not tell the hooks; false
    // means the folder did not fit the slot.
    return WriteFolderSlot(block_->secondProgramPath, path);
}

VXString VXLocationService::ThirdProgramPath() const { return ReadSlot(block_->thirdProgramPath); }

bool VXLocationService::SetThirdProgramPath(const VXString& path) {
    return WriteFolderSlot(block_->thirdProgramPath, path);
}

VXString VXLocationService::ApplicationDataPath() const { return ReadSlot(block_->applicationDataPath); }

void VXLocationService::SettleApplicationDataPath() {
    const VXString installPath = InstallPath();
    // A portable copy keeps its data beside itself; without an install path there is no such place.
    const VXString path = IsPortable() && !installPath.IsEmpty() ? installPath + u"Application Data\\"
                                                                 : ShellFolder(kShellApplicationData);
    // A path too long for the slot clears it rather than leaving an older value in place.
    if (!WriteFolderSlot(block_->applicationDataPath, path)) {
        VXWritePathSlot(block_->applicationDataPath, u"");
    }
}

bool VXLocationService::StartupFlag() const { return block_->startupFlag != 0; }

// Flags are stored in the block as 0 or 1.
void VXLocationService::SetStartupFlag(bool on) { block_->startupFlag = on ? 1 : 0; }

bool VXLocationService::IsPortable() const { return block_->portable != 0; }

void VXLocationService::SetPortable(bool on) { block_->portable = on ? 1 : 0; }

VXString VXLocationService::WindowsFolder() const {
    // A folder from the roots wins and is given a trailing backslash like the Windows answer.
    if (!roots_.windowsFolder.IsEmpty()) return VXWithTrailingBackslash(roots_.windowsFolder.View());
    // The shared Windows folder, also under a terminal server where each user has a private one.
    return FolderFromWindows([](wchar_t* buffer, UINT size) { return ::GetSystemWindowsDirectoryW(buffer, size); });
}

VXString VXLocationService::SystemFolder() const {
    if (!roots_.systemFolder.IsEmpty()) return VXWithTrailingBackslash(roots_.systemFolder.View());
    return FolderFromWindows([](wchar_t* buffer, UINT size) { return ::GetSystemDirectoryW(buffer, size); });
}

VXString VXLocationService::FontsFolder() const {
    const VXString windows = WindowsFolder();
    // An empty Windows folder gives empty, never a bare "Fonts\".
    return windows.IsEmpty() ? VXString() : windows + u"Fonts\\";
}

VXString VXLocationService::ProgramFilesFolder() const {
    VXString folder;
    if (const VXRegistryKey key =
            roots_.registry.Open(VXRegistryRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_READ)) {
        folder = key.Text(u"ProgramFilesDir");
    }
    // A missing key or value falls back to the default, and a registry value without a trailing
    // backslash gets one.
    if (folder.IsEmpty()) folder = u"C:\\Program Files\\";
    return VXWithTrailingBackslash(folder.View());
}

VXString VXLocationService::ShellFolder(int csidl) const {
    // Overrides are checked first, for the ids beyond the CSIDL range as well, so tests can
    // replace any folder the service answers.
    for (const VXShellFolderOverride& entry : roots_.shellFolders) {
        if (entry.csidl == csidl) return VXWithTrailingBackslash(entry.path.View());
    }
    switch (csidl) {
        case kShellDownloads: return KnownFolder(kFolderDownloads);
        case kShellPublic: return KnownFolder(kFolderPublic);
        case kShellUserProfiles: return KnownFolder(kFolderUserProfiles);
        case kShellProgramFilesNative: return EnvironmentFolder(L"ProgramW6432");
        case kShellCommonFilesNative: return EnvironmentFolder(L"CommonProgramW6432");
        default: break;
    }
    // Only numbers in the 16-bit CSIDL range reach SHGetFolderPathW; any other unlisted number,
    // such as 0x10006, answers empty.
    if (csidl < 0 || csidl > 0xFFFF) return VXString();
    wchar_t buffer[MAX_PATH + 1] = {};
    // Any result other than S_OK counts as no folder.
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return VXString();
    return VXWithTrailingBackslash(AsU16(buffer));
}

VXString VXLocationService::ProductDataFolder() const {
    // The module's folder wins; otherwise application data "C:\Users\a\AppData\Roaming\" gives
    // "C:\Users\a\AppData\Roaming\Quorvel\Generic\".
    const VXString folder = Hooks().ProductDataFolder();
    if (!folder.IsEmpty()) return VXWithTrailingBackslash(folder.View());
    const VXString applicationData = ApplicationDataPath();
    return applicationData.IsEmpty() ? VXString() : applicationData + u"Quorvel\\Generic\\";
}

VXString VXLocationService::DataFolder() const {
    // Fill sets the second program path together with the install path, so the two agree until
    // SetSecondProgramPath changes the former.
    VXString base = SecondProgramPath();
    if (base.IsEmpty()) base = InstallPath();
    return base.IsEmpty() ? VXString() : base + u"Data\\";
}

VXString VXLocationService::SkinsFolder() const {
    const VXString installPath = InstallPath();
    return installPath.IsEmpty() ? VXString() : installPath + u"Skins\\";
}

VXString VXLocationService::MiniViewSkinsFolder() const {
    const VXString skins = SkinsFolder();
    return skins.IsEmpty() ? VXString() : skins + u"Mini View\\";
}

VXString VXLocationService::StandardViewSkinsFolder() const {
    const VXString skins = SkinsFolder();
    return skins.IsEmpty() ? VXString() : skins + u"Standard View\\";
}

VXString VXLocationService::LoungescapeSkinsFolder() const {
    const VXString skins = SkinsFolder();
    return skins.IsEmpty() ? VXString() : skins + u"Loungescape\\";
}

VXString VXLocationService::MusicFolder() const {
    // Fallback chain: My Music, else "My Music\" under My Documents, else under the install path's
    // drive root, so "D:\Vexton\" leads to the root "D:\".
    const VXString music = ShellFolder(kShellMyMusic);
    if (!music.IsEmpty()) return music;
    VXString fallback = ShellFolder(kShellMyDocuments);
    if (fallback.IsEmpty()) fallback = VXLocationRules::RootOf(InstallPath().View());
    return VXLocationRules::MusicFolderFrom(fallback.View());
}

VXString VXLocationService::TemporaryFolder() const {
    const VXString setting = Hooks().ReadProperty(VXString(kTempLocationSetting));
    if (!setting.IsEmpty()) {
        const VXString folder = VXWithTrailingBackslash(setting.View()) + u"Quorvel\\";
        // The setting is used only when its folder tree can be made.
        if (VXFileSystem::CreateFolderTree(folder)) return folder;
        // A setting that names an unusable place would fail every download: forget it, and use the
        // product's own temporary folder as if it had never been set.
        Hooks().RemoveProperty(VXString(kTempLocationSetting));
    }
    const VXString data = ProductDataFolder();
    if (data.IsEmpty()) return VXString();
    const VXString folder = data + u"Temp\\";
    // Here the folder is answered whether or not it could be created.
    VXFileSystem::CreateFolderTree(folder);
    return folder;
}

VXString VXLocationService::ResourceFile(int kind, const VXString& name) const {
    const VXString data = DataFolder();
    if (data.IsEmpty() || name.IsEmpty()) return VXString();
    // The language is asked once and used both for the web-page folder choice and for localized
    // image names.
    const VXString language = Hooks().LanguageName();

    std::vector<VXString> folders;
    const std::u16string_view webPages = VXLocationRules::WebPagesFolder(kind);
    if (!webPages.empty()) {
        const VXString base = data + webPages;
        const VXString localized = language.IsEmpty() ? VXString() : base + language + u"\\";
        // Web pages search one folder only: the language's own when it exists on disk, otherwise
        // "English\", so "Deutsch" is used only if that folder is there.
        folders.push_back(!localized.IsEmpty() && FolderExists(localized) ? localized : base + u"English\\");
    } else {
        // Other kinds search the folders ResourceFolders lists, in order; for kResourceAny "Custom
        // Resources\" comes before "Default Resources\".
        for (const char16_t* folder : VXLocationRules::ResourceFolders(kind)) folders.push_back(data + folder);
    }

    if (name.StartsWith(VXLocationRules::kImagePrefix, true)) {
        // std::size counts the prefix array's terminator, hence the -1 that cuts off just its
        // characters.
        const VXString image = name.Mid(static_cast<int>(std::size(VXLocationRules::kImagePrefix)) - 1);
        if (image.IsEmpty()) return VXString();
        // Each folder, then each extension, is tried, with the localized name before the plain
        // one: "logo" with "Deutsch" and ".png" tries "logo - Deutsch.png", then "logo.png"; the
        // first existing file wins.
        for (const VXString& folder : folders) {
            for (const char16_t* extension : VXLocationRules::ImageExtensions()) {
                if (!language.IsEmpty()) {
                    VXString candidate = folder + image;
                    candidate.Append(u" - ", language.View(), extension);
                    if (FileExists(candidate)) return candidate;
                }
                const VXString candidate = folder + image + extension;
                if (FileExists(candidate)) return candidate;
            }
        }
        return VXString();
    }
    // Other names are taken as written, relative to each folder in turn.
    for (const VXString& folder : folders) {
        const VXString candidate = folder + name;
        if (FileExists(candidate)) return candidate;
    }
    return VXString();
}

VXString VXLocationService::ClonedLibraryMarker() const {
    const VXString applicationData = ApplicationDataPath();
    // Without an application-data path there is no marker path.
    if (applicationData.IsEmpty()) return VXString();
    return applicationData + u"Library\\" + kClonedLibraryMarkerName;
}
