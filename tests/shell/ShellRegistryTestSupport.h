// Scratch registry roots for the shell registration tests, a text dump of a registry tree in the
// form of a registry export, and a child process whose output is kept.
//
// The scratch roots lie below HKEY_LOCAL_MACHINE\Software\VXTests\<name>-<pid>-<n>, one sub-key per
// redirected root ("HKCR", "HKCU", "HKLM"). Below HKEY_LOCAL_MACHINE\Software the registry keeps a
// 32-bit and a 64-bit view apart, so a test sees in which view each write landed.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "foundation/win/ScopedHandle.h"
#include "shell/win/CShellRegistry.h"

namespace vxtest {

// The view a test process reads by default, and the other one.
inline REGSAM NativeView() { return sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }
// The view a test process does not read by default: KEY_WOW64_32KEY in a 64-bit process,
// KEY_WOW64_64KEY in a 32-bit one.
inline REGSAM OtherView() { return sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// Gives the sub-key name below the scratch base for a root. kClassesRoot, and any value outside
// the three cases, falls through to "HKCR".
inline std::wstring RootKeyName(CShellRoot root) {
    switch (root) {
        case CShellRoot::kCurrentUser:
            return L"HKCU";
        case CShellRoot::kLocalMachine:
            return L"HKLM";
        case CShellRoot::kClassesRoot:
            break;
    }
    return L"HKCR";
}

// Owns one uniquely named scratch tree. It clears the tree on construction and removes it on
// destruction. Copies are deleted so that only one object removes the tree.
class ScratchShellRoots {
public:
    explicit ScratchShellRoots(const wchar_t* stem) {
        // The counter is shared by every instance in the process. Combined with the process id, it
        // gives each instance its own name, e.g. stem "Reg" in process 4120 on the third instance
        // gives "Reg-4120-3".
        static std::atomic<int> counter{0};
        name_ = std::wstring(stem) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        // Clears any leftover tree with the same name from an earlier run before the test writes.
        Clean();
    }
    ~ScratchShellRoots() { Clean(); }
    ScratchShellRoots(const ScratchShellRoots&) = delete;
    ScratchShellRoots& operator=(const ScratchShellRoots&) = delete;

    // "Software\VXTests\<name>"
    std::wstring Base() const { return L"Software\\VXTests\\" + name_; }
    // Below HKEY_LOCAL_MACHINE: where |root| goes.
    std::wstring Prefix(CShellRoot root) const { return Base() + L"\\" + RootKeyName(root); }

    // A registry door that sends every root here.
    std::shared_ptr<CShellRegistry> Registry() const {
        // All three roots are sent to HKEY_LOCAL_MACHINE\<Prefix(root)>. The char16_t cast relies
        // on wchar_t being 16 bits on Windows.
        VXRegistryRoots roots;
        for (CShellRoot root : {CShellRoot::kClassesRoot, CShellRoot::kCurrentUser, CShellRoot::kLocalMachine}) {
            const std::wstring prefix = Prefix(root);
            roots.Redirect(CShellRegistry::RootOf(root), HKEY_LOCAL_MACHINE, reinterpret_cast<const char16_t*>(prefix.c_str()));
        }
        return std::make_shared<CShellRegistry>(roots);
    }

    // Writes a value below |root| in |view| (0: the process's own), creating the key.
    void SetText(CShellRoot root, const std::wstring& path, const wchar_t* name, const std::wstring& text,
                 REGSAM view = 0, DWORD type = REG_SZ) const {
        // The size counts the terminating null in bytes, e.g. text "ab" gives (2 + 1) * 2 = 6.
        ScopedKey key = Create(root, path, view);
        ::RegSetValueExW(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // Stores the four bytes of |value| as REG_DWORD, creating the key as SetText does.
    void SetDword(CShellRoot root, const std::wstring& path, const wchar_t* name, DWORD value, REGSAM view = 0) const {
        ScopedKey key = Create(root, path, view);
        ::RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    // An empty |path| means the root's own key. |view| is OR'd into the access mask, so 0 adds no
    // flag and the process's default view is used.
    ScopedKey Create(CShellRoot root, const std::wstring& path, REGSAM view = 0) const {
        ScopedKey key;
        const std::wstring full = Prefix(root) + (path.empty() ? L"" : L"\\" + path);
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                          key.receive(), nullptr);
        return key;
    }
    // True only when the key opens for reading in |view|; any error counts as absent.
    bool KeyExists(CShellRoot root, const std::wstring& path, REGSAM view = 0) const {
        ScopedKey key;
        const std::wstring full = Prefix(root) + (path.empty() ? L"" : L"\\" + path);
        return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, KEY_READ | view, key.receive()) == ERROR_SUCCESS;
    }
    // The value (type and bytes); exists is false when it or its key is absent.
    VXRegistryValue Value(CShellRoot root, const std::wstring& path, const wchar_t* name, REGSAM view = 0) const {
        // Opens the key raw in the chosen view, then wraps the open handle with an empty sub-path
        // so that VXRegistryKey does the value reading.
        ScopedKey key;
        const std::wstring full = Prefix(root) + (path.empty() ? L"" : L"\\" + path);
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, KEY_READ | view, key.receive()) != ERROR_SUCCESS) {
            return VXRegistryValue();
        }
        return VXRegistryKey::Open(key.get(), u"", KEY_READ).ReadValue(reinterpret_cast<const char16_t*>(name));
    }
    // The text of a REG_SZ value, or "<absent>" / "<type N>".
    std::string Text(CShellRoot root, const std::wstring& path, const wchar_t* name, REGSAM view = 0) const {
        // Tells absent values from non-text ones, e.g. a REG_DWORD gives "<type 4>".
        const VXRegistryValue value = Value(root, path, name, view);
        if (!value.exists) return "<absent>";
        if (!value.IsText()) return "<type " + std::to_string(value.type) + ">";
        return value.Text().ToUtf8();
    }

    // Everything below the scratch roots in |view|, as a registry export would show it (roots named
    // "HKEY_CLASSES_ROOT" and so on, keys and values sorted without regard to case).
    std::string Dump(REGSAM view = 0) const {
        // Each root's own key is passed with print false, so its values are not printed. Its
        // sub-keys are printed under the root's export name, e.g. "[HKEY_CLASSES_ROOT\.mp3]".
        std::string text;
        for (CShellRoot root : {CShellRoot::kClassesRoot, CShellRoot::kCurrentUser, CShellRoot::kLocalMachine}) {
            ScopedKey key;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Prefix(root).c_str(), 0, KEY_READ | view, key.receive()) ==
                ERROR_SUCCESS) {
                DumpKey(key.get(), VXString(ShellRootName(root)), false, view, text);
            }
        }
        return text;
    }

    // Removes the scratch roots from both views.
    void Clean() const {
        // Both views are cleared, because writes made with an explicit view flag may land in
        // either one.
        for (REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
            ScopedKey parent;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\VXTests", 0, KEY_ALL_ACCESS | view, parent.receive()) ==
                ERROR_SUCCESS) {
                ::RegDeleteTreeW(parent.get(), name_.c_str());
            }
        }
    }

