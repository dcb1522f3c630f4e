// CPlacedFiles: the record of what an install of the product placed in its destination (every file and
// every folder above one), kept after a successful install so that the next install's clean-up deletes
// only what the product put there, and an uninstaller knows what to remove.
//
// Entries are paths relative to the destination, files as "Plugins\in_vxcd.dll", folders with a
// trailing backslash ("Plugins\"); each is kept once (without regard to case) in the order it was
// first added, and adding a file adds the folders above it. An entry must stay inside the destination:
// empty, absolute ("C:\x", "\x", "\\server\x"), "."/".." (or dots-and-blanks) components, empty
// components, ":" (drives, alternate streams), wildcards and control characters are refused, so a
// damaged or forged record can never name anything outside the folder it describes.
//
// Text form (the portable record file, and the tests):
//   VXPF0001
//   <entry>
//   ...
// one entry per line (CRLF or LF). Lines that are not acceptable entries are dropped on reading.
//
// Platform-free. Thread: one record is used by one thread at a time.
#pragma once

#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "foundation/VXStringMap.h"

inline constexpr std::u16string_view kPlacedFilesTextMarker = u"VXPF0001";

class CPlacedFiles {
public:
    // Adds |relative| (a file, or a folder ending in "\"; "/" counts as "\") and every folder above it.
    // False when it is not an acceptable entry (nothing is added then).
    bool Add(std::u16string_view relative);
    // Adds |path| when it lies below |destination| (compared without regard to case); false otherwise.
    bool AddPath(std::u16string_view destination, std::u16string_view path);
    // Adds every entry of |other|.
    void Merge(const CPlacedFiles& other);

    bool Contains(std::u16string_view relative) const;
    int Count() const { return entries_.Count(); }
    bool IsEmpty() const { return entries_.IsEmpty(); }
    // In the order they were first added.
    const VXStringArray& Entries() const { return entries_; }

    // The file entries at any depth below the folder |folder| ("Web\"), in record order.
    VXStringArray FilesBelow(std::u16string_view folder) const;
    // The folder entries below |folder| and |folder| itself when recorded, deepest first, so that
    // removing them in this order removes every child before its parent.
    VXStringArray FoldersBelow(std::u16string_view folder) const;

    VXString ToText() const;
    // Reads the text form. False (and an empty record) when the marker line is missing.
    static bool FromText(std::u16string_view text, CPlacedFiles& placed);

    // The normal form of an acceptable entry ("/" as "\", the case as given), or empty when refused.
    static VXString NormalEntry(std::u16string_view relative);

private:
    bool AddOne(const VXString& entry);

    VXStringArray entries_;
    VXStringUniqueList known_;
};
