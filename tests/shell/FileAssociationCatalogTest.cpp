// The file-type catalogue: reading good, partial and broken documents, the product's additions, and
// the questions the association page and the registration ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellTestFiles.h"
#include "foundation/VXStringPrint.h"
#include "shell/CFileAssociationCatalog.h"

namespace {

// Each quirk here is checked below. There are blank and space-padded items, the bare "dat" and
// "mpp" that the Audio list drops, an Unknown group, upper-case "MPP" and "JPG", an empty and a
// self-closing player list, a DefaultAssocFileTypes the catalogue does not use, and a MIME Type
// with an empty Name. It yields 11 type entries and 3 MIME records.
const char kGoodCatalogue[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<PVFA version="1.0">
  <DescriptionTypes>
    <Audio>MPEG Audio (mp3, mp2); FLAC (flac) ;wav;Data file (dat);dat;mpp;;Monkey (ape)</Audio>
    <Image>JPEG (jpg,jpeg)</Image>
    <Video>Matroska (mkv)</Video>
    <Data>Feed (rss)</Data>
    <Playlist>M3U (m3u);Empty brackets ()</Playlist>
    <Unknown>Mystery (xyz)</Unknown>
  </DescriptionTypes>
  <DefaultFileTypes>mp3;flac;MPP</DefaultFileTypes>
  <DefaultAssocFileTypes>ignored</DefaultAssocFileTypes>
  <PVTypes>mp3;flac;wav;m3u</PVTypes>
  <IMGTypes>JPG</IMGTypes>
  <DXTypes>mkv</DXTypes>
  <RPTypes></RPTypes>
  <QTTypes/>
  <OTTypes>rss</OTTypes>
  <MimeAssociations>
    <Audio>
      <Type Name="mp3">audio/mpeg;audio/mp3</Type>
      <Type Name="flac">audio/flac</Type>
      <Type Name="">audio/nothing</Type>
    </Audio>
    <Pictures>
      <Entry Name="jpg">image/jpeg</Entry>
    </Pictures>
  </MimeAssociations>
</PVFA>
)";

// Collects the message text of each log call and ignores the two other arguments. The log callback
// captures this, so a Captured must outlive every load that uses its sources.
struct Captured {
    std::vector<std::u16string> lines;
    // The path is only a name for messages: LoadText is given the document itself, and the failure
    // tests replace the path with a real file.
    CFileAssociationCatalogSources Sources() {
        CFileAssociationCatalogSources sources;
        sources.path = u"C:\\Data\\Default Resources\\FileAssociations.xml";
        sources.log = [this](std::u16string_view, std::u16string_view message, int) { lines.emplace_back(message); };
        return sources;
    }
};

// Converts to UTF-8 std::string so that gtest can compare whole vectors and print them readably
// when they differ.
std::vector<std::string> Texts(const VXStringArray& array) {
    std::vector<std::string> texts;
    for (const VXString& item : array) texts.push_back(item.ToUtf8());
    return texts;
}
using Strings = std::vector<std::string>;

// A good document is read list by list. Blank items vanish, spaces around an item are trimmed, and
// the bare "dat" and "mpp" items do not survive in the Audio list.
TEST(FileAssociationCatalog, ReadsEveryListOfAGoodDocument) {
    Captured log;
    CFileAssociationCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadText(VXString::FromUtf8(kGoodCatalogue), log.Sources()));
    EXPECT_TRUE(catalogue.IsLoaded());
    EXPECT_EQ(catalogue.VersionText(), u"1.0");
    EXPECT_EQ(Texts(catalogue.List(kTypesAudio)),
              (Strings{"MPEG Audio (mp3, mp2)", "FLAC (flac)", "wav", "Data file (dat)", "Monkey (ape)"}));
    EXPECT_EQ(Texts(catalogue.List(kTypesImage)), (Strings{"JPEG (jpg,jpeg)"}));
    EXPECT_EQ(Texts(catalogue.List(kTypesPlaylist)), (Strings{"M3U (m3u)", "Empty brackets ()"}));
    // AllTypes joins the description groups in document order, Unknown included: 5 audio + 1 image
    // + 1 video + 1 data + 2 playlist + 1 unknown = 11.
    EXPECT_EQ(Texts(catalogue.AllTypes()),
              (Strings{"MPEG Audio (mp3, mp2)", "FLAC (flac)", "wav", "Data file (dat)", "Monkey (ape)",
                       "JPEG (jpg,jpeg)", "Matroska (mkv)", "Feed (rss)", "M3U (m3u)", "Empty brackets ()",
                       "Mystery (xyz)"}));
    // "MPP" from the DefaultFileTypes text is not kept, leaving mp3 and flac.
    EXPECT_EQ(Texts(catalogue.List(kDefaultFileTypes)), (Strings{"mp3", "flac"}));
    EXPECT_EQ(Texts(catalogue.DefaultAssociations()), (Strings{"mp3", "flac"}))
        << "the file's own DefaultAssocFileTypes never takes effect";
    EXPECT_EQ(Texts(catalogue.List(kPlayerTypesIMG)), (Strings{"JPG"}));
    EXPECT_TRUE(catalogue.List(kPlayerTypesRP).IsEmpty());
    EXPECT_TRUE(catalogue.List(kPlayerTypesQT).IsEmpty());
    // List indexes outside the known lists, high or negative, give an empty array rather than
    // failing.
    EXPECT_TRUE(catalogue.List(15).IsEmpty());
    EXPECT_TRUE(catalogue.List(-1).IsEmpty());
    // A successful load logs exactly one line, and that line carries the type and MIME record
    // counts.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(u"11 types, 3 MIME records"), std::u16string::npos);
}

