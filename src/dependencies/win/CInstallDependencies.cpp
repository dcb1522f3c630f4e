/*
 * Installs an application's dependencies during setup: a runner runs each dependency object in
 * turn, and a dependency may find its setup program in a support folder or download it, then run
 * it. A download goes into a new folder under a parent, as a randomly named file that is created
 * new and shared with no one. Its body is written chunk by chunk and its byte count checked
 * against the reported size. It is then reopened read-only, the reopened file must have the same
 * identity as the one written, and its SHA-256 must match the pin in the download address.
 * CSetupFile owns the path, the folder and the read handle, and only downloads are deleted when it
 * is released. The host gets progress, status text and message pumping, and cancellation is
 * checked between chunks and after each dependency.
 */
#include "dependencies/win/CInstallDependencies.h"

#include <bcrypt.h>
#include <sddl.h>

#include <exception>
#include <utility>
#include <vector>

#include "foundation/VXDllString.h"
#include "foundation/VXFolderPath.h"
#include "foundation/VXVersion.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"

namespace {

constexpr std::u16string_view kLogSource = u"CInstallDependencies";
// Feature number passed to VXProductFeature, used only when the choices leave the DirectX decision
// open (wantsDirectX negative).
constexpr int kDirectXFeature = 182;
// Text item read through VXProductTextItem when the choices carry no download address.
constexpr int kDownloadAddressItem = 15;
// Bytes asked of each Read, and also the size of the chunk buffer.
constexpr int kReadChunk = 65536;
// A stalled server ends the download instead of holding the install for ever.
constexpr int kReadTimeoutMs = 60000;

// Gives 64 bits for folder and file names. Uniqueness does not depend on them, because every
// create that uses such a name fails on an existing name and the caller then tries again or gives
// up.
uint64_t RandomNumber() {
    uint64_t value = 0;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof(value),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        // No generator: the name is still claimed by a create that never reuses an existing one.
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        // Mixes the time, the process id shifted to the high bits and the tick count, so two
        // processes starting at the same moment still differ.
        value = (static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) ^
                (static_cast<uint64_t>(::GetCurrentProcessId()) << 40) ^ ::GetTickCount();
    }
    return value;
}

VXString Translated(std::u16string_view text) { return VXTranslate(text); }

// Deleter for ReaderPtr: Close then Release, so resetting the pointer ends the connection on every
// return path of DownloadSetupFile.
struct ReaderRelease {
    void operator()(IVXReaderStream* reader) const {
        if (reader) {
            reader->Close();
            reader->Release();
        }
    }
};
using ReaderPtr = std::unique_ptr<IVXReaderStream, ReaderRelease>;

// A failed GetInfo yields an empty string, so an error message shows nothing for that field.
VXString ReaderInfo(IVXReaderStream* reader, const wchar_t* name) {
    VXString value;
    VXDllString out(value);
    if (!reader->GetInfo(name, &out)) value.Empty();
    return value;
}

// True only when WriteFile succeeds and reports exactly |count| bytes written; a short write
// counts as a failure.
bool WriteAll(HANDLE file, const uint8_t* bytes, int count) {
    DWORD written = 0;
    return ::WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written == static_cast<DWORD>(count);
}

// Compares the volume serial number and the 64-bit file index. If another file was put at the same
// path between the close and the reopen, it has a different triple and the check fails.
bool IsFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) && info.dwVolumeSerialNumber == identity.dwVolumeSerialNumber &&
           info.nFileIndexHigh == identity.nFileIndexHigh && info.nFileIndexLow == identity.nFileIndexLow;
}

