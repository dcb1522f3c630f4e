/*
 * Writes the product's shell registration into the registry and answers whether an extension or
 * disc type is the product's. The constructor fills in a missing registry or catalogue, adds
 * trailing backslashes to the folders and derives the class stem, program path and own extension
 * that every later call uses. Each write goes through SetWithBackup, which compares first and
 * saves a foreign value under a numbered backup name before replacing it. The destructor runs
 * ApplyRegistryTable when apply_ is set, then notifies the shell when notify_ is set.
 */
#include "shell/win/CFileAssociationHelper.h"

#include <shlobj.h>

#include "foundation/VXCommandLine.h"
#include "foundation/VXFolderPath.h"
#include "foundation/VXPathText.h"
#include "foundation/VXVersion.h"
#include "foundation/win/VXSupportModules.h"
#include "shell/ShellNames.h"

namespace {

constexpr const char16_t* kApplySource = u"CFileAssociationHelper::Apply";
constexpr const char16_t* kRegisterSource = u"CFileAssociationHelper::Register";
constexpr const char16_t* kBackupSource = u"CFileAssociationHelper::Backup";

// Per-user choice Explorer keeps for each extension under the current user; the dotted extension
// is appended directly, hence the trailing backslash.
constexpr std::u16string_view kFileExtsKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
constexpr std::u16string_view kMimeDatabaseKey = u"Mime\\Database\\Content Type\\";
constexpr std::u16string_view kClientsMediaKey = u"Software\\Clients\\Media\\";

// Numbered backups go no further than this; a value that has been taken over this often is not
// worth another registry value.
constexpr int kMostBackups = 9;

// Log label: the key description, then the value name in brackets, with "(default)" for the empty
// name.
VXString ValueLabel(std::u16string_view where, std::u16string_view name) {
    VXString label(where);
    label.Append(u" [", name.empty() ? std::u16string_view(u"(default)") : name, u"]");
    return label;
}

}  // namespace

// The text argument is ignored; the environment always comes from CShellEnvironment::FromInstall.
CFileAssociationHelper::CFileAssociationHelper(const VXString&)
    : CFileAssociationHelper(CShellEnvironment::FromInstall()) {}

CFileAssociationHelper::CFileAssociationHelper(CShellEnvironment environment)
    : environment_(std::move(environment)) {
    // Unset members are filled here, with a fresh CShellRegistry or the member emptyCatalogue_, so
    // no later call checks for null; catalogue_ then may point into this object.
    registry_ = environment_.registry ? environment_.registry : std::make_shared<CShellRegistry>();
    catalogue_ = environment_.catalogue ? environment_.catalogue : &emptyCatalogue_;
    const CShellProduct& product = environment_.product;
    // The stem every class name and backup name is built from, e.g. "Sonarel.22.0.0.0".
    productWithVersion_ = ShellProductWithVersion(product.name.View(), product.version.View());
    launcherPath_ = product.launcherPath;
    launcherName_ = product.launcherName;
    // Backslashes are added before programPath_ and the table macros join file names to these
    // folders: "C:\Apps\Sonarel" and "Sonarel.exe" give "C:\Apps\Sonarel\Sonarel.exe".
    environment_.installFolder = VXWithTrailingBackslash(environment_.installFolder.View());
    environment_.systemFolder = VXWithTrailingBackslash(environment_.systemFolder.View());
    environment_.installerFolder = VXWithTrailingBackslash(environment_.installerFolder.View());
    programPath_ = environment_.installFolder + product.mainProgram;
    VXString extension(product.documentExtension);
    // A document extension of "  mp3 " becomes ".mp3"; one made only of blanks or dots leaves
    // ownExtension_ empty.
    extension.Trim();
    // An empty document extension would register the bare "." key: the product then simply has none.
    if (!ShellBareExtension(extension.View()).empty()) ownExtension_ = ShellDotExtension(extension.View());
}

