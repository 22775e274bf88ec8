#include "platform/ReplacementFile.h"

#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace vmplat {
namespace {

std::atomic<ReplacementStepHook> g_stepHook{nullptr};

void Done(ReplacementStep step, const std::string& target)
{
    if (const ReplacementStepHook hook = g_stepHook.load()) hook(step, target);
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target) : m_target(std::move(target)) {}

ReplacementFile::~ReplacementFile()
{
    m_fd.Reset();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

DWORD ReplacementFile::Create(mode_t newFileMode)
{
    std::string pattern = m_target + ".XXXXXX";
    m_fd.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!m_fd.Valid()) return Win32ErrorFromOpenErrno(errno, m_target);
    m_temporary = std::move(pattern);

    // Only a regular file's own permissions: a link there is replaced, and
    // what it points to lends nothing.
    struct stat old {};
    const mode_t mode =
        ::lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newFileMode;
    if (::fchmod(m_fd.Get(), mode) != 0) return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD ReplacementFile::Write(const void* data, std::size_t size)
{
    if (!m_fd.Valid()) return ERROR_INVALID_HANDLE;
    const int err = WriteAllToFd(m_fd.Get(), data, size);
    return err == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(err);
}

DWORD ReplacementFile::Commit()
{
    if (!m_fd.Valid()) return ERROR_INVALID_HANDLE;
    if (::fsync(m_fd.Get()) != 0) return Win32ErrorFromErrno(errno);
    Done(ReplacementStep::ContentFlushed, m_target);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) return Win32ErrorFromErrno(errno);
    m_temporary.clear();
    m_fd.Reset();
    Done(ReplacementStep::Renamed, m_target);

    // The new content is in place; a folder that cannot be flushed changes
    // nothing of that.
    const std::size_t slash = m_target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid() && ::fsync(dir.Get()) == 0) Done(ReplacementStep::FolderFlushed, m_target);
    return ERROR_SUCCESS;
}

ReplacementStepHook SetReplacementStepHookForTest(ReplacementStepHook hook) { return g_stepHook.exchange(hook); }

}  // namespace vmplat