// Opens |path| for reading while refusing every writer and deleter (a program may still be started
// from it, which only reads).
ScopedFile OpenHeld(const VXString& path) {
    // Only FILE_SHARE_READ: while this handle is open, any open asking for write or delete access
    // fails.
    return ScopedFile(::CreateFileW(path.wc_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Download folders and checks

VXString CreateAdministratorsOnlyFolder(const VXString& parent) {
    // An empty parent returns empty, and the caller then reports that it cannot create a file,
    // naming the parent.
    if (parent.IsEmpty()) return VXString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor is allocated by this call and freed with LocalFree after the loop, whatever
    // the outcome.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnlyFolderAccess, SDDL_REVISION_1,
                                                                &descriptor,
                                                                nullptr)) {
        return VXString();
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    const VXString base = VXWithTrailingBackslash(parent.View());
    VXString created;
    // At most 16 names are tried. The loop stops at the first success or at any error other than
    // ERROR_ALREADY_EXISTS, so access denied ends it at once with an empty result.
    for (int attempt = 0; attempt < 16 && created.IsEmpty(); ++attempt) {
        const VXString folder = base + DownloadFileName(u"Vexton Setup", RandomNumber());
        // CreateDirectoryW fails on an existing name, so a folder someone else made is never used.
        if (::CreateDirectoryW(folder.wc_str(), &attributes)) {
            // Returned with a trailing backslash so that the caller can append a file name
            // directly.
            created = VXWithTrailingBackslash(folder.View());
        } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    ::LocalFree(descriptor);
    return created;
}

// Rewinds the handle, hashes 64 KiB blocks until a read returns 0 bytes, then finishes into
// |digest|. Any failed step returns false. The hash and the provider are released on every path
// after the provider opens.
bool Sha256OfFile(HANDLE file, CSha256& digest) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    std::vector<uint8_t> buffer(65536);
    while (ok) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ok = false;
            break;
        }
        // A synchronous read of 0 bytes is the end of the file.
        if (read == 0) break;
        ok = BCRYPT_SUCCESS(::BCryptHashData(hash, buffer.data(), read, 0));
    }
    if (ok) ok = BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash) ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// CSetupFile

CSetupFile::CSetupFile(CSetupFile&& other) noexcept
    : path_(std::move(other.path_)), folder_(std::move(other.folder_)), hold_(std::move(other.hold_)) {
    // The moved-from object keeps no path or folder, so a Release on it deletes nothing.
    other.path_.Empty();
    other.folder_.Empty();
}

CSetupFile& CSetupFile::operator=(CSetupFile&& other) noexcept {
    if (this != &other) {
        // Releases this object's current file first, which deletes a download it held, before
        // taking over |other|'s.
        Release();
        path_ = std::move(other.path_);
        folder_ = std::move(other.folder_);
        hold_ = std::move(other.hold_);
        other.path_.Empty();
        other.folder_.Empty();
    }
    return *this;
}

