/*
 * Creates the product's shortcuts: a Start-menu set, a Quick Launch link and a desktop link, each
 * made only when chosen, below folders from CShortcutEnvironment. CreateShortcuts first requires
 * an install that is not portable, has a full path and can use COM. Each link then goes through
 * PlaceLink, which checks that the target exists and that no link lies between the root and the
 * file, both before and after creating folders. Only then does CreateShortcutFile write the .lnk.
 * The Start-menu set stores its version in the installer settings, which ShortcutDefaults reads
 * back, and deletes the product's own former link names before refilling the folder.
 */
#include "shell/win/CShortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

#include "foundation/VXDllString.h"
#include "foundation/VXFolderPath.h"
#include "foundation/VXPathText.h"
#include "foundation/VXTextEncoding.h"
#include "foundation/win/VXComPtr.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"
#include "foundation/win/WinText.h"
#include "shell/win/CShellEnvironment.h"

namespace {

constexpr char16_t kInstallerGroup[] = u"Installer";
constexpr wchar_t kStartMenuVersionValue[] = L"Start Menu Version";
constexpr wchar_t kCreateStartMenuValue[] = L"Create Start Menu";
constexpr char16_t kLinkExtension[] = u".lnk";

// Returns empty when there is no product information or the getter fails, so a failed read never
// leaves partial text.
template <class Getter>
VXString ProductText(Getter getter) {
    VXString text;
    if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(text);
        if (!(info->*getter)(&out)) text.Empty();
    }
    return text;
}

// A 32-bit process on 64-bit Windows sees its system folder redirected; a launcher named there may
// be a 64-bit program that only the native folder ("Sysnative" from here) holds.
bool TargetExists(const VXString& target) {
    if (target.IsEmpty()) return false;
    if (VXFileSystem::FileExists(target)) return true;
    // Only a 32-bit build under WOW64 is redirected, so any other build stops after the direct
    // check.
    if (sizeof(void*) != 4 || !VXIsWow64Process()) return false;
    wchar_t system[MAX_PATH] = {};
    wchar_t windows[MAX_PATH] = {};
    const UINT systemLength = ::GetSystemDirectoryW(system, MAX_PATH);
    const UINT windowsLength = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (systemLength == 0 || systemLength >= MAX_PATH || windowsLength == 0 || windowsLength >= MAX_PATH) return false;
    // Only a target in the system folder as this process sees it is retried. For example,
    // C:\Windows\System32\x.exe, which redirection would send to the 32-bit folder, is looked up
    // as C:\Windows\Sysnative\x.exe.
    if (!VXIsSameFolder(VXFolderOf(target.View()), AsU16(system))) return false;
    const VXString native = VXWithTrailingBackslash(AsU16(windows)) + u"Sysnative\\" + VXFileNameOf(target.View());
    return VXFileSystem::FileExists(native);
}

// No separator is added, so |folder| must carry its own trailing backslash. For example, "C:\P\"
// and "App" give "C:\P\App.lnk".
VXString LinkPath(const VXString& folder, const VXString& name) { return folder + name + kLinkExtension; }

// Whether the link file may be written: nothing on the way from |root| to it (the root itself may be
// a link: a shell folder the machine keeps elsewhere) and nothing in its place is a link.
bool MayWrite(const VXString& root, const VXString& linkPath, std::u16string_view source) {
    const VXDeleteResult check = VXCheckBelowRoot(root, linkPath, kVXAllowRootLink);
    // A missing link file is fine, since it will be written fresh. Any other status is logged with
    // its text and refused.
    if (check.status == VXDeleteStatus::kAllowed || check.status == VXDeleteStatus::kMissing) return true;
    VXLog(source, VXString::Formatted(u"Shortcut not written: %s (%s)", linkPath, VXDeleteResultText(check)).View(),
          kVXLogWarning);
    return false;
}

