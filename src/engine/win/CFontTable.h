// The system font table in the registry: HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts",
// one value per font file, named as Windows lists the font ("Name (TrueType)") and holding the file
// name (or the full path for a font outside the fonts folder). Windows loads the fonts listed there at
// every start; AddFontResourceW alone lasts only for the session.
//
// Thread: any. Failures: false; the font then lasts only for the session.
#pragma once

#include <string_view>

#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"

inline constexpr std::u16string_view kFontsKeyPath = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

class CFontTable {
public:
    explicit CFontTable(const CInstallRoots& roots) : roots_(roots) {}

    // Writes the value for the font file |path|, named after the font in |nameFrom| (empty: |path|
    // itself; a replacement scheduled for the next start still has the old font at |path|). False
    // when that file is not a font this reader knows or the key cannot be written.
    bool Register(const VXString& path, const VXString& nameFrom = VXString());

    // The value name for the font file |path| (FontRegistryName of its bytes); empty when unknown.
    static VXString ValueNameOf(const VXString& path);

private:
    const CInstallRoots& roots_;
};
