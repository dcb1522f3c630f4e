// Fuzz target for the install engine's platform-free rules that read outside input: font files (the
// bytes of any file in the setup's "Fonts\" folder), entries of the product's obsolete-file list, and
// names of Uninstall keys found on the machine. Checks the promises the engine relies on: a refused
// entry gives no path, an accepted one lies inside the destination without ".." steps, kept copies stay
// in the destination's "Setup\" folder, and the key-name counter always changes the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/InstallRules.h"
#include "foundation/VXPathText.h"

namespace {

std::u16string Text(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontRegistryName(std::span<const uint8_t>(data, size));

    const std::u16string text = Text(data, size);
    const std::u16string_view destination = u"C:\\Program Files\\Sonarel 22\\";

    VXString path;
    if (ResolveObsoleteEntry(destination, text, path)) {
        Check(VXIsPathInFolder(path.View(), destination, VXFolderItself::kOutside));
        Check(path.Find(u"\\..\\") < 0 && !path.EndsWith(u"\\.."));
    } else {
        Check(path.IsEmpty());
    }

    const VXString kept = KeptCopyPath(destination, text, u"C:\\Setup\\Support\\pack.pvp", {});
    Check(kept.StartsWith(u"C:\\Program Files\\Sonarel 22\\Setup\\", true));

    const VXString next = NextUninstallKeyName(text);
    Check(next.View() != std::u16string_view(text));

    VXStringArray from{u"Sonarel 21", u"C:\\Old\\"};
    VXStringArray to{u"Sonarel 22", u"D:\\New\\"};
    ReplaceSettingsText(text, from, to);
    IsComponentFile(text);
    Is64BitOnlyTarget(text, destination);
    return 0;
}
