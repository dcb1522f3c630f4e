// CFileInstaller: puts the setup's files onto the machine. Program files go into the destination,
// system files into the Windows system folders, fonts into the fonts folder, the support modules next
// to the program; it decides per file whether to copy (the version rule), what to do when a file is in
// use (replacement at the next Windows start, or a copy kept for completion), what to register and
// which 64-bit files to leave out on 32-bit Windows. What earlier installs left in the destination is
// CEarlierInstallCleanup's, which deletes through this installer (DeleteObsoleteFile).
//
// Nothing the user has is lost on the way: a file is never deleted before its replacement is complete
// (the new file is copied to a temporary name beside the target and put in place in one step), and a
// file that cannot be written now is scheduled or kept, never dropped. Only when even keeping fails is
// the question asked whether to retry (IInstallQuestions: a person answers, or nobody and the install
// fails).
//
// What it did goes into the engine's result (CEngineResult): the operations left for completion (kept
// copies, deletions, registrations), whether a restart is needed and whether the shell extension is
// current; completion reads them.
//
// Thread: the wizard's thread. Every operation blocks on file I/O; InstallFolder pumps messages
// through the progress page after each file.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "engine/EngineChoices.h"
#include "engine/EngineResult.h"
#include "engine/InstallRules.h"
#include "engine/PlacedFiles.h"
#include "engine/StepOutcome.h"
#include "engine/win/CInstallEnvironment.h"
#include "engine/win/ProgramFiles.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// What InstallFile did with one file.
enum class CFileResult : int {
    kWritten = 0,        // copied into place now
    kUpToDate = 1,       // not copied: the installed component is as new (version rule)
    kScheduled = 2,      // in use: replaced at the next Windows start
    kKept = 3,           // in use and not schedulable: kept in "Setup\" for completion
    kSupportModule = 4,  // a support module: CopySupportModules copies it
    kSkipped64Bit = 5,   // a 64-bit file on 32-bit Windows
    kFailed = 6,         // could be neither copied, scheduled nor kept, and the user gave up
};

class CFileInstaller {
public:
    // |options| (only read here) and |result| must outlive the installer; |result| is written (pending operations,
    // flags, counts). |registrar| null: the system registrar.
    CFileInstaller(CEngineChoices& options, CEngineResult& result, CInstallRoots roots = {},
                   IComponentRegistrar* registrar = nullptr);

    // Installs every file below |sourceFolder| to the same relative path below |targetFolder|, in the
    // order the folder lists them, reporting 0..100 % by bytes to |page| (may be null) and pumping its
    // messages after each file. Registerable files are appended to |registerList| when given (the
    // sequence registers them once every program file is in place), otherwise registered at once.
    // False only when a file failed and the user gave up (Outcome() then says failed); the files
    // installed so far stay in place.
    bool InstallFolder(int mode, IInstallProgress* page, const VXString& sourceFolder, const VXString& targetFolder,
                       VXStringArray* registerList);

    // InstallFolder for files that are the user's content rather than the product's (the bundled
    // media): nothing among them is registered, now or at completion, so no library that came with
    // them is ever loaded or run by the installer.
    bool InstallFolderUnregistered(int mode, IInstallProgress* page, const VXString& sourceFolder,
                                   const VXString& targetFolder);

    // Installs one file (mode: CInstallMode). See CFileResult. Questions go through |page| when given.
    CFileResult InstallFile(const VXString& source, const VXString& target, VXStringArray* registerList, int mode,
                            IInstallProgress* page = nullptr);

    // Copies |source| to its kept place in the destination's "Setup\" folder and schedules that copy to
    // replace |target| at the next Windows start. True when the replacement is scheduled.
    bool ScheduleReplace(const VXString& source, const VXString& target);

    // Copies |source| to its kept place in "Setup\" and records the pending copy kept -> target in the
    // result (for an empty target, a kept package without one). With an empty target and |withFolder| the
    // source's whole folder is copied into "Setup\" as well. True when the kept copy was written.
    bool KeepSetupFile(const VXString& source, const VXString& target, bool withFolder);

    // Deletes |path| now (unregistering a registerable file first when asked), or records a pending
    // deletion when it cannot be deleted. Nothing happens for a missing file. Only files below
    // the destination are deleted, and never through a link: a path that leaves the destination, or
    // has a junction or symbolic link anywhere from the destination folder down to the file (the
    // destination itself included), is logged and left alone, unregistered, with no pending entry.
    void DeleteObsoleteFile(const VXString& path, bool unregisterFirst);

    // Removes the partial copies ("<name>~vxcopy<hex>.tmp", VXStagedCopy.h) an interrupted earlier run
    // left in the folders an install writes to: the destination and the product's application-data
    // folder with their subfolders, the system folders and the fonts folder (those without
    // subfolders). Never through a link. Runs at the start of the clean-up of earlier installs,
    // whether or not the destination holds one: the names are the installer's own.
    void RemoveLeftoverCopies();

