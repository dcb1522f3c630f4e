// A popup with one control of each accessible kind, for the accessibility test in another process.
// Ends with the popup's result; after 60 seconds it closes itself (-5), so it never outlives a test.
#include <windows.h>

#include <ole2.h>

#include "TestControls.h"
#include "ToolkitTestSupport.h"
#include "toolkit/VXPopupWnd.h"

namespace {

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
        AttachLabel(&path_, &label_);
        progress_.SetText(VXString(u"Progress"));
        list_.SetText(VXString(u"Media types"));
        path_.Enable(true);
    }
    ~HostPopup() override {
        Destroy();
        RemoveControl(&check_);
        RemoveControl(&progress_);
        RemoveControl(&label_);
        RemoveControl(&path_);
        RemoveControl(&list_);
    }

protected:
    void LayoutContent(const RECT& area) override {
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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (!vxtest::LoadToolsForToolkit()) return 90;
    ::OleInitialize(nullptr);
    int result = 91;
    {
        HostPopup popup;
        result = popup.DoModal(nullptr);
    }
    ::OleUninitialize();
    return result;
}
