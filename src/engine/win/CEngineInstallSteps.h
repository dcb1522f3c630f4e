// CEngineInstallSteps: the install sequence's steps done by the engine on the real machine: the file
// installer, the clean-up of earlier installs, the install records, the system-file passes and the
// component registrar. The steps that later parts of the installer provide (dependencies, plug-ins and
// packages, the registry entry table) are handed in as functions; a step without one reports in the log
// that this build has none and that nothing was done for it.
//
// System-file passes. On 64-bit Windows system files go into two folders: the native (64-bit) system
// folder and the 32-bit one. Only files that are not 32-bit program images go into the native folder,
// and only files that are not 64-bit program images into the 32-bit folder, so a library of one kind
// never replaces the other kind's file of the same name. A 32-bit installer reaches the native folder
// by switching file-system redirection off around each single operation on a target file (the file
// installer does it), never for longer: everything else the thread does meanwhile (loading libraries,
// message boxes, registrations, starting programs) must see the normal 32-bit view.
//
// Thread: the installer's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "engine/win/CEarlierInstallCleanup.h"
#include "engine/win/CFileInstaller.h"
#include "engine/win/CInstallSequence.h"
#include "engine/win/CInstallationsRecord.h"
#include "engine/win/CProductData.h"
#include "engine/win/CSettingsMigration.h"
#include "engine/win/CUninstallEntry.h"
#include "engine/win/ProgramFiles.h"

// Where the system-file passes write; empty members are asked of the machine.
struct CSystemFileFolders {
    VXString nativeSystemFolder;  // 64-bit Windows: the 64-bit system folder; else the system folder
    VXString wowSystemFolder;     // 64-bit Windows: the 32-bit system folder
    VXString fontsFolder;
    int windows64 = -1;           // -1 ask the system; 0, 1 answer for it
    // Whether the native folder is reached by switching redirection off (a 32-bit process on 64-bit
    // Windows); -1 asks the process.
    int redirected = -1;
};

struct CEngineStepHooks {
    std::function<CStepOutcome(ICopyAndInstallPage&)> installDependencies;
    std::function<CStepOutcome(ICopyAndInstallPage&)> installPluginsAndPackages;
    std::function<void()> applyRegistryTable;
    std::function<void(const VXString& path)> registerPluginSilently;
};

class CEngineInstallSteps final : public IInstallSteps {
public:
    // |options| and |result| must outlive the steps; the steps write what they did into |result|.
    // |registrar| null: the system registrar.
    CEngineInstallSteps(CEngineChoices& options, CEngineResult& result, CInstallRoots roots = {},
                        CSystemFileFolders systemFolders = {}, CEngineStepHooks hooks = {},
                        IComponentRegistrar* registrar = nullptr);

    CFileInstaller& FileInstaller() { return installer_; }
    CEarlierInstallCleanup& Cleanup() { return cleanup_; }
    CUninstallEntry& UninstallEntry() { return uninstall_; }
    CProductData& ProductData() { return productData_; }

    CStepOutcome InstallDependencies(ICopyAndInstallPage& page) override;
    CStepOutcome InstallPluginsAndPackages(ICopyAndInstallPage& page) override;
    VXString SetupFolder() override;
    VXString ProductName() override;
    VXString MainProgram() override;
    uint64_t InstalledMainProgramVersion() override;
    uint64_t SetupMainProgramVersion() override;
    CStepOutcome InspectDestination() override;
    CStepOutcome CleanDestination() override;
    CStepOutcome PrepareDestination() override;
    CStepOutcome LoadDefaultLibraryAndSettings() override;
    CStepOutcome MigratePreviousVersion() override;
    CStepOutcome CopySupportModules(ICopyAndInstallPage& page) override;
    CStepOutcome WriteInstallationsRecord() override;
    CStepOutcome FreeUnusedLibraries() override;
    std::vector<CSystemFilePass> SystemFilePasses() override;
    CStepOutcome InstallFolder(int mode, ICopyAndInstallPage& page, const VXString& source, const VXString& target,
                               VXStringArray* registerList, const CSystemFilePass* pass) override;
    CStepOutcome StopMediaServerProduct(ICopyAndInstallPage& page) override;
    CStepOutcome CopyLicense(const VXString& source, const VXString& target) override;
    CStepOutcome RegisterComponent(const VXString& path, bool component64) override;
    CStepOutcome RegisterPluginSilently(const VXString& path) override;
    CStepOutcome SetSecondProgramPath(const VXString& folder) override;
    CStepOutcome ApplyRegistryTable() override;
    CStepOutcome WriteUninstallEntry() override;
    // This install's placements (the file installer's, the licence, "Portable.dat") and what the
    // earlier record listed that is still there.
    CStepOutcome WritePlacedFilesRecord() override;
    void ShowError(ICopyAndInstallPage& page, const VXString& caption, const VXString& text) override;
    void DiscardIncompleteWork() override { installer_.RemoveKeptCopiesOfThisRun(); }

private:
    bool InstallSystemFolder(int mode, ICopyAndInstallPage& page, const VXString& source, const VXString& target,
                             VXStringArray* registerList, const CSystemFilePass& pass);
    bool IsRedirected() const;

    CEngineChoices& options_;
    CInstallRoots roots_;
    CSystemFileFolders systemFolders_;
    CEngineStepHooks hooks_;
    IComponentRegistrar& registrar_;
    CFileInstaller installer_;
    CEarlierInstallCleanup cleanup_;  // after the installer, which it deletes through
    CUninstallEntry uninstall_;
    CInstallationsRecord installations_;
    CProductData productData_;
    CSettingsMigration migration_;
};

