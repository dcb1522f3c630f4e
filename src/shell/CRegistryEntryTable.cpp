/*
 * Holds the product's fixed shell registration as a table of text lines and turns those lines into
 * registry entries. BuildRegistryEntryTable copies the table in order, drops the launcher lines
 * when asked, and completes each AutoPlay action line with its translated text; the lines still
 * hold their macros. IsRootLine recognizes the lines that switch the registry root. ParseEntry
 * splits any other line into its five fields and passes the key, value name and data through
 * Expand, which replaces each macro with a value the expander took in at construction. An expander
 * also keeps a cache of art-file lookups, filled on first use of each name.
 */
#include "shell/CRegistryEntryTable.h"

#include "shell/ShellNames.h"

namespace {

// The table, in writing order. Entries of kind kAction are completed with the translated action
// text and "|STRING|MODIFY"; kLauncher lines exist only when the product has a launcher.
enum LineKind { kPlain, kLauncher, kAction };
// One table row: |kind| decides whether BuildRegistryEntryTable skips the row (kLauncher without a
// launcher), copies it as it is (kPlain) or completes it (kAction).
struct TableLine {
    LineKind kind;
    const char16_t* text;
    // Null except on kAction rows; this English text is what |translate| receives, and it becomes
    // the row's data field.
    const char16_t* action;  // kAction: the English action text
};

// Each root line applies to the entry lines after it, so moving a row across a root line changes
// the root it is written under. kAction rows stop after "Action|", with the data field still
// empty, so the completed line has exactly five fields.
constexpr TableLine kTable[] = {
    {kPlain, uR"(HKEY_CLASSES_ROOT)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].File|Default|[PRODUCTNAME] file|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].File\shell|Default|Play|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].File\shell\open\command|Default|"[LAUNCHERPATH]" /Play "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].File\shell\Play|Default|&Play in [PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].File\shell\Play\command|Default|"[LAUNCHERPATH]" /Play "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].File\DefaultIcon|Default|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kLauncher, uR"(Applications\[LAUNCHERNAME]|Default|[PRODUCTNAME] file|STRING|MODIFY)", nullptr},
    {kLauncher, uR"(Applications\[LAUNCHERNAME]\shell|Default|Play|STRING|MODIFY)", nullptr},
    {kLauncher, uR"(Applications\[LAUNCHERNAME]\shell\open\command|Default|"[LAUNCHERPATH]" /Play "%L"|STRING|MODIFY)", nullptr},
    {kLauncher, uR"(Applications\[LAUNCHERNAME]\shell\Play|Default|&Play in [PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kLauncher, uR"(Applications\[LAUNCHERNAME]\shell\Play\command|Default|"[LAUNCHERPATH]" /Play "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Pack|Default|[PRODUCTWITHVERSION].Pack|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Pack|BrowserFlags|8|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Pack|EditFlags|65536|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Pack|Content Type|application/x-playvane-pvp|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Pack\shell\open\command|Default|"[INSTALLDIR]PackageInstaller.exe" /Install "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Pack\DefaultIcon|Default|"[INSTALLDIR]PackageInstaller.exe",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Playlist|Default|[PRODUCTWITHVERSION].Playlist|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Playlist|BrowserFlags|8|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Playlist|EditFlags|65536|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Playlist|Content Type|application/x-playvane-mpl|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Playlist\shell\open\command|Default|"[LAUNCHERPATH]" /Play "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Playlist\DefaultIcon|Default|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Subscribe|Default|[PRODUCTWITHVERSION].Subscribe|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Subscribe|BrowserFlags|8|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Subscribe|EditFlags|65536|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Subscribe\shell\open\command|Default|"[LAUNCHERPATH]" /Subscribe "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Subscribe\DefaultIcon|Default|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Mime|Default|[PRODUCTWITHVERSION].Mime|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Mime|BrowserFlags|8|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Mime|EditFlags|65536|DWORD|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Mime\shell\open\command|Default|"[LAUNCHERPATH]" /Mime "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Mime\DefaultIcon|Default|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"(MIME\Database\Content Type\application/podcast+xml|Extension|.podcast|STRING|MODIFY)", nullptr},
    {kPlain, uR"(MIME\Database\Content Type\application/rss+xml|Extension|.rss|STRING|MODIFY)", nullptr},
    {kPlain, uR"(.pvp|Default|[PRODUCTWITHVERSION].Pack|STRING|MODIFY)", nullptr},
    {kPlain, uR"(.mpl|Default|[PRODUCTWITHVERSION].Playlist|STRING|MODIFY)", nullptr},
    {kPlain, uR"(.pvs|Default|[PRODUCTWITHVERSION].Pack|STRING|MODIFY)", nullptr},
    {kPlain, uR"(Mime\Database\Content Type\application/x-playvane-pvp|Extension|.pvp|STRING|MODIFY)", nullptr},
    {kPlain, uR"(Mime\Database\Content Type\application/x-playvane-mpl|Extension|.mpl|STRING|MODIFY)", nullptr},
    {kPlain, uR"(Mime\Database\Content Type\application/x-playvane-pva|Extension|.pva|STRING|MODIFY)", nullptr},
    {kPlain, uR"(HKEY_CURRENT_USER)", nullptr},
    {kPlain, uR"(Software\Netscape\Netscape Navigator\User Trusted External Applications|[LAUNCHERPATH]|Yes|STRING|MODIFY)", nullptr},
    {kPlain, uR"(HKEY_LOCAL_MACHINE)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]CancelAutoplay\CLSID|21369263-6C67-4a4d-9202-B34D2A5CBC85||STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\MTPMediaPlayerArrival|VXMTPHandler||STRING|MODIFY)", nullptr},
    {kAction, uR"([AUTOPLAYKEY]Handlers\VXMTPHandler|Action|)", u"Synchronize media files to this device"},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXMTPHandler|DefaultIcon|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXMTPHandler|ProgID|Shell.HWEventHandlerShellExecute|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXMTPHandler|InvokeVerb|Start|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXMTPHandler|Provider|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXMTPHandler|InitCmdLine|"[EXEPATH]"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\HandleCDBurningOnArrival|VXBurnCDOnArrival||STRING|MODIFY)", nullptr},
    {kAction, uR"([AUTOPLAYKEY]Handlers\VXBurnCDOnArrival|Action|)", u"Burn a CD or DVD"},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXBurnCDOnArrival|DefaultIcon|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXBurnCDOnArrival|InvokeProgID|[PRODUCTWITHVERSION].BurnCD|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXBurnCDOnArrival|InvokeVerb|Burn|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXBurnCDOnArrival|Provider|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\PlayCDAudioOnArrival|VXCDAudioOnArrival||STRING|MODIFY)", nullptr},
    {kAction, uR"([AUTOPLAYKEY]Handlers\VXCDAudioOnArrival|Action|)", u"Play an audio CD"},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXCDAudioOnArrival|DefaultIcon|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXCDAudioOnArrival|InvokeProgID|[PRODUCTWITHVERSION].PlayAudioCD|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXCDAudioOnArrival|InvokeVerb|Play|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXCDAudioOnArrival|Provider|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\PlayCDAudioOnArrival|VXRipCDOnArrival||STRING|MODIFY)", nullptr},
    {kAction, uR"([AUTOPLAYKEY]Handlers\VXRipCDOnArrival|Action|)", u"Rip an audio CD"},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXRipCDOnArrival|DefaultIcon|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXRipCDOnArrival|InvokeProgID|[PRODUCTWITHVERSION].Rip|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXRipCDOnArrival|InvokeVerb|Start|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXRipCDOnArrival|Provider|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\PlayDVDMovieOnArrival|VXPlayDVDOnArrival||STRING|MODIFY)", nullptr},
    {kAction, uR"([AUTOPLAYKEY]Handlers\VXPlayDVDOnArrival|Action|)", u"Play DVD Video"},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayDVDOnArrival|DefaultIcon|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayDVDOnArrival|InvokeProgID|[PRODUCTWITHVERSION].PlayDVDVideo|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayDVDOnArrival|InvokeVerb|Play|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayDVDOnArrival|Provider|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\PlayBluRayOnArrival|VXPlayBlurayOnArrival||STRING|MODIFY)", nullptr},
    {kAction, uR"([AUTOPLAYKEY]Handlers\VXPlayBlurayOnArrival|Action|)", u"Play Blu-ray"},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayBlurayOnArrival|DefaultIcon|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayBlurayOnArrival|InvokeProgID|[PRODUCTWITHVERSION].PlayBluray|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayBlurayOnArrival|InvokeVerb|Play|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayBlurayOnArrival|Provider|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\PlayMusicFilesOnArrival|VXPlayMediaOnArrival||STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\ShowPicturesOnArrival|VXPlayMediaOnArrival||STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]EventHandlers\PlayVideoFilesOnArrival|VXPlayMediaOnArrival||STRING|MODIFY)", nullptr},
    {kAction, uR"([AUTOPLAYKEY]Handlers\VXPlayMediaOnArrival|Action|)", u"Play Media"},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayMediaOnArrival|DefaultIcon|"[CUSTOMART]fileimage.ico"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayMediaOnArrival|InvokeProgID|[PRODUCTWITHVERSION].PlayMedia|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayMediaOnArrival|InvokeVerb|Play|STRING|MODIFY)", nullptr},
    {kPlain, uR"([AUTOPLAYKEY]Handlers\VXPlayMediaOnArrival|Provider|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"(HKEY_CLASSES_ROOT)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].BurnCD\DefaultIcon|Default|"[EXEPATH]",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].BurnCD\shell\Burn\command|Default|"[LAUNCHERPATH]" /Burn "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Rip\DefaultIcon|Default|"[EXEPATH]",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Rip\shell\Start\command|Default|"[LAUNCHERPATH]" /Rip "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayAudioCD\DefaultIcon|Default|"[EXEPATH]",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayAudioCD\shell\Play\command|Default|"[LAUNCHERPATH]" /AudioCD "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayDVDVideo\DefaultIcon|Default|"[EXEPATH]",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayDVDVideo\shell\Play\command|Default|"[LAUNCHERPATH]" /DVDVideo "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayBluray\DefaultIcon|Default|"[EXEPATH]",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayBluray\shell\Play\command|Default|"[LAUNCHERPATH]" /Bluray "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Start\DefaultIcon|Default|"[EXEPATH]",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].Start\shell\Start\command|Default|"[LAUNCHERPATH]" /Start|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayMedia\DefaultIcon|Default|"[EXEPATH]",1|STRING|MODIFY)", nullptr},
    {kPlain, uR"([PRODUCTWITHVERSION].PlayMedia\shell\Start\command|Default|"[LAUNCHERPATH]" /Play "%L"|STRING|MODIFY)", nullptr},
    {kPlain, uR"(HKEY_CURRENT_USER)", nullptr},
    {kPlain, uR"(SOFTWARE\Microsoft\Keyboard\Native Media Players\[PRODUCTNAME]|AppName|[PRODUCTNAME]|STRING|MODIFY)", nullptr},
    {kPlain, uR"(SOFTWARE\Microsoft\Keyboard\Native Media Players\[PRODUCTNAME]|ExePath|[EXEPATH]|STRING|MODIFY)", nullptr},
};

