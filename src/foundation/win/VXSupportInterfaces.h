// Everything that crosses the boundary between the installer and its run-time loaded support modules:
// the exported entry points, the interfaces they return and the constants both sides agree on.
//
// Rules for every interface in this file (other modules are compiled against them, possibly by another
// compiler):
//  - pure virtual, no data, no virtual destructor; operations in exactly the order written here; new
//    operations are only ever appended at the end of an interface, never inserted;
//  - only plain types cross: const wchar_t* in (null counts as empty), IVXDllString*/IVXDllBuffer* out,
//    integers, bools, Windows handles and structures; no STL, no exceptions (an operation that fails
//    returns false, -1, 0 or null as documented);
//  - objects a module creates on request (key objects, reader streams) are released explicitly with
//    their Release operation; the services returned by IVXTools belong to the tools module and stay
//    valid until the module is unloaded;
//  - a getter that returns null means the module does not offer that service (callers must handle it).
// Thread: services may be called from any thread unless an operation says otherwise; user-interface
// operations (message boxes) run on the calling thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "foundation/IVXDllString.h"

#if defined(_WIN64)
#define VXCALL
#else
#define VXCALL __stdcall
#endif

// ---------------------------------------------------------------------------------------------------
// Constants shared by the loader and the modules.

// Value passed to GetVXToolsDLL: the interface revision this file describes. A module that does not
// know it returns null.
constexpr int kVXToolsInterfaceVersion = 200048;
// Value passed to operation 0 (Initialize) of each module: the host is the install wizard.
constexpr int kVXModuleHostInstaller = 1;

// File names of the modules other than the tools module (whose name is stored scrambled by the loader).
#define VX_READER_MODULE L"VXReader.dll"
#define VX_DISC_MODULE L"VXDisc.dll"
#define VX_PLAYER_MODULE L"VXPlayer.dll"
#define VX_IMAGE_MODULE L"VXImage.dll"
#define VX_TELEVISION_MODULE L"VXTelevision.dll"
#define VX_WMFACTORY_MODULE L"VXWMFactory.dll"

// Name of the log file in the user's temporary folder. The tools module writes its log there unless
// told otherwise; the loader writes there when the tools module could not be loaded.
#define VX_LOG_FILE_NAME L"Sonarel Setup.log"

// ---------------------------------------------------------------------------------------------------
// Product information.

enum VXProductNameCode : int {
    kVXNameShort = 0,           // short product name
    kVXNameDisplay = 1,         // display name
    kVXNameUninstallPrefix = 2, // beginning of the product line's Uninstall key names
    kVXNameKey = 3,             // key name with major version (settings live under it)
    kVXNameDefaultClient = 5,   // Default Programs client name
};

class IVXProductInfo {
public:
    // Loads the description of |productName| (null or empty: the default product). On failure returns
    // false and, when it can say why, puts the reason into |errorText|. May be called again (the
    // portable install re-initialises after the location service moved the data folder).
    virtual bool VXCALL Initialize(const wchar_t* productName, IVXDllString* errorText) = 0;
    virtual bool VXCALL IsInitialized() = 0;
    // Name by code (VXProductNameCode). False and empty for an unknown code.
    virtual bool VXCALL GetName(int code, IVXDllString* out) = 0;
    virtual bool VXCALL GetVersion(IVXDllString* out) = 0;
    virtual bool VXCALL GetWebAddress(IVXDllString* out) = 0;
    virtual bool VXCALL GetMainProgram(IVXDllString* out) = 0;    // file name of the main program
    virtual bool VXCALL GetLauncherName(IVXDllString* out) = 0;   // file name of the launcher
    virtual bool VXCALL GetLauncherPath(IVXDllString* out) = 0;   // full path; empty when none
    virtual bool VXCALL GetDocumentExtension(IVXDllString* out) = 0;  // without the dot
    virtual bool VXCALL GetMimeTypes(IVXDllString* out) = 0;      // entries separated by ";"
    virtual bool VXCALL GetUrlProtocols(IVXDllString* out) = 0;   // entries separated by ";"
    virtual bool VXCALL GetStartMenuFolder(IVXDllString* out) = 0;
    virtual bool VXCALL GetStartMenuVersion(IVXDllString* out) = 0;
    // Numbered text items (15: download address of dependency setup files). False when absent.
    virtual bool VXCALL GetTextItem(int number, IVXDllString* out) = 0;
    // Product settings by a path "/*/Group/Name" (the first step matches the root whatever its name).
    // The text read gives |defaultValue| when the setting is absent; the integer read likewise.
    virtual bool VXCALL GetSettingText(const wchar_t* path, const wchar_t* defaultValue, IVXDllString* out) = 0;
    virtual int VXCALL GetSettingInt(const wchar_t* path, int defaultValue) = 0;
    // Feature test by number.
    virtual bool VXCALL HasFeature(int feature) = 0;
    // The running product: whether its main window exists, that window, and a request to close it that
    // returns when it closed or after a bounded wait.
    virtual bool VXCALL IsRunning() = 0;
    virtual HWND VXCALL GetMainWindow() = 0;
    virtual void VXCALL CloseRunning() = 0;

protected:
    ~IVXProductInfo() = default;
};

