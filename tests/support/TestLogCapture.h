// The process logger writing to the standard output for one test, with the
// output captured, so a test can see which entries the code under test
// logged.
#pragma once

#include "ZiVir/rtl/log/GoLogger.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vmtest {

// A log prefix of nothing, so that an entry starts with its level and time.
inline std::ostream& NoLogPrefix(std::ostream& stream) { return stream; }

// How often `piece` occurs in `text` (a log, say); occurrences may overlap.
inline std::size_t CountOf(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

class TestLogCapture {
public:
    TestLogCapture()
    {
        // The logger wants a file even though it writes to the standard
        // output; one per process, so test programs running side by side
        // keep apart.
        m_path = testing::TempDir() + "TestLogCapture." + std::to_string(::getpid()) + ".log";
        EXPECT_EQ(S_OK, GoInitLogger(m_path.c_str(), FALSE, FALSE, nullptr, GoLogOutputFile));
        GoSetLogPrefixCallback(&NoLogPrefix);
        m_logger = GoGetLogger();
        m_logger->SetOptions(GoLogOutputStdout, GoLogLevelError | GoLogLevelWarning | GoLogLevelMessage);
        testing::internal::CaptureStdout();
    }
    ~TestLogCapture()
    {
        testing::internal::GetCapturedStdout();
        m_logger.reset();
        GoShutdownLogger();
        std::remove(m_path.c_str());
    }
    TestLogCapture(const TestLogCapture&) = delete;
    TestLogCapture& operator=(const TestLogCapture&) = delete;

    // What was logged since the last call.
    std::string Take()
    {
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }

    // The same, as the text of each entry without its level and time.
    std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> messages;
        std::istringstream text(Take());
        for (std::string line; std::getline(text, line);) {
            // "[LEVEL ]HH:MM:SS  message": the time and the message are two blanks apart.
            const std::size_t start = line.find("  ");
            messages.push_back(start == std::string::npos ? line : line.substr(start + 2));
        }
        return messages;
    }

private:
    std::string m_path;
    CGoLoggerPtr m_logger;
};

}  // namespace vmtest