// One shortcut of a set into |root|: skipped when its target is missing or its place is not ours.
void PlaceLink(const VXString& root, const VXString& linkPath, const CShortcutLink& link,
               const CShortcutEnvironment& environment, std::u16string_view source) {
    // A missing target is logged at the default level and the link is skipped, not failed.
    if (!TargetExists(link.target)) {
        VXLog(source, VXString::Formatted(u"No shortcut %s: its target %s does not exist", linkPath, link.target).View());
        return;
    }
    if (!MayWrite(root, linkPath, source)) return;
    const VXString folder(VXFolderOf(linkPath.View()));
    // If the parent folders cannot be created, the system error code is logged and the link is
    // skipped.
    if (!VXFileSystem::CreateFolderTree(folder)) {
        VXLog(source, VXString::Formatted(u"Cannot create the folder %s (error %d)", folder,
                                          static_cast<int>(::GetLastError())).View(),
              kVXLogWarning);
        return;
    }
    // The folders made just now are checked once more, so the link is written where it was judged.
    if (!MayWrite(root, linkPath, source)) return;
    VXString icon;
    // The icon is looked up only when the link names an art file and the environment can look it
    // up. Otherwise the icon location stays empty.
    if (!link.iconArt.IsEmpty() && environment.findArt) icon = environment.findArt(link.iconArt.View());
    if (CreateShortcutFile(linkPath, link.target, link.arguments, icon)) {
        VXLog(source, VXString::Formatted(u"Created %s (%s %s)", linkPath, link.target, link.arguments).View());
    } else {
        VXLog(source, VXString::Formatted(u"Failed to save the shortcut %s", linkPath).View(), kVXLogWarning);
    }
}

// Removes the Start-menu folder when nothing is left in it, never through a link.
void RemoveFolderWhenEmpty(const VXString& root, const VXString& folder, const VXString& relative) {
    const VXDeleteResult check = VXCheckBelowRoot(root, folder, kVXAllowRootLink);
    // Any status other than kAllowed, including a missing folder, leaves the folder in place.
    if (check.status != VXDeleteStatus::kAllowed) return;
    const VXString resolvedRoot = VXResolvedPath(root);
    if (resolvedRoot.IsEmpty()) return;
    // The expected location is built from the resolved root. For example, a root resolving to
    // D:\Progs with relative "Product\" gives "D:\Progs\Product".
    const VXString expected = VXWithTrailingBackslash(resolvedRoot.View()) + VXWithoutTrailingBackslash(relative.View());
    // A folder that still holds anything (a user's own link) is not removed: the deletion of a folder
    // that is not empty fails.
    VXDeleteVerifiedEntry(VXWithoutTrailingBackslash(folder.View()), expected, true);
}

void CreateStartMenuSet(const VXString& installFolder, const CShortcutEnvironment& environment) {
    constexpr char16_t kSource[] = u"CShortcuts::CreateStartMenu";
    const CShortcutProduct& product = environment.product;
    VXString relative;
    // A name that is not a folder below the Start menu stops everything, including the version
    // write.
    if (!StartMenuFolderPath(product.startMenuFolder.View(), &relative)) {
        VXLog(kSource,
              VXString::Formatted(u"The Start-menu folder name \"%s\" is not a folder name below the Start menu; "
                                  u"no Start-menu shortcut is made",
                                  product.startMenuFolder)
                  .View(),
              kVXLogWarning);
        return;
    }
    if (environment.commonPrograms.IsEmpty()) {
        VXLog(kSource, u"Windows names no common Programs folder; no Start-menu shortcut is made", kVXLogWarning);
        return;
    }
    // The version is stored before any file work, so the next ShortcutDefaults call sees it even
    // when a link fails.
    if (VXSettingsKeyPtr installer = VXOpenSettingsGroup(kInstallerGroup, true)) {
        installer->WriteInt(kStartMenuVersionValue, StartMenuVersionNumber(product.startMenuVersion.View()));
    }
    const VXString root = VXWithTrailingBackslash(environment.commonPrograms.View());
    const VXString folder = root + relative;

    // Only our own names go before the refill; anything else in the folder is someone else's.
    const VXStringArray names = StartMenuSetLinkNames(product, environment.translate);
    for (int index = 0; index < names.Count(); ++index) {
        const VXString linkPath = LinkPath(folder, names.GetAt(index));
        const VXDeleteResult result = VXDeleteFileBelowRoot(root, linkPath, kVXAllowRootLink);
        // A link that was not there is not logged. A deleted link logs as info, and one that could
        // not be deleted logs as a warning.
        if (result.status != VXDeleteStatus::kMissing) {
            VXLog(kSource, VXString::Formatted(u"%s: %s", linkPath, VXDeleteResultText(result)).View(),
                  result.Gone() ? kVXLogInfo : kVXLogWarning);
        }
    }
    // Removing the folder here means that, when the new set places no link, no empty folder is
    // left behind.
    RemoveFolderWhenEmpty(root, folder, relative);

    // Links that are not wanted or have no name are skipped. For each remaining link, PlaceLink
    // creates the folder again as needed.
    for (const CShortcutLink& link : StartMenuSet(product, installFolder.View(), environment.translate)) {
        if (!link.wanted || link.name.IsEmpty()) continue;
        PlaceLink(root, LinkPath(folder, link.name), link, environment, kSource);
    }
}