// ---------------------------------------------------------------------------------------------------
// Settings groups and registry keys: one key object type for both.

// Text kinds for ReadText and WriteText.
enum VXTextKind : int {
    kVXTextPlain = 0,     // REG_SZ
    kVXTextExpand = 2,    // REG_EXPAND_SZ on write; on read the stored text unchanged (not expanded)
};

// Registry views for IVXRegistry::OpenKey.
enum VXRegistryView : int {
    kVXViewDefault = 0,
    kVXView64 = 64,       // KEY_WOW64_64KEY
    kVXView32 = 32,       // KEY_WOW64_32KEY
};

class IVXSettingsKey {
public:
    virtual void VXCALL Release() = 0;
    // Full path of the key below its root, e.g. "Software\\Quorvel\\Sonarel 22\\Installer".
    virtual bool VXCALL GetPath(IVXDllString* out) = 0;
    virtual bool VXCALL HasValue(const wchar_t* name) = 0;
    // Text values (REG_SZ, REG_EXPAND_SZ; a REG_DWORD reads as its decimal text). Returns whether the
    // value was there; |out| gets |defaultValue| when it was not.
    virtual bool VXCALL ReadText(const wchar_t* name, const wchar_t* defaultValue, int kind, IVXDllString* out) = 0;
    // Integer values (REG_DWORD; a text value reads through the decimal rule). |defaultValue| when absent.
    virtual int VXCALL ReadInt(const wchar_t* name, int defaultValue) = 0;
    virtual bool VXCALL WriteText(const wchar_t* name, const wchar_t* value, int kind) = 0;
    virtual bool VXCALL WriteInt(const wchar_t* name, int value) = 0;
    // Raw access: the value's registry type and bytes, unchanged.
    virtual bool VXCALL ReadRaw(const wchar_t* name, DWORD* type, IVXDllBuffer* data) = 0;
    virtual bool VXCALL WriteRaw(const wchar_t* name, DWORD type, const uint8_t* data, DWORD size) = 0;
    virtual bool VXCALL DeleteValue(const wchar_t* name) = 0;
    // Deletes a subgroup (subkey) with everything below it.
    virtual bool VXCALL DeleteSubgroup(const wchar_t* name) = 0;
    virtual bool VXCALL DeleteAllValues() = 0;
    virtual bool VXCALL DeleteAllSubgroups() = 0;
    // Enumeration by index, 0 upwards, until false. List first, then change the key.
    virtual bool VXCALL GetValueName(int index, IVXDllString* out) = 0;
    virtual bool VXCALL GetSubgroupName(int index, IVXDllString* out) = 0;
    // True for a value that is not text (number, binary, list); false for text and for a missing value.
    virtual bool VXCALL IsNonTextValue(const wchar_t* name) = 0;
    // Copies a value, type and bytes unchanged, into |target|. |overwrite|: replace a value of the same
    // name there (otherwise an existing target value is kept and the copy counts as done).
    // |removeSource|: delete the value here after a successful copy.
    virtual bool VXCALL CopyValue(const wchar_t* name, IVXSettingsKey* target, bool overwrite, bool removeSource) = 0;
    // CopyValue for every value of this key. True when every value was copied.
    virtual bool VXCALL CopyAllValues(IVXSettingsKey* target, bool overwrite, bool removeSource) = 0;
    // A subgroup by name ("A\\B" allowed); null when it does not exist and |create| is false.
    virtual IVXSettingsKey* VXCALL OpenSubgroup(const wchar_t* name, bool create) = 0;

protected:
    ~IVXSettingsKey() = default;
};

