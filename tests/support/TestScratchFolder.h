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
    // The folder is `prefix` plus six random characters inside `parent`; its
    // path is canonical, so it compares equal to the real paths the code
    // under test works out.
    explicit TestScratchFolder(const char* prefix,
                               const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        Enter((parent / (std::string(prefix) + "-XXXXXX")).string());
    }
    ~TestScratchFolder()
    {
        if (!m_made) return;
        namespace fs = std::filesystem;
        // A test may have taken its own rights away on anything inside.
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator it(m_path, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_path, ec);
    }
    TestScratchFolder(const TestScratchFolder&) = delete;
    TestScratchFolder& operator=(const TestScratchFolder&) = delete;

    // The folder's path, without a final separator.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    // A fatal failure here ends the test before its body runs when the
    // folder is a fixture's member. A folder that could not be made keeps
    // the pattern as its path, so that what a test writes there fails
    // instead of landing elsewhere.
    void Enter(std::string pattern)
    {
        m_path = pattern;
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        m_made = true;
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(pattern, ec);
        m_path = ec ? pattern : real.string();
    }

    std::string m_path;
    bool m_made = false;
};

}  // namespace vmtest
