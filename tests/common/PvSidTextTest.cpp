// covers the SID texts and what the suite reads from the process token.
#include "common/PvSidText.h"

#include "common/PvTokenInfo.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Covers a built-in group SID and an S-1-22-1 user SID. Each text must come back unchanged from
// text to SID to text, once through the std::string overloads and once through the std::wstring
// overloads.
TEST(PvSidTextTest, TextsGoToSidsAndBackInBothWidths)
{
    for (const char* text : {"S-1-5-32-544", "S-1-22-1-1000"}) {
        BYTE sid[SECURITY_MAX_SID_SIZE] = {};
        ASSERT_TRUE(PvConvertStringToSid(std::string(text), sid, sizeof sid)) << text;
        // Starting from "old" shows that the conversion replaces the output text rather than
        // appending to it.
        std::string narrow = "old";
        ASSERT_TRUE(PvConvertSidToString(sid, narrow));
        EXPECT_EQ(narrow, text);

        BYTE wideSid[SECURITY_MAX_SID_SIZE] = {};
        // Widens char by char, which works only because the SID texts are ASCII.
        const std::wstring wideText(text, text + std::char_traits<char>::length(text));
        ASSERT_TRUE(PvConvertStringToSid(wideText, wideSid, sizeof wideSid));
        std::wstring wide;
        ASSERT_TRUE(PvConvertSidToString(wideSid, wide));
        EXPECT_EQ(wide, wideText);
    }
}

TEST(PvSidTextTest, MalformedTextsAndInvalidSidsFail)
{
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    // Covers an empty text, a trailing dash, trailing junk, a missing "S-" prefix and an empty
    // sub-authority. Each must be refused with ERROR_INVALID_SID.
    for (const char* text : {"", "S-1-5-", "S-1-5-32-544x", "1-5-32-544", "S-1-5--1"}) {
        // Clearing the last error first makes sure the checked code comes from this call.
        SetLastError(0);
        EXPECT_FALSE(PvConvertStringToSid(std::string(text), sid, sizeof sid)) << text;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    }
    sid[0] = 7;  // no SID of revision 7
    // On failure the output text is emptied, not left as "old".
    std::string text = "old";
    EXPECT_FALSE(PvConvertSidToString(sid, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
}

TEST(PvSidTextTest, ATooSmallDestinationFailsWithInsufficientBuffer)
{
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    SetLastError(0);
    // S-1-5-32-544 has two sub-authorities, so it takes an 8-byte header plus 2 × 4 bytes = 16
    // bytes. A 15-byte buffer is one short, and 16 is exactly enough.
    EXPECT_FALSE(PvConvertStringToSid(std::string("S-1-5-32-544"), sid, 15));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(PvConvertStringToSid(std::string("S-1-5-32-544"), sid, 16));
}

TEST(PvTokenInfoTest, TokenGivesTheUsersSidAndTheLogonSession)
{
    // The pid in the name keeps parallel test processes from sharing one session file.
    const std::string sessionFile = testing::TempDir() + "vmsession." + std::to_string(::getpid());
    std::ofstream(sessionFile) << "42\n";
    vmplat::SetSessionIdFileForTest(sessionFile);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // The file is gone before the queries below, yet the logon LUID still reads 42, so the session
    // id is taken when the token is opened.
    vmplat::SetSessionIdFileForTest("");
    std::remove(sessionFile.c_str());

    std::string sid;
    ASSERT_TRUE(GetTokenUserSid(token, sid));
    EXPECT_EQ(sid, "S-1-22-1-" + std::to_string(::getuid()));
    // Prefilled with other values in both halves, so the check below shows the call overwrites
    // LowPart and HighPart.
    LUID logon{0xDEAD, 0x7EAD};
    ASSERT_TRUE(GetTokenAuthenticationId(token, &logon));
    EXPECT_EQ(logon, (LUID{42, 0}));
    CloseHandle(token);

    SetLastError(0);
    // The same handle value, once closed, must be refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(GetTokenUserSid(token, sid));  // closed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetTokenAuthenticationId(token, &logon));
}

}  // namespace
