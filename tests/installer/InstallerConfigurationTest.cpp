// Install.xml and the setup folder's support folders, over a prepared file system: the same rules run
// on real folders in the end-to-end tests.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/VXXMLDocument.h"
#include "installer/core/InstallerConfiguration.h"

namespace {

// Converts text to UTF-8 for SCOPED_TRACE, which takes narrow strings.
std::string Utf8(std::u16string_view text) { return VXString(text).ToUtf8(); }

// Copies the array into a std::vector so EXPECT_EQ compares order and content and can print both
// on failure.
std::vector<std::u16string> Items(const VXStringArray& array) {
    std::vector<std::u16string> items;
    for (const VXString& item : array) items.push_back(item.ToU16());
    return items;
}

// Files (path to content) and folders, compared without regard to case as Windows does.
struct PreparedDisk {
    // Keyed by the lowercased path; the value is the document text loadDocument hands over.
    std::map<std::u16string, std::u16string> files;
    std::set<std::u16string> folders;

    // Lowercasing on both store and lookup makes "C:\Dist\Setup\Install.xml" and
    // "c:\dist\setup\install.xml" the same entry.
    static std::u16string Key(const VXString& path) { return path.Lower().ToU16(); }

    // The lambdas capture this, so the returned access must not outlive the disk; each test uses
    // it within the disk's scope. Lookups go to the live maps, so later File or Folder calls are
    // still seen.
    InstallerConfigurationAccess Access() {
        InstallerConfigurationAccess access;
        access.fileExists = [this](const VXString& path) { return files.count(Key(path)) > 0; };
        access.folderExists = [this](const VXString& path) { return folders.count(Key(path)) > 0; };
        // Fails only when the path is absent. Otherwise it sets the stored text, leaving
        // well-formedness to the code under test; that is why the truncated and non-XML rows still
        // report loaded.
        access.loadDocument = [this](const VXString& path, VXXMLDocument& document) {
            auto found = files.find(Key(path));
            if (found == files.end()) return false;
            document.SetText(VXString(found->second));
            return true;
        };
        return access;
    }
    // A second call for the same path, in any case, replaces the content.
    void File(std::u16string_view path, std::u16string_view content) {
        files[Key(VXString(path))] = std::u16string(content);
    }
    void Folder(std::u16string_view path) { folders.insert(Key(VXString(path))); }
};

constexpr std::u16string_view kSetup = u"C:\\Dist\\Setup\\";

// With the defaults this yields <VXIC version="1.0"><Settings>inner</Settings></VXIC>. Rows swap
// the root's start and end tags to probe the version and root-name rules.
std::u16string Settings(std::u16string_view inner, std::u16string_view rootTag = u"<VXIC version=\"1.0\">",
                        std::u16string_view rootEnd = u"</VXIC>") {
    return std::u16string(rootTag) + u"<Settings>" + std::u16string(inner) + u"</Settings>" + std::u16string(rootEnd);
}

struct DocumentCase {
    const char* name;
    std::u16string document;
    bool usable;
    // Every row starts from CInstallOptions' default of true, so true means "left alone or turned
    // back on".
    bool allowDowngrade;  // after reading, starting from the default (allowed)
};

// Root, Settings and child names match case exactly, and version must be an attribute named
// exactly version; 0.9, missing or non-numeric is refused, while 1, 1.0, 1.5 and 2.5 are accepted.
// AllowDowngrade is turned off by 0, +0, 0x1 and non-numeric "true"; " 1", -3 and an overflowing
// number leave it on; empty or missing keeps the default.
const DocumentCase kDocumentCases[] = {
    {"version 1.0, AllowDowngrade 0", Settings(u"<AllowDowngrade>0</AllowDowngrade>"), true, false},
    {"version 0.9 ignored", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<VXIC version=\"0.9\">"), false, true},
    {"version 1", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<VXIC version=\"1\">"), true, false},
    {"version 2.5", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<VXIC version='2.5'>"), true, false},
    {"version missing", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<VXIC>"), false, true},
    {"version not a number", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<VXIC version=\"new\">"), false, true},
    {"attribute name is exact", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<VXIC Version=\"1.0\">"), false,
     true},
    {"version among other attributes",
     Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<VXIC  build = \"7\"  version = \"1.5\" >"), true, false},
    {"root name is exact", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<vxic version=\"1.0\">", u"</vxic>"),
     false, true},
    {"another root", Settings(u"<AllowDowngrade>0</AllowDowngrade>", u"<Other version=\"1.0\">", u"</Other>"), false,
     true},
    {"no Settings", u"<VXIC version=\"1.0\"><AllowDowngrade>0</AllowDowngrade></VXIC>", false, true},
    {"Settings name is exact", u"<VXIC version=\"1.0\"><settings><AllowDowngrade>0</AllowDowngrade></settings></VXIC>",
     false, true},
    {"child name is exact", Settings(u"<allowdowngrade>0</allowdowngrade>"), true, true},
    {"AllowDowngrade true is not a number", Settings(u"<AllowDowngrade>true</AllowDowngrade>"), true, false},
    {"AllowDowngrade blank 1", Settings(u"<AllowDowngrade> 1</AllowDowngrade>"), true, true},
    {"AllowDowngrade empty keeps the default", Settings(u"<AllowDowngrade></AllowDowngrade>"), true, true},
    {"AllowDowngrade missing keeps the default", Settings(u""), true, true},
    {"AllowDowngrade -3", Settings(u"<AllowDowngrade>-3</AllowDowngrade>"), true, true},
    {"AllowDowngrade +0", Settings(u"<AllowDowngrade>+0</AllowDowngrade>"), true, false},
    {"AllowDowngrade 0 with text after", Settings(u"<AllowDowngrade>0x1</AllowDowngrade>"), true, false},
    {"AllowDowngrade huge", Settings(u"<AllowDowngrade>99999999999999</AllowDowngrade>"), true, true},
    {"comment and declaration before the root",
     u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- setup -->\r\n" + Settings(u"<AllowDowngrade>0</AllowDowngrade>"),
     true, false},
    {"truncated document", u"<VXIC version=\"1.0\"><Settings><AllowDowngrade>0</Allow", false, true},
    {"not XML at all", u"AllowDowngrade=0", false, true},
};

