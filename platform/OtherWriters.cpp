#include "platform/OtherWriters.h"

#include "platform/FileDescriptor.h"
#include "platform/OpenRegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vmplat {
namespace {

std::atomic<WriterCheckMode> g_mode{WriterCheckMode::LeaseThenTable};
thread_local WriterTableScope* t_scope = nullptr;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsNumber(const char* text)
{
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// The open flags that /proc/<pid>/fdinfo/<fd> gives ("flags:" in octal);
// false when the process or the descriptor is gone.
bool ReadDescriptorFlags(int fdinfoFolder, const char* fd, int& flags)
{
    UniqueFd file(::openat(fdinfoFolder, fd, O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return false;
    char text[512];
    const ssize_t n = ::read(file.Get(), text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* field = std::strstr(text, "flags:");
    if (field == nullptr) return false;
    flags = static_cast<int>(std::strtol(field + 6, nullptr, 8));
    return true;
}

// The regular files one process holds open for writing.
void ReadProcess(const char* pid, std::set<std::pair<dev_t, ino_t>>& files)
{
    const std::string base = std::string("/proc/") + pid;
    // Closed to us for another user's process: left out.
    const int fdFolder = ::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) return;
    DirPtr descriptors(::fdopendir(fdFolder));
    if (!descriptors) {
        ::close(fdFolder);
        return;
    }
    const UniqueFd fdinfoFolder(::open((base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdinfoFolder.Valid()) return;
    while (const dirent* entry = ::readdir(descriptors.get())) {
        if (!IsNumber(entry->d_name)) continue;
        struct stat info {};
        // Through the descriptor's link to the open file itself.
        if (::fstatat(fdFolder, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        int flags = 0;
        if (ReadDescriptorFlags(fdinfoFolder.Get(), entry->d_name, flags) && (flags & O_ACCMODE) != O_RDONLY)
            files.emplace(info.st_dev, info.st_ino);
    }
}

enum class LeaseAnswer { NoWriter, Writer, Unknown };

LeaseAnswer AskByLease(int fd)
{
    // A writer that opens the file while the lease is held breaks it, and the
    // break is told by a signal: SIGIO by default, which would end the
    // process. SIGURG is ignored unless handled, and nothing here handles it.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return LeaseAnswer::Unknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return LeaseAnswer::NoWriter;
    }
    // EAGAIN: a descriptor is open for writing (or another holds a write
    // lease). EACCES: not the owner; EINVAL: no leases on this file system.
    return errno == EAGAIN ? LeaseAnswer::Writer : LeaseAnswer::Unknown;
}

}  // namespace

void WriterTable::Read()
{
    m_files.clear();
    DirPtr processes(::opendir("/proc"));
    if (!processes) return;
    while (const dirent* entry = ::readdir(processes.get())) {
        if (IsNumber(entry->d_name)) ReadProcess(entry->d_name, m_files);
    }
}

bool WriterTable::Holds(dev_t device, ino_t inode) const { return m_files.count({device, inode}) != 0; }

WriterTableScope::WriterTableScope() : m_outer(t_scope) { t_scope = this; }

WriterTableScope::~WriterTableScope() { t_scope = m_outer; }

WriterTableScope* WriterTableScope::Current() { return t_scope; }

const WriterTable& WriterTableScope::Table()
{
    if (!m_read) {
        m_table.Read();
        m_read = true;
    }
    return m_table;
}

DWORD CheckNoOtherWriter(const std::string& path)
{
    const WriterCheckMode mode = g_mode.load(std::memory_order_relaxed);
    if (mode == WriterCheckMode::Off) return ERROR_SUCCESS;
    struct stat info {};
    UniqueFd fd;
    if (OpenRegularFile(path, O_RDONLY, 0, fd) == ERROR_SUCCESS) {
        if (mode == WriterCheckMode::LeaseThenTable) {
            const LeaseAnswer answer = AskByLease(fd.Get());
            if (answer != LeaseAnswer::Unknown)
                return answer == LeaseAnswer::Writer ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
        }
        if (::fstat(fd.Get(), &info) != 0) return ERROR_SUCCESS;
    } else if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // Unreadable to us, or no regular file: the caller's open says why.
        return ERROR_SUCCESS;
    }
    if (WriterTableScope* scope = WriterTableScope::Current())
        return scope->Table().Holds(info.st_dev, info.st_ino) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
    WriterTable table;
    table.Read();
    return table.Holds(info.st_dev, info.st_ino) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

WriterCheckMode SetWriterCheckModeForTest(WriterCheckMode mode) { return g_mode.exchange(mode); }

}  // namespace vmplat