// One id per macro text in kMacros; Expand's switch maps each id to the value that replaces it.
enum MacroId {
    kMacroAutoPlayKey,
    kMacroInstallDir,
    kMacroSystemDir,
    kMacroCurrentDir,
    kMacroProductName,
    kMacroProductWithVersion,
    kMacroExePath,
    kMacroLauncherPath,
    kMacroLauncherName,
    kMacroCustomArt,
};
struct Macro {
    std::u16string_view text;
    MacroId id;
};
// Expand takes the first entry whose text starts at a "[". Each text ends at its only "]", so none
// is a prefix of another, and at most one can match at any position whatever the order.
constexpr Macro kMacros[] = {
    {u"[AUTOPLAYKEY]", kMacroAutoPlayKey},   {u"[INSTALLDIR]", kMacroInstallDir},
    {u"[SYSTEMDIR]", kMacroSystemDir},       {u"[CURRENTDIR]", kMacroCurrentDir},
    {u"[PRODUCTNAME]", kMacroProductName},   {u"[PRODUCTWITHVERSION]", kMacroProductWithVersion},
    {u"[EXEPATH]", kMacroExePath},           {u"[LAUNCHERPATH]", kMacroLauncherPath},
    {u"[LAUNCHERNAME]", kMacroLauncherName}, {u"[CUSTOMART]", kMacroCustomArt},
};

}  // namespace

