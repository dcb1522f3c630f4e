// The completion list's texts, the restart test, the package installer's reading of entries, the
// program-image reader and the destination rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/CompletionRules.h"
#include "engine/DestinationRules.h"
#include "engine/EngineResult.h"
#include "foundation/ProgramImage.h"

namespace {

// Converts to UTF-8 so results compare against narrow literals and read plainly in failure
// messages and traces.
std::string U8(const VXString& s) { return s.ToUtf8(); }

// Builds a VXStringArray from literals; the destination checks use it for the folders that hold
// other versions.
VXStringArray List(std::initializer_list<std::u16string_view> items) { return VXStringArray(items); }

// Pending operations given by their stored texts.
std::vector<CPendingEntry> Operations(std::initializer_list<std::u16string_view> items) {
    // Each text goes through ParsePendingEntry, the same reader the package installer uses. A
    // test's operations are therefore exactly what a stored entry yields, invalid ones included.
    std::vector<CPendingEntry> entries;
    for (std::u16string_view item : items) entries.push_back(ParsePendingEntry(item));
    return entries;
}

// Each kind keeps its own counter from zero, and values follow list order with every file
// operation before any registration. The copies of a.dll and b.exe become Install File (0) and
// (1). The deletions between them become Delete File (0) and (1). Both registrations follow as
// Register File (0) and (1). Each value is the entry's stored text unchanged.
TEST(CompletionList, NamesEachKindFromZeroInListOrder) {
    const std::vector<CPendingEntry> operations = Operations({u"C:\\P\\Setup\\a.dll|C:\\P\\a.dll", u"C:\\P\\old.dll|_DELETEFILE",
                                           u"C:\\P\\Setup\\b.exe|C:\\P\\b.exe", u"C:\\P\\old2.ocx|_DELETEFILE"});
    const std::vector<CPendingEntry> registrations = Operations({u"C:\\P\\a.dll|_REGISTERFILE", u"C:\\P\\c.ax|_REGISTERFILE"});
    const std::vector<CCompletionValue> values = CompletionListValues(operations, registrations);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"Install File (0)", u"C:\\P\\Setup\\a.dll|C:\\P\\a.dll"},
        {u"Delete File (0)", u"C:\\P\\old.dll|_DELETEFILE"},
        {u"Install File (1)", u"C:\\P\\Setup\\b.exe|C:\\P\\b.exe"},
        {u"Delete File (1)", u"C:\\P\\old2.ocx|_DELETEFILE"},
        {u"Register File (0)", u"C:\\P\\a.dll|_REGISTERFILE"},
        {u"Register File (1)", u"C:\\P\\c.ax|_REGISTERFILE"},
    };
    // Sizes are asserted first so the loop never indexes past the end of the expected list.
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].name.ToU16(), expected[i].first);
        EXPECT_EQ(values[i].value.ToU16(), expected[i].second);
    }
}

// A counter does not depend on the other kinds: with no copies the first deletion is still
// numbered 0, and an empty registration list adds no values.
TEST(CompletionList, OnlyDeletionsAreNumberedFromZero) {
    const std::vector<CCompletionValue> values =
        CompletionListValues(Operations({u"C:\\a|_DELETEFILE", u"C:\\b|_DELETEFILE"}), {});
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(U8(values[0].name), "Delete File (0)");
    EXPECT_EQ(U8(values[1].name), "Delete File (1)");
}

// One restart case: the engine's restart flag, the stored texts of the pending operations, and the
// answer IsRestartRequired must give.
struct RestartCase {
    bool restartNeeded;
    std::vector<std::u16string_view> operations;
    bool expected;
};

