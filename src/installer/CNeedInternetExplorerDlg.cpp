/*
 * A fixed-size OK/Cancel popup that tells the user the browser is too old, with buttons relabelled
 * Download and Quit Setup. The default constructor first probes whether the browser control can be
 * created and reads the registered browser version. IsBrowserNewEnough weighs both against the
 * product's minimum. RunModal shows the dialog, and OpenDownloadPage serves a Download answer.
 * While the window exists, it loads a bitmap, lays out a square image area left of two stacked
 * texts, and stretches the bitmap into that square when painting.
 */
#include "installer/CNeedInternetExplorerDlg.h"

#include <objbase.h>

#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"
#include "installer/EnvironmentChecks.h"
#include "installer/core/EnvironmentRules.h"

namespace {

constexpr std::u16string_view kSource = u"CNeedInternetExplorerDlg";
// {8856F961-340A-11D0-A96B-00C04FD705A2}: the browser control.
constexpr CLSID kBrowserControl = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

}  // namespace


// Both probes run at construction, before any window exists; the second constructor lets a caller
// supply their results instead.
CNeedInternetExplorerDlg::CNeedInternetExplorerDlg()
    : CNeedInternetExplorerDlg(CanCreateBrowserControl(), RegisteredBrowserVersion()) {}

CNeedInternetExplorerDlg::CNeedInternetExplorerDlg(bool controlCreated, const VXString& installedVersion)
    : controlCreated_(controlCreated), installedVersion_(installedVersion) {
    first_.SetText(VXTranslate(u"Install Wizard did not detect a new enough version of Microsoft Internet Explorer.  "
                               u"Setup cannot continue."));
    second_.SetText(VXTranslate(u"Click on 'Download' to download and install the latest version of Internet "
                                u"Explorer.  Please re-run setup after installing Internet Explorer."));
    AddControl(&first_, false, 10);
    AddControl(&second_, false, 20);
    GetButtonBar()->SetButtonText(kVXIdOk, VXTranslate(u"Download"));
    GetButtonBar()->SetButtonText(kVXIdCancel, VXTranslate(u"Quit Setup"));
    SetText(VXTranslate(u"Internet Explorer Warning"));
    SetClientSizeUnits(420, 170);
}

// The window is destroyed before the bitmap is freed, so no paint can reach DrawBackground with a
// deleted bitmap.
CNeedInternetExplorerDlg::~CNeedInternetExplorerDlg() {
    Destroy();
    RemoveControl(&first_);
    RemoveControl(&second_);
    if (bitmap_) ::DeleteObject(bitmap_);
}

// COM must be initialised on the calling thread, or creation fails and this answers false; only
// whether the control can be created matters, so it is released at once.
bool CNeedInternetExplorerDlg::CanCreateBrowserControl() {
    IUnknown* control = nullptr;
    const HRESULT result =
        ::CoCreateInstance(kBrowserControl, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), reinterpret_cast<void**>(&control));
    if (FAILED(result) || !control) {
        VXLog(kSource, VXString::Formatted(u"The browser control cannot be created (0x%x)", static_cast<int>(result)).View());
        return false;
    }
    control->Release();
    return true;
}

VXString CNeedInternetExplorerDlg::RegisteredBrowserVersion() {
    ScopedKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Internet Explorer", 0, KEY_QUERY_VALUE,
                        key.receive()) != ERROR_SUCCESS) {
        key.release();
        return VXString(kUnknownBrowserVersion);
    }
    wchar_t text[128] = {};
    // The buffer holds 128 units (256 bytes), but only 254 bytes are offered, so the zero-filled
    // last unit stays a terminator even for a stored value without one.
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    // A missing value, one too long for the buffer, or any type other than REG_SZ all give the
    // unknown version.
    if (::RegQueryValueExW(key.get(), L"Version", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return VXString(kUnknownBrowserVersion);
    }
    return VXString(AsU16(text));
}

bool CNeedInternetExplorerDlg::IsBrowserNewEnough() const {
    // An empty setting is passed on as it is; only the log line names
    // kDefaultMinimumBrowserVersion in its place.
    const VXString minimum = VXProductSetting(u"/*/SpecialFeatures/MinIEVersion");
    const bool enough = IsBrowserVersionNewEnough(controlCreated_, installedVersion_.View(), minimum.View());
    VXLog(kSource, VXString::Formatted(u"Browser control %s, version %s, minimum %s: %s",
                                       controlCreated_ ? u"created" : u"not available", installedVersion_,
                                       minimum.IsEmpty() ? VXString(kDefaultMinimumBrowserVersion) : minimum,
                                       enough ? u"new enough" : u"too old")
                       .View());
    return enough;
}

int CNeedInternetExplorerDlg::RunModal() {
    const int result = DoModal(nullptr);
    // Every answer other than kVXIdOk is logged as Quit Setup.
    VXLog(kSource, VXString::Formatted(u"Answer: %s", result == kVXIdOk ? u"Download" : u"Quit Setup").View());
    return result;
}

bool CNeedInternetExplorerDlg::OpenDownloadPage() {
    const VXString address(AsU16(kBrowserDownloadPage));
    const bool opened = VXOpenLinkAddress(address);
    VXLog(kSource, (VXString(opened ? u"Opened " : u"Could not open ") + address).View(),
          opened ? kVXLogInfo : kVXLogWarning);
    return opened;
}

bool CNeedInternetExplorerDlg::OnCreate(CREATESTRUCTW* create) {
    // The bitmap comes from the running executable's resources; if loading fails, bitmap_ stays
    // null and only the base background is drawn.
    if (!VXFixedSizeOkCancelPopupWnd::OnCreate(create)) return false;
    bitmap_ = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kBrowserWarningBitmap),
                                                IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    Layout();
    return true;
}

// At a scale of one, an area from left 10 to right 410 gives an image square from 10 to 58 and
// texts from 70 with width 340; the second text starts 12 below the first one's preferred height.
void CNeedInternetExplorerDlg::LayoutContent(const RECT& area) {
    const int image = Scale(48);
    const int gap = Scale(12);
    imageRect_ = RECT{area.left, area.top, area.left + image, area.top + image};
    RECT text{area.left + image + gap, area.top, area.right, area.bottom};
    const int width = text.right - text.left;
    const int firstHeight = first_.GetPreferredHeight(width);
    first_.SetRect(RECT{text.left, text.top, text.right, text.top + firstHeight});
    const int secondTop = text.top + firstHeight + gap;
    second_.SetRect(RECT{text.left, secondTop, text.right, secondTop + second_.GetPreferredHeight(width)});
}

void CNeedInternetExplorerDlg::DrawBackground(HDC dc, const RECT& client) {
    VXFixedSizeOkCancelPopupWnd::DrawBackground(dc, client);
    if (!bitmap_) return;
    BITMAP info{};
    // The bitmap's own size is read so that all of it is stretched into imageRect_, whatever its
    // aspect.
    if (!::GetObjectW(bitmap_, sizeof info, &info)) return;
    HDC source = ::CreateCompatibleDC(dc);
    if (!source) return;
    // The old object goes back into the memory context before it is deleted, so the bitmap is not
    // left selected in a deleted context.
    HGDIOBJ old = ::SelectObject(source, bitmap_);
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, imageRect_.left, imageRect_.top, imageRect_.right - imageRect_.left,
                 imageRect_.bottom - imageRect_.top, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}
