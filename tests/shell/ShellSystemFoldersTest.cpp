// The system folders of the machine the test runs on, as the shell registration sees them: which path
// it writes for a program the installer put into its system folder, in a 64-bit and a 32-bit prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TestPlatform.h"
#include "foundation/VXStringPrint.h"
#include "shell/win/CShellEnvironment.h"

namespace {

// The first bytes of a program image for |machine|: all the kind check reads.
std::string ImageHeader(uint16_t machine) {
    std::string bytes(0x200, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x80;
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    bytes[0x84] = static_cast<char>(machine & 0xFF);
    bytes[0x85] = static_cast<char>(machine >> 8);
    return bytes;
}

// A file this test writes into a system folder and removes again.
class ScratchSystemFile {
public:
    ScratchSystemFile(std::wstring path, const std::string& bytes) : path_(std::move(path)) {
        HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        written_ = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size();
        ::CloseHandle(file);
    }
    ~ScratchSystemFile() { ::DeleteFileW(path_.c_str()); }
    ScratchSystemFile(const ScratchSystemFile&) = delete;
    ScratchSystemFile& operator=(const ScratchSystemFile&) = delete;
    bool Written() const { return written_; }

private:
    std::wstring path_;
    bool written_ = false;
};

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\";
}

std::wstring Wide(const VXString& text) { return std::wstring(text.wc_str()); }

std::string U8(const VXString& text) { return text.ToUtf8(); }

TEST(ShellSystemFolders, TheWrittenPathNamesTheFolderThatHoldsTheProgram) {
    const bool wow64 = sizeof(void*) == 4 && vxtest::Windows64();
    const CSystemFolders folders = ShellSystemFolders();
    EXPECT_EQ(folders.wow64, wow64);
    EXPECT_EQ(_wcsicmp(Wide(folders.system).c_str(), SystemFolder().c_str()), 0);

    const std::wstring unique = std::to_wstring(::GetCurrentProcessId());
    const std::wstring name32 = L"Shell Folders Test 32 " + unique + L".exe";
    const std::wstring name64 = L"Shell Folders Test 64 " + unique + L".exe";
    // Written by this process's own name of the system folder: a 32-bit process on 64-bit Windows
    // lands in the 32-bit folder, as the installer's system-file pass does.
    const ScratchSystemFile image32(SystemFolder() + name32, ImageHeader(0x014C));
    ASSERT_TRUE(image32.Written());
    const std::wstring folder32 = vxtest::SystemFolder32() + L"\\";
    // Only a 32-bit process on 64-bit Windows is redirected; a native process writes where it names.
    const std::wstring landedIn = wow64 ? folder32 : SystemFolder();
    ASSERT_NE(::GetFileAttributesW((landedIn + name32).c_str()), INVALID_FILE_ATTRIBUTES);
    const VXString path32((SystemFolder() + name32).c_str());
    const VXString written32 = ShellProgramPath(path32, folders);
    EXPECT_EQ(_wcsicmp(Wide(written32).c_str(), (landedIn + name32).c_str()), 0)
        << U8(written32);
    if (wow64) {
        EXPECT_EQ(written32.FindNoCase(u"\\system32\\"), -1) << "64-bit readers find no such file in system32";
    }

    const VXString outside(u"C:\\Program Files\\Sonarel\\Sonarel Launcher.exe");
    EXPECT_EQ(ShellProgramPath(outside, folders), outside);

    if (vxtest::Windows64()) {
        // A 64-bit image in the native folder: its system32 path is right for every reader.
        const ScratchSystemFile image64(vxtest::NativeSystemFolder() + L"\\" + name64, ImageHeader(0x8664));
        ASSERT_TRUE(image64.Written());
        const VXString path64((SystemFolder() + name64).c_str());
        EXPECT_EQ(ShellProgramPath(path64, folders), path64);
    }
}

}  // namespace
