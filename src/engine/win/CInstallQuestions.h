// The two ways the install's questions (IInstallQuestions) are answered.
//
//   CMessageBoxQuestions  a person answers: message boxes through the support modules' message
//                         service, owned by the progress page's window (or a given window)
//   CUnattendedQuestions  nobody is there: each question goes to the log with the answer taken, the
//                         default one (retry: give up; restart: not asked; start the product: no)
//
// Thread: the installer's thread (a message box pumps its messages while it waits).
#pragma once

#include <windows.h>

#include "engine/InstallQuestions.h"
#include "engine/win/CInstallEnvironment.h"

class CMessageBoxQuestions final : public IInstallQuestions {
public:
    // Boxes owned by |owner| (null: no owner).
    explicit CMessageBoxQuestions(HWND owner = nullptr) : owner_(owner) {}
    // Boxes owned by |page|'s window as it is when a box opens; |page| must outlive this object.
    explicit CMessageBoxQuestions(IInstallProgress& page) : page_(&page) {}

    bool RetryFile(const VXString& file) override;
    void ReportCriticalError() override;
    void ReportError(const VXString& caption, const VXString& text) override;
    CRestartAnswer ConfirmRestart() override;
    bool StartProductWhenDone() override { return true; }

private:
    HWND Owner() const;

    HWND owner_ = nullptr;
    IInstallProgress* page_ = nullptr;
};

class CUnattendedQuestions final : public IInstallQuestions {
public:
    bool RetryFile(const VXString& file) override;
    void ReportCriticalError() override;
    void ReportError(const VXString& caption, const VXString& text) override;
    CRestartAnswer ConfirmRestart() override;
    bool StartProductWhenDone() override;
};

// The critical error ("Install Error", one button), owned by |owner| (null: no owner); in a silent
// install the message service logs it instead. Logged in every case. Every stop of the install that
// is not the person's choice ends with it.
void ShowCriticalError(HWND owner = nullptr);

// Message boxes without an owner, for engine objects used without a progress page or questions of
// their own. Lives for the whole process.
IInstallQuestions& OwnerlessMessageBoxQuestions();