    // A failed or cancelled install: deletes the copies this run kept in the destination's "Setup"
    // folder (for completion or for a replacement at the next start) and drops their pending
    // operations from the result, so nothing of the failed run fills the disk. Kept copies of earlier runs
    // are not touched here. Returns how many were deleted.
    int RemoveKeptCopiesOfThisRun();
    // The kept copies this run made and still has, in the order they were made.
    const std::vector<VXString>& KeptCopiesOfThisRun() const { return keptThisRun_; }

    // True when the path contains ".dll", ".ocx" or ".ax" (exact case, anywhere; ".exe" is not).
    static bool IsRegisterable(const VXString& path);
    // True when the path contains, without regard to case, the file name of a support module.
    static bool IsSupportModule(const VXString& path);

    // Copies the seven support modules from the setup's "Playvane\" into the destination, and on
    // 64-bit Windows those of "Playvane\x64\" into its "x64\". A module that cannot be copied brings
    // the "Failure Copying System File" question: Retry starts again from the first module, giving up
    // reports the critical error and returns false.
    bool CopySupportModules(IInstallProgress* page = nullptr);

    // Whether |target| exists, looked at in the view the target is written in (the native system
    // folder during its pass).
    bool TargetExists(const VXString& target) const;
    // Product policy run before InstallFile writes over |target|, before anything is copied (the
    // earlier install's media server is stopped there); empty: nothing. Its owner clears it before it
    // goes.
    void SetBeforeReplacing(std::function<void(const VXString& target)> hook) { beforeReplacing_ = std::move(hook); }

    // What this install placed in the destination so far (files written, kept or scheduled there, the
    // support modules, and what the caller notes), relative to the destination.
    const CPlacedFiles& Placed() const { return placed_; }
    // Notes |path| (a file, or a folder with a trailing backslash) as placed when it lies in the
    // destination.
    void NotePlaced(const VXString& path);

    // Set while system files go into the native system folder of 64-bit Windows, so their kept copies
    // get a folder of their own. With |switchRedirection| (a 32-bit installer) file-system redirection
    // is switched off around each single operation on a target, and on again before anything else
    // runs: a message box, a registration or a library loaded meanwhile must see the normal 32-bit view.
    void SetNativeSystemPass(bool native, bool switchRedirection = false) {
        nativeSystemPass_ = native;
        switchRedirection_ = native && switchRedirection;
        lastFolderCreated_.Empty();  // the same folder name may stand for the other view's folder
    }

    // Done, or failed (naming the file) once a file failed and the question to retry was answered no.
    const CStepOutcome& Outcome() const { return outcome_; }

    // Who answers the questions (retry a file, the critical error): |questions| when set (it must
    // outlive the installer); otherwise the progress page of the operation, and without one message
    // boxes without an owner.
    void SetQuestions(IInstallQuestions* questions) { questions_ = questions; }

private:
    IInstallQuestions& Questions(IInstallProgress* page) const;
    // Counts |result| in the result's file counts and returns it.
    CFileResult Counted(CFileResult result);
    // |sourceAttributes|: the source's attributes when known (INVALID_FILE_ATTRIBUTES otherwise).
    CFileResult InstallOne(const VXString& source, const VXString& target, VXStringArray* registerList, int mode,
                           DWORD sourceAttributes);
    // |targetAttributes|: the target's attributes as just read (INVALID_FILE_ATTRIBUTES: absent).
    bool CopyIntoPlace(const VXString& source, const VXString& target, DWORD sourceAttributes, DWORD targetAttributes,
                       DWORD* error);
    bool CreateTargetFolder(const VXString& target);
    VXString KeptPath(const VXString& source, const VXString& target) const;
    bool AskRetry(IInstallProgress* page, const VXString& target);
    void GiveUp(IInstallProgress* page, const VXString& target);
    // |newFont|: the file holding the font |target| will hold (the target itself once copied).
    void AddFont(const VXString& target, bool loadNow, const VXString& newFont);
    void Register(const VXString& source, const VXString& target, CFileResult result, bool is64, VXStringArray* list);
    // Copies |source| to |kept| (through a staged file) and remembers it as this run's.
    bool MakeKeptCopy(const VXString& source, const VXString& kept);
    void RemoveKeptCopy(const VXString& kept);
    VXString KeptRoot() const;

    // Redirection off (when the pass asks for it) for the life of the object: wrap one file operation
    // on a target, nothing more.
    class TargetView : public CNativeViewScope {
    public:
        explicit TargetView(const CFileInstaller& owner)
            : CNativeViewScope(owner.roots_.switchRedirection, owner.switchRedirection_) {}
    };

    CEngineChoices& options_;
    CEngineResult& result_;
    CInstallRoots roots_;
    IComponentRegistrar& registrar_;
    IInstallProgress* page_ = nullptr;  // during InstallFolder and InstallFile
    IInstallQuestions* questions_ = nullptr;
    bool nativeSystemPass_ = false;
    bool registerNothing_ = false;  // during InstallFolderUnregistered
    bool switchRedirection_ = false;
    CStepOutcome outcome_;
    VXString lastFolderCreated_;
    std::vector<VXString> keptThisRun_;
    std::function<void(const VXString& target)> beforeReplacing_;
    CPlacedFiles placed_;
};