private:
    // Prefixes backslash and quote with a backslash, e.g. a\b becomes a\\b. This works byte by
    // byte on the UTF-8 text, which is sound because multi-byte sequences never contain either
    // byte.
    static std::string Escape(const VXString& text) {
        std::string out;
        for (char c : text.ToUtf8()) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        return out;
    }

    // Orders names case-insensitively, as the export form sorts them.
    static bool LessNoCase(const VXString& a, const VXString& b) { return a.CompareNoCase(b.View()) < 0; }

    // Walks the tree depth first. It prints the key header and values when |print| is set, then
    // recurses into sub-keys in sorted order, building each child's path as |path| + "\" + name.
    static void DumpKey(HKEY key, const VXString& path, bool print, REGSAM view, std::string& text) {
        if (print) {
            text += '[';
            text += path.ToUtf8();
            text += "]\n";
            std::vector<VXString> names;
            // 16384 wide characters holds the longest registry value name plus its null.
            wchar_t name[16384];
            for (DWORD index = 0;; ++index) {
                // Reset on every pass, because RegEnumValueW overwrites |length| with the count it
                // copied.
                DWORD length = 16384;
                // Enumeration stops at the first failure, normally ERROR_NO_MORE_ITEMS.
                if (::RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
                names.emplace_back(name, static_cast<int>(length));
            }
            std::sort(names.begin(), names.end(), LessNoCase);
            for (const VXString& valueName : names) {
                const VXRegistryValue value = VXRegistryKey::Open(key, u"", KEY_READ).ReadValue(valueName.View());
                // The unnamed default value is written as @, as in an export.
                if (valueName.IsEmpty()) {
                    text += '@';
                } else {
                    text += '"';
                    text += Escape(valueName);
                    text += '"';
                }
                text += '=';
                // Only REG_SZ is shown as quoted text; REG_EXPAND_SZ and the other types fall to
                // the hex form.
                if (value.type == REG_SZ) {
                    text += '"';
                    text += Escape(value.Text());
                    text += '"';
                } else if (value.type == REG_DWORD && value.bytes.size() == 4) {
                    char number[16];
                    std::snprintf(number, sizeof number, "dword:%08x",
                                  static_cast<unsigned>(value.bytes[0] | value.bytes[1] << 8 | value.bytes[2] << 16 |
                                                        static_cast<unsigned>(value.bytes[3]) << 24));
                    text += number;
                } else {
                    // Any other type prints its number in hex and then comma-separated bytes, e.g.
                    // type 3 with bytes 0a 0b gives hex(3):0a,0b.
                    char head[16];
                    std::snprintf(head, sizeof head, "hex(%lx):", static_cast<unsigned long>(value.type));
                    text += head;
                    for (size_t i = 0; i < value.bytes.size(); ++i) {
                        char byte[4];
                        std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", value.bytes[i]);
                        text += byte;
                    }
                }
                text += "\n";
            }
            // A blank line closes each printed key.
            text += "\n";
        }
        std::vector<VXString> subkeys;
        // 256 characters holds the longest key name (255) plus its null.
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = 256;
            if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            subkeys.emplace_back(name, static_cast<int>(length));
        }
        std::sort(subkeys.begin(), subkeys.end(), LessNoCase);
        for (const VXString& subkey : subkeys) {
            ScopedKey child;
            // The child opens in the same |view|. A sub-key that cannot be opened is skipped with
            // its whole subtree.
            if (::RegOpenKeyExW(key, subkey.wc_str(), 0, KEY_READ | view, child.receive()) != ERROR_SUCCESS) continue;
            DumpKey(child.get(), path + u"\\" + subkey, true, view, text);
        }
    }

    std::wstring name_;
};

