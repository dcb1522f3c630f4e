// Moves or copies a folder tree. The item list is built when the object is made: the source folder
// first, then its files, then (with recursion) each subfolder's items in the order Windows lists
// them. Running it (once; a second run returns false):
//  1. creates every folder item's destination (with its parents);
//  2. copies every file item, overwriting an existing destination (a read-only one too);
//  3. for a move, removes the source of every successful item whose source is not also one of the
//     destinations, last item first, so sources go deepest first; nothing is removed for a failed item.
// The result is true only if every item succeeded. Junctions and symbolic links inside the source
// are not followed: they become failed items (the tree could not be moved or copied whole), and so
// they and their folders stay at the source.
//
// Thread: one thread at a time per object. Blocks on file I/O.
#pragma once

#include <memory>
#include <vector>

#include "foundation/VXString.h"

class VXMoveCopyDirectory {
public:
    struct CItem {
        enum Kind : int { kFile = 0, kFolder = 1 };
        Kind kind = kFile;
        VXString source;       // folders without a trailing backslash
        VXString destination;
        bool done = false;     // succeeded
        // Set while the list is built for items that cannot be handled (a link not followed, a folder
        // that cannot be listed): the Windows error. Such items fail without being tried.
        unsigned long blockedError = 0;
    };

    VXMoveCopyDirectory(const VXString& sourceFolder, const VXString& destinationFolder, bool move, bool recurse);

    bool Run();

    int Count() const { return static_cast<int>(items_.size()); }
    const CItem& Item(int index) const { return *items_[static_cast<size_t>(index)]; }
    // The Windows error of the first item that failed (0 when none did): callers report it.
    unsigned long FirstError() const { return firstError_; }

private:
    void BuildList(const VXString& source, const VXString& destination, bool recurse);
    CItem& Add(CItem::Kind kind, const VXString& source, const VXString& destination);
    void Fail(CItem& item, unsigned long error);

    std::vector<std::unique_ptr<CItem>> items_;
    bool move_;
    bool alreadyRun_ = false;
    unsigned long firstError_ = 0;
};