// The product's named settings groups (below the product's settings root).
class IVXSettings {
public:
    // "Installer", "Installer\\Finalize", "Properties"...; empty name: the root group itself.
    // Null when the group does not exist and |create| is false, or cannot be opened.
    virtual IVXSettingsKey* VXCALL OpenGroup(const wchar_t* name, bool create) = 0;
    // Imports every settings file of |folder| (files "*.xml" with root "VXSettings", see the tools
    // module's documentation) into the product's settings. True when every file was imported.
    virtual bool VXCALL ImportFolder(const wchar_t* folder) = 0;
    // Full registry path of the settings root below HKEY_CURRENT_USER.
    virtual bool VXCALL GetRootPath(IVXDllString* out) = 0;

protected:
    ~IVXSettings() = default;
};

class IVXRegistry {
public:
    // Opens (or with |create| creates) |path| below |root| for reading and writing (read only when
    // writing is refused), in |view| (VXRegistryView). Null when it cannot be opened.
    virtual IVXSettingsKey* VXCALL OpenKey(HKEY root, const wchar_t* path, bool create, int view) = 0;

protected:
    ~IVXRegistry() = default;
};

// ---------------------------------------------------------------------------------------------------
// Small services.

class IVXTextService {
public:
    // Position of |pattern| in |text| at or after |start|, or -1. |flags| bit 1: ignore case (names are
    // folded locale-independently); the other bits are reserved (callers pass 3).
    virtual int VXCALL Find(const wchar_t* text, const wchar_t* pattern, int start, int flags) = 0;
    // Comparison for sorting texts people read: <0, 0, >0. |flags| 1: ignore case.
    virtual int VXCALL Compare(const wchar_t* a, const wchar_t* b, int flags) = 0;

protected:
    ~IVXTextService() = default;
};

class IVXFileSystem {
public:
    // True when |path| names an existing folder (trailing backslash or not).
    virtual bool VXCALL FolderExists(const wchar_t* path) = 0;
    // Creates every missing level of |path|. True when the folder exists afterwards.
    virtual bool VXCALL CreateFolderTree(const wchar_t* path) = 0;
    // Whether a path may be searched at all (not empty, no wildcard, not too long).
    virtual bool VXCALL IsUsablePath(const wchar_t* path) = 0;

protected:
    ~IVXFileSystem() = default;
};

class IVXDateService {
public:
    // Today's date as text for people (the user's short date format).
    virtual bool VXCALL GetCurrentDate(IVXDllString* out) = 0;
    // Parses an HTTP date (RFC 1123, RFC 850 or asctime form) into |utc|. False when it is not one.
    virtual bool VXCALL ParseHttpDate(const wchar_t* text, SYSTEMTIME* utc) = 0;
    // English three-letter names for HTTP dates: day 0 Sunday to 6 Saturday, month 1 to 12.
    virtual bool VXCALL GetDayName(int day, IVXDllString* out) = 0;
    virtual bool VXCALL GetMonthName(int month, IVXDllString* out) = 0;

protected:
    ~IVXDateService() = default;
};

class IVXMessageService {
public:
    // Shows a dialog with |caption|, |text| and one button per label (labels are shown translated and
    // returned as given). |defaultLabel| has the focus and answers Enter; |cancelLabel| (may be null)
    // answers Escape and the close box. Returns the index of the chosen label and puts that label into
    // |chosen|; -1 when nothing could be shown. In silent mode nothing is shown: the request is logged
    // and the default label is the answer.
    virtual int VXCALL Show(HWND owner, const wchar_t* caption, const wchar_t* text, const wchar_t* const* labels,
                            int labelCount, const wchar_t* defaultLabel, const wchar_t* cancelLabel,
                            IVXDllString* chosen) = 0;
    virtual void VXCALL SetSilent(bool silent) = 0;
    virtual bool VXCALL IsSilent() = 0;

protected:
    ~IVXMessageService() = default;
};

class IVXTranslation {
public:
    // The text in the current user-interface language; the text itself when there is no translation.
    virtual bool VXCALL Translate(const wchar_t* text, IVXDllString* out) = 0;
    // English name of the current language ("English", "German").
    virtual bool VXCALL GetLanguageName(IVXDllString* out) = 0;
    // Switches to a language by its English name. False (language unchanged) when it is not available.
    virtual bool VXCALL SetLanguage(const wchar_t* name) = 0;
    // Available languages by index, 0 upwards, until false.
    virtual bool VXCALL GetAvailableLanguage(int index, IVXDllString* out) = 0;

protected:
    ~IVXTranslation() = default;
};

enum VXLogLevel : int { kVXLogInfo = 0, kVXLogWarning = 1, kVXLogError = 2 };

