// The running installer's setup folder on disk: its configuration and its support files.
//
// Thread: the user-interface thread. Blocks on file I/O. Nothing here fails loudly: missing files and
// folders give the defaults described in installer/core/InstallerConfiguration.h.
#pragma once

#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "installer/core/InstallerConfiguration.h"

// Real files and folders. Folder tests go through the support modules' file-system service when it is
// loaded (the modules then see the same folders the product would), otherwise straight to Windows.
InstallerConfigurationAccess InstallerDiskAccess();

// Reads the configuration of |setupFolder| (full path with a trailing backslash) into the process's
// InstallOptions. Returns true. |report| (may be null) receives what was read.
bool ReadInstallerConfiguration(const VXString& setupFolder, InstallerConfigurationReport* report = nullptr);

// Full path of the support file |name| by the support folders of InstallOptions (see the core
// FindSupportFile); empty when |mustExist| and no folder holds it.
VXString FindSupportFile(std::u16string_view name, bool mustExist);

// Clears |packages|, then appends the full path of every package file (extension "pvp") of each
// support folder, folder by folder in search order. Returns true.
bool ListSupportPackages(VXStringArray& packages);
