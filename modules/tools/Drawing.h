// The drawing service: the skin in use (or the built-in look), its elements drawn with GDI, its fonts
// and formatted text. One lock guards the skin and the caches, so the progress window's thread may
// draw while the user-interface thread does.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Skin.h"
#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;
class ImageFile;

class DrawingService final : public IVXDrawing {
public:
    explicit DrawingService(LogService& log);
    ~DrawingService();
    DrawingService(const DrawingService&) = delete;
    DrawingService& operator=(const DrawingService&) = delete;

    bool VXCALL LoadSkin(const wchar_t* folder) override;
    bool VXCALL GetSkinFolder(IVXDllString* out) override;
    bool VXCALL HasElement(const wchar_t* name) override;
    bool VXCALL DrawElement(HDC dc, const RECT* rect, const wchar_t* name, int state, int dpi) override;
    bool VXCALL GetElementSize(const wchar_t* name, int dpi, SIZE* size) override;
    bool VXCALL GetColor(const wchar_t* name, const wchar_t* color, COLORREF* out) override;
    bool VXCALL DrawSkinImage(HDC dc, const RECT* rect, const wchar_t* name, int alpha, int dpi) override;
    IVXImage* VXCALL LoadImageFile(const wchar_t* path, IVXDllString* errorText) override;
    HFONT VXCALL GetFont(int dpi, int flags) override;
    int VXCALL DrawFormattedText(HDC dc, const RECT* rect, const wchar_t* text, int fontFlags, COLORREF color,
                                 int layoutFlags, int dpi) override;
    bool VXCALL MeasureFormattedText(HDC dc, const wchar_t* text, int fontFlags, int width, int layoutFlags, int dpi,
                                     SIZE* size) override;

private:
    struct FormattedLayout;

    // The skin's element |name|, else the built-in one; null when neither has it. Lock held.
    const SkinElement* Resolve(std::wstring_view name) const;
    void DrawLooks(HDC dc, const RECT& rect, const SkinElement& element, int state, int dpi);
    void DrawLook(HDC dc, const RECT& rect, const SkinLook& look, int dpi);
    ImageFile* SkinImage(const std::wstring& file);
    HFONT FontLocked(int dpi, int flags);
    void Layout(HDC dc, std::wstring_view text, int fontFlags, int width, int layoutFlags, int dpi,
                FormattedLayout* layout);

    LogService& log_;
    CRITICAL_SECTION lock_;
    SkinModel builtIn_;
    SkinModel skin_;
    std::wstring folder_;
    std::map<std::wstring, ImageFile*> images_;  // by file name; null: did not load
    std::map<std::pair<int, int>, HFONT> fonts_;  // by dpi and flags
    std::vector<HFONT> retiredFonts_;             // fonts of an earlier skin: windows may still use them
};

}  // namespace vxtools
