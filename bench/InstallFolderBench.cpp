// File installation figures: CFileInstaller::InstallFolder against "xcopy /E /I /Y" of the same tree in
// the same Wine prefix, each into an empty target, interleaved, and the ratio of their medians. A
// reinstall over the installed copy (existing targets: version reads and the safe replace) and an
// install with a progress page that pumps real window messages are timed as well, to show where the
// time goes.
//
//   engine_bench [payload folder] [rounds]
//
// The payload folder is the tree to install: the reference payload's "tree" folder made by the
// benchmark material's gen-payload.sh (2,000 files, 200 MiB), given as a Windows path or as a Linux
// path (read through Wine's Z: drive). Without one a small synthetic tree (200 files, 20 MiB) is made
// in the temporary folder. Rounds default to 5.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/win/CFileInstaller.h"
#include "engine/win/CInstallQuestions.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXProcess.h"

namespace {

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::wstring TempFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, path);
    return path;
}

void RemoveTree(const std::wstring& folder) { VXFileSystem::DeleteFolderTree(VXString(folder.c_str())); }

// A deterministic tree shaped like a media product: a few large files, some medium, many small ones.
std::wstring MakeSyntheticTree() {
    const std::wstring root = TempFolder() + L"vx-engine-bench-tree-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<char> buffer;
    for (int i = 0; i < 200; ++i) {
        size_t size = i == 0 ? 12u * 1024 * 1024 : (i < 30 ? 50u * 1024 + next() % (200u * 1024) : 1024 + next() % 7168);
        std::wstring folder = root + L"level" + std::to_wstring(i % 5) + L"\\sub" + std::to_wstring(i % 3) + L"\\";
        ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
        buffer.resize(size);
        for (char& c : buffer) c = static_cast<char>(next() >> 24);
        const std::wstring path = folder + L"file" + std::to_wstring(i) + (i % 4 == 0 ? L".dll" : L".dat");
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    return root;
}

std::wstring WindowsPath(std::wstring path) {
    if (!path.empty() && path[0] == L'/') {  // a Linux path: Wine's Z: drive is the Linux root
        std::replace(path.begin(), path.end(), L'/', L'\\');
        path = L"Z:" + path;
    }
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

double RunXcopy(const std::wstring& source, const std::wstring& target) {
    std::wstring from = source.substr(0, source.size() - 1);
    std::wstring to = target.substr(0, target.size() - 1);
    std::wstring command = L"xcopy.exe /E /I /Y \"" + from + L"\" \"" + to + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    const double start = Now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process)) {
        ::CloseHandle(nul);
        return -1.0;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    const double elapsed = Now() - start;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(nul);
    return elapsed;
}

// The progress page as the benchmark sees it: counts, and optionally pumps real window messages.
class BenchPage final : public IInstallProgress {
public:
    explicit BenchPage(bool pump) : pump_(pump) {}
    void SetStatusText(const VXString&) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override { ++positions; }
    void PumpMessages() override {
        ++pumps;
        if (pump_) VXPumpMessages();
    }
    HWND OwnerWindow() override { return nullptr; }
    IInstallQuestions& Questions() override { return questions_; }
    int positions = 0;
    int pumps = 0;

private:
    bool pump_;
    CUnattendedQuestions questions_;
};

double RunEngine(const std::wstring& source, const std::wstring& target, int mode, bool pump) {
    CEngineChoices options;
    CEngineResult result;
    options.destination = VXString(target.c_str());
    CFileInstaller installer(options, result);
    BenchPage page(pump);
    VXStringArray registerList;
    const double start = Now();
    const bool ok = installer.InstallFolder(mode, &page, VXString(source.c_str()), VXString(target.c_str()), &registerList);
    const double elapsed = Now() - start;
    return ok ? elapsed : -1.0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool synthetic = argc < 2;
    const std::wstring source = synthetic ? MakeSyntheticTree() : WindowsPath(argv[1]);
    const int rounds = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 5;
    if (::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fwprintf(stderr, L"engine_bench: payload folder not found: %ls\n", source.c_str());
        return 2;
    }
    // A window of this thread, so that pumping has real messages to look at.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"engine_bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);

    const std::wstring base = TempFolder() + L"vx-engine-bench-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    std::vector<double> xcopy, engine, pumped, reinstall, ratios;
    for (int round = 0; round < rounds; ++round) {
        const std::wstring xcopyTarget = base + L"xcopy\\";
        const std::wstring engineTarget = base + L"engine\\";
        RemoveTree(base);
        ::SHCreateDirectoryExW(nullptr, base.c_str(), nullptr);
        // Interleaved, and the order alternates, so neither side always meets a warmer cache.
        if (round % 2 == 0) {
            xcopy.push_back(RunXcopy(source, xcopyTarget));
            engine.push_back(RunEngine(source, engineTarget, kInstallAlwaysOverwrite, false));
        } else {
            engine.push_back(RunEngine(source, engineTarget, kInstallAlwaysOverwrite, false));
            xcopy.push_back(RunXcopy(source, xcopyTarget));
        }
        if (xcopy.back() > 0 && engine.back() > 0) ratios.push_back(engine.back() / xcopy.back());
        RemoveTree(engineTarget);
        pumped.push_back(RunEngine(source, engineTarget, kInstallAlwaysOverwrite, true));
        reinstall.push_back(RunEngine(source, engineTarget, kInstallCheckVersion, false));
        std::wprintf(L"round %d: xcopy %.3f s, InstallFolder %.3f s, with message pump %.3f s, reinstall %.3f s\n", round + 1,
                     xcopy.back(), engine.back(), pumped.back(), reinstall.back());
        std::fflush(stdout);
    }
    RemoveTree(base);
    if (synthetic) RemoveTree(source);
    if (window) ::DestroyWindow(window);

    const double x = Median(xcopy);
    const double e = Median(engine);
    std::wprintf(L"\npayload: %ls%ls\n", source.c_str(), synthetic ? L" (synthetic, 200 files, 20 MiB)" : L"");
    std::wprintf(L"median of %d rounds, each into an empty target:\n", rounds);
    std::wprintf(L"  xcopy /E /I /Y                       %7.3f s\n", x);
    std::wprintf(L"  InstallFolder (AlwaysOverwrite)      %7.3f s   ratio %.2fx xcopy (median of the rounds' ratios %.2fx; goal 0.75x or less)\n",
                 e, x > 0 ? e / x : 0.0, Median(ratios));
    std::wprintf(L"  InstallFolder, messages pumped       %7.3f s   ratio %.2fx xcopy\n", Median(pumped),
                 x > 0 ? Median(pumped) / x : 0.0);
    std::wprintf(L"  reinstall over it (CheckVersion)     %7.3f s   ratio %.2fx xcopy\n", Median(reinstall),
                 x > 0 ? Median(reinstall) / x : 0.0);
    return 0;
}