// The table is applied before the shell is notified, so Explorer rereads associations that are
// already written.
CFileAssociationHelper::~CFileAssociationHelper() {
    try {
        if (apply_) ApplyRegistryTable();
        if (notify_) NotifyShell();
    } catch (...) {
        // Releasing the helper must never end the install; the registration is simply incomplete.
        VXLog(kApplySource, u"The shell registration stopped early (out of memory).", kVXLogError);
    }
}

void CFileAssociationHelper::NotifyShell() {
    // A hook from the environment, when set, replaces SHChangeNotify; SHCNE_ASSOCCHANGED tells the
    // shell that associations changed so it reloads them.
    if (environment_.notifyShell) {
        environment_.notifyShell();
    } else {
        ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }
}

VXString CFileAssociationHelper::ClassForExtension(std::u16string_view extension) const {
    return ShellClassForExtension(extension, productWithVersion_.View(), ownExtension_.View());
}

bool CFileAssociationHelper::IsProductClass(std::u16string_view className) const {
    return ShellIsProductClass(className, productWithVersion_.View());
}

// Sets |name| to *value, or deletes it when value is null, and answers whether the key ends in
// that state. When a differing value exists and backupWanted is set, it is first copied to a
// backup name, and a failed backup stops the change. Backups are never deleted here.
bool CFileAssociationHelper::SetWithBackup(VXRegistryKey& key, std::u16string_view where, std::u16string_view name,
                                           const VXRegistryValue* value, bool backupWanted) {
    const VXRegistryValue present = key.ReadValue(name);
    // Equal already, or already absent for a delete: nothing is written and no backup made, so a
    // repeated registration leaves the backups as they are.
    if (value ? present == *value : !present.exists) return true;

    if (present.exists && backupWanted) {
        // The first free backup name, unless one of the backups already holds this very value.
        const VXString first = ShellBackupValueName(productWithVersion_.View(), name);
        VXString target;
        bool saved = false;
        // Names run "<stem>.<value>.BAK", then "...BAK2" up to "...BAK9"; the loop stops at the
        // first free name or at a backup already equal to the present value, which then needs no
        // second copy.
        for (int number = 1; number <= kMostBackups && !saved && target.IsEmpty(); ++number) {
            const VXString candidate = number == 1 ? first : first + VXString::FromInt(number);
            const VXRegistryValue backup = key.ReadValue(candidate.View());
            if (!backup.exists) {
                target = candidate;
            } else {
                saved = backup == present;
            }
        }
        // All nine names hold other values: the change still goes ahead, only without a backup.
        if (!saved && target.IsEmpty()) {
            VXLog(kBackupSource,
                  VXString::Formatted(u"%s has %d backups already; its present value is not saved again.",
                                      ValueLabel(where, name), kMostBackups)
                      .View(),
                  kVXLogWarning);
        }
        if (!target.IsEmpty()) {
            if (!key.WriteValue(target.View(), present)) {
                VXLog(kBackupSource,
                      VXString::Formatted(u"Cannot save %s as \"%s\" (error %d); the value is left as it is.",
                                          ValueLabel(where, name), target, static_cast<int>(::GetLastError()))
                          .View(),
                      kVXLogError);
                // Without its backup the old value would be lost, so it is left in place and the
                // failure returned.
                return false;
            }
            VXLog(kBackupSource, VXString::Formatted(u"Saved %s as \"%s\"", ValueLabel(where, name), target).View());
        }
    }
    // A failed write or delete is logged as a warning and returned; any backup made above stays.
    const bool done = value ? key.WriteValue(name, *value) : key.DeleteValue(name);
    if (!done) {
        VXLog(kRegisterSource,
              VXString::Formatted(u"Cannot %s %s (error %d)", value ? u"write" : u"delete", ValueLabel(where, name),
                                  static_cast<int>(::GetLastError()))
                  .View(),
              kVXLogWarning);
    }
    return done;
}

