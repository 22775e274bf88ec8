// A private folder for the named pipes of one test, named to the transport
// through VM_PIPE_DIR for the object's lifetime. It lies below /tmp, so a
// pipe's socket path stays far below the 108 bytes a socket address holds.
#pragma once

#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <string>

namespace vmtest {

class ScopedPipeFolder {
public:
    explicit ScopedPipeFolder(const char* prefix = "vm-pipes") : m_folder(prefix, "/tmp") {}
    ScopedPipeFolder(const ScopedPipeFolder&) = delete;
    ScopedPipeFolder& operator=(const ScopedPipeFolder&) = delete;

    const std::string& Path() const { return m_folder.Path(); }

private:
    TestScratchFolder m_folder;
    ScopedEnv m_pipeDir{"VM_PIPE_DIR", m_folder.Path().c_str()};
};

}  // namespace vmtest
