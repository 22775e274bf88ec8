#include "platform/OtherWriters.h"

#include "platform/DirStream.h"
#include "platform/FileDescriptor.h"
#include "platform/OpenRegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

namespace vmplat {
namespace {

std::atomic<WriterCheckMode> g_mode{WriterCheckMode::LeaseThenTable};
thread_local WriterTableScope* t_scope = nullptr;

bool IsNumber(const char* text)
{
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// What fdinfo tells of an open file: whether it is open for writing and,
// where the kernel shows them (Linux 5.14 on), its mount and inode number.
struct OpenFileInfo {
    bool writable = false;
    bool located = false;  // mountId and inode known
    int mountId = -1;
    ino_t inode = 0;
};

std::atomic<WriterTableNotice> g_notice{nullptr};
std::atomic<bool> g_noticeGiven{false};

// The value of the line "<field>\t..." in /proc text; null when missing.
const char* FieldOf(const char* text, const char* field)
{
    const std::size_t length = std::strlen(field);
    for (const char* line = text; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, field, length) == 0) return line + length;
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return nullptr;
}

// /proc/<pid>/fdinfo/<fd> in one read: the access mode of "flags:" with
// "mnt_id:" and "ino:", so all of it is of the same open file. False when
// the process or the descriptor is gone.
bool ReadOpenFileInfo(int fdinfoFolder, const char* fd, OpenFileInfo& info)
{
    UniqueFd file(::openat(fdinfoFolder, fd, O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return false;
    char text[512];
    const ssize_t n = ::read(file.Get(), text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* flags = FieldOf(text, "flags:");
    if (flags == nullptr) return false;
    const auto access = static_cast<int>(std::strtoul(flags, nullptr, 8)) & O_ACCMODE;
    info.writable = access == O_WRONLY || access == O_RDWR;
    const char* mountId = FieldOf(text, "mnt_id:");
    const char* inode = FieldOf(text, "ino:");
    info.located = mountId != nullptr && inode != nullptr &&
                   g_mode.load(std::memory_order_relaxed) != WriterCheckMode::TableByStat;
    if (info.located) {
        info.mountId = static_cast<int>(std::strtol(mountId, nullptr, 10));
        info.inode = static_cast<ino_t>(std::strtoull(inode, nullptr, 10));
    }
    return true;
}

// Where fdinfo has no inode (kernels before 5.14): the device and inode of
// the file open at the name (a descriptor's link in /proc/<pid>/fd, or the
// descriptor itself with an empty name), from what the kernel has cached,
// so that a stalled file system does not hold the look. Told once.
bool StatOpenFile(int folder, const char* name, std::pair<dev_t, ino_t>& file)
{
    if (!g_noticeGiven.exchange(true)) {
        if (const WriterTableNotice notice = g_notice.load()) {
            notice(
                "The system shows no inode numbers of open files: other writers are looked for by a stat of "
                "their descriptors");
        }
    }
    struct statx status {};
    const int flags = AT_STATX_DONT_SYNC | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name, flags, STATX_INO, &status) != 0 || (status.stx_mask & STATX_INO) == 0) return false;
    file = {makedev(status.stx_dev_major, status.stx_dev_minor), static_cast<ino_t>(status.stx_ino)};
    return true;
}

// Adds each mount of the process's mountinfo ("<id> <parent> <major>:<minor>
// ...", in its /proc folder) with the device of its file system. Mount ids
// are unique across mount namespaces, so the mounts of every namespace
// share one map.
void ReadMounts(int processFolder, std::map<int, dev_t>& mounts)
{
    const UniqueFd file(::openat(processFolder, "mountinfo", O_RDONLY | O_CLOEXEC));
    std::vector<BYTE> bytes;
    if (!file.Valid() || ReadAllFromFd(file.Get(), bytes) != 0) return;
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(text, line);) {
        int id = 0;
        int parent = 0;
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(line.c_str(), "%d %d %u:%u", &id, &parent, &major, &minor) == 4)
            mounts.emplace(id, makedev(major, minor));
    }
}

// The mount namespace of a process ("mnt:[4026531840]", from its /proc
// folder); empty when unknown.
std::string MountNamespaceOf(int processFolder)
{
    char link[64];
    const ssize_t n = ::readlinkat(processFolder, "ns/mnt", link, sizeof link);
    return n > 0 && static_cast<std::size_t>(n) < sizeof link ? std::string(link, static_cast<std::size_t>(n))
                                                              : std::string();
}

// Reads the table: the files of the descriptors open for writing, and the
// mounts they lie on, one mountinfo per mount namespace.
class TableReader {
public:
    TableReader(std::map<int, dev_t>& mounts, std::set<std::pair<dev_t, ino_t>>& files)
        : m_mounts(mounts), m_files(files)
    {
        const UniqueFd self(::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!self.Valid()) return;
        ReadMounts(self.Get(), m_mounts);
        m_namespaces.insert(MountNamespaceOf(self.Get()));
    }