// Writes one table entry in registry view |view|, creating the key. kDelete removes the value,
// kModify always writes, and kCreate writes only when the present value lacks the expected form.
bool CFileAssociationHelper::WriteEntry(CShellRoot root, const CRegistryEntry& entry, int view) {
    const VXString where = CShellRegistry::Describe(root, entry.keyPath.View());
    VXRegistryKey key = Registry().Open(root, entry.keyPath.View(), CShellAccess::kReadWrite, true, view);
    if (!key) {
        VXLog(kApplySource, VXString::Formatted(u"Cannot create %s (view %d)", where, view).View(), kVXLogWarning);
        return false;
    }
    const VXRegistryValue present = key.ReadValue(entry.valueName.View());
    // Our own classes are never saved as someone else's.
    const bool backupWanted = !(present.IsText() && IsProductClass(present.Text().View()));
    switch (entry.mode) {
        case CRegistryEntryMode::kDelete:
            return SetWithBackup(key, where.View(), entry.valueName.View(), nullptr, backupWanted);
        case CRegistryEntryMode::kCreate:
            // kCreate keeps a value someone already set when it fits: non-empty text for a text
            // entry, a REG_DWORD of four bytes otherwise; an empty text or a DWORD stored as text
            // is replaced.
            if (entry.isText ? (present.IsText() && !present.Text().IsEmpty())
                             : (present.exists && present.type == REG_DWORD && present.bytes.size() == 4)) {
                return true;
            }
            break;
        case CRegistryEntryMode::kModify:
            break;
    }
    const VXRegistryValue value =
        entry.isText ? VXRegistryValue::FromText(entry.data.View()) : VXRegistryValue::FromDword(entry.DwordData());
    return SetWithBackup(key, where.View(), entry.valueName.View(), &value, backupWanted);
}

// Every line is expanded with one set of macro values gathered from the environment and the
// derived paths; the return counts written entries only.
int CFileAssociationHelper::WriteTable(const VXStringArray& lines) {
    CRegistryMacroValues macros;
    macros.installFolder = environment_.installFolder;
    macros.systemFolder = environment_.systemFolder;
    macros.installerFolder = environment_.installerFolder;
    macros.productName = environment_.product.name;
    macros.productWithVersion = productWithVersion_;
    macros.programPath = programPath_;
    macros.launcherPath = launcherPath_;
    macros.launcherName = launcherName_;
    macros.findArt = environment_.findArt;
    CRegistryMacroExpander expander(std::move(macros));

    CShellRoot root = CShellRoot::kClassesRoot;
    int written = 0;
    int failed = 0;
    for (const VXString& line : lines) {
        if (line.IsEmpty()) continue;
        // A root line sets the root for every later line until the next one and is not an entry
        // itself.
        if (CRegistryMacroExpander::IsRootLine(line.View(), &root)) continue;
        CRegistryEntry entry;
        if (!expander.ParseEntry(line.View(), &entry)) {
            VXLog(kApplySource, (VXString(u"Skipped a line without five fields: ") + line).View(), kVXLogWarning);
            ++failed;
            continue;
        }
        // A 32-bit program's default view is the 32-bit one; AutoPlay handlers are read by the 64-bit
        // shell too, so on 64-bit Windows they go to both views, each named explicitly.
        bool ok;
        if (entry.autoPlay && environment_.windows64) {
            // Both writes run before their results are joined, so a failure in the 32-bit view
            // does not keep the 64-bit one from being written.
            const bool first = WriteEntry(root, entry, kVXView32);
            const bool second = WriteEntry(root, entry, kVXView64);
            ok = first && second;
        } else {
            ok = WriteEntry(root, entry, kVXViewDefault);
        }
        ok ? ++written : ++failed;
    }
    VXLog(kApplySource, VXString::Formatted(u"%d entries written, %d skipped", written, failed).View(),
          failed ? kVXLogWarning : kVXLogInfo);
    return written;
}

