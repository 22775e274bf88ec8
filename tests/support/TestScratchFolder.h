// A fresh folder in the temporary folder for the object's lifetime, removed
// with everything in it when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <string>

namespace vmtest {

class TestScratchFolder {
public:
    // The folder is `prefix` plus six random characters.
    explicit TestScratchFolder(const char* prefix) { Enter(prefix); }
    ~TestScratchFolder()
    {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TestScratchFolder(const TestScratchFolder&) = delete;
    TestScratchFolder& operator=(const TestScratchFolder&) = delete;

    // The folder's path, without a final separator.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    // A fatal failure here ends the test before its body runs.
    void Enter(const char* prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        m_path = pattern;
    }

    std::string m_path;
};

}  // namespace vmtest