void CreateQuickLaunch(const VXString& installFolder, const CShortcutEnvironment& environment) {
    constexpr char16_t kSource[] = u"CShortcuts::CreateQuickLaunch";
    // Quick Launch and the desktop get the single program shortcut. None is made when the folder
    // is unknown or the shortcut has no name.
    const CShortcutLink link = ProgramShortcut(environment.product, installFolder.View());
    if (environment.applicationData.IsEmpty() || link.name.IsEmpty()) return;
    const VXString root = VXWithTrailingBackslash(environment.applicationData.View());
    // The root is the application-data folder rather than the Quick Launch folder itself, so the
    // link checks also cover every folder along kQuickLaunchFolder.
    PlaceLink(root, LinkPath(root + kQuickLaunchFolder, link.name), link, environment, kSource);
}

void CreateDesktop(const VXString& installFolder, const CShortcutEnvironment& environment) {
    constexpr char16_t kSource[] = u"CShortcuts::CreateDesktop";
    const CShortcutLink link = ProgramShortcut(environment.product, installFolder.View());
    if (environment.commonDesktop.IsEmpty() || link.name.IsEmpty()) return;
    const VXString root = VXWithTrailingBackslash(environment.commonDesktop.View());
    PlaceLink(root, LinkPath(root, link.name), link, environment, kSource);
}

// |text| in the system code page; false when a character has no form there.
bool ToAnsi(const VXString& text, std::string* out) {
    *out = VXTextToBytes(text.View(), kVXEncodingAnsi);
    // Converting back and comparing with the original shows whether any character changed on the
    // way to the code page.
    return VXString::FromAnsi(*out) == text;
}

}  // namespace

CShortcutEnvironment CShortcutEnvironment::FromInstall() {
    CShortcutEnvironment environment;
    CShortcutProduct& product = environment.product;
    product.displayName = VXProductName(kVXNameDisplay);
    product.startMenuFolder = ProductText(&IVXProductInfo::GetStartMenuFolder);
    product.startMenuVersion = ProductText(&IVXProductInfo::GetStartMenuVersion);
    product.mainProgram = ProductText(&IVXProductInfo::GetMainProgram);
    // The launcher path is rewritten for the folder that really holds the file, as in the shell
    // environment.
    product.launcherPath = ShellProgramPath(ProductText(&IVXProductInfo::GetLauncherPath), ShellSystemFolders());
    product.streamServer = VXProductFeature(kShortcutFeatureStreamServer);
    product.coverPrinter = VXProductFeature(kShortcutFeatureCoverPrinter);
    product.tagStudio = VXProductFeature(kShortcutFeatureTagStudio);

    const VXLocationService& locations = VXLocationService::Instance();
    // Any of these folders may be empty; the matching create function then makes no shortcut of
    // that kind.
    environment.commonPrograms = locations.ShellFolder(kShellCommonPrograms);
    environment.commonDesktop = locations.ShellFolder(kShellCommonDesktop);
    environment.applicationData = locations.ShellFolder(kShellApplicationData);
    environment.windowsVersion = VXGetWindowsVersion().code;
    environment.findArt = [](std::u16string_view fileName) {
        return VXLocationService::Instance().ResourceFile(kArtAny, VXString(fileName));
    };
    environment.translate = [](std::u16string_view text) { return VXTranslate(text); };
    return environment;
}

CShortcutChoices ShortcutDefaults(const CShortcutInstall& install, const CShortcutEnvironment& environment) {
    // Collects what DefaultShortcutChoices needs: the install kind, the product's current
    // Start-menu version, and the version stored by the last Start-menu creation.
    CShortcutDefaultsInput input;
    input.existingInstall = install.existingInstall;
    input.portable = install.portable;
    input.express = install.express;
    input.startMenuVersion = StartMenuVersionNumber(environment.product.startMenuVersion.View());
    if (VXSettingsKeyPtr installer = VXOpenSettingsGroup(kInstallerGroup, false)) {
        // -1 marks a missing stored value. Without the settings group, the input's own default
        // stays.
        input.storedStartMenuVersion = installer->ReadInt(kStartMenuVersionValue, -1);
    }
    return DefaultShortcutChoices(input);
}