class IVXLog {
public:
    // One line: time, thread, level, source name, message.
    virtual void VXCALL Write(const wchar_t* source, const wchar_t* message, int level) = 0;
    // Thread monitor: names threads in the log, so a hung install can be read from it.
    virtual bool VXCALL RegisterThread(DWORD threadId, const wchar_t* name) = 0;
    virtual bool VXCALL UnregisterThread(DWORD threadId) = 0;
    virtual bool VXCALL GetLogPath(IVXDllString* out) = 0;
    // Moves the log to |path| (null or empty: back to the default place). False when it cannot be opened.
    virtual bool VXCALL SetLogPath(const wchar_t* path) = 0;

protected:
    ~IVXLog() = default;
};

class IVXLocks {
public:
    // Takes the machine-wide lock |name| within |timeoutMs| (-1: no limit). True when it is now held
    // by the calling thread. Taking a lock the thread already holds counts (release as often).
    virtual bool VXCALL Take(const wchar_t* name, int timeoutMs) = 0;
    // Gives one hold of |name| back; false when the calling thread does not hold it.
    virtual bool VXCALL Give(const wchar_t* name) = 0;

protected:
    ~IVXLocks() = default;
};

// Asked between blocks of long operations; may be null where an operation takes one.
class IVXCancelCheck {
public:
    virtual bool VXCALL IsCancelled() = 0;

protected:
    ~IVXCancelCheck() = default;
};

class IVXArchive {
public:
    // Unpacks every entry of the zip file |zipPath| into |folder| (created when missing). Entries whose
    // names would leave the folder are refused. True when every entry was written; |errorText| says
    // what failed.
    virtual bool VXCALL Unzip(const wchar_t* zipPath, const wchar_t* folder, IVXDllString* errorText) = 0;
    // Decompresses a gzip file into |targetPath| (written anew). False on a damaged or truncated body
    // or when cancelled; the target is then deleted.
    virtual bool VXCALL GunzipFile(const wchar_t* sourcePath, const wchar_t* targetPath, IVXCancelCheck* cancel) = 0;
    // Decompresses a gzip file into |out|.
    virtual bool VXCALL GunzipToBuffer(const wchar_t* sourcePath, IVXDllBuffer* out, IVXCancelCheck* cancel) = 0;

protected:
    ~IVXArchive() = default;
};

class IVXLocation {
public:
    // The product's own data folder; false when the module has none (callers use their default).
    virtual bool VXCALL GetProductDataFolder(IVXDllString* out) = 0;
    // Told when the install path changed.
    virtual void VXCALL OnInstallPathChanged(const wchar_t* path) = 0;

protected:
    ~IVXLocation() = default;
};

// ---------------------------------------------------------------------------------------------------
// The window toolkit's services. The toolkit's objects live in the host's image; the window service
// knows them only as opaque pointers and reaches them through the message entry the host registers.

// Called by the service's window procedure for every message of a window of the toolkit's classes.
// |object| is the toolkit object attached to |window|, or null while the window is being created and
// not attached yet (the host then looks at its own creation record). Return TRUE with |*result| set
// when the message was handled; FALSE lets the service run the default procedure (DefWindowProcW, or
// the window's previous procedure when it was subclassed). Thread: the window's thread.
using VXWndMessageEntryFn = BOOL(VXCALL*)(void* context, void* object, HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam, LRESULT* result);
// Told whenever a window of the toolkit gains or loses the keyboard focus.
using VXFocusListenerFn = void(VXCALL*)(void* context, HWND window, BOOL gained);