// kClassesRoot and any value outside the enum both reach the final return and give
// "HKEY_CLASSES_ROOT".
std::u16string_view ShellRootName(CShellRoot root) {
    switch (root) {
        case CShellRoot::kCurrentUser:
            return u"HKEY_CURRENT_USER";
        case CShellRoot::kLocalMachine:
            return u"HKEY_LOCAL_MACHINE";
        case CShellRoot::kClassesRoot:
            break;
    }
    return u"HKEY_CLASSES_ROOT";
}

// The conversion to uint32_t is modular, so a parsed -1 is stored as 4294967295, and 65536 stays
// 65536.
uint32_t CRegistryEntry::DwordData() const { return static_cast<uint32_t>(VXTextToInt(data.View())); }

// The six folder, path and launcher-name fields are rewritten through ShellSafePath once, here, so
// Expand inserts them unchanged. productName, productWithVersion and findArt are kept as they came
// in.
CRegistryMacroExpander::CRegistryMacroExpander(CRegistryMacroValues values) : values_(std::move(values)) {
    for (VXString* path : {&values_.installFolder, &values_.systemFolder, &values_.installerFolder,
                           &values_.programPath, &values_.launcherPath, &values_.launcherName}) {
        *path = ShellSafePath(path->View());
    }
}

// Linear search over the names already looked up, compared exactly. A miss is cached too, even
// when the path is empty, so findArt runs at most once for each distinct name in an expander's
// lifetime.
VXString CRegistryMacroExpander::ArtPath(std::u16string_view fileName) {
    for (const auto& [name, path] : art_) {
        if (name == fileName) return path;
    }
    // With findArt unset, the path is empty and the "[CUSTOMART]" macro and its file name expand
    // to nothing.
    VXString path = values_.findArt ? ShellSafePath(values_.findArt(fileName).View()) : VXString();
    art_.emplace_back(VXString(fileName), path);
    return path;
}

