// Lists the content of a folder tree: full paths, their file information and the total size of the
// files. The listing is made on the first request (count, item, list, total) and kept.
//
// Construction takes a folder (a trailing backslash is added) or a search pattern whose last part holds
// "*" or "?" ("C:\Packs\*.pvp"; "*.*" means every file), an extension filter (one extension without
// its dot, compared without regard to case; empty for all files) and a recurse flag. Patterns and the
// filter apply to files; folders are always walked. Entries come in the order Windows lists them,
// depth first: a folder's content follows the folder. Junctions and symbolic links are listed but not
// walked into, so a link to an ancestor cannot make the listing endless.
//
// Thread: one thread at a time per lister; the cancel flag may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/VXPathText.h"
#include "foundation/VXString.h"

class VXDirectoryLister {
public:
    VXDirectoryLister(const VXString& folderOrPattern, const VXString& extensionFilter = VXString(),
                      bool recurse = false);

    // Options; set them before the first request.
    void SetIncludeFiles(bool include) { includeFiles_ = include; }        // default on
    void SetIncludeFolders(bool include) { includeFolders_ = include; }    // default off; paths end in "\"
    void SetSkipAttributes(uint32_t mask) { skipAttributes_ = mask; }      // entries with any of these bits
    void SetSkipDotFolders(bool skip) { skipDotFolders_ = skip; }          // ".git", ".svn" and the like
    void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    int Count();
    // The item at |index|; an index at or beyond the count gives the last item, and an empty list (or a
    // negative index) gives an empty text.
    VXString Item(int index);
    const std::vector<VXString>& Items();
    // Attributes, size and last-write time of the item at |index| (as Item() picks it; zeros if none).
    VXFileInfo Info(int index);
    // Total size in bytes of the listed files.
    uint64_t TotalSize();

private:
    void EnsureListed();
    int Clamp(int index) const;

    VXString folder_;   // without a trailing backslash
    VXString pattern_;  // empty: every file
    VXString filter_;
    bool recurse_;
    bool includeFiles_ = true;
    bool includeFolders_ = false;
    uint32_t skipAttributes_ = 0;
    bool skipDotFolders_ = false;
    const std::atomic<bool>* cancel_ = nullptr;

    bool listed_ = false;
    std::vector<VXString> items_;
    std::vector<VXFileInfo> infos_;
    uint64_t totalSize_ = 0;
};