    void ReadProcess(const std::string& pid)
    {
        // Everything from the one process's folder: a pid reused meanwhile
        // leaves it empty. Closed to us for another user's process: left
        // out.
        const UniqueFd process(::open(("/proc/" + pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!process.Valid()) return;
        const UniqueFd fdFolder(::openat(process.Get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        UniqueFd fdinfoFolder(::openat(process.Get(), "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdFolder.Valid() || !fdinfoFolder.Valid()) return;
        const int infoFolder = fdinfoFolder.Get();
        const DirPtr descriptors = OpenDirStream(std::move(fdinfoFolder));
        if (!descriptors) return;
        bool mountsRead = false;
        while (const dirent* entry = ::readdir(descriptors.get())) {
            if (!IsNumber(entry->d_name)) continue;
            OpenFileInfo info;
            if (!ReadOpenFileInfo(infoFolder, entry->d_name, info) || !info.writable) continue;
            if (!info.located) {
                std::pair<dev_t, ino_t> file;
                if (StatOpenFile(fdFolder.Get(), entry->d_name, file)) m_files.insert(file);
                continue;
            }
            auto mount = m_mounts.find(info.mountId);
            if (mount == m_mounts.end() && !mountsRead) {
                // A mount of another namespace (a sandbox's), or none at all
                // (a pipe's, a socket's).
                mountsRead = true;
                if (m_namespaces.insert(MountNamespaceOf(process.Get())).second) ReadMounts(process.Get(), m_mounts);
                mount = m_mounts.find(info.mountId);
            }
            if (mount != m_mounts.end()) m_files.emplace(mount->second, info.inode);
        }
    }

private:
    std::map<int, dev_t>& m_mounts;
    std::set<std::pair<dev_t, ino_t>>& m_files;
    std::set<std::string> m_namespaces;
};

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
    m_mounts.clear();
    m_files.clear();
    DirPtr processes(::opendir("/proc"));
    if (!processes) return;
    TableReader reader(m_mounts, m_files);
    while (const dirent* entry = ::readdir(processes.get())) {
        if (IsNumber(entry->d_name)) reader.ReadProcess(entry->d_name);
    }
}

bool WriterTable::Holds(int fd) const
{
    const UniqueFd fdinfoFolder(::open("/proc/self/fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    OpenFileInfo info;
    if (!fdinfoFolder.Valid() || !ReadOpenFileInfo(fdinfoFolder.Get(), std::to_string(fd).c_str(), info)) return false;
    if (!info.located) {
        std::pair<dev_t, ino_t> file;
        return StatOpenFile(fd, "", file) && m_files.count(file) != 0;
    }
    // A mount made after the table was read holds no writer it shows.
    const auto mount = m_mounts.find(info.mountId);
    return mount != m_mounts.end() && m_files.count({mount->second, info.inode}) != 0;
}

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
    UniqueFd fd;
    if (OpenRegularFile(path, O_RDONLY, 0, fd) == ERROR_SUCCESS) {
        if (mode == WriterCheckMode::LeaseThenTable) {
            const LeaseAnswer answer = AskByLease(fd.Get());
            if (answer != LeaseAnswer::Unknown)
                return answer == LeaseAnswer::Writer ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
        }
    } else {
        // Unreadable to us: the table is asked about the file at the name,
        // which a descriptor without access still names. No regular file:
        // the caller's open says why.
        fd.Reset(::open(path.c_str(), O_PATH | O_CLOEXEC));
        struct stat info {};
        if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return ERROR_SUCCESS;
    }
    if (WriterTableScope* scope = WriterTableScope::Current())
        return scope->Table().Holds(fd.Get()) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
    WriterTable table;
    table.Read();
    return table.Holds(fd.Get()) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

WriterCheckMode SetWriterCheckModeForTest(WriterCheckMode mode) { return g_mode.exchange(mode); }

void SetWriterTableNotice(WriterTableNotice notice) { g_notice = notice; }

}  // namespace vmplat
