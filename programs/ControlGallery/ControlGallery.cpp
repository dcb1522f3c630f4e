// ControlGallery.exe <setup folder> [/Language]
// Loads the support modules from the setup folder's "Playvane\" and its "Standard View" skin, then shows
// a popup holding every control of the wizard (or, with /Language, the language selection). Ends by
// itself after 60 seconds, so a screenshot script never waits on it. Exit code: the popup's result, 2
// when the modules did not load.
#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "foundation/VXDllString.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/CLayoutHelper.h"
#include "toolkit/VXButtons.h"
#include "toolkit/VXEditCtrl.h"
#include "toolkit/VXFilenameWnd.h"
#include "toolkit/VXPopupWnd.h"
#include "toolkit/VXReportCtrl.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXStatics.h"
#include "toolkit/VXToolkit.h"

namespace {

// Timer id checked in OnTimer; any other id goes on to the base popup's handler.
constexpr UINT_PTR kCloseTimer = 1;
// 60000 ms is the 60 seconds after which the popup ends by itself.
constexpr UINT kCloseAfterMs = 60000;

// The popup owns each control as a member and shows Ok, Cancel and Help buttons; the constructor
// fills the controls and adds them, LayoutContent places them and the close timer ends the run.
class GalleryPopup : public VXOkCancelPopupWnd {
public:
    GalleryPopup() : VXOkCancelPopupWnd(kVXButtonOk | kVXButtonCancel | kVXButtonHelp) {
        SetText(VXString(u"Sonarel Setup - Controls"));
        SetClientSizeUnits(620, 470);
        header_.SetText(VXString(u"<b>Every control of the wizard</b>\r\n\tDrawn with the \"Standard View\" skin"));
        intro_.SetText(VXString(u"Buttons, check boxes, radio buttons, texts and links, images, progress, "
                                u"file names, edit fields and the file-type list."));
        typical_.SetText(VXString(u"Typical setup (recommended)"));
        custom_.SetText(VXString(u"Custom setup"));
        // Only the typical choice starts selected; both radios then join radios_ as one group.
        typical_.SetSelected(true);
        radios_.Add(&typical_);
        radios_.Add(&custom_);
        desktop_.SetText(VXString(u"Desktop shortcut"));
        desktop_.SetChecked(true);
        quickLaunch_.SetText(VXString(u"Quick Launch shortcut"));
        partly_.SetText(VXString(u"Media server (some parts)"));
        // The third, partly checked state, besides checked and unchecked.
        partly_.SetCheckState(kVXPartlyChecked);
        disabledCheck_.SetText(VXString(u"Not available here"));
        disabledCheck_.Enable(false);
        link_.SetText(VXString(u"Vexton on the web"));
        link_.SetLink(VXLinkKind::kAddress, VXString(u"www.vexton.com"));
        command_.SetText(VXString(u"Advanced options"));
        command_.SetLink(VXLinkKind::kCommand);
        pathLabel_.SetText(VXString(u"Destination folder:"));
        path_.SetFilename(VXFilename(u"C:\\Program Files\\Vexton\\Sonarel 22\\"));
        nameLabel_.SetText(VXString(u"Start-menu folder:"));
        name_.SetText(VXString(u"Sonarel 22"));
        progressLabel_.SetText(VXString(u"Copying program files... 62%"));
        progress_.SetRange(0, 100);
        progress_.SetPosition(62);
        button_.SetText(VXString(u"Save & Exit"));
        disabledButton_.SetText(VXString(u"Disabled"));
        disabledButton_.Enable(false);
        licence_.SetText(VXString(
            u"END-USER LICENCE AGREEMENT\n\nPlease read this agreement carefully. By installing Sonarel you "
            u"agree to its terms.\n\n1. Licence. Vexton grants you the right to install and use one copy.\n"
            u"2. Restrictions. You may not rent, lease or lend the software.\n3. Warranty. The software is "
            u"provided as it is."));
        logo_.SetSkinImage(VXString(u"Logo"));
        const int audio = types_.AddGroup(VXString(u"Audio"));
        types_.AddType(audio, VXString(u"mp3 - MPEG audio"), true);
        types_.AddType(audio, VXString(u"flac - Free Lossless Audio"), false);
        const int video = types_.AddGroup(VXString(u"Video"));
        types_.AddType(video, VXString(u"mkv - Matroska video"), true);
        types_.AddType(video, VXString(u"mp4 - MPEG-4 video"), true);
        const int images = types_.AddGroup(VXString(u"Images"));
        types_.AddType(images, VXString(u"jpg - JPEG image"), false);
        types_.SelectRow(1);
        // Every window control from Controls() is added, with false as the second argument to
        // AddControl.
        for (VXControlWnd* control : Controls()) AddControl(control, false);
        AttachLabel(&name_, &nameLabel_);
        // The destination label is attached to the edit field inside the file-name control, not to
        // the control itself.
        AttachLabel(path_.GetEdit(), &pathLabel_);
    }
    ~GalleryPopup() override {
        // The popup's window is destroyed while its controls are still added; each is then removed
        // before the members themselves are destroyed after this body.
        Destroy();
        for (VXControlWnd* control : Controls()) RemoveControl(control);
    }

protected:
    // The one list shared by the constructor and the destructor, so adding and removing stay in
    // step; radios_ is not in it. A new control must be listed here to be added at all.
    std::vector<VXControlWnd*> Controls() {
        return {&header_, &intro_, &typical_, &custom_, &desktop_, &quickLaunch_, &partly_, &disabledCheck_,
                &link_, &command_, &logo_, &pathLabel_, &path_, &nameLabel_, &name_, &progressLabel_, &progress_,
                &button_, &disabledButton_, &licence_, &types_};
    }
    void LayoutContent(const RECT& area) override {
        HWND window = GetHandle();
        CLayoutHelper layout = CLayoutHelper::ForWindow(window, area);
        // The header is added with -1 as its second argument, unlike the controls after it.
        layout.AddControl(&header_, -1);
        layout.AddControl(&intro_);
        // Two columns: choices on the left, fields and lists on the right.
        const int half = (layout.GetRect().right - layout.GetRect().left - layout.GetGap()) / 2;
        // columns is a copy, so taking the left half from it leaves layout's own rectangle as it
        // was; right is then built from what remains of columns.
        CLayoutHelper columns = layout;
        CLayoutHelper left(columns.TakeLeft(half), layout.GetGap());
        CLayoutHelper right(columns.GetRect(), layout.GetGap());
        // A gap of 4 keeps related lines together; a gap of 10 ends a group.
        const int small = Scale(4);
        left.AddControl(&typical_, small, CLayoutHelper::kPreferredLeft);
        left.AddControl(&custom_, Scale(10), CLayoutHelper::kPreferredLeft);
        // The check boxes sit 16 further in than the radios; the matching Outdent brings the links
        // back to the column's edge.
        left.Indent(Scale(16));
        left.AddControl(&desktop_, small, CLayoutHelper::kPreferredLeft);
        left.AddControl(&quickLaunch_, small, CLayoutHelper::kPreferredLeft);
        left.AddControl(&partly_, small, CLayoutHelper::kPreferredLeft);
        left.AddControl(&disabledCheck_, Scale(10), CLayoutHelper::kPreferredLeft);
        left.Outdent(Scale(16));
        left.AddControl(&link_, small, CLayoutHelper::kPreferredLeft);
        left.AddControl(&command_, Scale(10), CLayoutHelper::kPreferredLeft);
        // A strip as high as the button is taken from the left column, with a gap of 6 between the
        // two buttons laid side by side in it.
        CLayoutHelper buttons(left.TakeTop(button_.GetPreferredHeight(0)), Scale(6));
        button_.SetRect(buttons.TakeLeft(button_.GetPreferredWidth()));
        disabledButton_.SetRect(buttons.TakeLeft(disabledButton_.GetPreferredWidth()));
        left.TakeTop(Scale(10));
        // The logo is placed at the left as a 50 by 50 box; its height is taken from the column
        // separately on the next line.
        logo_.SetRect(left.PlaceBox(CLayoutHelper::kLeft, SIZE{Scale(50), Scale(50)}, false, true));
        left.TakeTop(Scale(50));
        right.AddControl(&pathLabel_, small);
        right.AddControl(&path_);
        right.AddControl(&nameLabel_, small);
        right.AddControl(&name_);
        right.AddControl(&progressLabel_, small);
        right.AddControl(&progress_);
        // The licence's text view height is set before it is added to the right column.
        licence_.SetTextViewHeight(Scale(80));
        right.AddControl(&licence_);
        // The file-type list gets all of the right column that is still free.
        types_.SetRect(right.GetRect());
    }
    void OnTimer(UINT_PTR id) override {
        if (id == kCloseTimer) {
            // Ends the popup with -5, a result that differs from the 2 returned when the modules
            // do not load.
            EndPopup(-5);
            return;
        }
        VXOkCancelPopupWnd::OnTimer(id);
    }
    // The timer is set only once the base popup's creation has succeeded, so hwnd_ refers to a
    // window.
    bool OnCreate(CREATESTRUCTW* create) override {
        if (!VXOkCancelPopupWnd::OnCreate(create)) return false;
        ::SetTimer(hwnd_, kCloseTimer, kCloseAfterMs, nullptr);
        return true;
    }

private:
    VXDialogHeaderCtrl header_;
    VXStatic intro_;
    VXRadio typical_;
    VXRadio custom_;
    VXRadioArray radios_;
    VXCheckbox desktop_;
    VXCheckbox quickLaunch_;
    VXCheckbox partly_;
    VXCheckbox disabledCheck_;
    VXStatic link_;
    VXStatic command_;
    VXImageStatic logo_;
    VXStatic pathLabel_;
    VXFilenameWnd path_;
    VXStatic nameLabel_;
    VXEditCtrl name_;
    VXStatic progressLabel_;
    VXProgressCtrl progress_;
    VXButton button_;
    VXButton disabledButton_;
    VXEditCtrl licence_{VXEditCtrl::Kind::kReadOnlyText};
    VXFileAssociationsReportCtrl types_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Without a setup folder the program ends with 2, as when the modules do not load.
    if (!arguments || count < 2) return 2;
    // wchar_t is 16 bits on Windows, so the argument can be read as char16_t text.
    VXString setup(reinterpret_cast<const char16_t*>(arguments[1]));
    // A trailing backslash is ensured, so "D:\Setup" becomes "D:\Setup\" and the appended
    // "Playvane\" forms a folder path.
    if (!setup.EndsWith(u"\\")) setup += u"\\";
    // /Language counts only as the second argument after the program name, in any case.
    const bool language = count > 2 && _wcsicmp(arguments[2], L"/Language") == 0;
    ::LocalFree(arguments);

