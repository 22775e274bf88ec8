/*
 * Checks the emulated process token. OpenProcessToken accepts only the current process and returns
 * a handle that GetTokenInformation answers for TokenUser and TokenStatistics, as long as the
 * handle holds TOKEN_QUERY. The user is the SID S-1-22-1-<uid>. The logon id is read from a
 * session id file that SetSessionIdFileForTest redirects, and falls back to the process's session
 * from getsid. A handle closes once; later use fails with ERROR_INVALID_HANDLE.
 */
#include "platform/ProcessToken.h"

#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Closes the token it holds.
class Token {
public:
    // Opens the current process's token with the given access. If the open fails, m_token stays
    // null and the destructor skips the close.
    explicit Token(DWORD access = TOKEN_QUERY) { EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &m_token)); }
    ~Token()
    {
        if (m_token != nullptr) CloseHandle(m_token);
    }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    HANDLE Get() const { return m_token; }

private:
    HANDLE m_token = nullptr;
};

// Reads TokenStatistics, checking a 56-byte result, a zero high part and a primary token. It
// returns the low part, which the tests compare with a session number.
DWORD LogonIdOf(HANDLE token)
{
    TOKEN_STATISTICS statistics{};
    DWORD length = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &length));
    EXPECT_EQ(length, 56u);
    EXPECT_EQ(statistics.AuthenticationId.HighPart, 0);
    EXPECT_EQ(statistics.TokenType, TokenPrimary);
    return statistics.AuthenticationId.LowPart;
}

class SessionIdFileTest : public ::testing::Test {
protected:
    // Removes the session file the test wrote, so no later test sees it.
    ~SessionIdFileTest() override
    {
        vmplat::SetSessionIdFileForTest("");
        std::remove(m_path.c_str());
    }

    void UseSessionIdFile(const char* content)
    {
        // Null content writes nothing, so the redirected path can name a file that does not exist.
        if (content != nullptr) std::ofstream(m_path) << content;
        vmplat::SetSessionIdFileForTest(m_path);
    }

    // The pid in the name keeps test processes that run at the same time apart.
    const std::string m_path = testing::TempDir() + "vmsessionid." + std::to_string(::getpid());
};

TEST(ProcessTokenTest, UserIsTheUnixUsersSid)
{
    Token token;
    DWORD needed = 0;
    SetLastError(0);
    // A query with no buffer fails with ERROR_INSUFFICIENT_BUFFER and reports the size needed.
    EXPECT_FALSE(GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(needed, sizeof(TOKEN_USER) + 16);  // S-1-22-1-<uid>: two sub-authorities

    // alignas makes the cast on the line below aligned; 64 bytes is more than the size needed.
    alignas(TOKEN_USER) BYTE buffer[64] = {};
    DWORD length = 0;
    ASSERT_TRUE(GetTokenInformation(token.Get(), TokenUser, buffer, needed, &length));
    EXPECT_EQ(length, needed);
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
    // The SID is stored directly after the TOKEN_USER, inside the caller's buffer.
    EXPECT_EQ(static_cast<const BYTE*>(user->User.Sid), buffer + sizeof(TOKEN_USER));
    std::wstring text;
    ASSERT_TRUE(vmplat::SidToText(user->User.Sid, text));
    EXPECT_EQ(text, L"S-1-22-1-" + std::to_wstring(::getuid()));
}

TEST_F(SessionIdFileTest, LogonIdIsTheLoginSession)
{
    UseSessionIdFile("7\n");
    Token token;
    EXPECT_EQ(LogonIdOf(token.Get()), 7u);
}

TEST_F(SessionIdFileTest, WithoutALoginSessionTheProcessSessionCounts)
{
    const auto processSession = static_cast<DWORD>(::getsid(0));
    // None of these counts as a login session: the largest 32-bit value, text that is not a
    // number, and an empty file.
    for (const char* content : {"4294967295", "not a number", ""}) {
        UseSessionIdFile(content);
        Token token;
        EXPECT_EQ(LogonIdOf(token.Get()), processSession) << '"' << content << '"';
    }
    std::remove(m_path.c_str());
    UseSessionIdFile(nullptr);  // no such file
    Token token;
    EXPECT_EQ(LogonIdOf(token.Get()), processSession);
}

TEST(ProcessTokenTest, OnlyOpenTokensOfTheCurrentProcessAnswerQueries)
{
    HANDLE token = nullptr;
    SetLastError(0);
    // A handle value that is not the current process is refused.
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    TOKEN_STATISTICS statistics{};
    DWORD length = 0;
    {
        // Access 0 opens the token, but queries on it are denied.
        Token noQuery(0);
        EXPECT_FALSE(GetTokenInformation(noQuery.Get(), TokenStatistics, &statistics, sizeof statistics, &length));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    {
        Token query;
        // An information class other than the two tested ones is rejected as a parameter error.
        EXPECT_FALSE(GetTokenInformation(query.Get(), static_cast<TOKEN_INFORMATION_CLASS>(2), &statistics,
                                         sizeof statistics, &length));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }

    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    ASSERT_TRUE(CloseHandle(token));
    // The handle was closed above, so both the query and a second close fail.
    EXPECT_FALSE(GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &length));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(token));
}

TEST(ProcessTokenTest, SafeCloseHandleClosesOnlyARealHandle)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Passing null leaves the last error as it was set just above.
    SafeCloseHandle(nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    SafeCloseHandle(token);
    // The failing second close shows that SafeCloseHandle did close the real handle.
    EXPECT_FALSE(CloseHandle(token));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
