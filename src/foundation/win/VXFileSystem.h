// File and folder operations shared by the install engine, the package installer and the resource
// loader: replacing a file without ever leaving it half-written, write tests, folder trees (create,
// delete with exceptions, emptiness), unique and temporary names, text files and free space.
// Path-text helpers (clean path, valid names, size text) are platform-free in foundation/VXPathText.h
// and repeated here under the class for callers that think of them as file-system operations.
//
// Every operation accepts paths longer than MAX_PATH (they are handed to Windows in "\\?\" form).
// Failures are results (false, empty text); nothing is thrown.
// Thread: any; operations that create names include the thread id or claim names atomically, so two
// threads never use the same name.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "foundation/VXDataSource.h"
#include "foundation/VXPathText.h"
#include "foundation/VXString.h"

class VXFileSystem {
public:
    // Puts |replacement| in place under the name |target| so that no reader ever sees a half-written
    // file: the replacement is flushed to disk and then renamed over the target in one step (when it
    // lives on another volume it is first copied next to the target). A target that is in use but
    // may be deleted (FILE_SHARE_DELETE) is renamed aside first and restored on any failure.
    // Returns true if the replacement now stands under the target name. On false the target keeps its
    // old content, and the replacement file is deleted (as callers expect: it was a temporary).
    // A read-only target is not replaced. Failures are written to the log under
    // "VXFileSystem::SafeReplaceFile". Blocks on file I/O.
    static bool SafeReplaceFile(const VXString& target, const VXString& replacement);

    // Copies |source| into a temporary file next to |target| (target + ".tmp", or a free variant of it),
    // in chunks of 16,384 bytes, checking |cancel| (may be null) between chunks; then SafeReplaceFile.
    // An empty |target| means the source's own name. True if all data was written and put in place;
    // on cancel or any failure the temporary file is deleted and |target| is untouched.
    static bool SaveThroughTemporaryFile(const VXString& target, IVXDataSource& source,
                                         const std::atomic<bool>* cancel = nullptr);

    // Text file encodings.
    enum TextEncoding : int { kEncodingAnsi = 1, kEncodingUtf8 = 2, kEncodingUtf16 = 3 };
    // Writes |text| to |path| (cleaned; its folder tree is created): ANSI bytes, UTF-8 without a
    // byte-order mark, or UTF-16 little-endian after the bytes FF FE; no terminating zero. The file is
    // replaced as a whole through SafeReplaceFile, so a failed write leaves the old file intact.
    // True only if every byte was written and put in place; an unknown encoding writes nothing and
    // returns false.
    static bool SaveTextFile(const VXString& text, const VXString& path, int encoding);

    // True if files can be created in |folder|: the folder itself opens for writing, or a probe file
    // ("<folder>\Directory Write Test (<thread id>).tmp", or a free variant) can be created; the probe
    // is opened delete-on-close, so it disappears even if the process dies. Empty path: false.
    static bool DirectoryWriteTest(const VXString& folder);

    // Creates every missing level of |folder|, outermost first. True if the folder exists afterwards
    // (and, with |testWrite|, passes DirectoryWriteTest).
    static bool CreateFolderTree(const VXString& folder, bool testWrite = false);

    static void CleanPath(VXString& path) { VXCleanPath(path); }
    static void MakeValidName(VXString& name) { VXMakeValidName(name); }

    // Deletes the content of |folder| and then the folder itself. Files whose name (with extension) is
    // in |namesToKeep|, or whose extension is in |extensionsToKeep| (with or without the dot; both
    // compared without regard to case) are spared, only at the top level, and a folder with a spared
    // file is kept. Subfolders are deleted whole. Read-only files and folders are deleted too; other
    // deletion errors are ignored.
    // Junctions and symbolic links are removed as links: what they point to is never touched.
    // Refused (false, nothing deleted): an empty path, a drive or share root, the Windows folder, the
    // system folders and any folder that contains one of them. Otherwise true.
    static bool DeleteFolderTree(const VXString& folder, std::span<const VXString> namesToKeep = {},
                                 std::span<const VXString> extensionsToKeep = {});

    // True for folders DeleteFolderTree refuses: roots, the Windows and system folders, Program Files,
    // the profile, application-data, desktop, documents, Start-menu and fonts folders, and every folder
    // that contains one of them. Compared by their absolute, long names without regard to case.
    static bool IsProtectedFolder(const VXString& folder);

    // True if |folder| holds nothing but files named "Thumbs.db". With |recurse|, a subfolder counts
    // as content only when it is not empty by the same test; without, a subfolder is content only when
    // |subfoldersCount|. A junction or symbolic link is content (it is not followed). A folder that
    // cannot be opened is reported as |whenUnreadable|.
    static bool FolderIsEmpty(const VXString& folder, bool recurse, bool subfoldersCount,
                              bool whenUnreadable = true);

    // DeleteFileW's result.
    static bool RemoveFile(const VXString& path);
    // True if |path| exists and is not a folder.
    static bool FileExists(const VXString& path);
    // True if |path| exists and is a folder.
    static bool FolderExists(const VXString& path);
    // Size of the file, or -1 when it cannot be read.
    static int64_t FileSize(const VXString& path);

    // Changes |path| to the first variant ("a.txt", "a (1).txt", "a (2).txt", ...) that names no
    // existing file or folder. Only a suggestion: another process may take the name before the caller
    // uses it. To own the name, use CreateUniqueFile.
    static void MakeUniqueName(VXString& path);
    // Claims the first free variant of |path| by creating it as an empty file (CREATE_NEW, so the check
    // and the creation are one step); after 100 taken variants random numbers are tried. |path| is
    // changed to the claimed name. False (and |path| unchanged) when no file could be created there.
    static bool CreateUniqueFile(VXString& path);

    // A new empty file in |folder| (empty: the temporary folder), named |baseName|, then " - <thread id>"
    // when |addThreadId|, then "." + |extension| when one is given, made unique as CreateUniqueFile
    // does. Returns its path, or empty when it could not be created.
    static VXString TemporaryName(const VXString& folder, const VXString& baseName, const VXString& extension,
                                  bool addThreadId);
    // The folder for temporary files, with a trailing backslash: the source installed by the location
    // service when there is one, else Windows' temporary folder.
    static VXString TemporaryFolder();
    using TemporaryFolderSource = VXString (*)();
    static void SetTemporaryFolderSource(TemporaryFolderSource source);
    // The full path of the running program's own file, however long (the buffer grows until the
    // path fits); empty when Windows cannot say.
    static VXString RunningProgramPath();

    // Free space of the volume holding |path| ("C" means "C:"; a missing folder is answered for its
    // nearest existing parent). All three values are 0 and the result false when nothing answers.
    static bool FreeDiskSpace(const VXString& path, uint64_t* freeBytes, uint64_t* totalBytes,
                              uint64_t* availableToCaller);

    static VXString SizeText(int64_t bytes) { return VXSizeText(bytes); }

    // Moves or copies a folder tree; see VXMoveCopyDirectory. True if every item succeeded.
    static bool MoveOrCopyFolderTree(const VXString& source, const VXString& destination, bool move,
                                     bool recurse);
};
