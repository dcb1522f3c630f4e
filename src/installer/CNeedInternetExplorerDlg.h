// CNeedInternetExplorerDlg: the browser check. The product shows its web pages in the browser
// component; the check asks whether that component can be created and is new enough, and when it is
// not, this popup says so ("Internet Explorer Warning") and offers "Download" (result 1, kVXIdOk) and
// "Quit Setup" (result 2).
//
// Thread: the user-interface thread.
#pragma once

#include <windows.h>

#include "foundation/VXString.h"
#include "foundation/VXVersion.h"
#include "toolkit/VXPopupWnd.h"
#include "toolkit/VXStatics.h"

// The dialog's image: a bitmap resource of the installer.
constexpr int kBrowserWarningBitmap = 253;

class CNeedInternetExplorerDlg final : public VXFixedSizeOkCancelPopupWnd {
public:
    VX_DECLARE_WND_CLASS(CNeedInternetExplorerDlg, VXFixedSizeOkCancelPopupWnd)
    // The state of this machine: whether the browser control {8856F961-340A-11D0-A96B-00C04FD705A2}
    // can be created in-process, and the registered version (HKEY_LOCAL_MACHINE, key
    // "Software\Microsoft\Internet Explorer", value "Version"; "1.0.0.0" when it has none).
    CNeedInternetExplorerDlg();
    // A given state (tests).
    CNeedInternetExplorerDlg(bool controlCreated, const VXString& installedVersion);
    ~CNeedInternetExplorerDlg() override;

    // False when the control cannot be created; otherwise whether the registered version is at least
    // the product setting "/*/SpecialFeatures/MinIEVersion" ("5.0.0.0" when empty).
    bool IsBrowserNewEnough() const;
    bool ControlCreated() const { return controlCreated_; }
    const VXString& InstalledVersion() const { return installedVersion_; }

    // Shows the dialog modally without an owner; the result: kVXIdOk for "Download", else "Quit Setup".
    int RunModal();

    // Opens the browser vendor's download page (kBrowserDownloadPage) in the default browser with the
    // person's ordinary rights. False when nothing opened it.
    static bool OpenDownloadPage();

    static bool CanCreateBrowserControl();
    static VXString RegisteredBrowserVersion();

protected:
    bool OnCreate(CREATESTRUCTW* create) override;
    void LayoutContent(const RECT& area) override;
    void DrawBackground(HDC dc, const RECT& client) override;

private:
    bool controlCreated_ = false;
    VXString installedVersion_;
    VXStatic first_;
    VXStatic second_;
    HBITMAP bitmap_ = nullptr;
    RECT imageRect_{};
};