// An entry's extensions come from the first bracket group after a blank, split on commas or
// semicolons and trimmed, so "(d)" in the fourth case is ignored. An entry with no blank before
// "(", no closing ")" or empty brackets counts as one extension spelled as the whole entry. Plain
// text is split on commas, and empty text gives none.
TEST(FileAssociationCatalog, EntryExtensions) {
    struct Case { const char16_t* entry; Strings extensions; };
    const Case cases[] = {
        {u"MPEG Audio (mp3, mp2)", {"mp3", "mp2"}},
        {u"mp3", {"mp3"}},
        {u"Empty brackets ()", {"Empty brackets ()"}},
        {u"Two (a;b,c) (d)", {"a", "b", "c"}},
        {u"NoBlank(mp3)", {"NoBlank(mp3)"}},
        {u"Open (mp3", {"Open (mp3"}},
        {u"a,b", {"a", "b"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.entry).ToUtf8());
        EXPECT_EQ(Texts(CFileAssociationCatalog::EntryExtensions(c.entry)), c.extensions);
    }
}

// An entry is associable when one of its extensions is in a player list. It then brings all its
// extensions, so mp2 is associable through "MPEG Audio (mp3, mp2)" though no player list names it.
// "jpg" matches IMGTypes' "JPG" without regard to case.
TEST(FileAssociationCatalog, AssociableOnlyWhatTheProductPlays) {
    CFileAssociationCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadText(VXString::FromUtf8(kGoodCatalogue), {}));
    EXPECT_EQ(Texts(catalogue.AssociableEntries()),
              (Strings{"MPEG Audio (mp3, mp2)", "FLAC (flac)", "wav", "JPEG (jpg,jpeg)", "Matroska (mkv)", "Feed (rss)",
                       "M3U (m3u)"}));
    EXPECT_EQ(Texts(catalogue.AssociableExtensions()),
              (Strings{"mp3", "mp2", "flac", "wav", "jpg", "jpeg", "mkv", "rss", "m3u"}));
    // IsPlayable ignores a leading dot and letter case. "ape" is described in the Audio group but
    // sits in no player list, and empty text is never playable.
    EXPECT_TRUE(catalogue.IsPlayable(u".MP3"));
    EXPECT_TRUE(catalogue.IsPlayable(u"jpg"));
    EXPECT_FALSE(catalogue.IsPlayable(u"ape"));
    EXPECT_FALSE(catalogue.IsPlayable(u""));
}

