#include "platform/ReplacementFile.h"

#include "platform/DirStream.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace vmplat {
namespace {

std::atomic<ReplacementStepHook> g_stepHook{nullptr};

void Done(ReplacementStep step, const std::string& target)
{
    if (const ReplacementStepHook hook = g_stepHook.load()) hook(step, target);
}

// A temporary file's name: the target's, six characters of mkostemp's and
// this ending of the program's own, so that none of a user's own files (a
// "name.backup", a "name.backup.tmp") is taken for one.
constexpr char kTemporaryEnding[] = ".vmtmp";
constexpr std::size_t kTemporaryEndingLength = sizeof kTemporaryEnding - 1;
constexpr std::size_t kTemporaryRandomLength = 6;
// How old a temporary file must be before it counts as left behind: one
// being created is not locked yet.
constexpr time_t kStaleTemporarySeconds = 60;

// The folder and the name of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool IsTemporaryNameOf(const std::string& entry, const std::string& name)
{
    if (entry.size() != name.size() + 1 + kTemporaryRandomLength + kTemporaryEndingLength) return false;
    if (entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.') return false;
    for (std::size_t i = 0; i < kTemporaryRandomLength; ++i) {
        if (std::isalnum(static_cast<unsigned char>(entry[name.size() + 1 + i])) == 0) return false;
    }
    return entry.compare(entry.size() - kTemporaryEndingLength, kTemporaryEndingLength, kTemporaryEnding) == 0;
}

// Removes the entry when it is a temporary file that a writer left behind:
// a regular file of this user's with one name, older than a minute and not
// locked (a writer holds its temporary file locked until the rename).
void RemoveIfLeftBehind(int folder, const char* entry)
{
    UniqueFd fd(::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    if (!fd.Valid() || ::fstat(fd.Get(), &held) != 0) return;
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1 || held.st_uid != ::geteuid()) return;
    if (held.st_mtime > std::time(nullptr) - kStaleTemporarySeconds) return;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
    // Still the same file under that name.
    struct stat named {};
    if (::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        return;
    }
    ::unlinkat(folder, entry, 0);
}

// The temporary files that writers of the target left behind (a crash
// before the rename) are removed.
void RemoveLeftBehindTemporaries(const std::string& target)
{
    const auto [folderPath, name] = SplitPath(target);
    UniqueFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) return;
    const int folderFd = folder.Get();
    UniqueFd listed(::dup(folderFd));
    const DirPtr listing = OpenDirStream(std::move(listed));
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (IsTemporaryNameOf(entry->d_name, name)) RemoveIfLeftBehind(folderFd, entry->d_name);
    }
}

// A file system without Unix permissions (a FAT one) cannot hold the mode:
// the content is saved all the same.
bool CannotHoldMode(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

}  // namespace

ReplacementFile::ReplacementFile(std::string target) : m_target(std::move(target)) {}

ReplacementFile::~ReplacementFile()
{
    m_fd.Reset();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

DWORD ReplacementFile::Create(mode_t newFileMode)
{
    RemoveLeftBehindTemporaries(m_target);
    std::string pattern = m_target + ".XXXXXX" + kTemporaryEnding;
    m_fd.Reset(::mkostemps(pattern.data(), static_cast<int>(kTemporaryEndingLength), O_CLOEXEC));
    if (!m_fd.Valid()) return Win32ErrorFromOpenErrno(errno, m_target);
    m_temporary = std::move(pattern);
    // Locked until the rename, so that no other writer's clean-up takes it
    // for one left behind.
    ::flock(m_fd.Get(), LOCK_EX | LOCK_NB);

    // Only a regular file's own permissions: a link there is replaced, and
    // what it points to lends nothing.
    struct stat old {};
    const mode_t mode =
        ::lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newFileMode;
    if (::fchmod(m_fd.Get(), mode) != 0 && !CannotHoldMode(errno)) return Win32ErrorFromErrno(errno);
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
    const std::string folder = SplitPath(m_target).first;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid() && ::fsync(dir.Get()) == 0) Done(ReplacementStep::FolderFlushed, m_target);
    return ERROR_SUCCESS;
}

ReplacementStepHook SetReplacementStepHookForTest(ReplacementStepHook hook) { return g_stepHook.exchange(hook); }

}  // namespace vmplat
