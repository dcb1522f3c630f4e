/*
 * Builds the installer's three fixed questions (a file that could not be copied, a critical error
 * and a restart) as translated caption and text, then answers them in one of two ways.
 * CMessageBoxQuestions shows each question in a message box through VXShowMessage and turns the
 * label of the chosen button back into a result. CUnattendedQuestions logs each question together
 * with the answer it takes, then returns that answer. Both classes use the same builders, so an
 * unattended log entry carries the same words the box would have shown. The critical error is
 * logged on both paths.
 */
#include "engine/win/CInstallQuestions.h"

#include "foundation/win/VXSupportModules.h"

namespace {

// Log source for unattended answers; the critical error is logged under its own source instead.
constexpr std::u16string_view kLogSource = u"CInstallQuestions";

// Caption and text kept together so that one builder serves both the message box and the log line.
struct Question {
    VXString caption;
    VXString text;
};

// The sentence is translated first and the file name is put in afterwards, so the translated text
// must keep its %s.
Question RetryFileQuestion(const VXString& file) {
    return {VXTranslate(u"Failure Copying System File"),
            VXTranslate(u"Install Wizard could not copy necessary files to the destination folder.\r\n\r\n") +
                VXString::Formatted(VXTranslate(u"Please ensure that the file '%s' is not in use.").View(), file)};
}

Question CriticalErrorQuestion() {
    return {VXTranslate(u"Install Error"),
            VXTranslate(u"Install Wizard encountered a critical error and must close.\r\n\r\n") +
                VXTranslate(u"It is recommended that you reboot your computer and install again.\r\n\r\n") +
                VXTranslate(u"If this error persists, please uninstall and then install again.")};
}

Question RestartQuestion() {
    return {VXTranslate(u"Confirm Restart"),
            VXTranslate(u"Please save your work and close any open programs.\r\n\r\n") +
                VXTranslate(u"Then click 'Restart' to restart your computer and finish installation.")};
}

// The critical error is in the log of every install that stops, whoever answers.
void LogCriticalError(const Question& question) { VXLog(u"ReportCriticalError", question.text.View(), kVXLogError); }

// An unattended answer: the question as it would have been shown, and the answer taken.
void LogUnattended(const Question& question, std::u16string_view answer) {
    // The line reads "(unattended) caption: text -> answer", with the whole question text in the
    // middle.
    VXLog(kLogSource,
          VXString::Formatted(u"(unattended) %s: %s -> %s", question.caption, question.text, VXString(answer)).View());
}

}  // namespace

// The page is asked at every call, so a box uses the page's window as it is now; a page given at
// construction always wins over owner_.
HWND CMessageBoxQuestions::Owner() const { return page_ ? page_->OwnerWindow() : owner_; }

bool CMessageBoxQuestions::RetryFile(const VXString& file) {
    const Question question = RetryFileQuestion(file);
    // Only the label "Retry" counts as yes; any other label returned gives false.
    return VXShowMessage(Owner(), question.caption.View(), question.text.View(), {u"Retry", u"Cancel"}, u"Retry",
                         u"Cancel") == u"Retry";
}

// Logging comes before the box, so the entry is written whatever the box does.
void ShowCriticalError(HWND owner) {
    const Question question = CriticalErrorQuestion();
    LogCriticalError(question);
    VXShowMessage(owner, question.caption.View(), question.text.View(), {u"OK"}, u"OK", u"OK");
}

void CMessageBoxQuestions::ReportCriticalError() { ShowCriticalError(Owner()); }

// Unlike the critical error, this message is not logged on this path.
void CMessageBoxQuestions::ReportError(const VXString& caption, const VXString& text) {
    VXShowMessage(Owner(), caption.View(), text.View(), {u"OK"}, u"OK", u"OK");
}

CRestartAnswer CMessageBoxQuestions::ConfirmRestart() {
    const Question question = RestartQuestion();
    const VXString chosen = VXShowMessage(Owner(), question.caption.View(), question.text.View(),
                                          {u"Restart", u"Cancel"}, u"Restart", u"Cancel");
    // Any label other than "Restart" is taken as kStay.
    return chosen == u"Restart" ? CRestartAnswer::kRestart : CRestartAnswer::kStay;
}

// Asking again would only meet the same failure: nobody can free the file meanwhile.
bool CUnattendedQuestions::RetryFile(const VXString& file) {
    // The question is built even though nobody sees it, so that the log holds its full text.
    LogUnattended(RetryFileQuestion(file), u"Cancel");
    return false;
}

void CUnattendedQuestions::ReportCriticalError() { LogCriticalError(CriticalErrorQuestion()); }

void CUnattendedQuestions::ReportError(const VXString& caption, const VXString& text) {
    LogUnattended({caption, text}, u"OK");
}

// Restarting a machine nobody watches could lose a person's work; the exit code tells whoever started
// the install that a restart is needed.
CRestartAnswer CUnattendedQuestions::ConfirmRestart() {
    // kNotAsked is kept apart from kStay so the caller can tell that no person declined.
    LogUnattended(RestartQuestion(), u"not asked, Windows is not restarted");
    return CRestartAnswer::kNotAsked;
}

bool CUnattendedQuestions::StartProductWhenDone() {
    VXLog(kLogSource, u"(unattended) the installed product is not started");
    return false;
}

// A function-local static is built on first use, and C++ makes that first initialisation
// thread-safe; it has no owner window.
IInstallQuestions& OwnerlessMessageBoxQuestions() {
    static CMessageBoxQuestions questions;
    return questions;
}