// With the filter on, an image, video or data list and the OT player list ask hasFeature exactly
// once, with their own feature number, and are shown only when it answers yes. Audio and DX ask
// nothing and always show. The asked check runs before the unfiltered call, so it covers only the
// filtered one.
TEST(FileAssociationCatalog, ListsOfferedOnlyWithTheirFeature) {
    struct Case { int list; int feature; };
    const Case cases[] = {{kTypesImage, 18}, {kPlayerTypesIMG, 18}, {kTypesVideo, 19}, {kTypesData, 20},
                          {kPlayerTypesOT, 2}, {kTypesAudio, 0}, {kPlayerTypesDX, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        for (bool offered : {false, true}) {
            CFileAssociationCatalogSources sources;
            std::vector<int> asked;
            sources.hasFeature = [&](int feature) {
                asked.push_back(feature);
                return offered;
            };
            CFileAssociationCatalog catalogue;
            ASSERT_TRUE(catalogue.LoadText(VXString::FromUtf8(kGoodCatalogue), sources));
            // The second argument to List turns on the feature filter.
            const bool shown = !catalogue.List(c.list, true).IsEmpty();
            EXPECT_EQ(shown, c.feature == 0 || offered);
            EXPECT_EQ(asked, c.feature == 0 ? std::vector<int>{} : std::vector<int>{c.feature});
            EXPECT_FALSE(catalogue.List(c.list, false).IsEmpty()) << "without the option every list is given";
        }
    }
}

// Product settings replace the document's defaults. A DefaultFileTypes setting replaces both
// lists, while a DefaultAssocFileTypes setting replaces only DefaultAssociations. Settings holding
// only blanks and separators count as absent, and from the given text "dat" and "mpp" are dropped
// while "ogg", "wav" and "flac" stay.
TEST(FileAssociationCatalog, ProductSettingsReplaceTheDefaultLists) {
    struct Case { const char16_t* fileTypes; const char16_t* assocTypes; Strings list7; Strings list8; };
    const Case cases[] = {
        {u"", u"", {"mp3", "flac"}, {"mp3", "flac"}},
        {u"ogg;wav", u"", {"ogg", "wav"}, {"ogg", "wav"}},
        {u"", u"mp3", {"mp3", "flac"}, {"mp3"}},
        {u"ogg;dat", u"wav;mpp;flac", {"ogg"}, {"wav", "flac"}},
        {u" ; ", u" ", {"mp3", "flac"}, {"mp3", "flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.fileTypes).ToUtf8() + " / " + VXString(c.assocTypes).ToUtf8());
        CFileAssociationCatalogSources sources;
        sources.defaultFileTypes = c.fileTypes;
        sources.defaultAssocFileTypes = c.assocTypes;
        CFileAssociationCatalog catalogue;
        ASSERT_TRUE(catalogue.LoadText(VXString::FromUtf8(kGoodCatalogue), sources));
        EXPECT_EQ(Texts(catalogue.List(kDefaultFileTypes)), c.list7);
        EXPECT_EQ(Texts(catalogue.DefaultAssociations()), c.list8);
    }
}

// Input plug-in names become playable types in lower case and gain an Audio entry "NAME (name)"
// after the document's five. mp3 is already in PVTypes; MPP, AudioTest and "a;b" are never passed
// to inputPluginUsable. Broken is asked and refused, and "a;b", which holds a list separator, is
// named in the first log line.
TEST(FileAssociationCatalog, InputPluginsAddWhatTheyPlay) {
    Captured log;
    CFileAssociationCatalogSources sources = log.Sources();
    std::vector<std::string> checked;
    sources.inputPlugins = [] {
        return VXStringArray{u"OPUS", u"mp3", u"MPP", u"AudioTest", u"Broken", u"a;b", u"TTA"};
    };
    sources.inputPluginUsable = [&checked](const VXString& name) {
        checked.push_back(name.ToUtf8());
        return !name.EqualsNoCase(u"Broken");
    };
    CFileAssociationCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadText(VXString::FromUtf8(kGoodCatalogue), sources));
    EXPECT_EQ(Texts(catalogue.List(kPlayerTypesPV)), (Strings{"mp3", "flac", "wav", "m3u", "opus", "tta"}));
    const Strings audio = Texts(catalogue.List(kTypesAudio));
    ASSERT_EQ(audio.size(), 7u);
    EXPECT_EQ(audio[5], "OPUS (opus)");
    EXPECT_EQ(audio[6], "TTA (tta)");
    EXPECT_EQ(checked, (Strings{"OPUS", "Broken", "TTA"})) << "listed, reserved and unusable names are not asked";
    EXPECT_TRUE(catalogue.IsPlayable(u"opus"));
    EXPECT_NE(log.lines.front().find(u"a;b"), std::u16string::npos);
}

// MIME records keep the name of their group element ("Pictures"), and the extension lookup ignores
// a leading dot and case. A Type with an empty Name is not stored, so 3 records remain.
TEST(FileAssociationCatalog, MimeRecordsByExtension) {
    CFileAssociationCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadText(VXString::FromUtf8(kGoodCatalogue), {}));
    ASSERT_EQ(catalogue.MimeRecords().size(), 3u) << "an entry without a name is dropped";
    const CMimeInfo* jpg = catalogue.MimeRecord(u".JPG");
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(jpg->group, u"Pictures");
    EXPECT_EQ(jpg->mimeTypes, u"image/jpeg");
    EXPECT_EQ(catalogue.MimeRecord(u"ogg"), nullptr);

    VXStringArray types;
    ASSERT_TRUE(catalogue.MimeTypes(u"mp3", false, &types));
    EXPECT_EQ(Texts(types), (Strings{"audio/mpeg", "audio/mp3"}));
    ASSERT_TRUE(catalogue.MimeTypes(u".mp3", true, &types));
    EXPECT_EQ(Texts(types), (Strings{"audio/*", "audio/*"}));
    // A failed lookup also clears the output array, which still held two items from the previous
    // call.
    EXPECT_FALSE(catalogue.MimeTypes(u"wav", false, &types));
    EXPECT_TRUE(types.IsEmpty());
}

// The result is the position within the catalogue list, not within the given array. "ogg" is
// absent, and "WAV" matches PVTypes mp3;flac;wav;m3u at index 2. An unknown list gives -1.
TEST(FileAssociationCatalog, FirstMatchingItem) {
    CFileAssociationCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadText(VXString::FromUtf8(kGoodCatalogue), {}));
    EXPECT_EQ(catalogue.FirstMatchingItem(kPlayerTypesPV, VXStringArray{u"ogg", u"WAV", u"mp3"}), 2);
    EXPECT_EQ(catalogue.FirstMatchingItem(kPlayerTypesPV, VXStringArray{u"ogg"}), -1);
    EXPECT_EQ(catalogue.FirstMatchingItem(99, VXStringArray{u"mp3"}), -1);
}

