/*
 * Picks the folder an install starts from and judges a typed destination against refused places,
 * without touching the disk. ChooseDefaultDestination and StartingDestination yield the starting
 * folder. JudgeDestination normalises the destination and its places, runs the disk-free checks in
 * a fixed order and returns at the first failure, naming the place that refused it.
 * CheckDestinationText is a reduced call of JudgeDestination, and DestinationCheckMessage turns a
 * failed check into a caption and pieces for translation.
 */
#include "engine/DestinationRules.h"

#include <vector>

#include "foundation/VXFolderPath.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"

// Each candidate is folded before its empty test, so a value that folds to nothing is passed over
// and the next source is asked.
VXString ChooseDefaultDestination(const CDestinationSources& sources) {
    if (sources.portable) return VXString();
    const auto folded = [](std::u16string_view folder) {
        return VXWithTrailingBackslash(folder, VXBackslashRun::kFold);
    };
    // Unlike the two sources below, the installed folder is not trimmed first.
    if (sources.existingInstall && !folded(sources.installedFolder.View()).IsEmpty()) {
        return folded(sources.installedFolder.View());
    }
    // The saved directory is asked before the product setting; each is trimmed first, so a value
    // of spaces alone counts as empty.
    for (const VXString* candidate : {&sources.savedDirectory, &sources.productSetting}) {
        VXString folder = *candidate;
        folder.Trim();
        if (!folded(folder.View()).IsEmpty()) return folded(folder.View());
    }
    // The format puts nothing between the two parts, so programFilesFolder must already end with a
    // backslash.
    return folded(VXString::Formatted(u"%sQuorvel\\%s", sources.programFilesFolder, sources.displayName).View());
}

namespace {

// True when normalised folder |folder| is |outer| or lies inside it: a refused place refuses itself.
bool Within(const VXString& folder, const VXString& outer) {
    return VXIsPathInFolder(folder.View(), outer.View(), VXFolderItself::kInside);
}

// The normalised forms of |folders|; entries that name no full folder are left out.
std::vector<VXString> NormalisedFolders(const VXStringArray& folders) {
    std::vector<VXString> result;
    for (const VXString& folder : folders) {
        // Places whose normalisation is not Ok are dropped, so a malformed place refuses nothing.
        const VXFolderPath path = VXNormalizeFolderPath(folder.View());
        if (path.Ok()) result.push_back(path.folder);
    }
    return result;
}

}  // namespace

CDestinationVerdict JudgeDestination(std::u16string_view destination, const CDestinationPlaces& places) {
    CDestinationVerdict verdict;
    const VXFolderPath path = VXNormalizeFolderPath(destination);
    // Empty input gets its own check, ahead of the general not-a-full-path failure, so the page
    // can show its own message.
    if (path.issue == kVXFolderPathEmpty) {
        verdict.check = kDestinationEmpty;
        return verdict;
    }
    if (!path.Ok()) {
        verdict.check = kDestinationNotFullPath;
        return verdict;
    }
    const VXString& folder = path.folder;
    verdict.folder = folder;
    // Records the failed check and refusing place, and returns a copy of the verdict, so the first
    // failing check ends the judging; verdict.folder is already set even for a refusal.
    auto refuse = [&verdict](CDestinationCheck check, const VXString& matched) {
        verdict.check = check;
        verdict.matched = matched;
        return verdict;
    };
    // A folder that is nothing beyond its root part is the root of a drive or share.
    if (VXFolderRootLength(folder.View()) >= static_cast<size_t>(folder.Length())) {
        return refuse(kDestinationDriveRoot, VXString());
    }
    for (const VXString& windows : NormalisedFolders(places.windowsFolders)) {
        if (Within(folder, windows)) return refuse(kDestinationInWindows, windows);
    }
    // Compared to the Windows check, the arguments are swapped: here the user folder must be the
    // destination or lie inside it.
    for (const VXString& user : NormalisedFolders(places.userFolders)) {
        // The folder itself is the user's, and so is a folder holding it: the product's files would
        // sit among the user's, and removing the product would reach them. A new folder inside is fine.
        if (Within(user, folder)) return refuse(kDestinationUserFolder, user);
    }
    // An other version's folder refuses the destination when the two are the same, or when the
    // destination lies above it; a destination inside another version's folder passes this check.
    for (const VXString& other : NormalisedFolders(places.otherInstallFolders)) {
        if (Within(other, folder)) return refuse(kDestinationHoldsOtherVersion, other);
    }
    // A negative deepestFile counts as 0. Example: a 200-character folder with deepestFile 60
    // gives 260, over 259, and is refused; with 59 it gives 259 and passes.
    if (folder.Length() + (places.deepestFile > 0 ? places.deepestFile : 0) > kLongestUsablePath) {
        return refuse(kDestinationTooDeep, VXString());
    }
    // Checks 10, 5 and 6 are not made here.
    verdict.check = kDestinationAccepted;
    return verdict;
}

