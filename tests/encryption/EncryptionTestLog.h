// The process logger writing to the standard output for one test, captured,
// so a test can see what the key layer logged.
#pragma once

#include "ZiVir/rtl/GoLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace enctest {

class TestLog {
public:
    TestLog()
    {
        m_path = testing::TempDir() + "EncryptionTestLog.log";
        EXPECT_EQ(S_OK, GoInitLogger(m_path.c_str(), FALSE, FALSE, nullptr, GoLogOutputFile));
        GoSetLogPrefixCallback(&NoPrefix);
        m_logger = GoGetLogger();
        m_logger->SetOptions(GoLogOutputStdout, GoLogLevelError | GoLogLevelWarning | GoLogLevelMessage);
        testing::internal::CaptureStdout();
    }
    ~TestLog()
    {
        testing::internal::GetCapturedStdout();
        m_logger.reset();
        GoShutdownLogger();
        std::remove(m_path.c_str());
    }
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    // What was logged since the last call.
    std::string Take()
    {
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }

private:
    static std::ostream& NoPrefix(std::ostream& stream) { return stream; }

    std::string m_path;
    CGoLoggerPtr m_logger;
};

}  // namespace enctest