class IVXWindowService {
public:
    // The host's message entry (one per process; a second call replaces the first, null removes it).
    virtual void VXCALL SetMessageEntry(VXWndMessageEntryFn entry, void* context) = 0;
    // The window procedure to register for the toolkit's window classes.
    virtual WNDPROC VXCALL GetWindowProcedure() = 0;
    // Handle table. Attach binds |window| to |object|, removing any earlier handle of |object| and any
    // earlier object of |window|. False for a null or dead window or a null object.
    virtual bool VXCALL Attach(HWND window, void* object) = 0;
    // Forgets |window| (and restores its previous procedure when it was subclassed).
    virtual void VXCALL Detach(HWND window) = 0;
    virtual void* VXCALL ObjectFromHandle(HWND window) = 0;
    virtual HWND VXCALL HandleFromObject(void* object) = 0;
    // Installs the service's procedure on an existing window and returns its previous procedure (what
    // the object then calls for default handling); null when the window cannot be subclassed. The
    // window should be attached first, so no message is lost.
    virtual WNDPROC VXCALL Subclass(HWND window) = 0;
    // Translates and dispatches one message taken from the queue. False for a null message.
    virtual bool VXCALL DispatchQueued(const MSG* message) = 0;
    // Focus listener: the toolkit tells it of every focus change; it keeps the last window that had the
    // focus and tells the listener the host registered (null removes it).
    virtual void VXCALL NotifyFocus(HWND window, BOOL gained) = 0;
    virtual HWND VXCALL GetFocusWindow() = 0;
    virtual void VXCALL SetFocusListener(VXFocusListenerFn listener, void* context) = 0;
    // Dots per inch of the monitor that shows |window| (null: the primary monitor); 96 when unknown.
    virtual int VXCALL GetDpi(HWND window) = 0;
    // |units| (1/96 inch) in pixels for |window|'s monitor, rounded half away from zero.
    virtual int VXCALL ScaleUnits(HWND window, int units) = 0;

protected:
    ~IVXWindowService() = default;
};

// The message loop of the application object and the toolkit's pumps.
class IVXMessagePump {
public:
    // Waits for the next message of the calling thread, translates and dispatches it through the
    // window service. False when the message is WM_QUIT or the queue failed; |message| gets it.
    virtual bool VXCALL Step(MSG* message) = 0;
    // Dispatches every message already queued for |window| (null: every window of the thread) without
    // waiting, until the queue is empty or |*stop| (may be null) is non-zero. Returns how many.
    virtual int VXCALL PumpPending(HWND window, const volatile LONG* stop) = 0;

protected:
    ~IVXMessagePump() = default;
};

// The look of the program's windows: the skin and the title-bar icon.
class IVXAppearance {
public:
    // The image |name| of the current skin's folder ("<name>.ico", else "<name>.png") becomes the
    // title-bar icon. False (icon unchanged) when no such image loads.
    virtual bool VXCALL SetTitleBarIcon(const wchar_t* name) = 0;
    // The title-bar icon at |size| pixels, or null; owned by the service until it is unloaded.
    virtual HICON VXCALL GetTitleBarIcon(int size) = 0;
    // The skin: a folder holding "main.xml" (skin folder + skin name). False (skin unchanged) when the
    // folder is not a valid skin; null or empty goes back to the built-in look.
    virtual bool VXCALL SetSkin(const wchar_t* folder) = 0;
    // The current skin folder with a trailing backslash; empty for the built-in look.
    virtual bool VXCALL GetSkin(IVXDllString* out) = 0;

protected:
    ~IVXAppearance() = default;
};

// The setup's language selection.
class IVXLanguageChooser {
public:
    // Shows a popup owned by |owner| that lists the available languages with the current one
    // selected. On OK the chosen language becomes the language of every later translated text, is
    // stored for the next run and is put into |chosen|; returns true. False when the popup was
    // cancelled or could not be shown (language unchanged). Thread: a user-interface thread.
    virtual bool VXCALL ShowSelection(HWND owner, IVXDllString* chosen) = 0;

protected:
    ~IVXLanguageChooser() = default;
};

// Services of the drawing and the downloads. Their interfaces are added here by the issues that build
// them; until then the tools module answers null for each.
// Drawing: the skin's elements, colours and images, fonts, formatted text and image files.
//
// A skin is a folder whose "main.xml" has the root "PVMS" with a "MAINFRAME" element; the elements,
// colours and images it describes are documented in the sample skin's "Skin format.txt". Element names
// are "Element" or "Element::Part" ("Frame::Button", "ProgressBar::Front") and compare without regard
// to case. Whatever a skin does not describe, or describes wrongly, is drawn with the built-in look, so
// every name the toolkit uses always draws. Sizes are in pixels at the |dpi| passed (96 is 100 %).

// Visual states (the low four bits of a drawing state).
enum VXElementState : int {
    kVXStateNormal = 0,
    kVXStateHot = 1,       // the pointer is over it
    kVXStatePressed = 2,
    kVXStateDisabled = 3,
};
// Added to the visual state for elements that show a check or a selection.
constexpr int kVXStateChecked = 0x10;
constexpr int kVXStateMixed = 0x20;  // partly checked

// Font flags (GetFont, and the base font of formatted text).
enum VXFontFlags : int {
    kVXFontBold = 1,
    kVXFontUnderline = 2,
    kVXFontLarge = 4,  // the header title size
};