bool StoreStartMenuChoice(bool startMenu) {
    // The group is created when missing. The result is false when either opening the group or
    // writing the value fails.
    VXSettingsKeyPtr installer = VXOpenSettingsGroup(kInstallerGroup, true);
    return installer && installer->WriteInt(kCreateStartMenuValue, startMenu ? 1 : 0);
}

void CreateShortcuts(const CShortcutChoices& choices, const CShortcutInstall& install,
                     const CShortcutEnvironment& environment) {
    constexpr char16_t kSource[] = u"CShortcuts::CreateShortcuts";
    if (install.portable) {
        VXLog(kSource, u"A portable install gets no shortcuts");
        return;
    }
    // The destination must normalize to a full path; its folder is then the install folder for
    // every kind of shortcut.
    const VXFolderPath destination = VXNormalizeFolderPath(install.destination.View());
    if (!destination.Ok()) {
        VXLog(kSource, VXString::Formatted(u"No shortcuts: the install folder \"%s\" is not a full path", install.destination)
                           .View(),
              kVXLogWarning);
        return;
    }
    // CreateShortcutFile opens another apartment for itself, so it also works when called alone.
    VXComApartment apartment;
    if (!apartment.Usable()) {
        VXLog(kSource, u"No shortcuts: COM cannot be used on this thread", kVXLogWarning);
        return;
    }
    // The kinds are independent: a shortcut that fails does not stop the next kind.
    if (choices.startMenu) CreateStartMenuSet(destination.folder, environment);
    // Chosen is enough: a passed page keeps its default of 1 even where the page would not offer the
    // check box, and the folder is harmless where no bar shows it.
    if (choices.quickLaunch) CreateQuickLaunch(destination.folder, environment);
    if (choices.desktop) CreateDesktop(destination.folder, environment);
}

void CreateShortcuts(const CShortcutChoices& choices, const CShortcutInstall& install) {
    // Uses the running install's environment, read afresh on each call.
    CreateShortcuts(choices, install, CShortcutEnvironment::FromInstall());
}

bool CreateShortcutFile(const VXString& linkPath, const VXString& target, const VXString& arguments,
                        const VXString& icon, CShellLinkInterface how) {
    // An empty link path or a missing target returns false before COM is used; the target check
    // includes the Sysnative retry.
    if (linkPath.IsEmpty() || !TargetExists(target)) return false;
    VXComApartment apartment;
    if (!apartment.Usable()) return false;
    VXComPtr<IUnknown> object;
    // The shell link object is created as IUnknown, so either the wide or the ANSI interface can
    // be asked for afterwards.
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.receive()))) {
        return false;
    }
    VXComPtr<IShellLinkW> wide;
    // The wide interface is used when it is asked for and available. Otherwise, the ANSI interface
    // is tried.
    if (how == CShellLinkInterface::kWide && SUCCEEDED(object.As(IID_IShellLinkW, wide))) {
        // SetPath answers S_FALSE for a target the shell cannot resolve at once; the link still holds it.
        if (FAILED(wide->SetPath(target.wc_str())) || FAILED(wide->SetDescription(L"")) ||
            FAILED(wide->SetArguments(arguments.wc_str())) || FAILED(wide->SetIconLocation(icon.wc_str(), 0))) {
            return false;
        }
    } else {
        VXComPtr<IShellLinkA> ansi;
        if (FAILED(object.As(IID_IShellLinkA, ansi))) return false;
        std::string ansiTarget, ansiArguments, ansiIcon;
        // A text the code page cannot hold would become "?" and the link would start something else.
        if (!ToAnsi(target, &ansiTarget) || !ToAnsi(arguments, &ansiArguments) || !ToAnsi(icon, &ansiIcon)) {
            VXLog(u"CShortcuts::CreateShortcutFile",
                  VXString::Formatted(u"Shortcut %s not saved: its texts have no form in the system code page", linkPath)
                      .View(),
                  kVXLogWarning);
            return false;
        }
        // The description is set empty on both paths.
        if (FAILED(ansi->SetPath(ansiTarget.c_str())) || FAILED(ansi->SetDescription("")) ||
            FAILED(ansi->SetArguments(ansiArguments.c_str())) || FAILED(ansi->SetIconLocation(ansiIcon.c_str(), 0))) {
            return false;
        }
    }
    VXComPtr<IPersistFile> file;
    if (FAILED(object.As(IID_IPersistFile, file))) return false;
    // The result is whether Save succeeded; TRUE makes the saved file the link object's current
    // file.
    return SUCCEEDED(file->Save(linkPath.wc_str(), TRUE));
}
