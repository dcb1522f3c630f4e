// CFileAssociationCatalog: the setup's catalogue of file types ("FileAssociations.xml", root "PVFA").
//
//   <PVFA version="1.0">
//     <DescriptionTypes>
//       <Audio>MPEG Audio (mp3, mp2);FLAC (flac);wav</Audio>   <Image>..</Image>  <Video>..</Video>
//       <Data>..</Data>  <Playlist>..</Playlist>  <Unknown>..</Unknown>
//     </DescriptionTypes>
//     <DefaultFileTypes>mp3;flac</DefaultFileTypes>
//     <PVTypes>mp3;flac;wav</PVTypes>  <IMGTypes/> <DXTypes/> <RPTypes/> <QTTypes/> <OTTypes/>
//     <MimeAssociations>
//       <Audio><Type Name="mp3">audio/mpeg;audio/mp3</Type></Audio>
//     </MimeAssociations>
//   </PVFA>
//
// Lists are ";"-separated; entries are trimmed and empty ones, "dat" and "mpp" dropped. A type entry
// is a bare extension or "description (ext, ext)". The six player lists (PVTypes .. OTTypes) say what
// the product can play or show; a type entry is associable when one of its extensions is in one of
// them.
//
// A catalogue that cannot be read (no file, unreadable, not well-formed, another root, a version
// below 1.0) is empty and says why in LoadError(). The install cannot do without it (it would register
// no type and empty the product's Default Programs list): the installer stops before anything is
// installed (RequireFileAssociationCatalog, shell/win/CShellEnvironment.h).
//
// Platform-free: what the product adds (its input plug-ins, the product settings that override the
// default lists, feature tests, the log) comes in through CFileAssociationCatalogSources.
// Thread: the process-wide catalogue is created once under a lock (Instance) and only read after that;
// reads from several threads are safe. Failures: results (empty lists, false, -1).
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// Catalogue list indexes.
enum CFileAssociationList : int {
    kTypesAll = 0,             // lists 1 to 6 in order
    kTypesAudio = 1,           // "DescriptionTypes/Audio"
    kTypesImage = 2,           // "DescriptionTypes/Image"
    kTypesVideo = 3,           // "DescriptionTypes/Video"
    kTypesData = 4,            // "DescriptionTypes/Data"
    kTypesPlaylist = 5,        // "DescriptionTypes/Playlist"
    kTypesUnknown = 6,         // "DescriptionTypes/Unknown"
    kDefaultFileTypes = 7,     // "DefaultFileTypes", or the product setting that replaces it
    kDefaultAssociations = 8,  // list 7, or the product's "DefaultAssocFileTypes" setting
    kPlayerTypesPV = 9,        // "PVTypes" (plus the product's input plug-ins)
    kPlayerTypesIMG = 10,      // "IMGTypes"
    kPlayerTypesDX = 11,       // "DXTypes"
    kPlayerTypesRP = 12,       // "RPTypes"
    kPlayerTypesQT = 13,       // "QTTypes"
    kPlayerTypesOT = 14,       // "OTTypes"
};
constexpr int kFileAssociationListCount = 15;

// One entry of "MimeAssociations".
struct CMimeInfo {
    VXString extension;  // the entry's "Name" attribute (no dot)
    VXString mimeTypes;  // the entry's text: MIME types separated by ";"
    VXString group;      // the name of the group element that holds the entry
};

// What the product contributes to the catalogue. Every member may be left unset.
struct CFileAssociationCatalogSources {
    // Full path of "FileAssociations.xml" as the resource lookup found it; empty when it found none.
    VXString path;
    // Names of the product's input plug-ins (as registered).
    std::function<VXStringArray()> inputPlugins;
    // Whether the input plug-in |name| counts (its settings open and say interface version 4).
    std::function<bool(const VXString& name)> inputPluginUsable;
    // The product settings "/*/Product/DefaultFileTypes" and "/*/Product/DefaultAssocFileTypes";
    // empty when not set.
    VXString defaultFileTypes;
    VXString defaultAssocFileTypes;
    // Feature test of the product information; unset: no feature.
    std::function<bool(int feature)> hasFeature;
    // Diagnostic line under |source| ("CFileAssociationCatalog::Load"); |level| as the log service's:
    // 0 information, 1 warning, 2 error.
    std::function<void(std::u16string_view source, std::u16string_view message, int level)> log;
};

class CFileAssociationCatalog {
public:
    // The process-wide catalogue, created on first use from |sources()| (called once, under a lock).
    // Later calls return the same catalogue and never call |sources|.
    static const CFileAssociationCatalog& Instance(const std::function<CFileAssociationCatalogSources()>& sources);

    // An empty catalogue.
    CFileAssociationCatalog();

    // Reads |sources.path|. False, with an empty catalogue and the reason in LoadError(), when the
    // file is missing, unreadable or not a catalogue; the reason is also logged.
    bool Load(const CFileAssociationCatalogSources& sources);
    // The same for a document already in memory (|path| names it in messages).
    bool LoadText(const VXString& text, const CFileAssociationCatalogSources& sources);

    bool IsLoaded() const { return loaded_; }
    const VXString& LoadError() const { return loadError_; }
    // The root's "version" text, "Unknown" when it was not read.
    const VXString& VersionText() const { return versionText_; }
    // The file the catalogue was (or was to be) read from; empty when none was found.
    const VXString& Path() const { return path_; }

    // Copy of list 0.
    VXStringArray AllTypes() const { return lists_[kTypesAll]; }
    // List 0 less the entries none of whose extensions the product can play.
    VXStringArray AssociableEntries() const;
    // The extensions of the associable entries, each once (without regard to case), in order of first
    // appearance, without dots.
    VXStringArray AssociableExtensions() const;
    // Copy of list |index|; empty for an index outside 0..14. With |onlyWhenOffered| the list is empty
    // unless the product offers that kind of media: feature 18 for lists 2 and 10, 19 for list 3, 20
    // for list 4, 2 for list 14.
    VXStringArray List(int index, bool onlyWhenOffered = false) const;
    // Copy of list 8.
    VXStringArray DefaultAssociations() const { return lists_[kDefaultAssociations]; }
    // Position in list |index| of the first of |texts| that the list holds (without regard to case),
    // or -1.
    int FirstMatchingItem(int index, const VXStringArray& texts) const;
    // The MIME record of |extension| (a leading "." is ignored), compared without regard to case; null
    // when there is none. The pointer stays valid for the catalogue's life.
    const CMimeInfo* MimeRecord(std::u16string_view extension) const;
    // The MIME types of |extension|; with |widen| each as its major type + "/*". False when none.
    bool MimeTypes(std::u16string_view extension, bool widen, VXStringArray* types) const;
    const std::vector<CMimeInfo>& MimeRecords() const { return mime_; }

    // The extensions of a type entry: the text between the first " (" and the next ")" when that is not
    // empty, otherwise the whole entry; "," and ";" separate; pieces are trimmed, empty ones dropped.
    static VXStringArray EntryExtensions(std::u16string_view entry);
    // Whether the product can play |extension| (with or without the dot): it is in one of lists 9..14.
    bool IsPlayable(std::u16string_view extension) const;

private:
    void Clear();
    bool Fail(const CFileAssociationCatalogSources& sources, const VXString& path, const VXString& reason);

    bool loaded_ = false;
    VXString loadError_;
    VXString versionText_;
    VXString path_;
    VXStringArray lists_[kFileAssociationListCount];
    std::vector<CMimeInfo> mime_;
    std::function<bool(int)> hasFeature_;
};