// The given folder is trimmed before the empty test, and a non-empty one is returned trimmed but
// not normalised.
CStartingDestination StartingDestination(bool existingInstall, std::u16string_view given,
                                         const VXString& defaultDestination) {
    CStartingDestination start;
    VXString text(given);
    text.Trim();
    if (text.IsEmpty()) {
        start.folder = defaultDestination;
        return start;
    }
    if (!existingInstall) {
        start.folder = text;
        return start;
    }
    // Over an existing install the default always wins; givenIgnored only reports a mismatch. When
    // either side fails to normalise, the two count as different and givenIgnored is set.
    start.folder = defaultDestination;
    const VXFolderPath installed = VXNormalizeFolderPath(defaultDestination.View());
    const VXFolderPath wanted = VXNormalizeFolderPath(text.View());
    start.givenIgnored = !(installed.Ok() && wanted.Ok() && installed.folder.EqualsNoCase(wanted.folder.View()));
    return start;
}

CDestinationCheck CheckDestinationText(std::u16string_view destination, std::u16string_view windowsFolder,
                                       const VXStringArray& otherInstallFolders) {
    CDestinationPlaces places;
    // An empty Windows folder adds no place. With no user folders, check 8 never refuses. With
    // deepestFile 0, check 9 refuses only a folder itself longer than 259 characters.
    if (!windowsFolder.empty()) places.windowsFolders.Add(VXString(windowsFolder));
    places.otherInstallFolders = otherInstallFolders;
    return JudgeDestination(destination, places).check;
}

VXString DestinationDriveRoot(std::u16string_view destination) {
    return VXWithTrailingBackslash(VXLocationRules::RootOf(destination).View(), VXBackslashRun::kFold);
}

CDestinationMessage DestinationCheckMessage(CDestinationCheck check) {
    constexpr std::u16string_view kInvalid = u"Invalid Destination Folder";
    constexpr std::u16string_view kNewFolder = u"Please enter a new destination folder.";
    // kNewFolder ends most refusals. kDestinationNotCreated has a single piece and the plain Error
    // caption.
    switch (check) {
        case kDestinationEmpty:
            return {kInvalid, {u"%s can not be installed to an empty folder.\r\n\r\n", kNewFolder}};
        case kDestinationDriveRoot:
            return {kInvalid, {u"%s can not be installed to the root of a drive.\r\n\r\n", kNewFolder}};
        case kDestinationInWindows:
            return {kInvalid, {u"%s can not be installed in the Windows folder.\r\n\r\n", kNewFolder}};
        case kDestinationHoldsOtherVersion:
            return {kInvalid, {u"%s can not be installed where a pre-existing program is installed.\r\n\r\n", kNewFolder}};
        case kDestinationNotCreated:
            return {u"Error", {u"Failed to create %s directory."}};
        case kDestinationNoSpace:
            return {u"Insufficient Disk Space",
                    {u"There is not enough free space on this drive to install %s.\r\n\r\n",
                     u"%s installation requires at least 20 MB of free disk space.\r\n\r\n",
                     u"Please select a different drive or free more space on the selected drive."}};
        case kDestinationNotFullPath:
            return {kInvalid,
                    {u"%s can not be installed there: the destination must be the full path of a folder, beginning "
                     u"with a drive (C:\\) or a network share (\\\\server\\share\\).\r\n\r\n",
                     kNewFolder}};
        case kDestinationUserFolder:
            return {kInvalid,
                    {u"%s can not be installed in a folder of Windows or of a user, such as Documents or Program "
                     u"Files, nor in a folder that holds one. A new folder inside it is fine.\r\n\r\n",
                     kNewFolder}};
        case kDestinationTooDeep:
            return {kInvalid,
                    {u"%s can not be installed in a folder this deep: the paths of its files would be longer than "
                     u"Windows programs can use.\r\n\r\n",
                     u"Please enter a shorter destination folder."}};
        case kDestinationThroughLink:
            return {kInvalid,
                    {u"%s can not be installed in a folder reached through a link (a junction, symbolic link or "
                     u"mount point): its files would land wherever the link leads.\r\n\r\n",
                     u"Please enter the real path of the folder."}};
        // Accepted leaves the switch, as would any value outside the enum, and gets an empty
        // caption and no pieces.
        case kDestinationAccepted:
            break;
    }
    return {};
}
