// Fuzzes the platform-free location rules and version texts. The input is cut at "|" into texts
// (read as UTF-8). Beyond "no crash, no sanitizer report":
//  - a version value read from any text writes back to a text that reads as the same value;
//  - folder helpers answer empty or a path ending in a separator, and roots begin the path;
//  - a path slot holds what was written, or refuses it and keeps what it had;
//  - the chosen install path is one of the registered paths, or empty.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/VXProcessInfoBlock.h"
#include "foundation/VXVersion.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool EndsWithSeparator(const VXString& s) {
    return !s.IsEmpty() && (s[s.Length() - 1] == u'\\' || s[s.Length() - 1] == u'/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<VXString> texts;
    size_t start = 0;
    while (start <= input.size() && texts.size() < 16) {
        size_t end = input.find('|', start);
        if (end == std::string_view::npos) end = input.size();
        texts.push_back(VXString::FromUtf8(input.substr(start, end - start)));
        start = end + 1;
    }

    for (const VXString& text : texts) {
        const VXVersionValue value = VXVersionFromText(text.View());
        Check(VXVersionFromText(VXVersionToText(value).View()) == value);
        for (int part = 0; part < 4; ++part) Check(VXVersionPart(value, part) >= 0 && VXVersionPart(value, part) <= 0xFFFF);

        const VXString withSlash = VXWithTrailingBackslash(text.View());
        Check(text.IsEmpty() ? withSlash.IsEmpty() : EndsWithSeparator(withSlash));
        Check(withSlash.StartsWith(text.View()));

        const VXString folder = VXLocationRules::FolderOf(text.View());
        Check(folder.IsEmpty() || (EndsWithSeparator(folder) && text.StartsWith(folder.View())));

        const VXString root = VXLocationRules::RootOf(text.View());
        Check(root.IsEmpty() || EndsWithSeparator(root));
        // The root is the path's own beginning ("C:" of "C:x" gets the backslash it lacks).
        if (!root.IsEmpty()) Check(text.StartsWith(root.Left(root.Length() - 1).View()));
        if (!text.IsEmpty()) Check(VXIsPathInFolder(text.View(), text.View(), VXFolderItself::kInside));

        const VXString music = VXLocationRules::MusicFolderFrom(text.View());
        Check(text.IsEmpty() ? music.IsEmpty() : (EndsWithSeparator(music) && music.FindNoCase(u"My Music") >= 0));

        VXProcessInfoBlock block;
        VXResetProcessInfoBlock(block);
        VXWritePathSlot(block.installPath, u"kept");
        if (VXWritePathSlot(block.installPath, text.View())) {
            // A zero inside the text ends it, as it does for every reader of the block.
            const int zero = text.Find(u'\0');
            Check(VXReadPathSlot(block.installPath) == (zero < 0 ? text : text.Left(zero)));
        } else {
            Check(text.Length() >= kPathSlotLength && VXReadPathSlot(block.installPath) == u"kept");
        }
        Check(block.installPath[kPathSlotLength - 1] == u'\0' && block.signature == kProcessInfoSignature);
    }

    if (texts.size() >= 4) {
        std::vector<VXInstallationEntry> entries;
        for (size_t i = 4; i + 1 < texts.size(); i += 2) entries.push_back({texts[i], texts[i + 1]});
        VXInstallPathQuery query{texts[0], texts[1], texts[2], texts[3]};
        const VXString chosen = VXLocationRules::ChooseInstallPath(entries, query);
        bool registered = chosen.IsEmpty();
        for (const VXInstallationEntry& entry : entries) registered = registered || entry.path == chosen;
        Check(registered);
    }
    return 0;
}