void CFileAssociationHelper::ApplyRegistryTable() {
    const ULONGLONG started = ::GetTickCount64();
    VXLog(kApplySource, u"Start");
    // Every command, handler and icon of the table names a program by the install folder. Without a
    // full folder (none published, or one too long to publish) they would name bare program files,
    // which Windows then looks for wherever it happens to be: better nothing than that.
    if (!VXNormalizeFolderPath(environment_.installFolder.View()).Ok()) {
        VXLog(kApplySource,
              VXString::Formatted(u"The install folder \"%s\" is not a full path: nothing was written, so that no "
                                  u"command names a program without its folder",
                                  environment_.installFolder)
                  .View(),
              kVXLogError);
    } else {
        // BuildRegistryEntryTable is told whether the product has a launcher path and how to
        // translate texts; the own extension follows the table.
        WriteTable(BuildRegistryEntryTable(!launcherPath_.IsEmpty(), environment_.translate));
        if (!ownExtension_.IsEmpty()) RegisterExtension(ownExtension_.View());
        // Each product MIME type maps to the own extension; with none, RegisterMimeType falls back
        // to that same empty text, fails the extension check and writes nothing for it.
        for (const VXString& mimeType : ShellSplitList(environment_.product.mimeTypes.View())) {
            RegisterMimeType(mimeType.View(), ownExtension_.View());
        }
        for (const VXString& protocol : ShellSplitList(environment_.product.urlProtocols.View())) {
            // Each URL protocol opens through the launcher, or the main program when there is
            // none, with the "/Protocol" switch.
            RegisterUrlProtocol(protocol.View(), u"/Protocol");
        }
        RegisterDefaultPrograms();
    }
    VXLog(kApplySource, VXString::Formatted(u"Finish (%d ms)", static_cast<int>(::GetTickCount64() - started)).View());
}

// Registers one extension: its catalogue MIME types, its class under the classes root, and the
// per-user Progid when Explorer keeps one. Returns true once the extension is usable and not
// ".dat", even when a registry write then fails.
bool CFileAssociationHelper::RegisterExtension(std::u16string_view extensionText, std::u16string_view className) {
    VXString extension(extensionText);
    extension.Trim();
    if (extension.IsEmpty()) return false;
    // A disc type such as "bluraydisc" passes the extension check, so it is tested separately.
    if (!ShellIsValidExtension(extension.View()) || ShellIsDiscType(ShellBareExtension(extension.View()))) {
        VXLog(kRegisterSource, (VXString(u"Refused an unusable file extension: ") + extension).View(), kVXLogWarning);
        return false;
    }
    // Extensions are stored in lower case, as Windows writes them: a registration in other capitals
    // must find and keep the same values.
    extension = ShellDotExtension(extension.View()).MakeLower();

    VXStringArray mimeTypes;
    // MIME types are registered before the ".dat" test below, so ".dat" still gets its MIME
    // database entries.
    catalogue_->MimeTypes(extension.View(), false, &mimeTypes);
    for (const VXString& mimeType : mimeTypes) RegisterMimeType(mimeType.View(), extension.View());

    // ".dat" is every other program's data file: never taken over.
    if (extension.EqualsNoCase(u".dat")) return false;

    VXString target(className);
    if (target.IsEmpty()) target = ClassForExtension(extension.View());
    // A caller's class name holding a backslash, quote or control character is refused before the
    // extension's keys are touched.
    if (!ShellIsSafeKeyName(target.View())) return false;

    const VXString where = CShellRegistry::Describe(CShellRoot::kClassesRoot, extension.View());
    if (VXRegistryKey key = Registry().Open(CShellRoot::kClassesRoot, extension.View(), CShellAccess::kReadWrite, true)) {
        VXString present;
        key.ReadText(u"", &present);
        // A present value that is already one of the product's classes is replaced without a
        // backup, so reinstalls do not fill the backups with the product's own names.
        const bool due = !IsProductClass(present.View());
        const VXRegistryValue classValue = VXRegistryValue::FromText(target.View());
        const VXRegistryValue empty = VXRegistryValue::FromText(u"");
        SetWithBackup(key, where.View(), u"", &classValue, due);
        // An existing PerceivedType or Content Type is saved and replaced by an empty text rather
        // than deleted.
        SetWithBackup(key, where.View(), u"PerceivedType", &empty, true);
        SetWithBackup(key, where.View(), u"Content Type", &empty, true);
    } else {
        VXLog(kRegisterSource, (VXString(u"Cannot create ") + where).View(), kVXLogWarning);
    }

    const VXString explorerPath = VXString(kFileExtsKey) + extension;
    // Opened without create: the per-user key is only changed when Explorer already made one for
    // this extension.
    if (VXRegistryKey key = Registry().Open(CShellRoot::kCurrentUser, explorerPath.View(), CShellAccess::kReadWrite, false)) {
        VXString present;
        key.ReadText(u"Progid", &present);
        const VXRegistryValue classValue = VXRegistryValue::FromText(target.View());
        SetWithBackup(key, CShellRegistry::Describe(CShellRoot::kCurrentUser, explorerPath.View()).View(),
                      u"Progid", &classValue, !IsProductClass(present.View()));
    }

    RequestApply();
    RequestNotify();
    return true;
}

