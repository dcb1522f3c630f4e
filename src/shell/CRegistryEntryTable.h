// The product's fixed shell registration as one ordered table of text lines, and the macros that
// stand in it for paths and names known only at install time.
//
// A line is either a root line ("HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"; it
// selects the root for the lines after it, HKEY_CLASSES_ROOT before the first) or an entry line of
// five fields separated by "|": key path | value name | data | type | mode.
//   value name  "Default" or empty: the key's default value
//   type        "STRING": REG_SZ; anything else: REG_DWORD of the data read as a decimal integer
//   mode        "DELETE" deletes the value; "CREATE" writes only when no usable value is there;
//               anything else ("MODIFY") always writes
// Root lines, "Default", "STRING", "CREATE" and "DELETE" are compared exactly.
//
// Macros are replaced in a single pass over the line's own text: a replacement is never searched
// again, so a folder or name that happens to contain a macro's text arrives in the registry as it is.
// The line is split into its fields before the macros are expanded, so a replacement that holds "|"
// stays inside its field. Path values are put in without double quotes (no Windows path has one):
// the table's command lines quote them, and a value can never close those quotes early.
//
// Platform-free. Thread: an expander is used by one thread at a time.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// The three registry roots the shell registration writes below.
enum class CShellRoot : int { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2 };
constexpr int kShellRootCount = 3;
// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE".
std::u16string_view ShellRootName(CShellRoot root);

enum class CRegistryEntryMode : int { kModify = 0, kCreate = 1, kDelete = 2 };

// One entry line, split and expanded.
struct CRegistryEntry {
    VXString keyPath;            // below the current root
    VXString valueName;          // empty: the default value
    VXString data;
    bool isText = true;          // REG_SZ; otherwise REG_DWORD of DwordData()
    CRegistryEntryMode mode = CRegistryEntryMode::kModify;
    bool autoPlay = false;       // the line names the AutoPlay key: written to both views on 64-bit Windows

    // The data as a decimal integer: leading white space skipped, one optional sign, digits up to the
    // first other character (a negative number gives its 32-bit two's complement).
    uint32_t DwordData() const;
};

// What the macros stand for. Folders end in one backslash.
struct CRegistryMacroValues {
    VXString installFolder;          // "[INSTALLDIR]"
    VXString systemFolder;           // "[SYSTEMDIR]"
    VXString installerFolder;        // "[CURRENTDIR]": folder of the running installer
    VXString productName;            // "[PRODUCTNAME]"
    VXString productWithVersion;     // "[PRODUCTWITHVERSION]"
    VXString programPath;            // "[EXEPATH]": install folder + the product's program file name
    VXString launcherPath;           // "[LAUNCHERPATH]"
    VXString launcherName;           // "[LAUNCHERNAME]"
    // "[CUSTOMART]" + file name: the full path of that file among the product's art folders ("Custom
    // Art" first, then "Default Art"); empty when neither holds it. Unset: always empty.
    std::function<VXString(std::u16string_view fileName)> findArt;
};

class CRegistryMacroExpander {
public:
    static constexpr std::u16string_view kAutoPlayKey =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\";

    // Keeps |values|, with double quotes and control characters taken out of the folder, path and
    // launcher-name values.
    explicit CRegistryMacroExpander(CRegistryMacroValues values);

    // |text| with every macro replaced, in one pass. "[CUSTOMART]" takes the file name that follows
    // it up to the next double quote (or the end of the text) and is replaced, name and all, by the
    // file's path; each name is looked up once per expander. Unknown bracketed texts stay as they are.
    VXString Expand(std::u16string_view text);

    // Root line: true, with |root| set.
    static bool IsRootLine(std::u16string_view line, CShellRoot* root);
    // Entry line: false when it does not have exactly five fields (or is empty); otherwise |entry|
    // holds the expanded key path, value name and data, the type and the mode.
    bool ParseEntry(std::u16string_view line, CRegistryEntry* entry);

    const CRegistryMacroValues& Values() const { return values_; }

private:
    VXString ArtPath(std::u16string_view fileName);

    CRegistryMacroValues values_;
    std::vector<std::pair<VXString, VXString>> art_;  // file name -> path, in lookup order
};

// The product's registry entry table, in the order it is written. The launcher's "Applications" lines
// are left out when |withLauncher| is false. |translate| gives the user-interface form of the AutoPlay
// action texts (a "|" in a translation becomes "/", so it cannot split the line); unset: English.
VXStringArray BuildRegistryEntryTable(bool withLauncher,
                                      const std::function<VXString(std::u16string_view)>& translate);
