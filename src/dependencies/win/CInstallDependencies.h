// The dependency stage: components the product needs that are not part of its own files (the DirectX
// runtime's D3DX9 library, the setup's bundled media), each detected and, when missing, installed
// before the product's files are copied.
//
// A dependency's setup program comes from a support folder of the setup when one holds it; otherwise
// it is downloaded from the address the product information gives (text item 15), which must carry
// the program's SHA-256 (dependencies/PinnedAddress.h). A download
//   - goes into a folder that this run creates new, with a protected access list that lets only
//     administrators and the system in, below the Windows folder's "Temp" (never the user's temporary
//     folder, which a program of the user could write to while the elevated installer is about to run
//     what lies there);
//   - is written into a file created new (CREATE_NEW) under a name with a random part, which stays
//     open, refusing writers and deleters, from the moment it is checked until the program has ended,
//     so the bytes that were checked are the bytes that run;
//   - runs only when its SHA-256 matches the pinned value; otherwise it is deleted and the dependency
//     counts as failed;
//   - is deleted, with its folder, when it ran, failed, was cut short or was cancelled.
// A failed dependency never stops the install (both dependencies may continue on failure); only a
// cancel of the wizard ends the stage. Failures are written to the log and kept as the last error
// text; no message box is shown.
//
// Thread: the installer's user-interface thread. Cancel may be called from any thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "dependencies/PinnedAddress.h"
#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"

// What the stage needs from the progress page and the installer around it.
class IDependencyHost {
public:
    // The page's heading and explanatory line; the wizard header is redrawn.
    virtual void SetHeading(const VXString& title, const VXString& subtitle) = 0;
    virtual void SetStatusText(const VXString& text) = 0;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // Dispatches the pending window messages of the calling thread.
    virtual void PumpMessages() = 0;
    // The page's cancel-allowed flag; setting it refreshes the wizard frame (the Cancel button).
    virtual bool IsCancelAllowed() = 0;
    virtual void SetCancelAllowed(bool allowed) = 0;
    // The wizard's Cancel action, for a dependency that may not continue after a failure.
    virtual void CancelWizard() = 0;
    // Full path of the support file |name| (see the installer's FindSupportFile): with |mustExist| the
    // first support folder that holds it, or empty; without, the first support folder + |name|.
    virtual VXString FindSupportFile(const VXString& name, bool mustExist) = 0;
    // Installs every file below |source| into |target| by the version rule, reporting progress,
    // registering nothing (no component among the files is loaded or run). False when a file failed
    // and the user gave up.
    virtual bool InstallFolderUnregistered(const VXString& source, const VXString& target) = 0;

protected:
    ~IDependencyHost() = default;
};

// The choices and places the stage works with.
struct CDependencyChoices {
    bool noDependencies = false;  // "/NoDependencies": nothing is installed
    bool portable = false;        // the portable setup type: nothing is installed
    VXString destination;         // the product's folder (trailing backslash)
    VXString setupMediaFolder;    // the setup's bundled media ("BundledMedia"); empty: none
    // Whether the product wants the DirectX runtime (product-information feature 182); -1 asks it.
    int wantsDirectX = -1;
    // The download address (product-information text item 15); |downloadAddressKnown| false asks it.
    VXString downloadAddress;
    bool downloadAddressKnown = false;
    // The Windows system folder; empty asks the location service.
    VXString systemFolder;
    // Where the download folders are made; empty: the Windows folder's "Temp\".
    VXString downloadParent;
    // How long a setup program may run before it is ended.
    int setupTimeoutMs = 30 * 60 * 1000;
    // The Windows version code (VXWindowsVersionCode); 0 asks the system.
    int windowsVersion = 0;
};

class CInstallDependencies;

// One dependency: detects whether it is present and installs it when it is not.
class IInstallDependency {
public:
    virtual ~IInstallDependency() = default;
    // True when the dependency is present afterwards or nothing had to be done.
    virtual bool Install() = 0;
    // Whether the install may go on when Install returned false.
    virtual bool CanContinueOnFailure() = 0;
};

// The D3DX9 library of the DirectX runtime ("d3dx9_43.dll" in the system folder), installed by
// "d3dx943.exe". Always true: the product runs without it, only some of its views need it.
class CInstallDirectX final : public IInstallDependency {
public:
    explicit CInstallDirectX(CInstallDependencies& runner) : runner_(runner) {}
    bool Install() override;
    bool CanContinueOnFailure() override { return true; }

private:
    CInstallDependencies& runner_;
};

