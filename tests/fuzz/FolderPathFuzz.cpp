// Fuzzes the folder form and the destination judgement. The input is cut at "|" into texts (read as
// UTF-8): the first is the destination, the others are places to judge it against. Beyond "no crash,
// no sanitizer report":
//  - a normalised folder is a fixed point, ends in one backslash, has a root, and holds no "." or ".."
//    step, no empty step, no forbidden character and no step ending in a blank or a dot;
//  - an accepted destination is the normalised form of the text, lies in none of the Windows folders,
//    holds none of the user folders, and its deepest file fits.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/DestinationRules.h"
#include "foundation/VXFolderPath.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckFolderForm(const VXString& folder) {
    const std::u16string_view text = folder.View();
    Check(!text.empty() && text.back() == u'\\');
    const size_t root = VXFolderRootLength(text);
    Check(root > 0 && root <= text.size());
    size_t start = root;
    while (start < text.size()) {
        const size_t end = text.find(u'\\', start);
        Check(end != std::u16string_view::npos && end > start);
        const std::u16string_view step = text.substr(start, end - start);
        Check(step != u"." && step != u"..");
        Check(step.back() != u' ' && step.back() != u'.');
        for (char16_t ch : step) Check(ch >= 32 && ch != u'/' && ch != u':' && ch != u'*' && ch != u'?' && ch != u'"');
        start = end + 1;
    }
    const VXFolderPath again = VXNormalizeFolderPath(text);
    Check(again.Ok() && again.folder == folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<VXString> texts;
    size_t start = 0;
    while (start <= input.size() && texts.size() < 8) {
        size_t end = input.find('|', start);
        if (end == std::string_view::npos) end = input.size();
        texts.push_back(VXString::FromUtf8(input.substr(start, end - start)));
        start = end + 1;
    }
    for (const VXString& text : texts) {
        const VXFolderPath path = VXNormalizeFolderPath(text.View());
        if (path.Ok()) {
            CheckFolderForm(path.folder);
        } else {
            Check(path.folder.IsEmpty());
        }
    }

    CDestinationPlaces places;
    for (size_t i = 1; i < texts.size(); ++i) {
        if (i % 3 == 1) places.windowsFolders.Add(texts[i]);
        if (i % 3 == 2) places.userFolders.Add(texts[i]);
        if (i % 3 == 0) places.otherInstallFolders.Add(texts[i]);
    }
    places.deepestFile = static_cast<int>(size % 300);
    const CDestinationVerdict verdict = JudgeDestination(texts[0].View(), places);
    if (verdict.check == kDestinationAccepted) {
        const VXFolderPath path = VXNormalizeFolderPath(texts[0].View());
        Check(path.Ok() && path.folder == verdict.folder);
        Check(verdict.folder.Length() + places.deepestFile <= kLongestUsablePath);
        for (const VXString& windows : places.windowsFolders) {
            const VXFolderPath form = VXNormalizeFolderPath(windows.View());
            Check(!form.Ok() || !VXIsPathInFolder(verdict.folder.View(), form.folder.View(), VXFolderItself::kInside));
        }
        for (const VXString& user : places.userFolders) {
            const VXFolderPath form = VXNormalizeFolderPath(user.View());
            Check(!form.Ok() || !VXIsPathInFolder(form.folder.View(), verdict.folder.View(), VXFolderItself::kInside));
        }
    }
    return 0;
}
