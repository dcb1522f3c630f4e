/*
 * Maps the shell's three roots onto registry roots. Every open, create and tree deletion goes
 * through the stored VXRegistryRoots. While recording is on, each open request is kept with its
 * root, path, access, view and outcome.
 */
#include "shell/win/CShellRegistry.h"

// kClassesRoot, and any value outside the enum, fall through to the classes root.
VXRegistryRoot CShellRegistry::RootOf(CShellRoot root) {
    switch (root) {
        case CShellRoot::kCurrentUser:
            return VXRegistryRoot::kCurrentUser;
        case CShellRoot::kLocalMachine:
            return VXRegistryRoot::kLocalMachine;
        case CShellRoot::kClassesRoot:
            break;
    }
    return VXRegistryRoot::kClassesRoot;
}

VXString CShellRegistry::Describe(CShellRoot root, std::u16string_view path) {
    VXString text(ShellRootName(root));
    // For example, a current-user root with "Software\X" gives the root's name, a backslash, then
    // the path. An empty path gives the root name alone.
    if (!path.empty()) text.Append(u"\\", path);
    return text;
}

VXRegistryKey CShellRegistry::Open(CShellRoot root, std::u16string_view path, CShellAccess access, bool create,
                                   int view) {
    CShellRegistryRequest request;
    request.root = root;
    request.path = VXString(path);
    request.access = access;
    request.view = view;
    request.create = create;

    // Any access other than read-write opens read-only.
    const REGSAM sam = access == CShellAccess::kReadWrite ? KEY_READ | KEY_WRITE : KEY_READ;
    VXRegistryKey key = create ? roots_.Create(RootOf(root), path, sam, view) : roots_.Open(RootOf(root), path, sam, view);
    request.opened = static_cast<bool>(key);
    // The request is recorded after the attempt, so |opened| shows whether a key came back. Failed
    // opens are recorded as well.
    if (recording_) requests_.push_back(std::move(request));
    return key;
}

bool CShellRegistry::DeleteTree(CShellRoot root, std::u16string_view path, int view) {
    return roots_.DeleteTree(RootOf(root), path, view);
}
