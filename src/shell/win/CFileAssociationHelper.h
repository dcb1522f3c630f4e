// CFileAssociationHelper: the product's shell registration.
//
// It writes the registry entry table (CRegistryEntryTable.h), the file-type, MIME, URL-protocol and
// Default Programs registrations, and tells the shell that associations changed. The table is written
// when the helper is released with its apply flag set, and the shell is told when the notify flag is
// set: the owner decides when the shell sees the change by when it lets the helper go. Registering an
// extension sets both flags, so any helper through which an extension was associated writes the table
// again when it goes away; a helper that only asks questions leaves them unset and writes nothing.
//
// Other programs' registrations are never lost: before a value is overwritten or deleted, its present
// content (type and bytes) is saved in the same key under product-with-version + "." + value name +
// ".BAK" ("...Default.BAK" for the default value, blanks removed). An existing backup is never
// overwritten, so the first foreign value stays there; a different foreign value found later (another
// program took the type over in between) goes to the next free numbered backup (".BAK2", ".BAK3" ...).
// A value that is already this product's, or already equal to what would be written, is left alone
// and never backed up. A value whose backup cannot be written is not overwritten.
//
// Every command line written quotes its program path, and no text from the catalogue or the product
// information can end the quotes early or add arguments (CRegistryEntryTable.h, ShellNames.h).
//
// Thread: the thread that owns the helper (the wizard's thread). Failures: registrations return
// false; a key that cannot be opened is skipped and logged; nothing throws and nothing ends the process.
#pragma once

#include <windows.h>

#include <string_view>

#include "foundation/VXString.h"
#include "shell/CRegistryEntryTable.h"
#include "shell/win/CShellEnvironment.h"

class CFileAssociationHelper {
public:
    // Reads the running install's environment (CShellEnvironment::FromInstall). |unused| is kept for
    // callers that name the helper's purpose; it plays no part. Both flags start unset.
    explicit CFileAssociationHelper(const VXString& unused = VXString());
    // Works in |environment| (tests: scratch registry roots and a fixture product).
    explicit CFileAssociationHelper(CShellEnvironment environment);
    // Applies the table when the apply flag is set, then notifies the shell when the notify flag is.
    ~CFileAssociationHelper();
    CFileAssociationHelper(const CFileAssociationHelper&) = delete;
    CFileAssociationHelper& operator=(const CFileAssociationHelper&) = delete;

    // The flags only ever go from unset to set.
    void RequestApply() { apply_ = true; }
    void RequestNotify() { notify_ = true; }
    bool ApplyRequested() const { return apply_; }
    bool NotifyRequested() const { return notify_; }

    // Product name without blanks + "." + version: the stem of every class this product registers.
    const VXString& ProductWithVersion() const { return productWithVersion_; }
    const VXString& LauncherPath() const { return launcherPath_; }
    const VXString& LauncherName() const { return launcherName_; }
    // Install folder + main program file name.
    const VXString& ProgramPath() const { return programPath_; }
    // The product's own document extension with its dot; empty when the product has none.
    const VXString& OwnExtension() const { return ownExtension_; }
    const CShellEnvironment& Environment() const { return environment_; }

    // The class this product registers for |extension| (ShellClassForExtension).
    VXString ClassForExtension(std::u16string_view extension) const;
    bool IsProductClass(std::u16string_view className) const;

    // Writes the registry entry table, then registers the own extension, the product's MIME types
    // (with the own extension) and URL protocols (switch "/Protocol"), and the Default Programs
    // record. Logged as a timed block.
    void ApplyRegistryTable();
    // Writes |lines| as registry entry table lines (root lines and five-field entries, macros
    // expanded), starting at HKEY_CLASSES_ROOT. Returns the number of entries written; lines without
    // five fields, keys that cannot be made and failed writes are logged and passed over.
    int WriteTable(const VXStringArray& lines);

    // Associates |extension| (with or without the dot) with |className|, or with ClassForExtension
    // when |className| is empty: its MIME types from the catalogue first, then the extension's class,
    // "PerceivedType" and "Content Type" (both emptied), and the Explorer's per-user "Progid" when that
    // key exists. Sets both flags. False for an empty or unusable extension and for ".dat".
    bool RegisterExtension(std::u16string_view extension, std::u16string_view className = {});
    // Points MIME type |mimeType| (lower-cased) at |extension| (empty: the own extension) and removes
    // its "CLSID". False for a type without "type/" or an unusable text, or when the key cannot be made.
    bool RegisterMimeType(std::u16string_view mimeType, std::u16string_view extension);
    // Registers the URL protocol named by |protocol| (the part before "://") to start the launcher
    // (or the main program) with |commandSwitch| and the URL. False for a text that is not a URL
    // scheme or when the keys cannot be made.
    bool RegisterUrlProtocol(std::u16string_view protocol, std::u16string_view commandSwitch);
    // Whether |type| (an extension, or "cdaudiodisc", "dvdvideodisc", "bluraydisc") is associated
    // with this product. Reads only.
    bool IsAssociated(std::u16string_view type) const;
    // The Windows Default Programs record (Vista and later only). False when it was not written.
    bool RegisterDefaultPrograms();

    // Sets value |name| of |key| to |value|, or deletes it when |value| is null, saving a present value
    // first when |backupWanted| (see above). |where| names the key in log lines. True when the value
    // now is as asked.
    bool SetWithBackup(VXRegistryKey& key, std::u16string_view where, std::u16string_view name, const VXRegistryValue* value,
                       bool backupWanted);

private:
    CShellRegistry& Registry() const { return *registry_; }
    bool WriteEntry(CShellRoot root, const CRegistryEntry& entry, int view);
    void NotifyShell();

    CShellEnvironment environment_;
    std::shared_ptr<CShellRegistry> registry_;
    CFileAssociationCatalog emptyCatalogue_;
    const CFileAssociationCatalog* catalogue_ = nullptr;
    bool apply_ = false;
    bool notify_ = false;
    VXString productWithVersion_;
    VXString launcherPath_;
    VXString launcherName_;
    VXString programPath_;
    VXString ownExtension_;
};
