// CSystemShutdown with a recorder in place of the restart: what it would ask Windows, with which
// privilege, and what it leaves behind.
#include "foundation/win/CSystemShutdown.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/win/ScopedHandle.h"
#include "support/LogCapture.h"

namespace {

// Attributes of the shutdown privilege in this process's token; -1 when the token does not hold it.
long ShutdownPrivilegeAttributes() {
    // Opens this process's token for query only. Any failed step returns -1, the same as a token
    // without the privilege.
    ScopedHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.receive())) return -1;
    LUID shutdown{};
    if (!::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &shutdown)) return -1;
    // The first call with no buffer only reports the size needed, so its failure is expected and
    // ignored.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size)) return -1;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID& id = privileges->Privileges[i].Luid;
        // LUIDs are compared field by field because the struct has no equality operator.
        if (id.LowPart == shutdown.LowPart && id.HighPart == shutdown.HighPart) {
            return static_cast<long>(privileges->Privileges[i].Attributes);
        }
    }
    return -1;
}

// Holds what RecordRestart saw on its last call, and answer chooses what it returns. Each test
// resets the whole struct first.
struct Recorded {
    int calls = 0;
    UINT flags = 0;
    DWORD reason = 0;
    long privilegeDuringCall = -1;
    BOOL answer = TRUE;
};
Recorded g_recorded;

BOOL WINAPI RecordRestart(UINT flags, DWORD reason) {
    ++g_recorded.calls;
    g_recorded.flags = flags;
    g_recorded.reason = reason;
    // Read during the call, so the test sees whether the privilege was enabled while the restart
    // was asked for, not only before or after.
    g_recorded.privilegeDuringCall = ShutdownPrivilegeAttributes();
    // A refused call sets ERROR_ACCESS_DENIED, which is 5, so the class has an error number to
    // log.
    if (!g_recorded.answer) ::SetLastError(ERROR_ACCESS_DENIED);
    return g_recorded.answer;
}

TEST(SystemShutdown, AsksForARestartWithTheShutdownPrivilegeEnabled) {
    const long before = ShutdownPrivilegeAttributes();
    // Without the privilege in the token at all, the enabled-during-call check below could not
    // pass.
    ASSERT_NE(before, -1) << "the test account holds the shutdown privilege";
    g_recorded = Recorded{};
    LogCapture log;
    CSystemShutdown shutdown(&RecordRestart);
    EXPECT_TRUE(shutdown.Shutdown());
    EXPECT_EQ(g_recorded.calls, 1);
    EXPECT_EQ(g_recorded.flags, static_cast<UINT>(EWX_REBOOT | EWX_FORCEIFHUNG));
    EXPECT_EQ(g_recorded.reason & SHTDN_REASON_FLAG_PLANNED, static_cast<DWORD>(SHTDN_REASON_FLAG_PLANNED));
    EXPECT_NE(g_recorded.privilegeDuringCall & SE_PRIVILEGE_ENABLED, 0);
    // Shutdown must put the privilege's attributes back afterwards, so one that was disabled
    // before ends disabled again.
    EXPECT_EQ(ShutdownPrivilegeAttributes(), before) << "the token is left as it was";
    ASSERT_FALSE(log.Texts(u"CSystemShutdown::Shutdown").empty());
    EXPECT_EQ(log.Texts(u"CSystemShutdown::Shutdown").front(), u"mode: Restart");
}

TEST(SystemShutdown, ARefusedRestartIsReported) {
    g_recorded = Recorded{};
    g_recorded.answer = FALSE;
    LogCapture log;
    CSystemShutdown shutdown(&RecordRestart);
    EXPECT_FALSE(shutdown.Shutdown());
    EXPECT_EQ(g_recorded.calls, 1);
    // The 5 in the text is the ERROR_ACCESS_DENIED that RecordRestart set before returning FALSE.
    EXPECT_TRUE(log.Contains(u"CSystemShutdown::Shutdown", u"Restart refused (error 5)"));
}

}  // namespace