// A lower-case root and version 2 are accepted. Missing sections give empty lists, no
// DefaultFileTypes gives no default associations, and an empty MIME group adds no records.
TEST(FileAssociationCatalog, PartialDocumentsGiveWhatTheyHave) {
    Captured log;
    CFileAssociationCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadText(VXString(u"<pvfa version=\"2\"><PVTypes>mp3</PVTypes>"
                                            u"<DescriptionTypes><Audio>mp3</Audio></DescriptionTypes>"
                                            u"<MimeAssociations><Audio/></MimeAssociations></pvfa>"),
                                   log.Sources()));
    EXPECT_EQ(Texts(catalogue.AllTypes()), (Strings{"mp3"}));
    EXPECT_EQ(Texts(catalogue.AssociableExtensions()), (Strings{"mp3"}));
    EXPECT_TRUE(catalogue.DefaultAssociations().IsEmpty());
    EXPECT_TRUE(catalogue.MimeRecords().empty());
    EXPECT_EQ(catalogue.VersionText(), u"2");
}

// Each unusable document leaves every query empty and logs one line naming the file, the failure
// text and the version. VersionText holds the attribute text once the PVFA root was read ("0.9",
// "one"), else "Unknown", even for another root that has a version attribute.
TEST(FileAssociationCatalog, UnusableDocumentsLeaveAnEmptyCatalogue) {
    struct Case { const char* name; std::string document; const char16_t* reason; const char16_t* version; };
    const Case cases[] = {
        {"truncated", std::string(kGoodCatalogue).substr(0, 300), u"not well-formed", u"Unknown"},
        {"not XML", "mp3;flac", u"not well-formed", u"Unknown"},
        {"empty", "", u"not well-formed", u"Unknown"},
        {"other root", "<VXIC version=\"1.0\"><PVTypes>mp3</PVTypes></VXIC>", u"root element", u"Unknown"},
        {"old version", "<PVFA version=\"0.9\"><PVTypes>mp3</PVTypes></PVFA>", u"version", u"0.9"},
        {"no version", "<PVFA><PVTypes>mp3</PVTypes></PVFA>", u"version", u"Unknown"},
        {"text version", "<PVFA version=\"one\"><PVTypes>mp3</PVTypes></PVFA>", u"version", u"one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::ScratchFile file(c.name);
        ASSERT_TRUE(file.Write(c.document));
        Captured log;
        CFileAssociationCatalogSources sources = log.Sources();
        sources.path = file.Path();
        CFileAssociationCatalog catalogue;
        EXPECT_FALSE(catalogue.Load(sources));
        EXPECT_FALSE(catalogue.IsLoaded());
        EXPECT_TRUE(catalogue.AllTypes().IsEmpty());
        EXPECT_TRUE(catalogue.List(kPlayerTypesPV).IsEmpty());
        EXPECT_TRUE(catalogue.AssociableExtensions().IsEmpty());
        EXPECT_EQ(catalogue.MimeRecord(u"mp3"), nullptr);
        EXPECT_NE(catalogue.LoadError().View().find(c.reason), std::u16string_view::npos) << catalogue.LoadError().ToUtf8();
        EXPECT_EQ(catalogue.VersionText(), c.version);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(file.Path().View()), std::u16string::npos) << "the log names the file";
        EXPECT_NE(log.lines[0].find(u"Failed to load file associations file: "), std::u16string::npos);
        EXPECT_NE(log.lines[0].find((VXString(u"version: ") + c.version).View()), std::u16string::npos);
        EXPECT_EQ(catalogue.Path(), file.Path()) << "the file the message names";
    }
}

