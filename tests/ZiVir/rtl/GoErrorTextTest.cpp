/*
 * Tests the Win32 error text helpers. FormatWin32ErrorText fills a caller buffer with the system
 * message; when there is none, it keeps what the buffer holds or, if the buffer is empty, writes
 * the code in hex. LogLastWin32Error writes one timestamped line for a nonzero last error through
 * the process logger. The fixture pins the log clock, drops the prefix and sends the logger to
 * standard output, so captured text can be compared byte for byte.
 */
#include "ZiVir/rtl/log/GoErrorText.h"

#include "ZiVir/rtl/log/GoLogger.h"
#include "platform/WinError.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GoErrorText, FormatWin32ErrorText)
{
    wchar_t buffer[64] = L"";
    EXPECT_EQ(buffer, FormatWin32ErrorText(ERROR_FILE_NOT_FOUND, 0, buffer, 64));
    EXPECT_EQ(std::wstring(L"The file was not found."), buffer);

    // A code without a text keeps what the caller put there...
    std::wcscpy(buffer, L"Unknown error");
    FormatWin32ErrorText(0x12345, 0x0407, buffer, 64);
    EXPECT_EQ(std::wstring(L"Unknown error"), buffer);
    // ...and an empty buffer gets the code, upper case, not zero-filled.
    buffer[0] = L'\0';
    FormatWin32ErrorText(0x1234AB, 0, buffer, 64);
    EXPECT_EQ(std::wstring(L"Error 0x1234AB"), buffer);

    // Never beyond the given size.
    wchar_t small[8];
    small[0] = L'\0';
    // The message does not fit in 8 wide characters, so the text is cut to 7 characters plus the
    // terminator.
    FormatWin32ErrorText(ERROR_FILE_NOT_FOUND, 0, small, 8);
    EXPECT_EQ(std::wstring(L"Error 0"), small);

    SetLastError(ERROR_ACCESS_DENIED);
    // FormatLastErrorText takes the code from GetLastError and returns the buffer it filled.
    EXPECT_EQ(std::wstring(L"Access was denied."), FormatLastErrorText(buffer, 64));
}

// A fixed clock, so every logged line starts with 09:05:07.
GoLogTime FixedNow()
{
    GoLogTime now;
    now.year = 2024;
    now.month = 1;
    now.day = 5;
    now.hour = 9;
    now.minute = 5;
    now.second = 7;
    return now;
}

// The process logger writing to the standard output, category 10 on.
class LogLastWin32ErrorTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousClock = GoSetLogClock(&FixedNow);
        ASSERT_EQ(S_OK, GoInitLogger(m_path.c_str(), FALSE, TRUE, nullptr, GoLogOutputFile));
        GoSetLogPrefixCallback(&vmtest::NoLogPrefix);
        m_logger = GoGetLogger();
        m_logger->SetOptions(GoLogOutputStdout, GoLogLevelError | GoLogLevelWarning | GoLogLevelMessage);
        m_logger->RegisterCategory(10, "SYSTEM", true);
    }
    void TearDown() override
    {
        // The test's reference is dropped before shutdown, and standard output is captured while
        // GoShutdownLogger runs so that whatever it prints is discarded.
        m_logger.reset();
        testing::internal::CaptureStdout();
        GoShutdownLogger();
        testing::internal::GetCapturedStdout();
        GoSetLogClock(m_previousClock);
    }

    static std::string Logged(DWORD error, const char* context)
    {
        SetLastError(error);
        testing::internal::CaptureStdout();
        LogLastWin32Error(context);
        std::string out = testing::internal::GetCapturedStdout();
        // Logging must leave the thread's last error unchanged.
        EXPECT_EQ(error, GetLastError());
        return out;
    }

    GoLogClock m_previousClock = nullptr;
    vmtest::TestScratchFolder m_folder{"GoErrorTextTest"};
    const std::string m_path = m_folder / "GoErrorTextTest.log";
    CGoLoggerPtr m_logger;
};

TEST_F(LogLastWin32ErrorTest, Lines)
{
    // ERROR_SUCCESS produces no line at all.
    EXPECT_EQ("", Logged(ERROR_SUCCESS, "CGoFile::Open"));
    EXPECT_EQ("09:05:07  CGoFile::Open: 0x00000002 - The file was not found.\n",
              Logged(ERROR_FILE_NOT_FOUND, "CGoFile::Open"));
    // A code with no system text falls back to Unknown error, and the code is printed as eight
    // lower-case hex digits.
    EXPECT_EQ("09:05:07  x: 0x0001abcd - Unknown error\n", Logged(0x1ABCD, "x"));

    SetLastError(WSAECONNREFUSED);
    testing::internal::CaptureStdout();
    // The wide-character overload writes its context as narrow bytes in the same line format.
    LogLastWin32Error(L"B\u00E4r");
    EXPECT_EQ("09:05:07  B\xC3\xA4r: 0x0000274d - The remote computer refused the connection.\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(WSAECONNREFUSED, GetLastError());
}

TEST_F(LogLastWin32ErrorTest, NothingWhileTheCategoryIsOff)
{
    // With category 10 disabled, the error line is not written.
    m_logger->SetCategoryEnabled(10, false);
    EXPECT_EQ("", Logged(ERROR_FILE_NOT_FOUND, "CGoFile::Open"));
}

}  // namespace