// Points Mime\Database\Content Type\<type> at an extension and removes its CLSID. "Audio/MPEG"
// with "MP3" writes key "audio/mpeg" with Extension ".mp3". True only when both changes hold.
bool CFileAssociationHelper::RegisterMimeType(std::u16string_view mimeTypeText, std::u16string_view extensionText) {
    VXString mimeType(mimeTypeText);
    mimeType.Trim();
    if (!ShellIsValidMimeType(mimeType.View())) {
        VXLog(kRegisterSource, (VXString(u"Refused an unusable MIME type: ") + mimeType).View(), kVXLogWarning);
        return false;
    }
    mimeType.MakeLower();
    VXString extension(extensionText);
    extension.Trim();
    if (extension.IsEmpty()) extension = ownExtension_;
    if (!ShellIsValidExtension(extension.View())) return false;
    extension = ShellDotExtension(extension.View()).MakeLower();

    const VXString path = VXString(kMimeDatabaseKey) + mimeType;
    const VXString where = CShellRegistry::Describe(CShellRoot::kClassesRoot, path.View());
    VXRegistryKey key = Registry().Open(CShellRoot::kClassesRoot, path.View(), CShellAccess::kReadWrite, true);
    if (!key) {
        VXLog(kRegisterSource, (VXString(u"Cannot create ") + where).View(), kVXLogWarning);
        return false;
    }
    const VXRegistryValue value = VXRegistryValue::FromText(extension.View());
    const bool written = SetWithBackup(key, where.View(), u"Extension", &value, true);
    // A CLSID here would hand the type to a browser plug-in instead of the extension's class.
    const bool cleared = SetWithBackup(key, where.View(), u"CLSID", nullptr, true);
    return written && cleared;
}

