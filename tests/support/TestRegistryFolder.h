// A registry of the test's own: the hives live in a fresh folder, named to
// the registry through VM_REGISTRY_DIR, for the object's lifetime. The
// previous setting comes back and the folder goes when the object does; the
// registry's cache is dropped both ways, so no key outlives its folder.
#pragma once

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vmtest {

class TestRegistryFolder {
public:
    // The folder is `prefix` plus six random characters inside `parent`.
    explicit TestRegistryFolder(const char* prefix,
                                const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        Enter((parent / (std::string(prefix) + "-XXXXXX")).string());
    }
    ~TestRegistryFolder()
    {
        if (m_dir.empty()) return;
        if (m_oldDir) {
            ::setenv("VM_REGISTRY_DIR", m_oldDir->c_str(), 1);
        } else {
            ::unsetenv("VM_REGISTRY_DIR");
        }
        vmplat::RegistryDropCacheForTest();
        // A test may have taken its own rights on the folder away.
        std::error_code ec;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    TestRegistryFolder(const TestRegistryFolder&) = delete;
    TestRegistryFolder& operator=(const TestRegistryFolder&) = delete;

    const std::string& Dir() const { return m_dir; }

private:
    // A fatal failure here ends the test before its body runs.
    void Enter(std::string pattern)
    {
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        m_dir = pattern;
        if (const char* old = std::getenv("VM_REGISTRY_DIR")) m_oldDir = old;
        ::setenv("VM_REGISTRY_DIR", m_dir.c_str(), 1);
        vmplat::RegistryDropCacheForTest();
    }

    std::string m_dir;
    std::optional<std::string> m_oldDir;
};

}  // namespace vmtest
