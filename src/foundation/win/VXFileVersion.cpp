/*
 * Reads a file's fixed version information through the version functions that VXVersionFunctions
 * provides and gives it back as a version value or as text. ReadFixedVersion does all the reading:
 * it sizes a buffer, fills it, looks up the root block and checks its signature. VXGetFileVersion
 * packs the result, and the text and or-zero forms are built on it.
 */
#include "foundation/win/VXFileVersion.h"

#include <windows.h>

#include <vector>

#include "foundation/win/VXSystemFunctions.h"

namespace {

bool IsExistingFile(const VXString& path) {
    const DWORD attributes = ::GetFileAttributesW(path.wc_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ReadFixedVersion(const VXString& path, VS_FIXEDFILEINFO& fixed) {
    const VXVersionFunctions& functions = VXVersionFunctions::Get();
    // Folders and missing paths stop here, before any version function is called.
    if (!functions.IsComplete() || path.IsEmpty() || !IsExistingFile(path)) return false;

    DWORD ignored = 0;
    const DWORD size = functions.GetFileVersionInfoSizeW(path.wc_str(), &ignored);
    if (size == 0) return false;
    // The buffer has exactly the size the first call reported; the second call fills it.
    std::vector<unsigned char> block(size);
    if (!functions.GetFileVersionInfoW(path.wc_str(), 0, size, block.data())) return false;

    void* value = nullptr;
    UINT length = 0;
    // Checking the length keeps the copy below from reading past the block that was returned.
    if (!functions.VerQueryValueW(block.data(), L"\\", &value, &length) || !value ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    // A block without the signature is not version information, whatever its size.
    return fixed.dwSignature == 0xFEEF04BDu;
}

}  // namespace

bool VXGetFileVersion(const VXString& path, VXVersionValue& value) {
    value = 0;
    VS_FIXEDFILEINFO fixed{};
    if (!ReadFixedVersion(path, fixed)) return false;
    // The high words come first, so values compare in version order: MS 0x00020001 and LS
    // 0x00030004 give 0x0002000100030004, which is 2.1.3.4.
    value = (static_cast<VXVersionValue>(fixed.dwFileVersionMS) << 32) | fixed.dwFileVersionLS;
    return true;
}

bool VXGetFileVersionText(const VXString& path, VXString& text, bool fourParts) {
    text.Empty();
    VXVersionValue value = 0;
    if (!VXGetFileVersion(path, value)) return false;
    // Only the number of parts changes here; the value read is the same.
    text = VXVersionToText(value, fourParts ? 4 : 3);
    return true;
}

VXVersionValue VXFileVersionOrZero(const VXString& path) {
    VXVersionValue value = 0;
    // The result is ignored because VXGetFileVersion leaves |value| at 0 on every failure.
    VXGetFileVersion(path, value);
    return value;
}
