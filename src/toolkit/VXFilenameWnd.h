// The file-name field: an edit field with a "Browse" button beside it that opens the file-open,
// file-save or folder dialog of the tools module (titles "Select Filename" and "Select Path"), owned by
// the field's popup.
//
// The field holds a VXFilename. What the dialogs answer and what a person types are plain paths: a
// folder such as "D:\Apps\v1.2;beta\" stays whole, it is never read with the ";" rule of file-name
// texts (which would take "beta" for extra data and send the install elsewhere). A cancelled dialog
// changes nothing. A change (chosen or typed) is sent to the parent as a command with the field's id
// and EN_CHANGE.
// Thread: the host's user-interface thread.
#pragma once

#include "foundation/VXFilename.h"
#include "toolkit/VXButtons.h"
#include "toolkit/VXEditCtrl.h"

class VXFilenameWnd : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXFilenameWnd, VXControlWnd)
    enum class BrowseKind { kOpenFile, kSaveFile, kFolder };
    explicit VXFilenameWnd(BrowseKind kind = BrowseKind::kFolder);
    ~VXFilenameWnd() override;

    BrowseKind GetBrowseKind() const { return kind_; }
    void SetBrowseKind(BrowseKind kind) { kind_ = kind; }
    // "Description|*.a;*.b|..." for the file dialogs; empty: all files.
    void SetFilter(const VXString& filter) { filter_ = filter; }

    // The file name: the one set (with its properties) while the field still shows its path, else
    // the field's text as a plain path.
    VXFilename GetFilename() const;
    void SetFilename(const VXFilename& filename);

    // Opens the dialog of the kind. True when a path was chosen (and the field changed).
    bool Browse();

    VXEditCtrl* GetEdit() { return &edit_; }
    VXButton* GetBrowseButton() { return &browse_; }

    bool IsAccessible() const override { return false; }
    void Layout() override;
    int GetPreferredHeight(int width) const override;
    bool OnCommand(int id, int code) override;

private:
    BrowseKind kind_;
    VXString filter_;
    VXFilename filename_;
    VXEditCtrl edit_;
    VXButton browse_;
};