// Registers |protocol| as a URL scheme under the classes root that starts the launcher, or the
// main program, with |commandSwitch| and the URL.
bool CFileAssociationHelper::RegisterUrlProtocol(std::u16string_view protocolText, std::u16string_view commandSwitch) {
    VXString protocol = ShellUrlProtocolName(protocolText);
    protocol.Trim();
    if (!ShellIsValidUrlScheme(protocol.View())) {
        VXLog(kRegisterSource, (VXString(u"Refused an unusable URL protocol: ") + protocol).View(), kVXLogWarning);
        return false;
    }
    const VXString description = VXString(u"URL: ") + protocol + u" Protocol";
    const VXString program = launcherPath_.IsEmpty() ? programPath_ : launcherPath_;
    // ShellSafePath drops quotes from the program path before quoting, so the path cannot end the
    // quotes early and add arguments; "%L" stays quoted for Windows to fill in.
    VXString command(VXQuoteArgument(ShellSafePath(program.View()).View(), true));
    command.Append(u" ", VXQuoteArgument(commandSwitch), u" \"%L\"");

    const VXString commandPath = protocol + u"\\shell\\open\\command\\";
    VXRegistryKey protocolKey = Registry().Open(CShellRoot::kClassesRoot, protocol.View(), CShellAccess::kReadWrite, true);
    // Opening the command key with create also makes the keys between, so both exist before
    // anything is compared.
    VXRegistryKey commandKey = Registry().Open(CShellRoot::kClassesRoot, commandPath.View(), CShellAccess::kReadWrite, true);
    if (!protocolKey || !commandKey) {
        VXLog(kRegisterSource,
              (VXString(u"Cannot create ") + CShellRegistry::Describe(CShellRoot::kClassesRoot, commandPath.View())).View(),
              kVXLogWarning);
        return false;
    }

    const VXRegistryValue marker = protocolKey.ReadValue(u"URL Protocol");
    VXString presentDescription;
    VXString presentCommand;
    protocolKey.ReadText(u"", &presentDescription);
    commandKey.ReadText(u"", &presentCommand);
    // Already registered when the "URL Protocol" marker is an empty REG_SZ and both the
    // description and the command match without regard to case; then nothing is written or backed
    // up.
    const bool ours = marker.exists && marker.type == REG_SZ && marker.Text().IsEmpty() &&
                      presentDescription.EqualsNoCase(description.View()) && presentCommand.EqualsNoCase(command.View());
    if (ours) return true;

    const VXString protocolWhere = CShellRegistry::Describe(CShellRoot::kClassesRoot, protocol.View());
    const VXString commandWhere = CShellRegistry::Describe(CShellRoot::kClassesRoot, commandPath.View());
    const VXRegistryValue descriptionValue = VXRegistryValue::FromText(description.View());
    const VXRegistryValue emptyValue = VXRegistryValue::FromText(u"");
    const VXRegistryValue commandValue = VXRegistryValue::FromText(command.View());
    // Each write runs even after an earlier one failed; the result is true only when all three
    // held.
    bool done = SetWithBackup(protocolKey, protocolWhere.View(), u"", &descriptionValue, true);
    done &= SetWithBackup(protocolKey, protocolWhere.View(), u"URL Protocol", &emptyValue, true);
    done &= SetWithBackup(commandKey, commandWhere.View(), u"", &commandValue, true);
    return done;
}

// Read-only test: a disc type counts when its play command names the launcher; an extension counts
// when its class under the classes root or the per-user Progid is one of the product's classes.
bool CFileAssociationHelper::IsAssociated(std::u16string_view typeText) const {
    VXString type(typeText);
    type.Trim();
    const std::u16string_view discClass = ShellDiscClassKey(type.View());
    if (!discClass.empty()) {
        // Without a launcher path a disc type is never reported as associated.
        if (launcherPath_.IsEmpty()) return false;
        // Read only: asking must not leave keys behind.
        VXString path(discClass);
        path += u"\\shell\\play\\command";
        VXRegistryKey key = Registry().Open(CShellRoot::kClassesRoot, path.View(), CShellAccess::kRead, false);
        VXString command;
        // The launcher path is searched anywhere in the command, without regard to case, so
        // quoting and arguments around it do not matter.
        return key && key.ReadText(u"", &command) && command.FindNoCase(launcherPath_.View()) >= 0;
    }
    if (!ShellIsValidExtension(type.View())) return false;
    const VXString extension = ShellDotExtension(type.View());
    if (VXRegistryKey key = Registry().Open(CShellRoot::kClassesRoot, extension.View(), CShellAccess::kRead, false)) {
        VXString present;
        if (key.ReadText(u"", &present) && IsProductClass(present.View())) return true;
    }
    const VXString explorerPath = VXString(kFileExtsKey) + extension;
    if (VXRegistryKey key = Registry().Open(CShellRoot::kCurrentUser, explorerPath.View(), CShellAccess::kRead, false)) {
        VXString present;
        if (key.ReadText(u"Progid", &present) && IsProductClass(present.View())) return true;
    }
    return false;
}