// Install.xml lies in the setup folder in every row, so loaded is always true even when the
// document is unusable. Support and Library come from the setup folder whatever the document says.
// Support is listed although the disk holds no such folder, unlike configured folders, which must
// exist.
TEST(InstallerConfiguration, ReadsInstallXmlByItsRules) {
    for (const DocumentCase& c : kDocumentCases) {
        SCOPED_TRACE(c.name);
        PreparedDisk disk;
        disk.File(u"C:\\Dist\\Setup\\Install.xml", c.document);
        CInstallOptions options;
        InstallerConfigurationReport report;
        // The read succeeds even for an unusable document; unusable only means its settings are
        // ignored.
        EXPECT_TRUE(ReadInstallerConfiguration(VXString(kSetup), options, disk.Access(), &report));
        EXPECT_TRUE(report.loaded);
        // On failure the report's reason is printed after the assertion.
        EXPECT_EQ(report.settings.usable, c.usable) << Utf8(report.settings.reason.View());
        EXPECT_EQ(options.choices.allowDowngrade, c.allowDowngrade);
        EXPECT_EQ(Items(options.SupportFolders), std::vector<std::u16string>{u"C:\\Dist\\Setup\\Support\\"});
        EXPECT_EQ(options.choices.libraryFolder.ToU16(), u"C:\\Dist\\Setup\\Library\\");
    }
}

struct FolderCase {
    const char* name;
    // Empty means no Install.xml is written anywhere.
    std::u16string_view installXmlPath;  // where Install.xml lies
    std::u16string_view supportFiles;
    std::u16string_view bundledMedia;
    // Only these folders exist; any other configured folder is treated as missing.
    std::vector<std::u16string_view> existingFolders;
    // The setup's own Support folder always comes first, followed by a configured folder only if
    // it exists.
    std::vector<std::u16string> supportFolders;  // expected SupportFolders
    std::u16string_view mediaFolder;             // expected setupMediaFolder
    std::u16string_view readPath;                // the Install.xml that was read
};

