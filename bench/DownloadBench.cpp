// Download figures: CFileLoader::LoadToFile of one URL into a file (plain or gzip-encoded bodies,
// inflated on the way), timed per round, with the median. bench/download.sh runs it against the
// loopback fault server beside host curl over the same URLs.
//
//   download_bench <url> [rounds]
//
// Without a URL it says how to run it and ends (so "scripts/bench" can run every benchmark).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dependencies/win/CFileLoader.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXSupportModules.h"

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

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("download_bench: needs a URL; run bench/download.sh, which serves one\n");
        return 0;
    }
    const VXString url(argv[1]);
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
    VXSupportLoadSettings settings;
    settings.moduleFolder = VXString(ProgramFolder().c_str());
    settings.instance = ::GetModuleHandleW(nullptr);
    settings.silent = true;
    if (!VXSupportModules::Get().Load(settings)) {
        std::printf("download_bench: the support modules did not load\n");
        return 1;
    }
    std::vector<double> seconds;
    int64_t bytes = 0;
    int status = 0;
    for (int round = 0; round < rounds; ++round) {
        VXString target = VXFileSystem::TemporaryFolder() + u"download_bench.bin";
        CFileLoader loader;
        const double start = Now();
        const bool ok = loader.LoadToFile(url, target, LOAD_PLAIN);
        const double took = Now() - start;
        bytes = VXFileSystem::FileSize(target);
        VXFileSystem::RemoveFile(target);
        if (!ok) {
            std::printf("download_bench: round %d failed (status %s)\n", round + 1, loader.StatusCode().ToUtf8().c_str());
            status = 1;
            break;
        }
        seconds.push_back(took);
        std::printf("round %d: %.3f s, %.1f MiB/s\n", round + 1, took, static_cast<double>(bytes) / 1048576.0 / took);
    }
    VXSupportModules::Get().Unload();
    if (seconds.empty()) return status;
    std::sort(seconds.begin(), seconds.end());
    std::printf("median %.3f s for %lld bytes\n", seconds[seconds.size() / 2], static_cast<long long>(bytes));
    return status;
}
