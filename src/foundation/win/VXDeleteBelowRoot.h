// Deleting what lies below a folder the caller owns (the destination, the product's folder, the
// "Setup\" folder of kept copies) without ever reaching through a link.
//
// The owning root is the folder the caller is entitled to delete in; the target must lie strictly
// below it. Every component from the root down to the target is checked: a junction, symbolic link,
// mount point or any other reparse point on the way (the target itself included) refuses the whole
// deletion, because what lies behind it belongs to someone else. The root itself may be a link only
// when the caller says so (kVXAllowRootLink: a product folder the user placed elsewhere on purpose);
// components above the root are not looked at.
//
// How the check is made. Each component's attributes are read, then the target is opened without
// following a final link (FILE_FLAG_OPEN_REPARSE_POINT) and judged by its handle: it must not be a
// reparse point, and the path Windows resolves for the handle (GetFinalPathNameByHandleW) must be the
// root's resolved path followed by exactly the components below it. That second test also catches
// links that do not report themselves as reparse points (Wine shows a Unix symbolic link to a file as
// a plain file, and deleting it deletes the file it points to). The deletion is then made through
// that same handle (delete disposition), so the object deleted is the object checked: swapping the
// target or a folder above it for a link after the check cannot redirect the deletion.
//
// What remains racy. A scheduled deletion (kVXScheduleWhenInUse, a file in use) is carried out by
// Windows at the next start by path, so a link planted in between would be followed then; the path is
// checked when the deletion is scheduled, not when it happens. A file in use is checked through a
// handle without delete access, which cannot be held across the scheduling. A tree deletion checks and
// deletes entry by entry; an entry created or replaced after its folder was listed may be left behind
// (never followed).
//
// Failures are results; nothing is thrown. Thread: any. Blocks on file I/O.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/VXString.h"

enum VXDeleteBelowRootFlags : uint32_t {
    kVXAllowRootLink = 1,      // the root itself may be a link (components below it may not)
    kVXScheduleWhenInUse = 2,  // a file in use is deleted at the next Windows start (MoveFileExW)
};

enum class VXDeleteStatus : int {
    kDeleted = 0,          // deleted now (a tree: the folder and everything in it)
    kScheduled = 1,        // in use: deleted at the next Windows start
    kMissing = 2,          // nothing there (or the root is missing): nothing to do
    kAllowed = 3,          // VXCheckBelowRoot only: the path may be deleted
    kRefusedLink = 4,      // a link (reparse point) on the way or at the target; |where| names it
    kRefusedOutside = 5,   // the target is not strictly below the root (or a path is empty)
    kRefusedProtected = 6, // a tree that is or contains a vital folder (VXFileSystem::IsProtectedFolder)
    kWrongKind = 7,        // a folder where a file was asked for, or a file where a folder was
    kPartly = 8,           // a tree: something was left (spared files, links, files in use)
    kFailed = 9,           // Windows refused; |error| says why
};

struct VXDeleteResult {
    VXDeleteStatus status = VXDeleteStatus::kFailed;
    unsigned long error = 0;  // the Windows error for kFailed (and kPartly: the first one met)
    VXString where;           // kRefusedLink: the component that is a link (or the target)

    // Nothing of the target is left now or after the next start.
    bool Gone() const {
        return status == VXDeleteStatus::kDeleted || status == VXDeleteStatus::kScheduled ||
               status == VXDeleteStatus::kMissing;
    }
    bool Refused() const {
        return status == VXDeleteStatus::kRefusedLink || status == VXDeleteStatus::kRefusedOutside ||
               status == VXDeleteStatus::kRefusedProtected;
    }
};

// A short text for the log ("deleted", "refused: a link on the way at C:\...", ...).
VXString VXDeleteResultText(const VXDeleteResult& result);

// Deletes the file |path| below |root| (read-only files too). A folder at |path| is kWrongKind and
// left alone. Paths may be relative to the current folder, use "/" or ".." steps and be of any
// length: both are judged in their absolute, long-name form.
VXDeleteResult VXDeleteFileBelowRoot(const VXString& root, const VXString& path, uint32_t flags = 0);

// Deletes the folder |folder| below |root| with everything in it. Files named in |namesToKeep| (name
// with extension) or with an extension in |extensionsToKeep| (with or without the dot; both compared
// without regard to case) are spared at the folder's top level, and the folder then stays. Links met
// inside the tree are removed as links where Windows can remove them without touching what they point
// to, and otherwise left; they are never followed. kPartly when anything was left.
VXDeleteResult VXDeleteTreeBelowRoot(const VXString& root, const VXString& folder, uint32_t flags = 0,
                                     std::span<const VXString> namesToKeep = {},
                                     std::span<const VXString> extensionsToKeep = {});

// The check alone, for work that must be refused before the deletion (unregistering a component
// first): kAllowed, kMissing or a refusal. Only flag kVXAllowRootLink counts. The answer holds at the
// time of the call; the deletion checks again.
VXDeleteResult VXCheckBelowRoot(const VXString& root, const VXString& path, uint32_t flags = 0);

// Deletes |path| only if it is exactly the object Windows resolves for |expectedFinal| (the resolved
// path of its folder plus its name, as GetFinalPathNameByHandleW gives it without its "\\?\" prefix):
// a link at |path| itself, or one that resolves elsewhere, is left alone (kRefusedLink). For walks
// that already know their folder's resolved path (tree deletions, leftover clean-ups). Folders are
// removed only when empty.
VXDeleteResult VXDeleteVerifiedEntry(const VXString& path, const VXString& expectedFinal, bool isFolder,
                                     uint32_t flags = 0);

// Deletes the content of |folder| and then |folder| itself, whose resolved path (as VXResolvedPath
// gives it) the caller has checked to be |resolved|: every entry is deleted through VXDeleteVerifiedEntry
// against |resolved| plus its relative path. Keep lists and links as in VXDeleteTreeBelowRoot.
// kDeleted, or kPartly when anything was left.
VXDeleteResult VXDeleteResolvedTree(const VXString& folder, const VXString& resolved,
                                    std::span<const VXString> namesToKeep = {},
                                    std::span<const VXString> extensionsToKeep = {});

// The resolved path of an existing file or folder (GetFinalPathNameByHandleW without its "\\?\" or
// "\\?\UNC\" prefix; links are followed), or empty when it cannot be opened.
VXString VXResolvedPath(const VXString& path);
