/*
 * Decodes an image file through the Windows imaging component into premultiplied 32-bit BGRA
 * pixels and draws them with per-pixel and constant alpha. Load creates a factory, opens a decoder
 * on the file, takes frame 0, converts it to 32bpp PBGRA, checks the size against kMaxSide and
 * copies the rows into a vector that the new ImageFile owns. Draw resamples those pixels when the
 * target rectangle has another size, copies them into a top-down DIB section selected into a
 * memory context, and blends that onto the caller's context with AlphaBlend. COM objects are
 * released by ComPtr, and COM is initialised only for the length of Load.
 */
#include "Images.h"

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>

#include "GdiScope.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {

// Images larger than this are refused: a hostile file must not make the module allocate gigabytes.
constexpr UINT kMaxSide = 8192;

// Owns one COM reference. Out hands the raw slot to a creating call, and the destructor releases
// it, so each early return in Load frees what was created so far. Copying is deleted so that a
// reference is never released twice.
template <class T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** Out() { return &p; }
    T* operator->() const { return p; }
};

// CoInitializeEx gives S_OK, or S_FALSE when the apartment is already set up, and both count as
// success, so each success is paired with one CoUninitialize. A thread already in another
// apartment model fails the call, and nothing is undone for it.
struct ComScope {
    bool initialised;
    ComScope() : initialised(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialised) ::CoUninitialize();
    }
};

// Builds the reason with the HRESULT in eight hex digits, for example "The image has no picture
// (0x80004005)" for E_FAIL.
std::wstring Failure(const wchar_t* what, HRESULT hr) {
    wchar_t code[16] = {};
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return std::wstring(what) + L" (" + code + L")";
}

// Bilinear resampling of premultiplied pixels (premultiplied values interpolate without dark fringes).
std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, int sw, int sh, int dw, int dh) {
    std::vector<uint32_t> out(static_cast<size_t>(dw) * static_cast<size_t>(dh));
    for (int y = 0; y < dh; ++y) {
        // Maps the centre of destination row y back into source rows: scaling 4 rows to 2, row 0
        // gives 0.5*4/2-0.5 = 0.5, halfway between source rows 0 and 1. When enlarging, the
        // negative values at the top edge are clamped to 0.
        const double fy = std::max(0.0, (y + 0.5) * sh / dh - 0.5);
        const int y0 = std::min(static_cast<int>(fy), sh - 1);
        // The second sample row is clamped to the last row, so the bottom edge repeats its own
        // pixels instead of reading past the buffer.
        const int y1 = std::min(y0 + 1, sh - 1);
        const double wy = fy - y0;
        for (int x = 0; x < dw; ++x) {
            const double fx = std::max(0.0, (x + 0.5) * sw / dw - 0.5);
            const int x0 = std::min(static_cast<int>(fx), sw - 1);
            const int x1 = std::min(x0 + 1, sw - 1);
            const double wx = fx - x0;
            const uint32_t p00 = source[static_cast<size_t>(y0) * sw + x0];
            const uint32_t p01 = source[static_cast<size_t>(y0) * sw + x1];
            const uint32_t p10 = source[static_cast<size_t>(y1) * sw + x0];
            const uint32_t p11 = source[static_cast<size_t>(y1) * sw + x1];
            uint32_t result = 0;
            // Each of the four bytes is interpolated on its own, first across x in both rows and
            // then across y, and rounded to the nearest value.
            for (int shift = 0; shift < 32; shift += 8) {
                const double top = ((p00 >> shift) & 0xFF) * (1 - wx) + ((p01 >> shift) & 0xFF) * wx;
                const double bottom = ((p10 >> shift) & 0xFF) * (1 - wx) + ((p11 >> shift) & 0xFF) * wx;
                const int value = static_cast<int>(top * (1 - wy) + bottom * wy + 0.5);
                result |= static_cast<uint32_t>(std::clamp(value, 0, 255)) << shift;
            }
            out[static_cast<size_t>(y) * dw + x] = result;
        }
    }
    return out;
}

}  // namespace

// |error| is written on each failing path without a check, so callers must pass a string.
ImageFile* ImageFile::Load(const std::wstring& path, std::wstring* error) {
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Out()));
    if (FAILED(hr)) {
        *error = Failure(L"The Windows imaging component is not available", hr);
        return nullptr;
    }
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                            decoder.Out());
    if (FAILED(hr)) {
        *error = Failure(L"The file cannot be opened or is not an image", hr);
        return nullptr;
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.Out());
    if (FAILED(hr)) {
        *error = Failure(L"The image has no picture", hr);
        return nullptr;
    }
    ComPtr<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(converter.Out());
    if (SUCCEEDED(hr)) {
        // Converting to premultiplied BGRA gives the layout that AlphaBlend expects with
        // AC_SRC_ALPHA, whatever the file's own pixel format is.
        hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    }
    if (FAILED(hr)) {
        *error = Failure(L"The image cannot be converted", hr);
        return nullptr;
    }
    UINT width = 0;
    UINT height = 0;
    hr = converter->GetSize(&width, &height);
    // Sides of 0 or above 8192 are refused before any allocation. At the limit the buffer is
    // 8192*8192*4 bytes, which is 256 MiB.
    if (FAILED(hr) || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        *error = FAILED(hr) ? Failure(L"The image has no size", hr) : std::wstring(L"The image is empty or too large");
        return nullptr;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // The stride is width*4 bytes and the whole vector is offered, so the rows are filled back to
    // back with no padding.
    hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size() * 4),
                               reinterpret_cast<BYTE*>(pixels.data()));
    if (FAILED(hr)) {
        *error = Failure(L"The image cannot be decoded", hr);
        return nullptr;
    }
    return new ImageFile(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
}

bool VXCALL ImageFile::Draw(HDC dc, const RECT* rect, int alpha) {
    try {
        if (!dc || !rect) return false;
        const int w = rect->right - rect->left;
        const int h = rect->bottom - rect->top;
        // The target may be up to four times the largest image on each side, which also bounds the
        // size of the scaled buffer.
        if (w <= 0 || h <= 0 || w > 4 * static_cast<int>(kMaxSide) || h > 4 * static_cast<int>(kMaxSide)) return false;
        alpha = std::clamp(alpha, 0, 255);
        // A fully transparent draw has nothing to paint and counts as success.
        if (alpha == 0) return true;
        std::vector<uint32_t> scaled;
        const std::vector<uint32_t>* source = &pixels_;
        if (w != width_ || h != height_) {
            scaled = Scale(pixels_, width_, height_, w, h);
            source = &scaled;
        }
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        ScopedGdi<HBITMAP> bitmap(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap || !bits) return false;
        // A 32-bit DIB needs no row padding, so its layout matches the source vector and a
        // straight copy fills it.
        std::copy(source->begin(), source->end(), static_cast<uint32_t*>(bits));
        MemoryDc memory(dc);
        if (!memory) return false;
        // Declaration order matters here: selected is destroyed first and puts the old bitmap
        // back, then memory deletes the context, and only then does bitmap delete the DIB.
        SelectScope selected(memory.get(), bitmap.get());
        // SourceConstantAlpha scales the per-pixel alpha, so with 128 a pixel of alpha 255 is
        // drawn at about half strength.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA};
        return ::AlphaBlend(dc, rect->left, rect->top, w, h, memory.get(), 0, 0, w, h, blend) != FALSE;
    } catch (...) {
        return false;
    }
}

}  // namespace vxtools
