// Walks Setup.exe's wizard through a custom install, as the end-to-end tests drive it, and saves a
// picture of every page as it is on the screen (the X display under Wine) once the page has painted.
//
//   WizardTour.exe <setup folder> <picture folder> <destination folder>
//
// The pictures are PNG files named "Wizard <nn> - <page>.png", in the order of the pages. Exit code: Setup.exe's, or 2 when
// the tour could not go on (the reason is written to the standard error).
#include <windows.h>

#include <wincodec.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/WizardDriver.h"

namespace {

void Fail(const std::string& what) { std::fprintf(stderr, "WizardTour: %s\n", what.c_str()); }

// The wizard's window as the screen shows it, into a PNG file.
bool Capture(HWND window, const std::wstring& path) {
    RECT area{};
    if (!::GetWindowRect(window, &area)) return false;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool saved = false;
    if (bitmap && bits) {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
        ::SelectObject(memory, old);
        ::GdiFlush();
        // The screen has no transparency: every pixel is opaque.
        auto* pixels = static_cast<BYTE*>(bits);
        for (int i = 0; i < width * height; ++i) pixels[i * 4 + 3] = 0xFF;
        IWICImagingFactory* factory = nullptr;
        IWICStream* stream = nullptr;
        IWICBitmapEncoder* encoder = nullptr;
        IWICBitmapFrameEncode* frame = nullptr;
        if (SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                         reinterpret_cast<void**>(&factory))) &&
            SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
            SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)))) {
            WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
            saved = SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat32bppBGRA &&
                    SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width * 4),
                                                 static_cast<UINT>(width * height * 4), pixels)) &&
                    SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
        }
        if (frame) frame->Release();
        if (encoder) encoder->Release();
        if (stream) stream->Release();
        if (factory) factory->Release();
    }
    if (bitmap) ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return saved;
}

class Tour {
public:
    Tour(std::wstring pictures) : pictures_(std::move(pictures)) {}
    // Waits for the page, lets it paint, and saves its picture as "<nn> - <name>.png".
    bool Page(e2e::WizardDriver& driver, const std::wstring& title, const std::wstring& name,
              const std::wstring& control = L"") {
        if (!driver.WaitForPage(title)) {
            Fail("the page \"" + e2e::Utf8Of(title) + "\" did not come (header: \"" + e2e::Utf8Of(driver.LastHeader()) +
                 "\")");
            return false;
        }
        if (!control.empty() && !driver.WaitForChild(control)) {
            Fail("the page \"" + e2e::Utf8Of(name) + "\" has no control \"" + e2e::Utf8Of(control) + "\"");
            return false;
        }
        ::RedrawWindow(driver.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::Sleep(500);
        wchar_t number[8] = {};
        std::swprintf(number, 8, L"%02d", ++count_);
        const std::wstring path = pictures_ + L"Wizard " + number + L" - " + name + L".png";
        if (!Capture(driver.Window(), path)) {
            Fail("the picture " + e2e::Utf8Of(path) + " could not be saved");
            return false;
        }
        std::printf("%s\n", e2e::Utf8Of(path.substr(pictures_.size())).c_str());
        return true;
    }

private:
    std::wstring pictures_;
    int count_ = 0;
};

int Run(const std::wstring& setup, const std::wstring& pictures, const std::wstring& destination) {
    e2e::WizardDriver driver;
    if (!driver.Start(setup + L"Setup.exe", L"", setup)) return Fail("Setup.exe did not start"), 2;
    if (!driver.Wizard()) return Fail("no wizard window"), 2;
    Tour tour(pictures);
    if (!tour.Page(driver, L"Welcome", L"Welcome")) return 2;
    driver.Next();
    if (!tour.Page(driver, L"Setup Type", L"Setup Type", L"Custom")) return 2;
    driver.DoDefaultAction(L"Custom");
    driver.Next();
    if (!tour.Page(driver, L"Setup Type", L"Custom Setup Type", L"Portable install")) return 2;
    driver.Next();
    if (!tour.Page(driver, L"Destination Folder", L"Destination Folder")) return 2;
    driver.TypeIntoPathField(destination);
    ::Sleep(300);
    driver.Next();
    // The progress page lasts only as long as the sample's small install: its picture would catch
    // whichever page follows, so the tour waits for the shortcuts page.
    if (!tour.Page(driver, L"Create Shortcuts", L"Create Shortcuts")) return 2;
    driver.Next();
    if (!tour.Page(driver, L"Install Complete", L"Install Complete")) return 2;
    // Finish without starting the product.
    driver.DoDefaultAction(L"Run installed program now");
    driver.Next();
    const DWORD code = driver.WaitForExit();
    std::printf("Setup.exe exited with code %lu\n", static_cast<unsigned long>(code));
    return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: WizardTour.exe <setup folder> <picture folder> <destination folder>\n");
        return 2;
    }
    std::wstring setup = argv[1];
    std::wstring pictures = argv[2];
    if (!setup.empty() && setup.back() != L'\\') setup += L'\\';
    if (!pictures.empty() && pictures.back() != L'\\') pictures += L'\\';
    ::CreateDirectoryW(pictures.c_str(), nullptr);
    return Run(setup, pictures, argv[3]);
}