void CSetupFile::Release() {
    // The hold must be closed first: it was opened without delete sharing, so DeleteFileW would
    // fail while it is open.
    hold_.reset();
    // Only downloads set folder_. A setup program found in a support folder has no folder and
    // stays on disk. The folder is removed after the file so that it is empty.
    if (!folder_.IsEmpty()) {
        // A file that is already gone is not logged. Any other delete error is logged as a warning
        // and the release still goes on.
        if (!path_.IsEmpty() && !::DeleteFileW(path_.wc_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            VXLog(kLogSource, VXString::Formatted(u"The download %s cannot be deleted (error %d)", path_,
                                                  static_cast<int>(::GetLastError()))
                                  .View(),
                  kVXLogWarning);
        }
        ::RemoveDirectoryW(folder_.wc_str());
    }
    path_.Empty();
    folder_.Empty();
}

// ---------------------------------------------------------------------------------------------------
// The dependencies

bool CInstallDirectX::Install() {
    // Windows 2000 or earlier counts as done with nothing installed. An unknown version goes on to
    // the check.
    if (runner_.WindowsVersion() != kWindowsUnknown && runner_.WindowsVersion() <= kWindows2000) return true;
    const VXString library = runner_.SystemFolder() + u"d3dx9_43.dll";
    // A d3dx9_43.dll in the system folder is taken as proof that the components are installed.
    if (VXFileSystem::FileExists(library)) {
        VXLog(kLogSource, (VXString(u"DirectX: ") + library + u" is present").View());
        return true;
    }
    // The setup result is only logged by InstallSetupFile. Install returns true in every case, so
    // DirectX never stops the runner.
    runner_.InstallSetupFile(VXString(u"d3dx943.exe"), VXString(), VXString(u"DirectX components"));
    return true;
}

bool CInstallBundledMedia::Install() {
    const CDependencyChoices& choices = runner_.Choices();
    // Without a setup media folder there is nothing to copy, and this counts as success.
    if (choices.setupMediaFolder.IsEmpty()) return true;
    IDependencyHost& host = runner_.Host();
    host.SetProgressRange(0, 100);
    host.SetProgressPosition(0);
    host.SetStatusText(Translated(u"Installing media..."));
    host.PumpMessages();
    const VXString target = VXWithTrailingBackslash(choices.destination.View()) + u"Media";
    // A partial copy is only logged; the media step still succeeds.
    if (!host.InstallFolderUnregistered(choices.setupMediaFolder, target)) {
        VXLog(kLogSource, (VXString(u"Bundled media: not every file was copied to ") + target).View(), kVXLogWarning);
    }
    // The playlist path is stored as a property only if the copy produced it.
    const VXString playlist = VXWithTrailingBackslash(choices.destination.View()) + u"Media\\Playlist.mpl";
    if (VXFileSystem::FileExists(playlist)) {
        VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", true);
        if (!properties || !properties->WriteText(L"Install - Startup Media", playlist.wc_str(), kVXTextPlain)) {
            VXLog(kLogSource, u"Bundled media: the start-up media property cannot be written", kVXLogWarning);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The runner

CInstallDependencies::CInstallDependencies(IDependencyHost& host, const CDependencyChoices& choices)
    : host_(host), choices_(choices) {}

// A system folder from the choices wins; either way it ends in a backslash, so a file name can be
// appended directly, as in CInstallDirectX.
VXString CInstallDependencies::SystemFolder() const {
    if (!choices_.systemFolder.IsEmpty()) return VXWithTrailingBackslash(choices_.systemFolder.View());
    return VXWithTrailingBackslash(VXLocationService::Instance().SystemFolder().View());
}

int CInstallDependencies::WindowsVersion() const {
    // A windowsVersion of 0 in the choices means that the running system is asked.
    return choices_.windowsVersion != 0 ? choices_.windowsVersion : VXGetWindowsVersion().code;
}

// Keeps the message as lastError_ and logs it. It does not stop anything; callers return after it.
void CInstallDependencies::Fail(const VXString& error) {
    lastError_ = error;
    VXLog(kLogSource, error.View(), kVXLogWarning);
}

// No exception leaves the runner: any fault is logged, the wizard is cancelled and false is
// returned.
bool CInstallDependencies::InstallDependencies() {
    try {
        return RunDependencies();
    } catch (const std::exception& fault) {
        VXLog(kLogSource, (VXString(u"Unexpected fault: ") + VXString::FromUtf8(fault.what())).View(), kVXLogError);
    } catch (...) {
        VXLog(kLogSource, u"Unexpected fault", kVXLogError);
    }
    host_.CancelWizard();
    return false;
}

bool CInstallDependencies::RunDependencies() {
    host_.SetHeading(Translated(u"Installing Dependencies"),
                     Translated(u"Please wait while Install Wizard installs dependencies."));
    // The heading is shown even when every dependency is skipped.
    if (choices_.noDependencies || choices_.portable) {
        VXLog(kLogSource, choices_.noDependencies ? u"No dependencies (/NoDependencies)"
                                                  : u"No dependencies (portable install)");
        return true;
    }
    // A negative wantsDirectX leaves the choice to the product feature, 0 skips DirectX and any
    // other value installs it.
    const bool directX = choices_.wantsDirectX >= 0 ? choices_.wantsDirectX != 0 : VXProductFeature(kDirectXFeature);
    // DirectX runs first; if it stops the runner, the bundled media is not installed.
    if (directX && !RunDependency(std::make_unique<CInstallDirectX>(*this))) return false;
    return RunDependency(std::make_unique<CInstallBundledMedia>(*this));
}

// Cancellation is checked after Install and wins over success. A failed dependency stops the
// wizard unless it allows going on after a failure.
bool CInstallDependencies::RunDependency(std::unique_ptr<IInstallDependency> dependency) {
    const bool installed = dependency->Install();
    if (IsCancelled()) return false;
    if (installed || dependency->CanContinueOnFailure()) return true;
    host_.CancelWizard();
    return false;
}

// Looks in the support folders first and downloads only when the file is not there. On any failure
// the returned file has no path and lastError_ holds the reason.
CSetupFile CInstallDependencies::GetSetupFile(const VXString& fileName, const VXString& displayName) {
    CSetupFile file;
    const VXString local = host_.FindSupportFile(fileName, true);
    if (!local.IsEmpty()) {
        // The hold is opened before the path is stored, so a file that cannot be held is never
        // returned.
        file.hold_ = OpenHeld(local);
        if (!file.hold_) {
            Fail(VXString::Formatted(u"The setup program %s cannot be opened (error %d)", local,
                                     static_cast<int>(::GetLastError())));
            return file;
        }
        file.path_ = local;
        VXLog(kLogSource, (VXString(u"Setup program from the setup: ") + local).View());
        return file;
    }
    // An address from the choices replaces the product's text item.
    const VXString text = choices_.downloadAddressKnown ? choices_.downloadAddress
                                                        : VXProductTextItem(kDownloadAddressItem);
    const CPinnedAddress address = ParsePinnedAddress(text.View());
    if (address.url.IsEmpty()) {
        Fail(VXString::Formatted(u"%s is in no support folder and there is no download address", fileName));
        return file;
    }
    if (!address.pinned) {
        // Never run what an unpinned address delivers: nothing is downloaded.
        Fail(VXString::Formatted(u"The download address of %s has no SHA-256 pin (\"#sha256=\" and 64 hexadecimal "
                                 u"digits); nothing is downloaded",
                                 fileName));
        return file;
    }
    // Cancel is turned on for the download if the host had it off; afterwards it is turned off
    // whenever it is on.
    const bool offeredCancel = !host_.IsCancelAllowed();
    if (offeredCancel) host_.SetCancelAllowed(true);
    host_.SetStatusText(VXString::Formatted(Translated(u"Downloading %s from server...").View(), displayName));
    // Its result is not needed: on failure |file| stays empty after DownloadSetupFile released it.
    DownloadSetupFile(address.url, address.sha256, fileName, file);
    if (host_.IsCancelAllowed()) host_.SetCancelAllowed(false);
    return file;
}

bool CInstallDependencies::DownloadSetupFile(const VXString& url, const CSha256& sha256, const VXString& fileName,
                                            CSetupFile& file) {
    // Deletes any previous download held by |file| and clears the cancel flag, so an earlier
    // cancel does not stop this download.
    file.Release();
    cancelled_.store(false);
    host_.SetProgressRange(0, 100);
    host_.SetProgressPosition(0);
    host_.PumpMessages();
    const VXString failedFrom = Translated(u"Failed to download from");

    ReaderPtr reader(VXSupportModules::Get().CreateInternetReader(url));
    if (!reader) {
        Fail(VXString::Formatted(Translated(u"Failed to download from \n%s\nInternet reader not found.").View(), url));
        return false;
    }
    // The timeout is set before Open, so both the connect and each Read are bounded.
    reader->SetTimeout(kReadTimeoutMs);
    if (!reader->Open()) {
        Fail(VXString::Formatted(u"%s \n%s\n%s: %s %s", failedFrom, url, Translated(u"Server returned"),
                                 ReaderInfo(reader.get(), L"StatusCode"), ReaderInfo(reader.get(), L"StatusText")));
        return false;
    }

    // The parent is the Windows folder's Temp unless the choices name one.
    const VXString parent = choices_.downloadParent.IsEmpty()
                                ? VXWithTrailingBackslash(VXLocationService::Instance().WindowsFolder().View()) + u"Temp"
                                : choices_.downloadParent;
    // Its result is ignored; a missing parent shows up as a failure to create the folder below.
    VXFileSystem::CreateFolderTree(parent);
    CSetupFile download;
    // If no folder can be created, the path stays empty, the writer is never opened, and the
    // failure names the parent.
    download.folder_ = CreateAdministratorsOnlyFolder(parent);
    if (!download.folder_.IsEmpty()) {
        download.path_ = download.folder_ + DownloadFileName(fileName.View(), RandomNumber());
    }
    ScopedFile writer;
    if (!download.path_.IsEmpty()) {
        // CREATE_NEW fails on an existing name, and share mode 0 keeps every other handle out
        // while the body is written.
        writer.reset(::CreateFileW(download.path_.wc_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!writer) {
        const VXString shown = download.path_.IsEmpty() ? parent : download.path_;
        Fail(VXString::Formatted(u"%s \n%s\n%s\n%s.", failedFrom, url, Translated(u"Can not create file"), shown));
        return false;
    }

    // The size must be known and positive, since it bounds the writes and the final count check.
    const int64_t size = reader->GetSize();
    if (size <= 0) {
        writer.reset();
        Fail(VXString::Formatted(Translated(u"Failed to download from \n%s\nInternet error.").View(), url));
        return false;
    }
    std::vector<uint8_t> chunk(kReadChunk);
    int64_t total = 0;
    int shown = 0;
    bool readFailed = false;
    bool writeFailed = false;
    // PumpMessages may handle a cancel by the user, so the flag is read again after pumping,
    // before the blocking Read.
    while (!IsCancelled()) {
        host_.PumpMessages();
        if (IsCancelled()) break;
        const int got = reader->Read(chunk.data(), kReadChunk);
        // A negative count is a read error and 0 is the end of the body; both end the loop.
        if (got < 0) readFailed = true;
        if (got <= 0) break;
        // Bytes beyond the announced size count as a write failure. For example, with size 100000
        // the second 65536-byte chunk would reach 131072 and stops the loop before it is written.
        if (total + got > size || !WriteAll(writer.get(), chunk.data(), got)) {
            writeFailed = true;
            break;
        }
        total += got;
        // Percentage of the announced size, sent only when it changes: 32768 of 131072 gives 25.
        const int position = static_cast<int>(total * 100 / size);
        if (position != shown) {
            shown = position;
            host_.SetProgressPosition(position);
        }
        host_.PumpMessages();
    }
    // The connection is closed before the results are judged, so it stays open no longer than the
    // transfer.
    reader.reset();
    if (IsCancelled()) {
        writer.reset();
        Fail(Translated(u"Downloading of setup file was canceled."));
        return false;
    }
    // For example, a body ending after 65536 of 100000 bytes leaves total != size and fails here.
    if (readFailed || writeFailed || total != size) {
        // A connection that drops mid-body ends like a complete one: only the count tells.
        writer.reset();
        Fail(VXString::Formatted(u"%s (%d of %d bytes%s)",
                                 VXString::Formatted(Translated(u"Failed to download from \n%s\nInternet error.").View(),
                                                     url),
                                 static_cast<int>(total), static_cast<int>(size),
                                 VXString(writeFailed ? u", write error" : u"")));
        return false;
    }
    // A write error that shows up only at the flush is reported as a failure to create the file.
    if (!::FlushFileBuffers(writer.get())) {
        writer.reset();
        Fail(VXString::Formatted(u"%s \n%s\n%s\n%s.", failedFrom, url, Translated(u"Can not create file"),
                                 download.path_));
        return false;
    }
    // From here on the file is only read: the check and the run see the bytes written above. A
    // program cannot be started while a handle with write access is open, so the writer is closed and
    // the file opened again, and it must still be the very file that was written.
    BY_HANDLE_FILE_INFORMATION identity{};
    // The identity is taken while the writer is still open and compared with the reopened handle.
    const bool known = ::GetFileInformationByHandle(writer.get(), &identity);
    writer.reset();
    download.hold_ = OpenHeld(download.path_);
    CSha256 digest{};
    if (!known || !download.hold_ || !IsFile(download.hold_.get(), identity) ||
        !Sha256OfFile(download.hold_.get(), digest)) {
        Fail(VXString::Formatted(u"The download %s cannot be checked", download.path_));
        return false;
    }
    // A mismatch returns with the file still held by |download|, which goes out of scope here.
    if (digest != sha256) {
        Fail(VXString::Formatted(u"The download of %s from %s has the SHA-256 %s, not the pinned %s; it is deleted and "
                                 u"not run",
                                 fileName, url, Sha256Text(digest), Sha256Text(sha256)));
        return false;
    }
    VXLog(kLogSource, VXString::Formatted(u"Downloaded %s (%d bytes, SHA-256 as pinned) to %s", url,
                                          static_cast<int>(total), download.path_)
                          .View());
    // The caller's |file| receives the download only when every check has passed.
    file = std::move(download);
    return true;
}

// Finds or downloads the program, runs it with waiting and message pumping for at most
// choices_.setupTimeoutMs, then releases it. A nonzero exit code is only a warning, and true still
// means the program ran to its end.
bool CInstallDependencies::InstallSetupFile(const VXString& fileName, const VXString& parameters,
                                            const VXString& displayName) {
    CSetupFile file = GetSetupFile(fileName, displayName);
    if (file.IsEmpty()) return false;
    // Once the program is about to start, cancelling is no longer offered.
    if (host_.IsCancelAllowed()) host_.SetCancelAllowed(false);
    host_.SetProgressRange(0, 100);
    host_.SetProgressPosition(0);
    host_.SetStatusText(VXString::Formatted(Translated(u"Installing %s...").View(), displayName));
    // A fixed 30 percent: the running program reports no progress here.
    host_.SetProgressPosition(30);
    host_.PumpMessages();
    VXRunRequest run;
    run.target = file.Path();
    run.parameters = parameters;
    run.showWindow = true;
    run.wait = true;
    run.pumpMessages = true;
    int exitCode = -1;
    run.exitCode = &exitCode;
    run.timeout = choices_.setupTimeoutMs;
    const bool ran = RunProgram(run);
    if (ran) {
        VXLog(kLogSource, VXString::Formatted(u"%s ended with exit code %d", file.Path(), exitCode).View(),
              exitCode == 0 ? kVXLogInfo : kVXLogWarning);
    } else {
        Fail(VXString::Formatted(u"%s did not run to its end (not started, or ended after %d ms)", file.Path(),
                                 choices_.setupTimeoutMs));
    }
    // The hold stays open during the run so that the file cannot be replaced while it runs;
    // Release then deletes a downloaded file and its folder.
    file.Release();
    host_.SetProgressPosition(100);
    host_.PumpMessages();
    return ran;
}