// Formatted-text flags.
enum VXTextLayoutFlags : int {
    kVXTextCenter = 1,      // each line centred
    kVXTextRight = 2,       // each line right-aligned
    kVXTextMiddle = 4,      // the block centred vertically in the rectangle
    kVXTextSingleLine = 8,  // no wrapping at the rectangle's width
};

class IVXImage {
public:
    virtual void VXCALL Release() = 0;
    virtual int VXCALL GetWidth() = 0;
    virtual int VXCALL GetHeight() = 0;
    // Draws the image scaled to |rect| over what is there, keeping its own transparency, with the
    // extra opacity |alpha| (0 invisible to 255 opaque). Thread: the thread that owns |dc|.
    virtual bool VXCALL Draw(HDC dc, const RECT* rect, int alpha) = 0;

protected:
    ~IVXImage() = default;
};

class IVXDrawing {
public:
    // Reads the skin in |folder|. Returns false when the folder holds no readable skin (no "main.xml",
    // not well formed, root not "PVMS", no "MAINFRAME"): the built-in look is then used. Null or empty:
    // the built-in look (true). Call on the user-interface thread before windows paint.
    virtual bool VXCALL LoadSkin(const wchar_t* folder) = 0;
    // The folder of the skin in use, with a trailing backslash; empty for the built-in look.
    virtual bool VXCALL GetSkinFolder(IVXDllString* out) = 0;
    // Whether |name| can be drawn (always true for the names of the built-in look).
    virtual bool VXCALL HasElement(const wchar_t* name) = 0;
    // Draws |name| for |state| (VXElementState plus kVXStateChecked/kVXStateMixed) into |rect|. False
    // (nothing drawn) for an unknown name.
    virtual bool VXCALL DrawElement(HDC dc, const RECT* rect, const wchar_t* name, int state, int dpi) = 0;
    // The size the element asks for, in pixels (0 for a dimension it leaves open). False when unknown.
    virtual bool VXCALL GetElementSize(const wchar_t* name, int dpi, SIZE* size) = 0;
    // Colour |color| ("TextColor", "OverTextColor", "BackColor"...) of |name|: the part's own, else its
    // element's ("Frame" for "Frame::Button"). False when neither defines it (|out| unchanged).
    virtual bool VXCALL GetColor(const wchar_t* name, const wchar_t* color, COLORREF* out) = 0;
    // Draws the skin image |name| ("Checked", "GrayedCheck", "Unchecked") into |rect| with opacity
    // |alpha| (0 to 255). False for an unknown name.
    virtual bool VXCALL DrawSkinImage(HDC dc, const RECT* rect, const wchar_t* name, int alpha, int dpi) = 0;
    // Loads a PNG or JPEG file (whatever the Windows imaging component decodes). Null on failure, with
    // the reason in |errorText| (may be null). The caller releases the image.
    virtual IVXImage* VXCALL LoadImageFile(const wchar_t* path, IVXDllString* errorText) = 0;
    // The user-interface font of the skin at |dpi| with VXFontFlags. The handle belongs to the module
    // and stays valid until the module is unloaded.
    virtual HFONT VXCALL GetFont(int dpi, int flags) = 0;
    // Draws formatted text: "<b>" and "</b>" enclose bold text, "\r\n" (or "\n") breaks the line, a
    // tab at the start of a line indents it (and the lines it wraps into), any other tab moves to the
    // next tab stop. Words wrap at the rectangle's width unless kVXTextSingleLine. |fontFlags| give
    // the base font, |color| the colour; the background is left as it is. Returns the height used.
    virtual int VXCALL DrawFormattedText(HDC dc, const RECT* rect, const wchar_t* text, int fontFlags, COLORREF color,
                                         int layoutFlags, int dpi) = 0;
    // The size DrawFormattedText would use at |width| pixels (0 or less: no wrapping). |dc| may be null
    // (the screen is measured).
    virtual bool VXCALL MeasureFormattedText(HDC dc, const wchar_t* text, int fontFlags, int width, int layoutFlags,
                                             int dpi, SIZE* size) = 0;

protected:
    ~IVXDrawing() = default;
};

// ---------------------------------------------------------------------------------------------------
// The file-open, file-save and folder dialogs. Modal, owned by |owner|, on the calling thread (which
// must pump messages; COM is initialised for the call when the thread has not done so).
// |filter|: pairs "Description|*.a;*.b|Description|*.c" (null or empty: all files). Each returns true
// with the chosen path in |out| (a folder with a trailing backslash), and false with |out| unchanged
// when the user cancelled or no dialog could be shown.