// |copied| marks how much of |text| is already in |result|; |pos| is where the search for the next
// "[" resumes. Example: for "\"[CUSTOMART]fileimage.ico\"" the macro is found at 1 and end is 12.
// The closing quote is at 25, so result becomes "\"" plus the art path. copied and pos move to 25,
// no further "[" is found, and the final append adds the closing "\"".
VXString CRegistryMacroExpander::Expand(std::u16string_view text) {
    VXString result;
    size_t copied = 0;
    size_t pos = 0;
    // A "[" that starts no macro only moves the search on by one, so in "[[PRODUCTNAME]" the
    // second bracket still expands and the first is copied through with the literal text.
    while ((pos = text.find(u'[', pos)) != std::u16string_view::npos) {
        const Macro* match = nullptr;
        for (const Macro& macro : kMacros) {
            // substr clamps at the end of |text|, so a macro text cut short at the end simply
            // fails to compare equal.
            if (text.substr(pos, macro.text.size()) == macro.text) {
                match = &macro;
                break;
            }
        }
        if (!match) {
            ++pos;
            continue;
        }
        // Copies the literal text between the end of the previous replacement and this macro.
        result += text.substr(copied, pos - copied);
        size_t end = pos + match->text.size();
        switch (match->id) {
            case kMacroAutoPlayKey:
                result += kAutoPlayKey;
                break;
            case kMacroInstallDir:
                result += values_.installFolder;
                break;
            case kMacroSystemDir:
                result += values_.systemFolder;
                break;
            case kMacroCurrentDir:
                result += values_.installerFolder;
                break;
            case kMacroProductName:
                result += values_.productName;
                break;
            case kMacroProductWithVersion:
                result += values_.productWithVersion;
                break;
            case kMacroExePath:
                result += values_.programPath;
                break;
            case kMacroLauncherPath:
                result += values_.launcherPath;
                break;
            case kMacroLauncherName:
                result += values_.launcherName;
                break;
            // Unlike the other macros, this one also consumes the text after it, so |end| moves
            // past the file name before the scan resumes.
            case kMacroCustomArt: {
                // The file name runs to the next double quote, which stays in the text.
                size_t nameEnd = text.find(u'"', end);
                // Without a closing quote, the rest of the line is taken as the file name.
                if (nameEnd == std::u16string_view::npos) nameEnd = text.size();
                result += ArtPath(text.substr(end, nameEnd - end));
                end = nameEnd;
                break;
            }
        }
        // Scanning resumes in |text| after the consumed macro, never in |result|, so a replacement
        // is never searched for macros again.
        copied = pos = end;
    }
    // Appends whatever follows the last macro; a text with no macro is returned whole.
    result += text.substr(copied);
    return result;
}

