/*
 * Gives a font file the value name Windows lists it under and writes that name into the machine's
 * font table. ValueNameOf reads the whole file and hands its bytes to FontRegistryName. Register
 * names the font from |nameFrom| or |path|, then writes the value below the local-machine root of
 * |roots_|, which must outlive the table.
 */
#include "engine/win/CFontTable.h"

#include <vector>

#include "engine/InstallRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXSupportModules.h"

namespace {

constexpr char16_t kSource[] = u"CFontTable";
// Larger files are no fonts this reader knows; the cap keeps a stray file from being read whole.
constexpr LONGLONG kLargestFont = 64LL * 1024 * 1024;

}  // namespace

VXString CFontTable::ValueNameOf(const VXString& path) {
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // A file that cannot be opened, is empty, or is larger than 64 MiB gets an empty name, which
    // Register treats as an unknown font.
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kLargestFont) {
        return VXString();
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t got = 0;
    while (got < bytes.size()) {
        DWORD chunk = 0;
        // Reads at most 1 MiB per call: a 2.5 MiB file takes three reads of 1 MiB, 1 MiB and 0.5
        // MiB.
        const DWORD want = static_cast<DWORD>(bytes.size() - got > (1u << 20) ? (1u << 20) : bytes.size() - got);
        // A failed read, or a read returning nothing before every byte is in (a file that shrank),
        // gives an empty name rather than one taken from a partial file.
        if (!::ReadFile(file.get(), bytes.data() + got, want, &chunk, nullptr) || chunk == 0) return VXString();
        got += chunk;
    }
    return FontRegistryName(bytes);
}

bool CFontTable::Register(const VXString& path, const VXString& nameFrom) {
    const VXString name = ValueNameOf(nameFrom.IsEmpty() ? path : nameFrom);
    if (name.IsEmpty()) {
        VXLog(kSource, (VXString(u"Not a font file this installer can name, added for this session only: ") + path).View(),
              kVXLogWarning);
        return false;
    }
    // Fonts in the fonts folder are listed by file name, others by full path (as Windows does).
    const VXString data = VXIsSameFolder(VXFolderOf(path.View()), roots_.FontsFolder().View())
                              ? VXString(VXFileNameOf(path.View()))
                              : path;
    VXRegistryKey key = roots_.registry.Create(VXRegistryRoot::kLocalMachine, kFontsKeyPath, KEY_SET_VALUE);
    // When Create fails, the error logged is the one the failed key carries.
    if (!key || !key.WriteText(name.View(), data.View())) {
        VXLog(kSource, VXString::Formatted(u"Cannot write the font entry \"%s\" (error %d)", name, static_cast<int>(key.Error())).View(),
              kVXLogError);
        return false;
    }
    VXLog(kSource, VXString::Formatted(u"Font entry \"%s\" = %s", name, data).View());
    return true;
}