// Install.xml is looked for in the setup folder first, then its parent. Relative values resolve
// against the folder of the file that was read, so "Shared" from C:\Dist\Install.xml gives
// C:\Dist\Shared\, not the existing Setup\Shared\. With no file, the report path is the parent's,
// the last one tried.
const FolderCase kFolderCases[] = {
    {"relative folders beside the setup", u"C:\\Dist\\Setup\\Install.xml", u"Extra", u"Media",
     {u"C:\\Dist\\Setup\\Extra\\", u"C:\\Dist\\Setup\\Media\\"},
     {u"C:\\Dist\\Setup\\Support\\", u"C:\\Dist\\Setup\\Extra\\"}, u"C:\\Dist\\Setup\\Media\\",
     u"C:\\Dist\\Setup\\Install.xml"},
    {"folders that do not exist are not used", u"C:\\Dist\\Setup\\Install.xml", u"Extra", u"Media", {},
     {u"C:\\Dist\\Setup\\Support\\"}, u"", u"C:\\Dist\\Setup\\Install.xml"},
    {"parent's Install.xml, folders relative to the parent", u"C:\\Dist\\Install.xml", u"Shared", u"Media\\Music",
     {u"C:\\Dist\\Shared\\", u"C:\\Dist\\Media\\Music\\", u"C:\\Dist\\Setup\\Shared\\"},
     {u"C:\\Dist\\Setup\\Support\\", u"C:\\Dist\\Shared\\"}, u"C:\\Dist\\Media\\Music\\", u"C:\\Dist\\Install.xml"},
    {"the setup's own file wins over the parent's", u"C:\\Dist\\Setup\\Install.xml", u"..\\Shared", u"",
     {u"C:\\Dist\\Shared\\"}, {u"C:\\Dist\\Setup\\Support\\", u"C:\\Dist\\Shared\\"}, u"",
     u"C:\\Dist\\Setup\\Install.xml"},
    {"absolute folders and slashes", u"C:\\Dist\\Setup\\Install.xml", u"D:/Vendor/Support/", u"\\\\server\\media\\22",
     {u"D:\\Vendor\\Support\\", u"\\\\server\\media\\22\\"},
     {u"C:\\Dist\\Setup\\Support\\", u"D:\\Vendor\\Support\\"}, u"\\\\server\\media\\22\\",
     u"C:\\Dist\\Setup\\Install.xml"},
    {"a leading backslash is the drive's root", u"C:\\Dist\\Setup\\Install.xml", u"\\Common", u"",
     {u"C:\\Common\\"}, {u"C:\\Dist\\Setup\\Support\\", u"C:\\Common\\"}, u"", u"C:\\Dist\\Setup\\Install.xml"},
    {"steps never climb above the root", u"C:\\Dist\\Setup\\Install.xml", u"..\\..\\..\\..\\Top", u"",
     {u"C:\\Top\\"}, {u"C:\\Dist\\Setup\\Support\\", u"C:\\Top\\"}, u"", u"C:\\Dist\\Setup\\Install.xml"},
    {"no Install.xml anywhere", u"", u"", u"", {}, {u"C:\\Dist\\Setup\\Support\\"}, u"", u"C:\\Dist\\Install.xml"},
};

TEST(InstallerConfiguration, FindsInstallXmlAndItsFolders) {
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.name);
        PreparedDisk disk;
        // Writes the file only when the row has a path, adding each element only when it has a
        // value. The BundledMedia element feeds setupMediaFolder.
        if (!c.installXmlPath.empty()) {
            std::u16string inner;
            if (!c.supportFiles.empty()) inner += u"<SupportFiles>" + std::u16string(c.supportFiles) + u"</SupportFiles>";
            if (!c.bundledMedia.empty()) inner += u"<BundledMedia>" + std::u16string(c.bundledMedia) + u"</BundledMedia>";
            disk.File(c.installXmlPath, Settings(inner));
        }
        for (std::u16string_view folder : c.existingFolders) disk.Folder(folder);
        CInstallOptions options;
        InstallerConfigurationReport report;
        // The return value is not checked here; the folder results and the report carry what this
        // test needs.
        ReadInstallerConfiguration(VXString(kSetup), options, disk.Access(), &report);
        EXPECT_EQ(Items(options.SupportFolders), c.supportFolders);
        EXPECT_EQ(options.setupMediaFolder.ToU16(), std::u16string(c.mediaFolder));
        EXPECT_EQ(report.path.ToU16(), std::u16string(c.readPath));
        // loaded is true exactly when a file was placed, whether in the setup folder or its
        // parent.
        EXPECT_EQ(report.loaded, !c.installXmlPath.empty());
        // The description has at least one line even when no file was found.
        EXPECT_GE(DescribeInstallerConfiguration(report).GetCount(), 1);
    }
}

// The Extra folder is not created, so the log shows the resolved path marked missing and ignored.
// BundledMedia still gets a line although the document never mentions it.
TEST(InstallerConfiguration, ReportsWhatItReadForTheLog) {
    PreparedDisk disk;
    disk.File(u"C:\\Dist\\Setup\\Install.xml",
              Settings(u"<SupportFiles>Extra</SupportFiles><AllowDowngrade>0</AllowDowngrade>"));
    CInstallOptions options;
    InstallerConfigurationReport report;
    ReadInstallerConfiguration(VXString(kSetup), options, disk.Access(), &report);
    const std::vector<std::u16string> lines = Items(DescribeInstallerConfiguration(report));
    // ASSERT stops the test here when the count differs, so the indexing below never runs past the
    // end.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"Install.xml: C:\\Dist\\Setup\\Install.xml (version 1.0)");
    EXPECT_EQ(lines[1], u"  SupportFiles: \"Extra\" -> C:\\Dist\\Setup\\Extra\\ (folder missing, ignored)");
    EXPECT_EQ(lines[2], u"  AllowDowngrade: \"0\" -> 0");
    EXPECT_EQ(lines[3], u"  BundledMedia: (not set)");
}

struct ResolveCase {
    std::u16string_view base;
    std::u16string_view value;
    std::u16string_view resolved;
};

