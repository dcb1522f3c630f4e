// A popup with one control of each accessible kind, for the accessibility test in another process:
// small test controls, or with the argument "real" the wizard's own controls (check box, radio
// buttons, button, link, progress bar, an edit field with its label).
// Ends with the popup's result; after 60 seconds it closes itself (-5), so it never outlives a test.
#include <windows.h>

#include <ole2.h>

#include <cwchar>
#include <vector>

#include "TestControls.h"
#include "ToolkitTestSupport.h"
#include "toolkit/VXButtons.h"
#include "toolkit/VXEditCtrl.h"
#include "toolkit/VXPopupWnd.h"
#include "toolkit/VXStatics.h"

namespace {

// A popup holding one test control of each kind from the test support, laid out in fixed rows with
// the list filling the rest. It ends itself on a timer, so the host exits even when no test closes
// it.
class HostPopup : public VXOkCancelPopupWnd {
public:
    HostPopup() {
        SetText(VXString(u"Accessibility Host"));
        SetClientSizeUnits(360, 240);
        check_.SetText(VXString(u"Start the &program"));
        label_.SetText(VXString(u"Install folder"));
        list_.rows = {{VXString(u"Music"), true}, {VXString(u"Video"), false}};
        AddControl(&check_, false);
        AddControl(&progress_, false);
        AddControl(&label_, false);
        AddControl(&path_, false);
        AddControl(&list_, false);
        // Pairs the path field with the label. The accessibility test expects both children to
        // carry the name "Install folder".
        AttachLabel(&path_, &label_);
        progress_.SetText(VXString(u"Progress"));
        list_.SetText(VXString(u"Media types"));
        path_.Enable(true);
    }
    ~HostPopup() override {
        // Destroy runs first. Then every member control is removed before the members themselves
        // are destroyed, because they are fields of this popup and were added with false.
        Destroy();
        RemoveControl(&check_);
        RemoveControl(&progress_);
        RemoveControl(&label_);
        RemoveControl(&path_);
        RemoveControl(&list_);
    }

protected:
    void LayoutContent(const RECT& area) override {
        // Each of the four upper controls gets a row of Scale(24) minus a Scale(4) gap. If those
        // scale to 24 and 4, the controls are 20 pixels tall at tops 0, 24, 48 and 72, and the
        // list starts at 96 and takes the rest of the height.
        const int row = Scale(24);
        int top = area.top;
        for (VXControlWnd* control : {static_cast<VXControlWnd*>(&check_), static_cast<VXControlWnd*>(&progress_),
                                      static_cast<VXControlWnd*>(&label_), static_cast<VXControlWnd*>(&path_)}) {
            control->SetRect(RECT{area.left, top, area.right, top + row - Scale(4)});
            top += row;
        }
        list_.SetRect(RECT{area.left, top, area.right, area.bottom});
    }
    void OnTimer(UINT_PTR id) override {
        // Timer 1 is the one started in OnCreate with 60000 ms. Any other id belongs to the base
        // popup and is passed on.
        if (id == 1) {
            EndPopup(-5);
            return;
        }
        VXOkCancelPopupWnd::OnTimer(id);
    }
    bool OnCreate(CREATESTRUCTW* create) override {
        if (!VXOkCancelPopupWnd::OnCreate(create)) return false;
        ::SetTimer(hwnd_, 1, 60000, nullptr);
        return true;
    }

private:
    vxtest::TestCheck check_;
    vxtest::TestProgress progress_;
    vxtest::TestLabel label_;
    vxtest::TestPath path_;
    vxtest::TestList list_;
};

// Uses the same row layout but built from the toolkit's own controls. The check box starts partly
// checked and "Typical" starts selected. The progress bar sits at 50 of 0..200, which the test
// reads as "25%".
class RealControlsPopup : public VXOkCancelPopupWnd {
public:
    RealControlsPopup() {
        SetText(VXString(u"Real Controls"));
        SetClientSizeUnits(360, 260);
        check_.SetText(VXString(u"Start Sonarel & its server"));
        check_.SetCheckState(kVXPartlyChecked);
        typical_.SetText(VXString(u"Typical"));
        custom_.SetText(VXString(u"Custom"));
        typical_.SetSelected(true);
        radios_.Add(&typical_);
        radios_.Add(&custom_);
        button_.SetText(VXString(u"Details"));
        button_.SetId(300);
        link_.SetText(VXString(u"Vexton on the web"));
        link_.SetLink(VXLinkKind::kCommand);
        progress_.SetText(VXString(u"Progress"));
        progress_.SetRange(0, 200);
        progress_.SetPosition(50);
        label_.SetText(VXString(u"Install folder"));
        field_.SetText(VXString(u"C:\\Program Files\\Sonarel\\"));
        // Controls() gives one order for adding, laying out and removing the controls. The test
        // expects the accessible children in this order, ids 1 to 8, followed by the bar's OK and
        // Cancel.
        for (VXControlWnd* control : Controls()) AddControl(control, false);
        AttachLabel(&field_, &label_);
    }
    ~RealControlsPopup() override {
        Destroy();
        for (VXControlWnd* control : Controls()) RemoveControl(control);
    }

protected:
    std::vector<VXControlWnd*> Controls() {
        return {&check_, &typical_, &custom_, &button_, &link_, &progress_, &label_, &field_};
    }
    void LayoutContent(const RECT& area) override {
        const int row = Scale(26);
        int top = area.top;
        for (VXControlWnd* control : Controls()) {
            control->SetRect(RECT{area.left, top, area.right, top + row - Scale(4)});
            top += row;
        }
    }
    void OnTimer(UINT_PTR id) override {
        if (id == 1) {
            EndPopup(-5);
            return;
        }
        VXOkCancelPopupWnd::OnTimer(id);
    }
    bool OnCreate(CREATESTRUCTW* create) override {
        if (!VXOkCancelPopupWnd::OnCreate(create)) return false;
        ::SetTimer(hwnd_, 1, 60000, nullptr);
        return true;
    }

private:
    VXCheckbox check_;
    VXRadio typical_;
    VXRadio custom_;
    // The array is not added as a control. It only groups the two radios, so selecting one clears
    // the other.
    VXRadioArray radios_;
    VXButton button_;
    VXStatic link_;
    VXProgressCtrl progress_;
    VXStatic label_;
    VXEditCtrl field_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    // Exit code 90 means the tools did not load. Otherwise the popup's DoModal result becomes the
    // process exit code, which the test expects to be 5.
    if (!vxtest::LoadToolsForToolkit()) return 90;
    ::OleInitialize(nullptr);
    int result = 91;
    // Any command line containing "real" selects the toolkit controls; the test passes " real".
    if (commandLine && wcsstr(commandLine, L"real")) {
        RealControlsPopup popup;
        result = popup.DoModal(nullptr);
    } else {
        HostPopup popup;
        result = popup.DoModal(nullptr);
    }
    ::OleUninitialize();
    return result;
}