// The whole line must equal a root name exactly (case included, no spaces). |root| may be null
// when only the test is wanted.
bool CRegistryMacroExpander::IsRootLine(std::u16string_view line, CShellRoot* root) {
    for (CShellRoot candidate : {CShellRoot::kClassesRoot, CShellRoot::kCurrentUser, CShellRoot::kLocalMachine}) {
        if (line == ShellRootName(candidate)) {
            if (root) *root = candidate;
            return true;
        }
    }
    return false;
}

// Splits on every "|"; a line with n bars gives n+1 fields. "a|b|c|d|e" fills all five fields and
// stops at the final npos. A sixth field returns false before it is stored, and fewer than five
// fails the check after the loop. An empty line yields one empty field and is rejected.
bool CRegistryMacroExpander::ParseEntry(std::u16string_view line, CRegistryEntry* entry) {
    std::u16string_view fields[5];
    int count = 0;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find(u'|', start);
        const std::u16string_view field =
            line.substr(start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start);
        // This check comes before the store, so |fields| is never written past its fifth element.
        if (count == 5) return false;
        fields[count++] = field;
        if (bar == std::u16string_view::npos) break;
        start = bar + 1;
    }
    if (count != 5) return false;

    // Fields are built into a local entry and moved into |*entry| only at the end, so a false
    // return leaves |*entry| unchanged.
    CRegistryEntry parsed;
    // Searches the raw line, in any field, before expansion.
    parsed.autoPlay = line.find(u"[AUTOPLAYKEY]") != std::u16string_view::npos;
    // Each field is expanded on its own after the split, so a replacement containing "|" cannot
    // shift later fields. The type and mode fields are never expanded.
    parsed.keyPath = Expand(fields[0]);
    parsed.valueName = Expand(fields[1]);
    // Compared after expansion and exactly, so "default" stays a named value.
    if (parsed.valueName == u"Default") parsed.valueName.Empty();
    parsed.data = Expand(fields[2]);
    // Only an exact "STRING" gives text; "DWORD" or any other type text gives a DWORD read through
    // DwordData.
    parsed.isText = fields[3] == u"STRING";
    // Any mode text other than "DELETE" or "CREATE", including an empty one, becomes kModify.
    parsed.mode = fields[4] == u"DELETE"   ? CRegistryEntryMode::kDelete
                  : fields[4] == u"CREATE" ? CRegistryEntryMode::kCreate
                                           : CRegistryEntryMode::kModify;
    *entry = std::move(parsed);
    return true;
}

// Returned lines still hold their macros; they are expanded only when an expander parses them.
VXStringArray BuildRegistryEntryTable(bool withLauncher,
                                      const std::function<VXString(std::u16string_view)>& translate) {
    VXStringArray lines;
    for (const TableLine& line : kTable) {
        // Drops only kLauncher rows, so all the "Applications\\[LAUNCHERNAME]" lines go and
        // everything else keeps its order.
        if (line.kind == kLauncher && !withLauncher) continue;
        if (line.kind != kAction) {
            lines.Add(VXString(line.text));
            continue;
        }
        VXString action = translate ? translate(line.action) : VXString(line.action);
        // A translation such as "Play|Pause" would give the line six fields and ParseEntry would
        // reject it; it becomes "Play/Pause".
        action.Replace(u'|', u'/');
        VXString text(line.text);
        // The action becomes the data field, and the type and mode follow, e.g.
        // "...Handlers\\VXBurnCDOnArrival|Action|Burn a CD or DVD|STRING|MODIFY".
        text.Append(action.View(), u"|STRING|MODIFY");
        lines.Add(text);
    }
    return lines;
}
