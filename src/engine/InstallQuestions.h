// IInstallQuestions: what the install engine needs a person to answer or to know. The engine never
// decides on its own whether anybody is there: it asks here, and the one who runs the install answers
// through the progress interface it hands to the engine (IInstallProgress::Questions). The wizard's
// pages answer with message boxes (CMessageBoxQuestions); an unattended install logs each question
// and takes its default answer (CUnattendedQuestions).
//
// Platform-free. Thread: the thread that runs the install (the user-interface thread); an answer may
// wait for a person, pumping that thread's messages meanwhile.
#pragma once

#include "foundation/VXString.h"

// How the request to restart Windows was answered.
enum class CRestartAnswer {
    kRestart,   // restart now
    kStay,      // the person declined: the wizard stays on its last page
    kNotAsked,  // nobody to ask: Windows is not restarted and the install ends as it is
};

class IInstallQuestions {
public:
    // |file| (a full path) could be neither written, scheduled for the next start nor kept for
    // completion ("Failure Copying System File", Retry and Cancel). True: try again; false: give up,
    // and the install stops.
    virtual bool RetryFile(const VXString& file) = 0;
    // The install stops: the critical error ("Install Error").
    virtual void ReportCriticalError() = 0;
    // A failure the person must know of, with one OK button: the install goes on without the work
    // named, or a choice (the destination) is refused. |caption| and |text| are translated already.
    virtual void ReportError(const VXString& caption, const VXString& text) = 0;
    // Windows must restart to finish the install ("Confirm Restart", Restart and Cancel).
    virtual CRestartAnswer ConfirmRestart() = 0;
    // Whether the installed product is to be started once the installer has closed (the completion
    // note for the outer setup): only for a person who is there to use it.
    virtual bool StartProductWhenDone() = 0;

protected:
    ~IInstallQuestions() = default;
};