// Writes the Default Programs record under the local machine: the client key with its open command
// and icon, the Capabilities with the associable extensions, and the entry under
// RegisteredApplications. Returns whether the client key's default value was set.
bool CFileAssociationHelper::RegisterDefaultPrograms() {
    if (environment_.windowsVersion < kWindowsVista || environment_.windowsVersion >= kShellDefaultProgramsEnd) {
        VXLog(kRegisterSource, u"No Default Programs record before Windows Vista");
        return false;
    }
    VXString client = environment_.product.defaultProgramsClient;
    client.Trim();
    // The client name becomes a key name and a value name, so a backslash or quote would reach
    // another key.
    if (!ShellIsSafeKeyName(client.View())) {
        VXLog(kRegisterSource, (VXString(u"Refused an unusable Default Programs client name: ") + client).View(),
              kVXLogWarning);
        return false;
    }
    const VXString clientPath = VXString(kClientsMediaKey) + client;
    const VXString capabilitiesPath = clientPath + u"\\Capabilities";
    const VXString where = CShellRegistry::Describe(CShellRoot::kLocalMachine, clientPath.View());

    // Each call opens with create and writes without backup; false when the key cannot be opened
    // or the write fails.
    auto setText = [this](CShellRoot root, const VXString& path, std::u16string_view name, const VXString& text) {
        VXRegistryKey key = Registry().Open(root, path.View(), CShellAccess::kReadWrite, true);
        const VXRegistryValue value = VXRegistryValue::FromText(text.View());
        // These keys are this product's own: nothing in them belongs to another program.
        return key && SetWithBackup(key, CShellRegistry::Describe(root, path.View()).View(), name, &value, false);
    };

    const bool created = setText(CShellRoot::kLocalMachine, clientPath, u"", client);
    if (created) {
        // The open command starts the program with nothing else on its command line: quoted, so a
        // folder with blanks is not split into a program and arguments.
        setText(CShellRoot::kLocalMachine, clientPath + u"\\shell\\open\\command", u"",
                VXString(VXQuoteArgument(ShellSafePath(programPath_.View()).View(), true)));
        const VXString icon = environment_.findArt ? environment_.findArt(u"Application.ico") : VXString();
        setText(CShellRoot::kLocalMachine, clientPath + u"\\DefaultIcon", u"", ShellSafePath(icon.View()));
        setText(CShellRoot::kLocalMachine, capabilitiesPath, u"ApplicationName", client);
        setText(CShellRoot::kLocalMachine, capabilitiesPath, u"ApplicationDescription", client);

        // The list is rebuilt from the catalogue, so types the product no longer plays drop out.
        const VXString associationsPath = capabilitiesPath + u"\\FileAssociations";
        Registry().DeleteTree(CShellRoot::kLocalMachine, associationsPath.View());
        if (VXRegistryKey key = Registry().Open(CShellRoot::kLocalMachine, associationsPath.View(),
                                            CShellAccess::kReadWrite, true)) {
            for (const VXString& extension : catalogue_->AssociableExtensions()) {
                // Entries are value name ".mp3" with data the class from ClassForExtension, e.g.
                // "Sonarel.22.0.0.0.File"; invalid texts and disc types are left out.
                if (!ShellIsValidExtension(extension.View()) || ShellIsDiscType(extension.View())) continue;
                const VXString dotted = ShellDotExtension(extension.View());
                key.WriteValue(dotted.View(), VXRegistryValue::FromText(ClassForExtension(dotted.View()).View()));
            }
        }
        for (const char16_t* name : {u"\\URLAssociations", u"\\MimeAssociations"}) {
            Registry().Open(CShellRoot::kLocalMachine, (capabilitiesPath + name).View(), CShellAccess::kReadWrite, true);
        }
    } else {
        VXLog(kRegisterSource, (VXString(u"Cannot create ") + where).View(), kVXLogWarning);
    }
    // Written even when the client key failed: the value name is the client name, its data the
    // Capabilities path "Software\Clients\Media\<client>\Capabilities".
    setText(CShellRoot::kLocalMachine, VXString(u"Software\\RegisteredApplications"), client.View(), capabilitiesPath);
    return created;
}
