// Scratch files for the shell tests, in the host build and under Wine alike.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/VXString.h"
#include "foundation/VXWholeFile.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace vxtest {

// A file in the temporary folder with a name no other test process uses; removed at the end.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view stem) {
        static std::atomic<int> counter{0};
        const std::string name = "vx-shell-" + std::string(stem) + "-" + std::to_string(getpid()) + "-" +
                                 std::to_string(++counter) + ".xml";
        path_ = std::filesystem::temp_directory_path() / name;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    VXString Path() const {
#if defined(_WIN32)
        return VXString(path_.wstring().c_str());
#else
        return VXString::FromUtf8(path_.string());
#endif
    }
    bool Write(std::string_view bytes) const { return VXWriteWholeFile(Path(), bytes); }

private:
    std::filesystem::path path_;
};

}  // namespace vxtest