// The engine's own flag alone forces a restart. Otherwise any valid pending entry forces one,
// except a copy of the shell extension on its own. The fifth case pairs that copy, spelt in upper
// case, with a deletion and must still restart, so no entry, the last one included, is skipped.
// Texts that parse as invalid, a leading bar or no bar at all, count for nothing.
TEST(CompletionRestart, ExaminesEveryEntryIncludingTheLast) {
    const RestartCase cases[] = {
        {false, {}, false},
        {true, {}, true},
        {false, {u"C:\\P\\Setup\\a.dll|C:\\P\\a.dll"}, true},                         // the only (last) entry
        {false, {u"C:\\P\\Setup\\VXShellExt.dll|C:\\P\\VXShellExt.dll"}, false},      // shell extension alone
        {false, {u"C:\\P\\Setup\\VXSHELLEXT.DLL|C:\\P\\VXShellExt.dll", u"C:\\P\\x.dll|_DELETEFILE"}, true},
        {false, {u"|C:\\P\\a.dll"}, false},                                           // "|" at the first character
        {false, {u"C:\\P\\no-bar"}, false},
    };
    for (const RestartCase& c : cases) {
        std::vector<CPendingEntry> operations;
        std::string trace;
        for (auto op : c.operations) {
            operations.push_back(ParsePendingEntry(op));
            // The trace lists every stored text of the case, separated by semicolons, so a failure
            // shows which set of operations gave the wrong answer.
            trace += U8(VXString(op)) + " ; ";
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(IsRestartRequired(c.restartNeeded, operations), c.expected);
    }
}

// The engine records typed operations; the completion list stores them in the text the package
// installer (and its earlier releases) read, byte for byte.
TEST(CompletionList, StoresEachRecordedOperationInItsText) {
    // Pairs an entry built by the engine's constructors with the exact text it must be stored as.
    struct Case {
        CPendingEntry entry;
        std::u16string_view text;
    };
    // The native-view marker is written only behind a target. A kept-only copy built with the flag
    // set is still stored as the bare "pack.pvp|", so the read-back below only agrees if that
    // entry carries no view flag.
    const Case cases[] = {
        {PendingCopy(u"C:\\P\\Setup\\Program\\a.dll", u"C:\\P\\a.dll"), u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll"},
        {PendingCopy(u"C:\\P\\Setup\\System (native)\\a.dll", u"C:\\Windows\\system32\\a.dll", true),
         u"C:\\P\\Setup\\System (native)\\a.dll|C:\\Windows\\system32\\a.dll|_NATIVEVIEW"},
        {PendingCopy(u"C:\\P\\Setup\\pack.pvp", u""), u"C:\\P\\Setup\\pack.pvp|"},
        {PendingCopy(u"C:\\P\\Setup\\pack.pvp", u"", true), u"C:\\P\\Setup\\pack.pvp|"},  // no target, no view
        {PendingDeletion(u"C:\\P\\old.dll"), u"C:\\P\\old.dll|_DELETEFILE"},
        {PendingRegistration(u"C:\\P\\a.dll"), u"C:\\P\\a.dll|_REGISTERFILE"},
        {PendingRegistration(u"C:\\Windows\\system32\\a.dll", true), u"C:\\Windows\\system32\\a.dll|_REGISTERFILE|_NATIVEVIEW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(VXString(c.text)));
        // The stored text must match character for character, because the package installer reads
        // exactly this form.
        EXPECT_EQ(PendingEntryText(c.entry).ToU16(), std::u16string(c.text));
        // Read back by the package installer as the same operation.
        const CPendingEntry read = ParsePendingEntry(c.text);
        EXPECT_EQ(read.kind, c.entry.kind);
        EXPECT_EQ(read.first.ToU16(), c.entry.first.ToU16());
        EXPECT_EQ(read.second.ToU16(), c.entry.second.ToU16());
        EXPECT_EQ(read.nativeView, c.entry.nativeView);
    }
}

// A needed restart wins over the second flag. Without one, a set second flag leaves nothing to do
// and a clear one runs the program. The RunOnce command appends PackageInstaller.exe to a folder
// that already ends in a backslash, and quotes both program and argument. The finish note is a
// marker line, CRLF, then folder and program name joined. A media-server name spelt in upper case
// is still recognised; the product's own program is not.
TEST(CompletionFinish, ActionRunOnceCommandAndNote) {
    EXPECT_EQ(ChooseFinishAction(true, false), kFinishRestart);
    EXPECT_EQ(ChooseFinishAction(true, true), kFinishRestart);
    EXPECT_EQ(ChooseFinishAction(false, false), kFinishRunProgram);
    EXPECT_EQ(ChooseFinishAction(false, true), kFinishNothing);
    EXPECT_EQ(U8(RunOnceCommand(u"C:\\Program Files\\Quorvel\\Sonarel 22\\")),
              "\"C:\\Program Files\\Quorvel\\Sonarel 22\\PackageInstaller.exe\" \"/FinishInstall\"");
    EXPECT_EQ(U8(FinishNoteText(u"D:\\S\\", u"Sonarel.exe")), "VXFI0001\r\nD:\\S\\Sonarel.exe");
    EXPECT_TRUE(IsMediaServerProduct(u"TOLVARServer.exe"));
    EXPECT_FALSE(IsMediaServerProduct(u"Sonarel.exe"));
}

// Expected result of reading one stored text; nativeView defaults to false, so only the view cases
// set it.
struct EntryCase {
    std::u16string_view text;
    CPendingKind kind;
    std::u16string_view first;
    std::u16string_view second;
    bool nativeView = false;
};

// The text splits at its first bar. _DELETEFILE and _REGISTERFILE are recognised in any case and
// leave the second field empty. An empty second field means a kept-only copy. An empty first
// field, a missing bar or an empty text give an invalid entry with both fields empty. A third
// field is taken only when it is _NATIVEVIEW, in any case, behind a non-empty second field. Any
// other marker, an empty third field or a fourth field make the entry invalid.
TEST(CompletionEntries, ParseByFirstBar) {
    const EntryCase cases[] = {
        {u"C:\\S\\a.dll|C:\\P\\a.dll", kPendingCopy, u"C:\\S\\a.dll", u"C:\\P\\a.dll"},
        {u"C:\\P\\a.dll|_DELETEFILE", kPendingDelete, u"C:\\P\\a.dll", u""},
        {u"C:\\P\\a.dll|_deletefile", kPendingDelete, u"C:\\P\\a.dll", u""},
        {u"C:\\P\\a.dll|_REGISTERFILE", kPendingRegister, u"C:\\P\\a.dll", u""},
        {u"C:\\S\\pack.pvp|", kPendingKeptOnly, u"C:\\S\\pack.pvp", u""},
        {u"|C:\\P\\a.dll", kPendingInvalid, u"", u""},
        {u"no bar at all", kPendingInvalid, u"", u""},
        {u"", kPendingInvalid, u"", u""},
        // The view marker after the two fields: the target lies in the native system folder.
        {u"C:\\W\\system32\\a.dll|_REGISTERFILE|_NATIVEVIEW", kPendingRegister, u"C:\\W\\system32\\a.dll", u"",
         true},
        {u"C:\\W\\system32\\a.dll|_REGISTERFILE|_nativeview", kPendingRegister, u"C:\\W\\system32\\a.dll", u"",
         true},
        {u"C:\\S\\a.dll|C:\\W\\system32\\a.dll|_NATIVEVIEW", kPendingCopy, u"C:\\S\\a.dll",
         u"C:\\W\\system32\\a.dll", true},
        {u"C:\\W\\system32\\a.dll|_DELETEFILE|_NATIVEVIEW", kPendingDelete, u"C:\\W\\system32\\a.dll", u"", true},
        // Any other third field, a fourth one, or a view without a target is no entry of the installer.
        {u"C:\\S\\a.dll|C:\\P\\a.dll|_OTHERVIEW", kPendingInvalid, u"", u""},
        {u"C:\\S\\a.dll|C:\\P\\a.dll|", kPendingInvalid, u"", u""},
        {u"C:\\S\\a.dll|C:\\P\\a.dll|_NATIVEVIEW|_NATIVEVIEW", kPendingInvalid, u"", u""},
        {u"C:\\S\\pack.pvp||_NATIVEVIEW", kPendingInvalid, u"", u""},
        {u"|_REGISTERFILE|_NATIVEVIEW", kPendingInvalid, u"", u""},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(U8(VXString(c.text)));
        const CPendingEntry entry = ParsePendingEntry(c.text);
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.first.ToU16(), std::u16string(c.first));
        EXPECT_EQ(entry.second.ToU16(), std::u16string(c.second));
        EXPECT_EQ(entry.nativeView, c.nativeView);
    }
}

// A reader that knows two fields only (an older package installer) splits at the first "|" and takes
// the rest for the second field: an entry of the native view must then be one it refuses or drops.
TEST(CompletionEntries, NativeViewEntriesAreRefusedByATwoFieldReader) {
    const std::u16string_view texts[] = {
        u"C:\\P\\Setup\\System (native)\\a.dll|C:\\Windows\\system32\\a.dll|_NATIVEVIEW",
        u"C:\\Windows\\system32\\a.dll|_REGISTERFILE|_NATIVEVIEW",
        u"C:\\P\\old.dll|_DELETEFILE|_NATIVEVIEW",
    };
    for (std::u16string_view text : texts) {
        SCOPED_TRACE(U8(VXString(text)));
        // The old reader's split: the first field ends at the first bar, and everything after it,
        // marker included, becomes the target.
        const size_t bar = text.find(u'|');
        CPendingEntry asReadBefore;
        // A second field that still carries "|_NATIVEVIEW" equals neither marker, so the old
        // reader takes each text for a kept copy.
        asReadBefore.kind = kPendingCopy;  // neither marker: the old reader's kept copy
        asReadBefore.first = VXString(text.substr(0, bar));
        asReadBefore.second = VXString(text.substr(bar + 1));
        // Read that way, each entry must be refused, so a two-field reader carries out none of
        // them. The same text read by ParsePendingEntry is allowed, so only the old reading is
        // shut out.
        EXPECT_FALSE(IsCompletionEntryAllowed(asReadBefore, u"C:\\P\\"));
        EXPECT_TRUE(IsCompletionEntryAllowed(ParsePendingEntry(text), u"C:\\P\\"));
    }
}

// Value names match in any case, while the text must match exactly. A changed letter case, another
// folder, a trailing space, another number or a dropped view marker all fail. So does an entry
// that exists only in the user half. An empty machine list matches nothing.
TEST(CompletionEntries, MachineListMatchesByNameAndExactText) {
    const std::vector<CCompletionValue> machine = {
        {VXString(u"Install File (0)"), VXString(u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll")},
        {VXString(u"Register File (0)"), VXString(u"C:\\Windows\\system32\\b.dll|_REGISTERFILE|_NATIVEVIEW")},
    };
    struct Case {
        std::u16string_view name;
        std::u16string_view text;
        bool matches;
    };
    const Case cases[] = {
        {u"Install File (0)", u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll", true},
        {u"install file (0)", u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll", true},  // registry names
        {u"Install File (0)", u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\A.dll", false},  // text: exact
        {u"Install File (0)", u"C:\\P\\Setup\\Program\\a.dll|C:\\Users\\Me\\a.dll", false},
        {u"Install File (0)", u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll ", false},
        {u"Install File (1)", u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll", false},  // another name
        {u"Register File (0)", u"C:\\Windows\\system32\\b.dll|_REGISTERFILE|_NATIVEVIEW", true},
        {u"Register File (0)", u"C:\\Windows\\system32\\b.dll|_REGISTERFILE", false},  // view dropped
        {u"Delete File (0)", u"C:\\P\\old.dll|_DELETEFILE", false},                      // planted only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(VXString(c.name)) + " = " + U8(VXString(c.text)));
        EXPECT_EQ(IsInMachineCompletionList(c.name, c.text, machine), c.matches);
    }
    EXPECT_FALSE(IsInMachineCompletionList(u"Install File (0)", u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll", {}));
    // The key path is the fixed completion key followed by the display name. An empty or blank
    // name, or one holding "..\\", gives an empty path instead.
    EXPECT_EQ(U8(MachineCompletionKeyPath(u"Sonarel 22")), "Software\\Quorvel\\Hubrell\\Completion\\Sonarel 22");
    EXPECT_EQ(U8(MachineCompletionKeyPath(u"")), "");
    EXPECT_EQ(U8(MachineCompletionKeyPath(u"  ")), "");
    EXPECT_EQ(U8(MachineCompletionKeyPath(u"..\\Installations")), "");
}

// A value name is a kind's label, matched in any case, followed by a parenthesised number of one
// or more digits. An empty or non-digit number, a missing closing parenthesis or an unknown label
// gives kPendingInvalid.
TEST(CompletionEntries, ValueNamesByKind) {
    const std::pair<std::u16string_view, CPendingKind> cases[] = {
        {u"Install File (0)", kPendingCopy},      {u"install file (12)", kPendingCopy},
        {u"Delete File (3)", kPendingDelete},     {u"Register File (0)", kPendingRegister},
        {u"Install File ()", kPendingInvalid},    {u"Install File (x)", kPendingInvalid},
        {u"Install File (1", kPendingInvalid},    {u"Other", kPendingInvalid},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(U8(VXString(name)));
        EXPECT_EQ(CompletionValueKind(name), kind);
    }
}

// Entries read back from the completion list: only what the installer itself writes is carried out.
TEST(CompletionEntries, OnlyEntriesTheInstallerWritesAreAllowed) {
    // One stored text and whether IsCompletionEntryAllowed lets it run with the product folder
    // C:\P.
    struct Case {
        std::u16string_view text;
        bool allowed;
    };
    // Allowed copies come from below C:\P\Setup\, with targets in the product folder, a system
    // folder or a network share. A source differing from its target only in letter case passes.
    // Copies from elsewhere, relative names, ".." in either slash form, a ":stream" suffix and a
    // target outside the product folder with another file name are refused. Forward slashes are
    // read like backslashes. Kept-only and invalid entries are never allowed.
    const Case cases[] = {
        {u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll", true},
        {u"C:\\P\\Setup\\System\\a.dll|C:\\Windows\\System32\\a.dll", true},
        {u"C:\\P\\Setup\\Other\\D\\x.dll|\\\\server\\share\\x.dll", true},
        {u"C:\\P\\old.dll|_DELETEFILE", true},
        {u"C:\\P\\Plugins\\old.dll|_DELETEFILE", true},
        {u"C:\\P\\a.dll|_REGISTERFILE", true},
        {u"D:\\Elsewhere\\b.ocx|_REGISTERFILE", true},
        {u"C:/P/Setup/Program/a.dll|C:/P/a.dll", true},
        {u"C:/P/old.dll|_DELETEFILE", true},
        {u"C:/P/../Users/thesis.doc|_DELETEFILE", false},
        // A kept copy that is not one of the installer's: the target would be overwritten with it.
        {u"C:\\Users\\Me\\evil.dll|C:\\P\\a.dll", false},
        {u"C:\\P\\a.dll|C:\\P\\b.dll", false},
        {u"C:\\P\\Setup\\Program\\b.dll|C:\\Users\\Me\\thesis.doc", false},
        {u"C:\\P\\Setup\\Program\\A.DLL|C:\\P\\a.dll", true},
        {u"C:\\P\\Setup\\..\\..\\Users\\x.dll|C:\\P\\a.dll", false},
        {u"Setup\\a.dll|C:\\P\\a.dll", false},
        {u"C:\\P\\Setup\\a.dll|a.dll", false},
        {u"C:\\P\\Setup\\a.dll|C:\\P\\..\\Users\\Me\\notes.txt", false},
        {u"C:\\P\\Setup\\a.dll|C:\\P\\a.dll:stream", false},
        // Deletions reach only files below the product's folder.
        {u"C:\\Users\\Me\\Documents\\thesis.doc|_DELETEFILE", false},
        {u"C:\\P\\..\\Users\\Me\\thesis.doc|_DELETEFILE", false},
        {u"C:\\P\\. .\\Users\\thesis.doc|_DELETEFILE", false},
        {u"C:\\P|_DELETEFILE", false},
        {u"C:\\P\\|_DELETEFILE", false},
        {u"C:\\PX\\old.dll|_DELETEFILE", false},
        {u"old.dll|_DELETEFILE", false},
        {u"\\P\\old.dll|_DELETEFILE", false},
        {u"C:P\\old.dll|_DELETEFILE", false},
        {u"C:\\P\\\\old.dll|_DELETEFILE", false},
        {u"C:\\P\\*.dll|_DELETEFILE", false},
        {u"C:\\P\\Plugins\\|_DELETEFILE", false},
        // Registration loads the file: a relative name would be looked for anywhere.
        {u"a.dll|_REGISTERFILE", false},
        {u"..\\a.dll|_REGISTERFILE", false},
        {u"C:\\P\\Setup\\pack.pvp|", false},
        {u"no bar at all", false},
    };
    // Each case is checked with the product folder both with and without its trailing backslash,
    // and both must agree. A deletion must name one file strictly below C:\P. The folder itself,
    // the sibling C:\PX, relative, root-relative and drive-relative names, an empty segment, a
    // wildcard, a trailing backslash and a ". ." segment are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(VXString(c.text)));
        EXPECT_EQ(IsCompletionEntryAllowed(ParsePendingEntry(c.text), u"C:\\P\\"), c.allowed);
        EXPECT_EQ(IsCompletionEntryAllowed(ParsePendingEntry(c.text), u"C:\\P"), c.allowed);
    }
    // Without its own folder the package installer copies and deletes nothing.
    EXPECT_FALSE(IsCompletionEntryAllowed(ParsePendingEntry(u"C:\\P\\Setup\\a.dll|C:\\P\\a.dll"), u""));
    EXPECT_FALSE(IsCompletionEntryAllowed(ParsePendingEntry(u"C:\\P\\old.dll|_DELETEFILE"), u""));
}

// Builds a zeroed 0x200-byte image: "MZ" first, the new-header offset little-endian at 0x3C, "PE"
// at that offset unless signature is false, and the machine field four bytes later. Both are
// written only when the offset plus 6 fits. An offset of 0x7FFFFFF0 therefore leaves just the
// pointer. With the default 0x80, the machine lands at 0x84 and 0x85.
std::vector<uint8_t> ImageHeader(uint16_t machine, uint32_t newHeader = 0x80, bool signature = true) {
    std::vector<uint8_t> bytes(0x200, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<uint8_t>(newHeader >> (8 * i));
    if (newHeader + 6 <= bytes.size()) {
        if (signature) {
            bytes[newHeader] = 'P';
            bytes[newHeader + 1] = 'E';
        }
        bytes[newHeader + 4] = static_cast<uint8_t>(machine);
        bytes[newHeader + 5] = static_cast<uint8_t>(machine >> 8);
    }
    return bytes;
}

TEST(ProgramImageKind, ReadsTheMachineField) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        CImageKind kind;
    };
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    std::vector<uint8_t> cut = ImageHeader(0x14C);
    // Keeping 0x83 bytes leaves "PE" at 0x80 and 0x81 but drops the machine field at 0x84, so the
    // reader must check the length before reading it.
    cut.resize(0x83);  // signature present, machine field cut off
    // The machine value decides the kind: x86 is 32-bit; x64, arm64 and Itanium are 64-bit; 32-bit
    // ARM is other. A header that cannot be read gives kImageNone. That covers no signature, an
    // offset past the end or inside the DOS header, a cut machine field, plain text and no bytes.
    const Case cases[] = {
        {"x86", ImageHeader(0x014C), kImage32},
        {"x64", ImageHeader(0x8664), kImage64},
        {"arm64", ImageHeader(0xAA64), kImage64},
        {"itanium", ImageHeader(0x0200), kImage64},
        {"arm", ImageHeader(0x01C4), kImageOther},
        {"no PE signature", ImageHeader(0x014C, 0x80, false), kImageNone},
        {"new header beyond the bytes", ImageHeader(0x014C, 0x7FFFFFF0), kImageNone},
        {"new header inside the DOS header", ImageHeader(0x014C, 0x10), kImageNone},
        {"cut short", cut, kImageNone},
        {"text file", text, kImageNone},
        {"empty", {}, kImageNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadImageKind(c.bytes), c.kind);
    }
}

// One destination text and the check result expected for it.
struct CheckCase {
    std::u16string_view destination;
    CDestinationCheck expected;
};

// An empty text and a bare "\\\\" count as empty; a drive with or without backslash and a bare
// share count as roots. The Windows folder and anything below it are refused in any case, even
// without a trailing backslash. C:\WindowsApps passes, so folders match whole, not by text prefix.
// Another version's folder, or any folder above it such as d:\apps\, is refused, but its sibling
// is accepted. The share entry matches without its trailing backslash.
TEST(DestinationChecks, RefuseEmptyRootsWindowsAndOtherVersions) {
    const VXStringArray others = List({u"D:\\Apps\\Sonarel 21\\", u"\\\\srv\\share\\Old\\"});
    const CheckCase cases[] = {
        {u"", kDestinationEmpty},
        {u"\\\\", kDestinationEmpty},
        {u"C:\\", kDestinationDriveRoot},
        {u"C:", kDestinationDriveRoot},
        {u"\\\\srv\\share\\", kDestinationDriveRoot},
        {u"C:\\Windows\\Sonarel\\", kDestinationInWindows},
        {u"c:\\WINDOWS\\system32\\x\\", kDestinationInWindows},
        {u"C:\\Windows", kDestinationInWindows},
        {u"C:\\WindowsApps\\Sonarel\\", kDestinationAccepted},  // sibling whose name begins the same
        {u"D:\\Apps\\Sonarel 21\\", kDestinationHoldsOtherVersion},
        {u"d:\\apps\\", kDestinationHoldsOtherVersion},
        {u"D:\\Apps\\Sonarel 22\\", kDestinationAccepted},     // sibling of the other version
        {u"\\\\srv\\share\\Old", kDestinationHoldsOtherVersion},
        {u"C:\\Program Files\\Quorvel\\Sonarel 22\\", kDestinationAccepted},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(U8(VXString(c.destination)));
        EXPECT_EQ(CheckDestinationText(c.destination, u"C:\\Windows\\", others), c.expected);
    }
}

// The space limit is 20 MiB. (19 << 20) + 1048575 is 20,971,519 bytes, one short of 20 << 20 =
// 20,971,520, and fails. The drive root is the drive letter with a backslash, or the server and
// share of a network path, and empty for a relative path.
TEST(DestinationChecks, SpaceRuleAndDrive) {
    EXPECT_FALSE(HasInstallSpace((19ull << 20) + 1048575));
    EXPECT_TRUE(HasInstallSpace(20ull << 20));
    EXPECT_EQ(U8(DestinationDriveRoot(u"C:\\Program Files\\X\\")), "C:\\");
    EXPECT_EQ(U8(DestinationDriveRoot(u"\\\\srv\\share\\X\\")), "\\\\srv\\share\\");
    EXPECT_EQ(U8(DestinationDriveRoot(u"relative\\X\\")), "");
}

// Each failed check has its own caption and number of message pieces; an accepted destination has
// no pieces.
TEST(DestinationChecks, MessagesPerCheck) {
    EXPECT_EQ(DestinationCheckMessage(kDestinationEmpty).caption, u"Invalid Destination Folder");
    EXPECT_EQ(DestinationCheckMessage(kDestinationEmpty).pieces.size(), 2u);
    EXPECT_EQ(DestinationCheckMessage(kDestinationNotCreated).caption, u"Error");
    EXPECT_EQ(DestinationCheckMessage(kDestinationNoSpace).caption, u"Insufficient Disk Space");
    EXPECT_EQ(DestinationCheckMessage(kDestinationNoSpace).pieces.size(), 3u);
    EXPECT_TRUE(DestinationCheckMessage(kDestinationAccepted).pieces.empty());
}

// A named set of sources and the default folder it must yield.
struct DefaultCase {
    const char* what;
    CDestinationSources sources;
    std::u16string_view expected;
};

TEST(DestinationDefault, FirstNonEmptySourceWithOneBackslash) {
    // Every case shares the Program Files folder and the display name, so only the flags and the
    // three folder texts differ.
    auto sources = [](bool portable, bool existing, std::u16string_view installed, std::u16string_view saved,
                      std::u16string_view setting) {
        CDestinationSources s;
        s.portable = portable;
        s.existingInstall = existing;
        s.installedFolder = VXString(installed);
        s.savedDirectory = VXString(saved);
        s.productSetting = VXString(setting);
        s.programFilesFolder = VXString(u"C:\\Program Files\\");
        s.displayName = VXString(u"Sonarel 22");
        return s;
    };
    // A portable install has no default. With an existing install, its recorded folder wins and
    // gains a trailing backslash; without one it is ignored. The saved directory comes next, its
    // doubled backslash collapsed to one, then the product setting, again given a backslash. A
    // saved directory of spaces counts as empty. When all are empty, the default is Program Files,
    // the vendor folder and the display name, even for an existing install without a recorded
    // folder.
    const DefaultCase cases[] = {
        {"portable", sources(true, true, u"C:\\I\\", u"C:\\S\\", u"C:\\T\\"), u""},
        {"installed", sources(false, true, u"C:\\I", u"C:\\S\\", u"C:\\T\\"), u"C:\\I\\"},
        {"installed ignored without existing install", sources(false, false, u"C:\\I\\", u"C:\\S\\\\", u""),
         u"C:\\S\\"},
        {"product setting", sources(false, false, u"", u"", u"E:\\Media"), u"E:\\Media\\"},
        {"blank setting", sources(false, false, u"", u"  ", u""), u"C:\\Program Files\\Quorvel\\Sonarel 22\\"},
        {"default", sources(false, true, u"", u"", u""), u"C:\\Program Files\\Quorvel\\Sonarel 22\\"},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseDefaultDestination(c.sources).ToU16(), std::u16string(c.expected));
    }
}

}  // namespace
