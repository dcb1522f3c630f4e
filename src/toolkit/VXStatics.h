// Static controls of the wizard: text and links, images, the progress bar and the dialog header.
//
//   VXStatic            text (formatted: "<b>" .. "</b>", line breaks), optionally a link: a command
//                       link sends command id 70 to its parent, an address link opens a web address
//   VXImageStatic       an image (a PNG or JPEG file, or a skin image) scaled into its rectangle,
//                       keeping its proportions
//   VXProgressCtrl      range and position, drawn with "ProgressBar" ("Back" the whole bar, "Front"
//                       the filled share)
//   VXDialogHeaderCtrl  an optional image and a text block on the header's skin colour
//
// Callers translate texts before setting them. Thread: the host's user-interface thread.
#pragma once

#include <windows.h>

#include "foundation/win/VXSupportInterfaces.h"
#include "toolkit/VXControlWnd.h"

// The command a command link sends to its parent.
constexpr int kVXIdLinkCommand = 70;

// The address an address link opens: |address| with "http://" in front when it holds no "://"
// (searched without regard to case).
VXString VXLinkFullAddress(const VXString& address);
// Whether a full address may be opened at all: only "http://" and "https://" addresses with something
// after the scheme and no control characters, so no translated or skin text can start a program or
// open a local file.
bool VXIsOpenableLinkAddress(const VXString& fullAddress);
// Opens |fullAddress| with the user's ordinary rights: through the desktop shell
// (IShellDispatch2::ShellExecute) where it answers, else RunProgram, shown, without waiting and
// without an error message of its own. False when the address is refused or nothing opened it.
bool VXOpenLinkAddress(const VXString& fullAddress);
// What address links use to open an address; tests replace it. Null restores VXOpenLinkAddress.
// Returns the previous opener.
using VXLinkOpener = bool (*)(const VXString& fullAddress);
VXLinkOpener VXSetLinkOpener(VXLinkOpener opener);

enum class VXLinkKind { kNone, kCommand, kAddress };

class VXStatic : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXStatic, VXControlWnd)
    VXStatic() = default;
    explicit VXStatic(const VXString& text) { text_ = text; }

    VXLinkKind GetLinkKind() const { return linkKind_; }
    // A link sends command 70 (kCommand) or opens |address| (kAddress); kNone makes it plain text.
    void SetLink(VXLinkKind kind, const VXString& address = VXString());
    const VXString& GetLinkAddress() const { return address_; }
    bool IsVisited() const { return visited_; }
    // Base font flags (VXFontFlags) and layout flags (VXTextLayoutFlags) of the text.
    void SetFontFlags(int flags) { fontFlags_ = flags; }
    void SetLayoutFlags(int flags) { layoutFlags_ = flags; }

    // Activates the link: command 70 to the parent, or the address opened. On a failure to open, the
    // error beep sounds and "Information" shows "Can't open link:" with the address; the link stays
    // unvisited. False for a plain text, a disabled link or a failure.
    bool Activate();
    bool Click() override { return linkKind_ != VXLinkKind::kNone && Activate(); }

    bool AcceptsFocus() const override { return linkKind_ != VXLinkKind::kNone && IsReallyEnabled() && IsReallyVisible(); }
    int GetPreferredHeight(int width) const override;
    int GetPreferredWidth() const override;
    void OnDraw(HDC dc) override;
    bool OnLButtonUp(POINT point, UINT keys) override;
    bool OnMouseMove(POINT point, UINT keys) override;
    void OnMouseLeave() override;
    bool OnKeyDown(UINT key, int repeat, UINT flags) override;

    // The text as read: markup removed, an "&" is an "&".
    VXString GetAccessibleName() const override;
    long GetAccessibleRole() const override;
    long GetAccessibleState() const override;
    VXString GetAccessibleValue() const override;
    VXString GetDefaultActionName() const override;

private:
    COLORREF TextColor() const;
    int Dpi() const;
    VXLinkKind linkKind_ = VXLinkKind::kNone;
    VXString address_;
    bool visited_ = false;
    bool over_ = false;
    int fontFlags_ = 0;
    int layoutFlags_ = 0;
};

class VXImageStatic : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXImageStatic, VXControlWnd)
    VXImageStatic() = default;
    ~VXImageStatic() override;

    // Loads a PNG or JPEG file through the drawing service. False (image unchanged) when it cannot.
    bool LoadFile(const VXString& path);
    // Shows the skin image |name| ("Logo") instead of a file.
    void SetSkinImage(const VXString& name);
    bool HasImage() const;
    // The image's own size in pixels (a skin image: its size at the window's DPI); 0 by 0 for none.
    SIZE GetImageSize() const;
    // Where the image is drawn inside |rect|: scaled down (never up) to fit, proportions kept, centred.
    static RECT FitImage(const RECT& rect, SIZE image);

    int GetPreferredHeight(int width) const override;
    int GetPreferredWidth() const override { return GetImageSize().cx; }
    void OnDraw(HDC dc) override;
    long GetAccessibleRole() const override { return ROLE_SYSTEM_GRAPHIC; }

private:
    void ReleaseImage();
    IVXImage* image_ = nullptr;
    VXString skinImage_;
};

class VXProgressCtrl : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXProgressCtrl, VXControlWnd)
    // An empty range (|maximum| not above |minimum|) shows an empty bar.
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    int GetMinimum() const { return minimum_; }
    int GetMaximum() const { return maximum_; }
    int GetPosition() const { return position_; }
    // 0 to 100: the position relative to the range, clamped.
    int GetPercent() const;
    // The filled share of |bar|: the part left of the position, relative to the range.
    RECT FilledRect(const RECT& bar) const;

    int GetPreferredHeight(int width) const override;
    void OnDraw(HDC dc) override;
    long GetAccessibleRole() const override { return ROLE_SYSTEM_PROGRESSBAR; }
    VXString GetAccessibleValue() const override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

class VXDialogHeaderCtrl : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXDialogHeaderCtrl, VXControlWnd)
    VXDialogHeaderCtrl();
    ~VXDialogHeaderCtrl() override;

    // The image at the left (a skin image or a file); hidden by ShowImage(false).
    void SetSkinImage(const VXString& name) { image_.SetSkinImage(name); }
    bool LoadImageFile(const VXString& path) { return image_.LoadFile(path); }
    void ShowImage(bool show);
    bool IsImageShown() const { return imageShown_ && image_.HasImage(); }

    // Where the image and the text block go in |rect| at |dpi| (image empty when not shown), and the
    // header's height for a width: the larger of 50 units and the text's height, plus 8 units above
    // and below.
    void GetLayout(const RECT& rect, int dpi, RECT* image, RECT* text) const;
    int GetHeightForWidth(int width, int dpi) const;

    int GetPreferredHeight(int width) const override;
    void Layout() override;
    void OnDraw(HDC dc) override;
    bool IsAccessible() const override { return true; }
    // The text as read: "<b>", "</b>" removed, the subtitle after a line break.
    VXString GetAccessibleName() const override;
    long GetAccessibleRole() const override { return ROLE_SYSTEM_STATICTEXT; }

private:
    VXImageStatic image_;
    bool imageShown_ = true;
};