    ::OleInitialize(nullptr);
    VXSupportLoadSettings settings;
    settings.moduleFolder = setup + u"Playvane\\";
    settings.instance = instance;
    settings.silent = true;
    // Stays 2 when loading fails.
    int result = 2;
    if (VXSupportModules::Get().Load(settings)) {
        // Loading runs silent; once it has succeeded, silent mode is turned off for the rest of
        // the run.
        VXSupportModules::Get().SetSilent(false);
        // The skin is loaded only when the toolkit's drawing interface exists.
        if (IVXDrawing* drawing = VXToolkitDrawing()) {
            drawing->LoadSkin((setup + u"Playvane\\Skins\\Standard View\\").wc_str());
        }
        if (language) {
            IVXLanguageChooser* chooser = VXSupportModules::Get().Tools()->GetLanguageChooser();
            VXString chosen;
            VXDllString out(chosen);
            // Gives 1 when a chooser exists and ShowSelection returns true, else 0; the chosen
            // language itself is not used.
            result = chooser && chooser->ShowSelection(nullptr, &out) ? 1 : 0;
        } else {
            // The popup lives only in this block, so it is destroyed before the toolkit classes
            // are unregistered and the modules unloaded.
            GalleryPopup popup;
            result = popup.DoModal(nullptr);
        }
        // Classes are unregistered and modules unloaded only on the branch where loading
        // succeeded.
        VXUnregisterToolkitClasses();
        VXSupportModules::Get().Unload();
    }
    ::OleUninitialize();
    return result;
}