const ResolveCase kResolveCases[] = {
    {u"C:\\Setup\\", u"Extra", u"C:\\Setup\\Extra\\"},
    {u"C:\\Setup", u"Extra\\", u"C:\\Setup\\Extra\\"},
    {u"C:\\Setup\\", u".\\A\\.\\B", u"C:\\Setup\\A\\B\\"},
    {u"C:\\Setup\\", u"..", u"C:\\"},
    {u"C:\\Setup\\", u"E:\\Media", u"E:\\Media\\"},
    {u"C:\\Setup\\", u"E:Media", u"E:\\Media\\"},
    {u"C:\\Setup\\", u"\\\\srv\\share", u"\\\\srv\\share\\"},
    {u"C:\\Setup\\", u"\\\\srv\\share\\..\\x", u"\\\\srv\\share\\x\\"},  // a share is a root
    {u"\\\\srv\\share\\Setup\\", u"\\Common", u"\\\\srv\\share\\Common\\"},
    {u"\\\\srv\\share\\Setup\\", u"..\\..\\Up", u"\\\\srv\\share\\Up\\"},
    {u"C:\\Setup\\", u"A//B", u"C:\\Setup\\A\\B\\"},
    {u"C:\\S\u00E9tup\\", u"\u540D\u524D", u"C:\\S\u00E9tup\\\u540D\u524D\\"},
};

TEST(InstallerConfiguration, ResolvesConfiguredFolders) {
    for (const ResolveCase& c : kResolveCases) {
        SCOPED_TRACE(Utf8(c.value));
        EXPECT_EQ(ResolveConfiguredFolder(c.base, c.value).ToU16(), std::u16string(c.resolved));
    }
    // Example: Setup\.. cancels out, leaving C:\Dist\Install.xml.
    EXPECT_EQ(NormalizeFullPath(u"C:\\Dist\\Setup\\..\\Install.xml").ToU16(), u"C:\\Dist\\Install.xml");
}

// Folders are searched in SupportFolders order and the first folder holding the file wins. With
// mustExist false, the first folder's path comes back without a check, even when a later folder
// holds the file. With no folders, the result is empty either way.
TEST(InstallerConfiguration, FindsSupportFilesInSearchOrder) {
    CInstallOptions options;
    std::set<std::u16string> present = {u"C:\\Setup\\Support\\both.pvp", u"D:\\Shared\\both.pvp",
                                        u"D:\\Shared\\shared.pvp"};
    // Matches exact case, unlike PreparedDisk, so the paths below must match the set's spelling.
    auto exists = [&present](const VXString& path) { return present.count(path.ToU16()) > 0; };
    EXPECT_TRUE(FindSupportFile(options, u"x.exe", false, exists).IsEmpty());  // no folders yet
    options.SupportFolders.Add(VXString(u"C:\\Setup\\Support\\"));
    options.SupportFolders.Add(VXString(u"D:\\Shared\\"));
    struct Case {
        std::u16string_view name;
        bool mustExist;
        std::u16string_view found;
    } cases[] = {
        {u"both.pvp", true, u"C:\\Setup\\Support\\both.pvp"},
        {u"shared.pvp", true, u"D:\\Shared\\shared.pvp"},
        {u"none.pvp", true, u""},
        {u"none.pvp", false, u"C:\\Setup\\Support\\none.pvp"},
        {u"shared.pvp", false, u"C:\\Setup\\Support\\shared.pvp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        EXPECT_EQ(FindSupportFile(options, c.name, c.mustExist, exists).ToU16(), std::u16string(c.found));
    }
}

// The last path piece is the skin name, with or without a trailing backslash, and is used only
// when valid accepts it. A value with a single piece, an empty value, or only separators gives the
// fallback.
TEST(InstallerConfiguration, ChoosesTheInstallerSkin) {
    // EqualsNoCase means "noir" would also be accepted.
    auto valid = [](const VXString& name) { return name.EqualsNoCase(u"Noir") || name.EqualsNoCase(u"Classic"); };
    struct Case {
        std::u16string_view chosen;
        std::u16string_view expected;
    } cases[] = {
        {u"C:\\Skins\\Standard View\\Noir\\", u"Noir"},
        {u"C:\\Skins\\Standard View\\Noir", u"Noir"},
        {u"C:\\Skins\\Standard View\\Unknown\\", u"Default Blue"},  // not in the installer's folder
        {u"Noir", u"Default Blue"},                                  // one piece is not a folder
        {u"Noir\\", u"Default Blue"},
        {u"", u"Default Blue"},
        {u"\\\\", u"Default Blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.chosen));
        EXPECT_EQ(ChooseInstallerSkinName(c.chosen, valid, u"Default Blue").ToU16(), std::u16string(c.expected));
    }
}

}  // namespace