// Both a path to a file that was never written and an empty path fail the load with one log line.
TEST(FileAssociationCatalog, MissingFileLeavesAnEmptyCatalogue) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        vxtest::ScratchFile file("never-written");
        Captured log;
        CFileAssociationCatalogSources sources = log.Sources();
        sources.path = named ? file.Path() : VXString();
        CFileAssociationCatalog catalogue;
        EXPECT_FALSE(catalogue.Load(sources));
        EXPECT_TRUE(catalogue.AllTypes().IsEmpty());
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

// A UTF-8 byte order mark before the XML declaration does not stop the load.
TEST(FileAssociationCatalog, LoadsAFileWithAByteOrderMark) {
    vxtest::ScratchFile file("bom");
    ASSERT_TRUE(file.Write(std::string("\xEF\xBB\xBF") + kGoodCatalogue));
    CFileAssociationCatalogSources sources;
    sources.path = file.Path();
    CFileAssociationCatalog catalogue;
    ASSERT_TRUE(catalogue.Load(sources)) << catalogue.LoadError().ToUtf8();
    EXPECT_EQ(catalogue.AllTypes().Count(), 11);
}

// Instance calls its sources factory only when it makes the catalogue, so the second call's
// factory never runs and both calls return the same object.
TEST(FileAssociationCatalog, ProcessWideCatalogueIsMadeOnce) {
    vxtest::ScratchFile file("instance");
    ASSERT_TRUE(file.Write(kGoodCatalogue));
    int made = 0;
    auto sources = [&] {
        ++made;
        CFileAssociationCatalogSources s;
        s.path = file.Path();
        return s;
    };
    const CFileAssociationCatalog& first = CFileAssociationCatalog::Instance(sources);
    const CFileAssociationCatalog& second = CFileAssociationCatalog::Instance(sources);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first.AllTypes().Count(), 11);
}

}  // namespace
