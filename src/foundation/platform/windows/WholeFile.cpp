// Whole-file reads and writes for Windows.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

#include "foundation/VXWholeFile.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/WinText.h"

bool VXReadWholeFile(const VXString& path, std::string& bytes) {
    ScopedFile file(::CreateFileW(AsWide(path.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart >= INT_MAX) return false;
    std::string content(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), content.data() + done, static_cast<DWORD>(content.size() - done), &got, nullptr))
            return false;
        if (got == 0) break;  // the file shrank while we read it
        done += got;
    }
    content.resize(done);
    bytes.swap(content);
    return true;
}

bool VXWriteWholeFile(const VXString& path, std::string_view bytes) {
    // The temporary file is the target's name with the installer's staged-copy suffix
    // ("~vxcopy<8 hex digits>.tmp"), so it lies in the same folder (and on the same volume), where the
    // final move is a rename that replaces the target in one step, and a file left by a process that
    // died while writing is recognised and removed by the next install.
    static std::atomic<unsigned> counter{0};
    VXString temporary;
    bool ok = false;
    {
        ScopedFile file;
        for (int attempt = 0; attempt < 16 && !file; ++attempt) {
            const uint32_t tag = (static_cast<uint32_t>(::GetCurrentProcessId()) << 16) ^ counter.fetch_add(1) ^
                                 (static_cast<uint32_t>(::GetTickCount()) << 24);
            temporary = path + u"~vxcopy" + VXString::FromInt(tag, 16, 8) + u".tmp";
            file.reset(::CreateFileW(AsWide(temporary.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
        }
        if (!file) return false;
        ok = true;
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
            DWORD put = 0;
            ok = ::WriteFile(file.get(), bytes.data() + done, chunk, &put, nullptr) && put > 0;
            done += put;
        }
        ok = ok && ::FlushFileBuffers(file.get());
    }
    ok = ok && ::MoveFileExW(AsWide(temporary.c_str()), AsWide(path.c_str()),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) ::DeleteFileW(AsWide(temporary.c_str()));
    return ok;
}