// Runs |commandLine| with its standard output and error in a temporary file; returns the exit code
// (-1 not started, -2 ended after |timeoutMs|) and the output.
inline int RunCapturing(std::wstring commandLine, std::string* output, DWORD timeoutMs = 30000) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t file[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    ::GetTempFileNameW(folder, L"vxs", 0, file);
    // The file handle must be inheritable, and CreateProcessW is called with inheritance on, so
    // the child can write into it.
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    int code = -1;
    {
        // One handle serves as both standard output and standard error, so both streams interleave
        // in a single file.
        ScopedFile sink(::CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr));
        // With KILL_ON_JOB_CLOSE, closing the job handle at the end of this block kills any
        // process still in the job.
        ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = sink.get();
        startup.hStdError = sink.get();
        PROCESS_INFORMATION process{};
        // The child starts suspended so that it joins the job before it runs any code. Processes
        // it starts then belong to the job too. commandLine is taken by value because
        // CreateProcessW may write into the buffer.
        if (sink && ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                     CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
            ScopedHandle processHandle(process.hProcess);
            ScopedHandle thread(process.hThread);
            ::AssignProcessToJobObject(job.get(), process.hProcess);
            ::ResumeThread(process.hThread);
            // On a timeout the child is terminated with exit code 124, and the caller sees -2.
            if (::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
                DWORD exit = 0;
                ::GetExitCodeProcess(process.hProcess, &exit);
                code = static_cast<int>(exit);
            } else {
                ::TerminateProcess(process.hProcess, 124);
                code = -2;
            }
        }
    }
    // By now the sink and job are closed, and any process left in the job has been killed, so the
    // file is complete.
    output->clear();
    ScopedFile source(::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    char buffer[4096];
    DWORD read = 0;
    while (source && ::ReadFile(source.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) output->append(buffer, read);
    // The read handle is closed before DeleteFileW so that the delete is not held up by this
    // process's own handle.
    source.reset();
    ::DeleteFileW(file);
    // Still -1 when the file could not be created or the process did not start.
    return code;
}

// Joins |name| to the folder of the running executable. With no backslash, npos + 1 wraps to 0 and
// |name| is returned alone.
inline std::wstring BesideThisTest(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path);
    return self.substr(0, self.find_last_of(L'\\') + 1) + name;
}

}  // namespace vxtest