// The setup's bundled media, copied into the destination's "Media\"; its "Playlist.mpl" becomes the
// product's start-up media (property "Install - Startup Media").
class CInstallBundledMedia final : public IInstallDependency {
public:
    explicit CInstallBundledMedia(CInstallDependencies& runner) : runner_(runner) {}
    bool Install() override;
    bool CanContinueOnFailure() override { return true; }

private:
    CInstallDependencies& runner_;
};

// A setup program ready to run: its path and a handle that keeps it from being changed, replaced or
// deleted until it is released. A downloaded one is deleted with its folder on release.
class CSetupFile {
public:
    CSetupFile() = default;
    CSetupFile(CSetupFile&& other) noexcept;
    CSetupFile& operator=(CSetupFile&& other) noexcept;
    ~CSetupFile() { Release(); }

    const VXString& Path() const { return path_; }
    bool IsEmpty() const { return path_.IsEmpty(); }
    bool IsDownloaded() const { return !folder_.IsEmpty(); }
    // Closes the handle; a downloaded file and its folder are deleted.
    void Release();

private:
    friend class CInstallDependencies;
    VXString path_;
    VXString folder_;  // the download's own folder; empty for a file of the setup
    ScopedFile hold_;
};

class CInstallDependencies {
public:
    // |host| and |choices| must outlive the runner.
    CInstallDependencies(IDependencyHost& host, const CDependencyChoices& choices);

    // Stage 0: runs the dependencies in order (DirectX when the product wants it, then the bundled
    // media). False when the stage was cancelled or a dependency that may not continue failed (the
    // wizard is then cancelled); true otherwise, also when dependencies failed. Never throws: an
    // unexpected fault cancels the wizard and gives false.
    bool InstallDependencies();
    // Runs |dependency| and destroys it. False when the cancel flag is set afterwards, or when it
    // failed and may not continue (the wizard is cancelled).
    bool RunDependency(std::unique_ptr<IInstallDependency> dependency);
    // The setup program |fileName|: from a support folder, or downloaded from the pinned address while
    // the status line says "Downloading <displayName> from server..." and Cancel is offered. Empty when
    // neither gives it (LastError says why).
    CSetupFile GetSetupFile(const VXString& fileName, const VXString& displayName);
    // Downloads |url| into a new file named after |fileName| in a new administrators-only folder and
    // checks it against |sha256|. On success |file| holds it open; on any failure or cancel nothing
    // is left on disk, |file| is empty and LastError says why.
    bool DownloadSetupFile(const VXString& url, const CSha256& sha256, const VXString& fileName, CSetupFile& file);
    // Gets |fileName| and runs it with |parameters|, waiting with messages pumped and the choices'
    // time-out; the exit code is logged. False when there was no program or it could not be started or
    // did not end by itself in time.
    bool InstallSetupFile(const VXString& fileName, const VXString& parameters, const VXString& displayName);

    // The page's cancel handling: ends a running download before its next read and ends the stage.
    void Cancel() { cancelled_.store(true); }
    bool IsCancelled() const { return cancelled_.load(); }
    const VXString& LastError() const { return lastError_; }

    IDependencyHost& Host() { return host_; }
    const CDependencyChoices& Choices() const { return choices_; }
    // The Windows system folder (trailing backslash).
    VXString SystemFolder() const;
    int WindowsVersion() const;

private:
    bool RunDependencies();
    void Fail(const VXString& error);
    IDependencyHost& host_;
    const CDependencyChoices& choices_;
    std::atomic<bool> cancelled_{false};
    VXString lastError_;
};

// The access list of download folders: protected (nothing inherited from the parent), full control
// for the local Administrators group and the system, nobody else.
inline constexpr wchar_t kAdministratorsOnlyFolderAccess[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// Creates a new folder below |parent| with a random name whose access list is protected and grants
// full control to the local Administrators group and the system only. Returns its path with a
// trailing backslash, or empty when none could be created (an existing name is never reused).
VXString CreateAdministratorsOnlyFolder(const VXString& parent);

// SHA-256 of the whole file behind |file|, read from its start through the handle. False on a read
// error.
bool Sha256OfFile(HANDLE file, CSha256& digest);
