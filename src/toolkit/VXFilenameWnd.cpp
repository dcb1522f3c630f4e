/*
 * Runs a composite control of an edit field and a Browse button, laid out with the button at the
 * right and the field filling the rest. The field remembers the VXFilename last set, and
 * GetFilename returns it while the edit still shows its path, else a new one made from the typed
 * text. A Browse click opens the dialog of the chosen kind, and a picked path replaces the file
 * name. Both a pick and a typed change reach the parent as a single EN_CHANGE with the field's id.
 */
#include "toolkit/VXFilenameWnd.h"

#include <algorithm>

#include "foundation/VXDllString.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXToolkit.h"

namespace {

// The ids of the two children inside the field (commands between them and the field only).
constexpr int kEditId = 1;
// These ids only need to differ from each other, since the children's commands go to this field's
// OnCommand.
constexpr int kBrowseId = 2;

}  // namespace

VXFilenameWnd::VXFilenameWnd(BrowseKind kind) : kind_(kind) {
    edit_.SetId(kEditId);
    browse_.SetId(kBrowseId);
    browse_.SetText(VXTranslate(u"Browse"));
    // The edit comes first so the tab order runs field, then button.
    AddControl(&edit_, false);
    AddControl(&browse_, false);
}

VXFilenameWnd::~VXFilenameWnd() {
    NotifyProbesDeleted();
    // The children are removed while both members still exist, so the host keeps no pointer to
    // them once they are destroyed.
    RemoveControl(&browse_);
    RemoveControl(&edit_);
}

VXFilename VXFilenameWnd::GetFilename() const {
    const VXString text = edit_.GetText();
    // Comparing texts keeps the set file name, with its properties, until the person edits the
    // path.
    if (text == filename_.Path()) return filename_;
    VXFilename typed;
    typed.SetPath(text);
    return typed;
}

void VXFilenameWnd::SetFilename(const VXFilename& filename) {
    filename_ = filename;
    edit_.SetText(filename_.Path());
}

bool VXFilenameWnd::Browse() {
    IVXDialogs* dialogs = VXToolkitDialogs();
    if (!dialogs) return false;
    // The dialog starts at the path currently shown or typed.
    const VXString current = GetFilename().Path();
    VXString chosen;
    // out carries the dialog's answer into chosen.
    VXDllString out(chosen);
    bool picked = false;
    switch (kind_) {
        case BrowseKind::kOpenFile:
            picked = dialogs->OpenFile(GetHandle(), VXTranslate(u"Select Filename").wc_str(), current.wc_str(),
                                       filter_.wc_str(), &out);
            break;
        case BrowseKind::kSaveFile:
            picked = dialogs->SaveFile(GetHandle(), VXTranslate(u"Select Filename").wc_str(), current.wc_str(),
                                       filter_.wc_str(), &out);
            break;
        case BrowseKind::kFolder:
            picked = dialogs->ChooseFolder(GetHandle(), VXTranslate(u"Select Path").wc_str(), current.wc_str(), &out);
            break;
    }
    // A cancelled dialog or an empty answer changes nothing and sends no command.
    if (!picked || chosen.IsEmpty()) return false;
    // A chosen path is a path: never read with the ";" rule of file-name texts.
    VXFilename filename;
    filename.SetPath(chosen);
    // SetFilename's EN_CHANGE from the edit is ignored in OnCommand because the text now equals
    // the path; the command below is the parent's single notice.
    SetFilename(filename);
    SendCommandToParent(GetId(), EN_CHANGE);
    return true;
}

bool VXFilenameWnd::OnCommand(int id, int code) {
    if (id == kBrowseId && code == BN_CLICKED) {
        Browse();
        return true;
    }
    if (id == kEditId && code == EN_CHANGE) {
        // SetFilename's own text arrives here too: only a typed change is news for the parent, and
        // Browse tells it once itself.
        if (edit_.GetText() != filename_.Path()) SendCommandToParent(GetId(), EN_CHANGE);
        return true;
    }
    return false;
}

void VXFilenameWnd::Layout() {
    HWND window = GetHandle();
    const int gap = VXScaleUnits(window, 6);
    const int buttonWidth = browse_.GetPreferredWidth();
    const int height = rect_.bottom - rect_.top;
    // Each child's height is capped at the field's height, and both are centred vertically.
    const int buttonHeight = std::min(height, browse_.GetPreferredHeight(buttonWidth));
    const int editHeight = std::min(height, edit_.GetPreferredHeight(0));
    // The button sits at the right edge and is cut at the left edge when the field is narrower
    // than the button.
    RECT button{std::max<LONG>(rect_.left, rect_.right - buttonWidth), rect_.top, rect_.right, rect_.top + buttonHeight};
    button.top = rect_.top + (height - buttonHeight) / 2;
    button.bottom = button.top + buttonHeight;
    browse_.SetRect(button);
    // The edit fills the space left of the button minus the gap: at 96 dpi, in a field 300 wide
    // with a 75-wide button, it takes 0 to 219 and the button 225 to 300.
    RECT edit{rect_.left, rect_.top + (height - editHeight) / 2, std::max<LONG>(rect_.left, button.left - gap), 0};
    edit.bottom = edit.top + editHeight;
    edit_.SetRect(edit);
}

int VXFilenameWnd::GetPreferredHeight(int) const {
    return std::max(edit_.GetPreferredHeight(0), browse_.GetPreferredHeight(0));
}