class IVXDialogs {
public:
    virtual bool VXCALL OpenFile(HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
                                 IVXDllString* out) = 0;
    // Starts in the folder of |initialPath| with its file name proposed.
    virtual bool VXCALL SaveFile(HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
                                 IVXDllString* out) = 0;
    // Starts at |initialFolder| (or the nearest existing folder above it).
    virtual bool VXCALL ChooseFolder(HWND owner, const wchar_t* title, const wchar_t* initialFolder,
                                     IVXDllString* out) = 0;

protected:
    ~IVXDialogs() = default;
};

// ---------------------------------------------------------------------------------------------------
// The progress window of long blocking operations (downloads): a small top-level window with a text, a
// sub-text, a bar and a Cancel button. It runs on a thread of its own, so it paints and answers while
// the caller's thread is blocked.

// The caller's cancel object. SetCancel(true) is called once, on the progress window's thread, when
// the user presses Cancel or closes the window; it must be safe to call from that thread.
class IVXCancelTarget {
public:
    virtual void VXCALL SetCancel(bool cancel) = 0;

protected:
    ~IVXCancelTarget() = default;
};

class IVXProgressWindow {
public:
    // Closes the window and waits for its thread. |cancel| is not called afterwards.
    virtual void VXCALL Release() = 0;
    // Texts (null: unchanged) and percentage (clamped to 0..100). Thread: any.
    virtual void VXCALL SetProgress(const wchar_t* text, const wchar_t* subText, int percent) = 0;
    virtual bool VXCALL IsCancelled() = 0;
    // The window, once it exists (null before; it stays hidden until the show delay has passed).
    virtual HWND VXCALL GetWindow() = 0;

protected:
    ~IVXProgressWindow() = default;
};

class IVXProgressWindowFactory {
public:
    // Creates the window with caption |title| and first |text|; it appears |showDelayMs| milliseconds
    // later (0: at once) unless released before. |cancel| may be null (no Cancel button). Null when
    // no window can be made.
    virtual IVXProgressWindow* VXCALL Create(HWND owner, const wchar_t* title, const wchar_t* text, int showDelayMs,
                                             IVXCancelTarget* cancel) = 0;

protected:
    ~IVXProgressWindowFactory() = default;
};

// The plug-in host's interface is added here by the issue that builds it; until then the tools module
// answers null.
class IVXPluginHost;

// ---------------------------------------------------------------------------------------------------
// The tools module: GetVXToolsDLL(kVXToolsInterfaceVersion).

class IVXTools {
public:
    // Operation 0: the host's initialisation value and instance handle.
    virtual bool VXCALL Initialize(int hostValue, HINSTANCE instance) = 0;
    // The host instance is leaving (called once before the module is freed).
    virtual void VXCALL InstanceLeaving(HINSTANCE instance) = 0;
    // The product information was initialised again (portable install); |value| 0.
    virtual void VXCALL OnProductInfoReinitialized(int value) = 0;
    virtual IVXProductInfo* VXCALL GetProductInfo() = 0;
    virtual IVXSettings* VXCALL GetSettings() = 0;
    virtual IVXRegistry* VXCALL GetRegistry() = 0;
    virtual IVXTextService* VXCALL GetTextService() = 0;
    virtual IVXFileSystem* VXCALL GetFileSystem() = 0;
    virtual IVXDateService* VXCALL GetDateService() = 0;
    virtual IVXMessageService* VXCALL GetMessageService() = 0;
    virtual IVXTranslation* VXCALL GetTranslation() = 0;
    virtual IVXLog* VXCALL GetLog() = 0;
    virtual IVXLocks* VXCALL GetLocks() = 0;
    virtual IVXArchive* VXCALL GetArchive() = 0;
    virtual IVXLocation* VXCALL GetLocation() = 0;
    virtual IVXAppearance* VXCALL GetAppearance() = 0;
    virtual IVXLanguageChooser* VXCALL GetLanguageChooser() = 0;
    virtual IVXMessagePump* VXCALL GetMessagePump() = 0;
    virtual IVXWindowService* VXCALL GetWindowService() = 0;
    virtual IVXDrawing* VXCALL GetDrawing() = 0;
    virtual IVXDialogs* VXCALL GetDialogs() = 0;
    virtual IVXProgressWindowFactory* VXCALL GetProgressWindowFactory() = 0;
    virtual IVXPluginHost* VXCALL GetPluginHost() = 0;

protected:
    ~IVXTools() = default;
};

