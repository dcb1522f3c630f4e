/*
 * Loads the product's support modules from one folder by full path, publishes their services, and
 * offers free functions that reach those services and fall back when a module is absent. One
 * process-wide VXSupportModules from Get keeps its State behind a critical section, and Load must
 * run before any service answers. Load maps the tools module and requires its product information
 * to initialise. It then tries each optional module in table order, keeping those whose entry
 * point answers, and routes the string library's no-case search and sort comparison through
 * g_current to the text service. Unload undoes this, removing the hooks before any module is
 * freed.
 */
#include "foundation/win/VXSupportModules.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "foundation/VXStringArray.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/WinText.h"

namespace {

// The tools module's file name, each character XOR 0x2B, so that the plain name is not in the binary.
constexpr char16_t kScrambleKey = 0x2B;
// Eleven entries. ToolsModuleName undoes the XOR on every call, so the readable name exists only
// in the VXString it returns.
constexpr char16_t kScrambledToolsName[11] = {0x7D, 0x73, 0x7F, 0x44, 0x44, 0x47, 0x58, 0x05, 0x4F, 0x47, 0x47};

// Source tag written with every log line from Load and ReinitializeProductInfo.
constexpr const char16_t* kSource = u"VXSupportModules";

// Index order in which the engine copies the modules beside the product (index 0: the tools module).
constexpr const wchar_t* kOtherModules[] = {VX_IMAGE_MODULE,  VX_READER_MODULE,    VX_DISC_MODULE,
                                            VX_PLAYER_MODULE, VX_WMFACTORY_MODULE, VX_TELEVISION_MODULE};
// Counts the tools module plus each table entry, so six table entries give 7. State::others has
// one slot per table entry, at the same index.
constexpr int kModuleCount = 1 + static_cast<int>(sizeof(kOtherModules) / sizeof(kOtherModules[0]));

// Non-copyable, because a CRITICAL_SECTION must not be copied or moved once it is initialised.
class CriticalSection {
public:
    CriticalSection() { ::InitializeCriticalSection(&cs_); }
    ~CriticalSection() { ::DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter() { ::EnterCriticalSection(&cs_); }
    void Leave() { ::LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

// Scope guard that enters on construction and leaves on destruction, so every early return in Load
// and the other locked members releases the section.
class Lock {
public:
    explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~Lock() { cs_.Leave(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CriticalSection& cs_;
};

// Only the "X:\" form counts. For example, u"D:\\m.dll" is true, while u"m.dll", u"D:m.dll" and
// u"D:/m.dll" are false.
bool HasDrive(std::u16string_view name) { return name.size() >= 3 && name[1] == u':' && name[2] == u'\\'; }
// True for any name that begins with two backslashes, including names with the "\\?\" prefix.
bool IsUnc(std::u16string_view name) { return name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\'; }

// The result is null when the export is missing, because GetProcAddress then returns NULL, so
// every caller tests it before calling.
template <class Fn>
Fn Entry(HMODULE module, const char* name) {
    // GetProcAddress returns a generic function pointer; going through void* keeps -Wcast-function-type quiet.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The critical-error message names the running program itself as the module that failed.
VXString InstallerPath() { return VXFileSystem::RunningProgramPath(); }

// GetTempPathW returns the folder with a trailing backslash. A result of 0 means failure, and a
// result above MAX_PATH is the size the buffer would need; in either case only the bare file name
// is used, which is relative to the current folder.
VXString DefaultLogPath() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    VXString path = (n > 0 && n <= MAX_PATH) ? VXString(temp) : VXString();
    return path + VXString(VX_LOG_FILE_NAME);
}

// Appends one line (UTF-8) to |path|: used only while the tools module's log is not available.
void AppendFallbackLog(const VXString& path, std::u16string_view source, std::u16string_view message) {
    // FILE_APPEND_DATA puts every write at the end of the file, and OPEN_ALWAYS creates the file
    // on first use. The sharing flags let other writers and readers keep the file open at the same
    // time.
    ScopedFile file(::CreateFileW(path.wc_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    // Local time with milliseconds, then the thread id in brackets. Every line is marked ERROR,
    // because the only caller is Load's critical-error path.
    VXString line = VXString::Formatted(u"%04d-%02d-%02d %02d:%02d:%02d.%03d [%d] ERROR ", now.wYear, now.wMonth,
                                        now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                                        static_cast<int>(::GetCurrentThreadId()));
    line += source;
    line += u": ";
    line += message;
    line += u"\r\n";
    // Converted to UTF-8 so the file holds bytes rather than UTF-16. No byte-order mark is
    // written.
    const std::string bytes = line.ToUtf8();
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int NoCaseSearch(std::u16string_view haystack, std::u16string_view needle, int start);
int ServiceSortCompare(std::u16string_view a, std::u16string_view b, unsigned options);

}  // namespace

// Everything Load sets up and Unload tears down. The lock guards Load, Unload, IsLoaded,
// ReinitializeProductInfo and LoadedModulePath, while the service getters read these fields
// without taking it.
struct VXSupportModules::State {
    // Mutable so that the const members IsLoaded and LoadedModulePath can take the lock.
    mutable CriticalSection lock;
    // Set at the start of Load, so a later call returns the first result without retrying. Only
    // Unload clears it.
    bool attempted = false;
    bool loaded = false;
    HINSTANCE instance = nullptr;
    VXString folder;

    // Owns the tools module's mapping. The tools and productInfo pointers come from that module,
    // so they are cleared together with the reset.
    ScopedModule toolsModule;
    VXString toolsPath;
    IVXTools* tools = nullptr;
    IVXProductInfo* productInfo = nullptr;

    struct Optional {
        ScopedModule module;
        VXString path;
    };
    // Slot i belongs to kOtherModules[i]. A slot's module is empty when loading failed or the
    // entry point was missing or refused.
    Optional others[kModuleCount - 1];

    IVXPlayerModule* player = nullptr;
    IVXImageModule* image = nullptr;
    IVXTelevisionModule* television = nullptr;
    // These two flags tell Unload which uninitialise exports it must call.
    bool readerInitialized = false;
    bool discInitialized = false;
    VXCreateReaderFn createInternetReader = nullptr;
    VXCreateReaderFn createGenericReader = nullptr;

    // Matches by text with wcscmp, so a different pointer to the same name still finds its slot.
    Optional& Other(const wchar_t* name) {
        for (int i = 0; i < kModuleCount - 1; ++i) {
            if (std::wcscmp(kOtherModules[i], name) == 0) return others[i];
        }
        return others[0];  // not reached: callers pass the table's own pointers
    }
};

namespace {
VXSupportModules* g_current = nullptr;  // the instance whose text search is installed in VXString

// Without a text service this falls back to a case-sensitive find, and a negative start is treated
// as 0. For example, finding u"b" in u"abc" from start -5 returns 1, and a miss returns -1.
int NoCaseSearch(std::u16string_view haystack, std::u16string_view needle, int start) {
    IVXTextService* text = g_current ? g_current->Text() : nullptr;
    if (!text) {
        const size_t at = haystack.find(needle, start < 0 ? 0 : static_cast<size_t>(start));
        return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
    }
    // The service wants terminated texts.
    const VXString h(haystack);
    const VXString n(needle);
    return text->Find(h.wc_str(), n.wc_str(), start, 3);
}

// The sort comparison installed while the modules are loaded. The string library holds a pointer to
// this function, which lives here and not in a module, so the pointer can never outlive its code; the
// service itself is asked on every call, and once the modules are gone the built-in comparison answers.
int ServiceSortCompare(std::u16string_view a, std::u16string_view b, unsigned options) {
    // The service is looked up on every call, so a comparison running during Unload sees null and
    // uses the built-in comparison.
    IVXTextService* text = g_current ? g_current->Text() : nullptr;
    if (!text) return VXDefaultStringCompare(a, b, options);
    const VXString first(a);
    const VXString second(b);
    // The service's flag is the inverse of the match-case option bit.
    const int ignoreCase = (options & kVXSortMatchCase) ? 0 : 1;
    const int result = text->Compare(first.wc_str(), second.wc_str(), ignoreCase);
    if (result != 0) return result;
    // Texts the service calls equal are ordered exactly, so a sort does not depend on its input order.
    return a == b ? 0 : VXDefaultStringCompare(a, b, options | kVXSortMatchCase);
}
}  // namespace

// Initialising a function-local static is thread-safe, so concurrent first calls share one
// instance.
VXSupportModules& VXSupportModules::Get() {
    // Created on first use and never destroyed: services may be asked for during static destruction.
    static VXSupportModules* instance = new VXSupportModules();
    return *instance;
}

VXSupportModules::VXSupportModules() : state_(std::make_unique<State>()) {}

VXSupportModules::~VXSupportModules() { Unload(); }

VXString VXSupportModules::ToolsModuleName() {
    VXString name;
    for (char16_t c : kScrambledToolsName) name += static_cast<char16_t>(c ^ kScrambleKey);
    return name;
}

int VXSupportModules::ModuleCount() { return kModuleCount; }

// Index 0 is the tools module, and indexes 1 to kModuleCount-1 follow kOtherModules. For example,
// index 1 gives VX_IMAGE_MODULE, and any out-of-range index gives an empty string.
VXString VXSupportModules::ModuleName(int index) {
    if (index == 0) return ToolsModuleName();
    if (index < 0 || index >= kModuleCount) return VXString();
    return VXString(kOtherModules[index - 1]);
}

// An absolute name is returned unchanged. Otherwise a backslash is added only if the folder lacks
// a separator, so u"C:\\App" with u"x.dll" gives u"C:\\App\\x.dll", and so does u"C:\\App\\". An
// empty folder yields the bare name, which LoadByFullPath then refuses.
VXString VXSupportModules::ModulePath(std::u16string_view folder, std::u16string_view name) {
    if (HasDrive(name) || IsUnc(name)) return VXString(name);
    VXString path(folder);
    if (!path.IsEmpty() && path[path.Length() - 1] != u'\\' && path[path.Length() - 1] != u'/') path += u'\\';
    path += name;
    return path;
}

// An empty moduleError is replaced by a generic reason, so the message never ends in a blank line.
VXString VXSupportModules::CriticalErrorText(const VXString& installerPath, const VXString& moduleError) {
    const VXString reason = moduleError.IsEmpty() ? VXString(u"Unknown error loading product information") : moduleError;
    return VXString::Formatted(
        u"The following module has failed to load:\r\n%s\r\n\r\nIt has reported the following error:\r\n\r\n%s"
        u"\r\n\r\nPlease reinstall the latest version of the program.",
        installerPath, reason);
}

namespace {

// Loads |path| by its full path only. Dependencies of the module come from its own folder and System32,
// never from the current folder or PATH.
ScopedModule LoadByFullPath(const VXString& path, DWORD* error) {
    *error = ERROR_SUCCESS;
    // A relative path is refused with ERROR_BAD_PATHNAME before the loader is called, so the
    // loader never searches for it.
    if (!(HasDrive(path.View()) || IsUnc(path.View()))) {
        *error = ERROR_BAD_PATHNAME;
        return ScopedModule();
    }
    HMODULE module =
        ::LoadLibraryExW(path.wc_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        // Systems without the restricted search flags: the altered search path still starts at the
        // module's own folder, and the name is a full path.
        module = ::LoadLibraryExW(path.wc_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    // The error is read straight after the call, before anything else can change the thread's last
    // error.
    if (!module) *error = ::GetLastError();
    return ScopedModule(module);
}

}  // namespace

// Holds the lock for the whole call and loads at most once until Unload. Failure of the tools
// module or its product information is fatal, while failure of an optional module is only noted in
// the log.
bool VXSupportModules::Load(const VXSupportLoadSettings& settings) {
    State& s = *state_;
    Lock lock(s.lock);
    // A second call repeats the first result, even a failure.
    if (s.attempted) return s.loaded;
    s.attempted = true;
    s.instance = settings.instance;
    s.folder = settings.moduleFolder;

    const VXString logPath = settings.fallbackLogPath.IsEmpty() ? DefaultLogPath() : settings.fallbackLogPath;
    VXString moduleError;
    bool toolsLoaded = false;

    s.toolsPath = ModulePath(s.folder.View(), ToolsModuleName().View());
    DWORD error = 0;
    s.toolsModule = LoadByFullPath(s.toolsPath, &error);
    if (s.toolsModule) {
        auto getTools = Entry<VXGetToolsFn>(s.toolsModule.get(), VX_ENTRY_GET_TOOLS);
        // The interface version is passed to the entry point, and a null answer makes the module
        // unusable.
        s.tools = getTools ? getTools(kVXToolsInterfaceVersion) : nullptr;
        if (!s.tools) {
            // A module without a usable entry point is of no use and must not stay mapped.
            s.toolsModule.reset();
        } else {
            toolsLoaded = true;
            // Initialize runs before any service is asked for. Silence is applied at once, so no
            // dialog from the module appears during loading when settings.silent is set.
            s.tools->Initialize(kVXModuleHostInstaller, s.instance);
            if (IVXMessageService* messages = s.tools->GetMessageService()) messages->SetSilent(settings.silent);
        }
    }

    bool productInfoReady = false;
    if (toolsLoaded) {
        s.productInfo = s.tools->GetProductInfo();
        if (s.productInfo) {
            VXDllString errorText(moduleError);
            // Any error text from Initialize lands in moduleError through errorText and is then
            // shown in the critical-error message.
            productInfoReady = s.productInfo->Initialize(L"", &errorText);
        }
    } else {
        moduleError = u"Failed to load VXTools";
    }

    // The error code in the detail comes from loading the tools module. It is 0 when the module
    // loaded but the product information failed.
    if (!productInfoReady) {
        const VXString text = CriticalErrorText(InstallerPath(), moduleError);
        IVXLog* log = toolsLoaded ? s.tools->GetLog() : nullptr;
        const VXString detail = VXString::Formatted(u"Critical Error: %s (module %s, error %d)", text, s.toolsPath,
                                                    static_cast<int>(error));
        if (log) {
            log->Write(AsWide(kSource), detail.wc_str(), kVXLogError);
        } else {
            AppendFallbackLog(logPath, kSource, detail.View());
        }
        if (!settings.silent) {
            ::MessageBoxW(nullptr, text.wc_str(), L"Critical Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
        // The tools module is told the instance is leaving while it is still mapped, just before
        // the reset frees it.
        if (toolsLoaded) s.tools->InstanceLeaving(s.instance);
        s.productInfo = nullptr;
        s.tools = nullptr;
        s.toolsModule.reset();
        return false;
    }

    // The hooks are installed only on success. Unload removes them only while g_current is still
    // this instance.
    s.loaded = true;
    g_current = this;
    VXSetNoCaseSearch(&NoCaseSearch);
    VXSetStringSortCompare(&ServiceSortCompare);

    IVXLog* log = s.tools->GetLog();
    // Writes informational lines only when the tools module has a log; otherwise they are dropped.
    auto note = [log](const VXString& line) {
        if (log) log->Write(AsWide(kSource), line.wc_str(), kVXLogInfo);
    };
    note(VXString(u"Loaded ") + s.toolsPath);

    for (int i = 0; i < kModuleCount - 1; ++i) {
        const wchar_t* name = kOtherModules[i];
        State::Optional& slot = s.others[i];
        slot.path = ModulePath(s.folder.View(), AsU16(name));
        slot.module = LoadByFullPath(slot.path, &error);
        if (!slot.module) {
            note(VXString::Formatted(u"Not loaded: %s (error %d)", slot.path, static_cast<int>(error)));
            continue;
        }
        HMODULE m = slot.module.get();
        bool keep = true;
        // Chosen by name. A table entry that matches no branch, such as VX_WMFACTORY_MODULE,
        // leaves keep true and stays mapped without any entry call.
        if (std::wcscmp(name, VX_PLAYER_MODULE) == 0) {
            auto get = Entry<VXGetPlayerFn>(m, VX_ENTRY_GET_PLAYER);
            s.player = get ? get() : nullptr;
            keep = s.player != nullptr;
            if (keep) s.player->Initialize(kVXModuleHostInstaller);
        } else if (std::wcscmp(name, VX_IMAGE_MODULE) == 0) {
            auto get = Entry<VXGetImageFn>(m, VX_ENTRY_GET_IMAGE);
            s.image = get ? get() : nullptr;
            keep = s.image != nullptr;
            if (keep) s.image->Initialize(kVXModuleHostInstaller);
        } else if (std::wcscmp(name, VX_TELEVISION_MODULE) == 0) {
            auto get = Entry<VXGetTelevisionFn>(m, VX_ENTRY_GET_TELEVISION);
            s.television = get ? get() : nullptr;
            keep = s.television != nullptr;
            if (keep) s.television->Initialize(kVXModuleHostInstaller);
        } else if (std::wcscmp(name, VX_READER_MODULE) == 0) {
            auto init = Entry<VXReaderInitializeFn>(m, VX_ENTRY_READER_INITIALIZE);
            // The two create exports are fetched only after initialisation succeeds. Either may
            // still be null, and the Create methods then return null.
            s.readerInitialized = init && init();
            keep = s.readerInitialized;
            if (keep) {
                s.createInternetReader = Entry<VXCreateReaderFn>(m, VX_ENTRY_CREATE_INTERNET_READER);
                s.createGenericReader = Entry<VXCreateReaderFn>(m, VX_ENTRY_CREATE_GENERIC_READER);
            }
        } else if (std::wcscmp(name, VX_DISC_MODULE) == 0) {
            auto init = Entry<VXDiscInitializeFn>(m, VX_ENTRY_DISC_INITIALIZE);
            s.discInitialized = init && init();
            keep = s.discInitialized;
        }
        // Reached only when the entry point was missing or refused, so the service pointer for
        // this module is already null or its flag is false before the module is freed.
        if (!keep) {
            note(VXString(u"Entry point missing or refused, module freed: ") + slot.path);
            slot.module.reset();
            continue;
        }
        note(VXString(u"Loaded ") + slot.path);
    }
    // True even if every optional module failed, so callers must test Player, Image, Television
    // and the reader results for null.
    return true;
}

// Hooks go first, so string calls on other threads fall back to the built-ins before the text
// service goes. The reader and disc exports are looked up again in modules that are still mapped,
// and every pointer is cleared before the modules are freed. With nothing loaded, each step finds
// null or false and only resets fields.
void VXSupportModules::Unload() {
    State& s = *state_;
    Lock lock(s.lock);
    if (g_current == this) {
        VXSetNoCaseSearch(nullptr);
        VXSetStringSortCompare(nullptr);
        g_current = nullptr;
    }
    if (s.tools) s.tools->InstanceLeaving(s.instance);
    if (s.readerInitialized) {
        if (auto uninit = Entry<VXReaderUninitializeFn>(s.Other(VX_READER_MODULE).module.get(),
                                                        VX_ENTRY_READER_UNINITIALIZE)) {
            uninit();
        }
    }
    if (s.discInitialized) {
        if (auto uninit =
                Entry<VXDiscUninitializeFn>(s.Other(VX_DISC_MODULE).module.get(), VX_ENTRY_DISC_UNINITIALIZE)) {
            uninit();
        }
    }
    s.player = nullptr;
    s.image = nullptr;
    s.television = nullptr;
    s.readerInitialized = false;
    s.discInitialized = false;
    s.createInternetReader = nullptr;
    s.createGenericReader = nullptr;
    for (auto& other : s.others) {
        other.module.reset();
        other.path.Empty();
    }
    s.productInfo = nullptr;
    s.tools = nullptr;
    s.toolsModule.reset();
    s.loaded = false;
    // Cleared so that Load can run again.
    s.attempted = false;
}

bool VXSupportModules::IsLoaded() const {
    Lock lock(state_->lock);
    return state_->loaded;
}

// Does nothing when the tools module is not loaded.
void VXSupportModules::SetSilent(bool silent) {
    if (IVXMessageService* messages = Messages()) messages->SetSilent(silent);
}

// These getters read without the lock. They return null before Load, after a failed Load and after
// Unload.
IVXTools* VXSupportModules::Tools() const { return state_->tools; }
IVXProductInfo* VXSupportModules::ProductInfo() const { return state_->productInfo; }
IVXSettings* VXSupportModules::Settings() const { return state_->tools ? state_->tools->GetSettings() : nullptr; }
IVXRegistry* VXSupportModules::Registry() const { return state_->tools ? state_->tools->GetRegistry() : nullptr; }
IVXTextService* VXSupportModules::Text() const { return state_->tools ? state_->tools->GetTextService() : nullptr; }
IVXFileSystem* VXSupportModules::FileSystem() const {
    return state_->tools ? state_->tools->GetFileSystem() : nullptr;
}
IVXDateService* VXSupportModules::Dates() const { return state_->tools ? state_->tools->GetDateService() : nullptr; }
IVXMessageService* VXSupportModules::Messages() const {
    return state_->tools ? state_->tools->GetMessageService() : nullptr;
}
IVXTranslation* VXSupportModules::Translation() const {
    return state_->tools ? state_->tools->GetTranslation() : nullptr;
}
IVXLog* VXSupportModules::Log() const { return state_->tools ? state_->tools->GetLog() : nullptr; }
IVXLocks* VXSupportModules::Locks() const { return state_->tools ? state_->tools->GetLocks() : nullptr; }
IVXArchive* VXSupportModules::Archive() const { return state_->tools ? state_->tools->GetArchive() : nullptr; }
IVXLocation* VXSupportModules::Location() const { return state_->tools ? state_->tools->GetLocation() : nullptr; }
IVXPlayerModule* VXSupportModules::Player() const { return state_->player; }
IVXImageModule* VXSupportModules::Image() const { return state_->image; }
IVXTelevisionModule* VXSupportModules::Television() const { return state_->television; }

// Null when the reader module is not loaded, was refused, or lacks this export.
IVXReaderStream* VXSupportModules::CreateInternetReader(const VXString& url) const {
    return state_->createInternetReader ? state_->createInternetReader(url.wc_str()) : nullptr;
}

IVXReaderStream* VXSupportModules::CreateGenericReader(const VXString& urlOrPath) const {
    return state_->createGenericReader ? state_->createGenericReader(urlOrPath.wc_str()) : nullptr;
}

// Runs only while loaded. A failure is logged through the tools log and returns false without
// notifying the tools module.
bool VXSupportModules::ReinitializeProductInfo() {
    State& s = *state_;
    Lock lock(s.lock);
    if (!s.loaded || !s.productInfo) return false;
    VXString error;
    VXDllString errorText(error);
    if (!s.productInfo->Initialize(L"", &errorText)) {
        if (IVXLog* log = s.tools->GetLog()) {
            log->Write(AsWide(kSource), (VXString(u"Product information not re-initialised: ") + error).wc_str(),
                       kVXLogError);
        }
        return false;
    }
    // The tools module is told only after a successful re-initialisation.
    s.tools->OnProductInfoReinitialized(0);
    return true;
}

// The name is matched case-insensitively against the tools name and each table entry. The path is
// returned only while that module is mapped, so unknown, failed or freed modules give an empty
// string.
VXString VXSupportModules::LoadedModulePath(std::u16string_view name) const {
    const State& s = *state_;
    Lock lock(s.lock);
    if (ToolsModuleName().EqualsNoCase(name)) return s.toolsModule ? s.toolsPath : VXString();
    for (int i = 0; i < kModuleCount - 1; ++i) {
        if (VXString(kOtherModules[i]).EqualsNoCase(name)) return s.others[i].module ? s.others[i].path : VXString();
    }
    return VXString();
}

// ---------------------------------------------------------------------------------------------------

VXString VXTranslate(std::u16string_view text) {
    // Returns the text unchanged when there is no translation service or Translate reports
    // failure.
    VXString source(text);
    IVXTranslation* translation = VXSupportModules::Get().Translation();
    if (!translation) return source;
    VXString result;
    VXDllString out(result);
    if (!translation->Translate(source.wc_str(), &out)) return source;
    return result;
}

namespace {

// The sink is two words that must change together; readers copy them under the lock and call outside
// it, so a slow sink never serialises the threads that log.
SRWLOCK g_sinkLock = SRWLOCK_INIT;
// Starts zero-initialised with a null write, so VXLog falls back until a sink is set.
VXLogSink g_sink;

}  // namespace

// Returns the previous sink so the caller can restore it later.
VXLogSink VXSetLogSink(VXLogSink sink) {
    ::AcquireSRWLockExclusive(&g_sinkLock);
    const VXLogSink old = g_sink;
    g_sink = sink;
    ::ReleaseSRWLockExclusive(&g_sinkLock);
    return old;
}

// Tries three outputs in order: an installed sink, then the tools log, then OutputDebugStringW
// with a line in the form "[source] message".
void VXLog(std::u16string_view source, std::u16string_view message, int level) {
    ::AcquireSRWLockShared(&g_sinkLock);
    const VXLogSink sink = g_sink;
    ::ReleaseSRWLockShared(&g_sinkLock);
    if (sink.write) {
        // Called outside the lock, so a sink may run on several threads at once.
        sink.write(sink.context, source, message, level);
        return;
    }
    const VXString s(source);
    const VXString m(message);
    if (IVXLog* log = VXSupportModules::Get().Log()) {
        log->Write(s.wc_str(), m.wc_str(), level);
        return;
    }
    const VXString line = VXString(u"[") + s + u"] " + m + u"\n";
    ::OutputDebugStringW(line.wc_str());
}

// Empty when there is no product information or GetName fails.
VXString VXProductName(int code) {
    VXString result;
    if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(result);
        if (!info->GetName(code, &out)) result.Empty();
    }
    return result;
}

VXString VXProductTextItem(int number) {
    VXString result;
    if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(result);
        if (!info->GetTextItem(number, &out)) result.Empty();
    }
    return result;
}

// The default goes to the service as well and is returned unchanged when there is no product
// information or the lookup fails.
VXString VXProductSetting(std::u16string_view path, std::u16string_view defaultValue) {
    const VXString fallback(defaultValue);
    IVXProductInfo* info = VXSupportModules::Get().ProductInfo();
    if (!info) return fallback;
    const VXString p(path);
    VXString result;
    VXDllString out(result);
    if (!info->GetSettingText(p.wc_str(), fallback.wc_str(), &out)) return fallback;
    return result;
}

// The service applies the default itself. Without product information the default comes straight
// back.
int VXProductSettingInt(std::u16string_view path, int defaultValue) {
    IVXProductInfo* info = VXSupportModules::Get().ProductInfo();
    if (!info) return defaultValue;
    const VXString p(path);
    return info->GetSettingInt(p.wc_str(), defaultValue);
}

// False when there is no product information.
bool VXProductFeature(int feature) {
    IVXProductInfo* info = VXSupportModules::Get().ProductInfo();
    return info && info->HasFeature(feature);
}

VXString VXShowMessage(HWND owner, std::u16string_view caption, std::u16string_view text,
                       std::initializer_list<std::u16string_view> labels, std::u16string_view defaultLabel,
                       std::u16string_view cancelLabel) {
    IVXMessageService* messages = VXSupportModules::Get().Messages();
    // Returns an empty string when there is no message service, no labels were given, or Show
    // returns a negative value.
    if (!messages || labels.size() == 0) return VXString();
    // At most 16 labels are passed, and later ones are dropped. The owned copies keep the
    // terminated texts alive until Show returns, because pointers points into them.
    VXString owned[16];
    const wchar_t* pointers[16] = {};
    int count = 0;
    for (std::u16string_view label : labels) {
        if (count == 16) break;
        owned[count] = VXString(label);
        pointers[count] = owned[count].wc_str();
        ++count;
    }
    const VXString c(caption);
    const VXString t(text);
    const VXString d(defaultLabel);
    const VXString x(cancelLabel);
    VXString chosen;
    VXDllString out(chosen);
    if (messages->Show(owner, c.wc_str(), t.wc_str(), pointers, count, d.wc_str(),
                       cancelLabel.empty() ? nullptr : x.wc_str(), &out) < 0) {
        return VXString();
    }
    return chosen;
}

// Returns an empty key pointer when the tools module offers no settings.
VXSettingsKeyPtr VXOpenSettingsGroup(std::u16string_view name, bool create) {
    IVXSettings* settings = VXSupportModules::Get().Settings();
    if (!settings) return VXSettingsKeyPtr();
    const VXString n(name);
    return VXSettingsKeyPtr(settings->OpenGroup(n.wc_str(), create));
}

// The root, create and view values are handed to the registry service unchanged.
VXSettingsKeyPtr VXOpenRegistryKey(HKEY root, std::u16string_view path, bool create, int view) {
    IVXRegistry* registry = VXSupportModules::Get().Registry();
    if (!registry) return VXSettingsKeyPtr();
    const VXString p(path);
    return VXSettingsKeyPtr(registry->OpenKey(root, p.wc_str(), create, view));
}

// A null key yields defaultValue. Otherwise the key receives fallback and kind, and result is
// returned.
VXString VXReadText(IVXSettingsKey* key, std::u16string_view name, std::u16string_view defaultValue, int kind) {
    VXString fallback(defaultValue);
    if (!key) return fallback;
    const VXString n(name);
    VXString result;
    VXDllString out(result);
    key->ReadText(n.wc_str(), fallback.wc_str(), kind, &out);
    return result;
}
