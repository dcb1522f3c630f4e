// Image files through the Windows imaging component (PNG, JPEG and whatever else it decodes), kept as
// premultiplied 32-bit pixels and drawn with their transparency.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class ImageFile final : public IVXImage {
public:
    // Decodes |path|. Null on failure with the reason in |error|. Thread: any (COM is initialised for
    // the call when the thread has not done so).
    static ImageFile* Load(const std::wstring& path, std::wstring* error);

    void VXCALL Release() override { delete this; }
    int VXCALL GetWidth() override { return width_; }
    int VXCALL GetHeight() override { return height_; }
    bool VXCALL Draw(HDC dc, const RECT* rect, int alpha) override;

private:
    ImageFile(int width, int height, std::vector<uint32_t> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}
    ~ImageFile() = default;

    int width_;
    int height_;
    std::vector<uint32_t> pixels_;  // premultiplied BGRA, top row first
};

}  // namespace vxtools