// ---------------------------------------------------------------------------------------------------
// The other modules. Each "Get" entry point returns the module's interface; its operation 0 takes an
// initialisation value (kVXModuleHostInstaller).

class IVXPlayerModule {
public:
    virtual bool VXCALL Initialize(int hostValue) = 0;

protected:
    ~IVXPlayerModule() = default;
};

class IVXImageModule {
public:
    virtual bool VXCALL Initialize(int hostValue) = 0;

protected:
    ~IVXImageModule() = default;
};

class IVXTelevisionModule {
public:
    virtual bool VXCALL Initialize(int hostValue) = 0;

protected:
    ~IVXTelevisionModule() = default;
};

// A reader stream of the reader module: a URL (internet reader) or a local file (generic reader).
// Reference counted: the creator holds one reference. Operations in the order the resource loader uses.
class IVXReaderStream {
public:
    virtual long VXCALL AddRef() = 0;
    virtual long VXCALL Release() = 0;
    // Whether the stream can continue an existing partial file (target streams).
    virtual bool VXCALL CanAppend() = 0;
    // Performs the request (URL) or opens the file for reading; false when the resource is not there.
    virtual bool VXCALL Open() = 0;
    // Ends the transfer; aborts a blocking Read from another thread.
    virtual void VXCALL Close() = 0;
    // Bytes delivered (fewer at the end); 0 or less ends the resource.
    virtual int VXCALL Read(uint8_t* bytes, int count) = 0;
    // Bytes written; anything but |count| is a write error.
    virtual int VXCALL Write(const uint8_t* bytes, int count) = 0;
    // Length of the body; negative when unknown.
    virtual int64_t VXCALL GetSize() = 0;
    virtual int64_t VXCALL GetPosition() = 0;
    // |origin| 0 from the start, 1 from the current position, 2 from the end.
    virtual bool VXCALL Seek(LONG low, LONG high, int origin) = 0;
    // Reply values "Location", "AllHeaders", "StatusCode", "StatusText", "ContentEncoding"; empty when absent.
    virtual bool VXCALL GetInfo(const wchar_t* name, IVXDllString* out) = 0;
    virtual void VXCALL SetTimeout(int milliseconds) = 0;
    // Request body; the bytes must stay valid until the request ended.
    virtual void VXCALL SetPostData(const uint8_t* bytes, int length) = 0;
    // The "|"-joined request option list (key|value|key|value...).
    virtual void VXCALL SetOptions(const wchar_t* options) = 0;
    virtual bool VXCALL IsClosed() = 0;

protected:
    ~IVXReaderStream() = default;
};

// ---------------------------------------------------------------------------------------------------
// Exported entry points (undecorated names: extern "C", stdcall on 32-bit, linked with --kill-at).

extern "C" {
using VXGetToolsFn = IVXTools*(WINAPI*)(int interfaceVersion);
using VXGetPlayerFn = IVXPlayerModule*(WINAPI*)();
using VXGetImageFn = IVXImageModule*(WINAPI*)();
using VXGetTelevisionFn = IVXTelevisionModule*(WINAPI*)();
using VXReaderInitializeFn = BOOL(WINAPI*)();
using VXReaderUninitializeFn = void(WINAPI*)();
using VXCreateReaderFn = IVXReaderStream*(WINAPI*)(const wchar_t* urlOrPath);
using VXDiscInitializeFn = BOOL(WINAPI*)();
using VXDiscUninitializeFn = void(WINAPI*)();
}

#define VX_ENTRY_GET_TOOLS "GetVXToolsDLL"
#define VX_ENTRY_GET_PLAYER "GetVXPlayerDLL"
#define VX_ENTRY_GET_IMAGE "GetVXImageAppDLL"
#define VX_ENTRY_GET_TELEVISION "GetVXTelevisionDLL"
#define VX_ENTRY_READER_INITIALIZE "VXReaderInitialize"
#define VX_ENTRY_READER_UNINITIALIZE "VXReaderUninitialize"
#define VX_ENTRY_CREATE_INTERNET_READER "CreateInternetReaderDLL"
#define VX_ENTRY_CREATE_GENERIC_READER "CreateGenericReaderDLL"
#define VX_ENTRY_DISC_INITIALIZE "VXDiscInitialize"
#define VX_ENTRY_DISC_UNINITIALIZE "VXDiscUninitialize"
