// A registry of the test's own: the hives live in a fresh folder, named to
// the registry through VM_REGISTRY_DIR, for the object's lifetime. The
// previous setting comes back and the folder goes when the object does; the
// registry's cache is dropped both ways, so no key outlives its folder.
#pragma once

#include "platform/Registry.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <filesystem>
#include <string>

namespace vmtest {

class TestRegistryFolder {
public:
    // The folder is `prefix` plus six random characters inside `parent`.
    explicit TestRegistryFolder(const char* prefix,
                                const std::filesystem::path& parent = std::filesystem::temp_directory_path())
        : m_folder(prefix, parent)
    {
        vmplat::RegistryDropCacheForTest();
    }
    ~TestRegistryFolder() { vmplat::RegistryDropCacheForTest(); }
    TestRegistryFolder(const TestRegistryFolder&) = delete;
    TestRegistryFolder& operator=(const TestRegistryFolder&) = delete;

    const std::string& Dir() const { return m_folder.Path(); }

private:
    TestScratchFolder m_folder;
    ScopedEnv m_dir{"VM_REGISTRY_DIR", m_folder.Path().c_str()};
};

}  // namespace vmtest
