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

// What an open file is: its mount and its inode number.
struct OpenFileId {
    int mountId = -1;
    ino_t inode = 0;
};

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

// The mount and inode of the file open at a descriptor, as
// /proc/<pid>/fdinfo/<fd> gives them; false when the process or the
// descriptor is gone, or the kernel does not show them.
bool ReadOpenFileId(int fdinfoFolder, const char* fd, OpenFileId& id)
{
    UniqueFd file(::openat(fdinfoFolder, fd, O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return false;
    char text[512];
    const ssize_t n = ::read(file.Get(), text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* mountId = FieldOf(text, "mnt_id:");
    const char* inode = FieldOf(text, "ino:");
    if (mountId == nullptr || inode == nullptr) return false;
    id.mountId = static_cast<int>(std::strtol(mountId, nullptr, 10));
    id.inode = static_cast<ino_t>(std::strtoull(inode, nullptr, 10));
    return true;
}

// Adds each mount of /proc/<pid>/mountinfo ("<id> <parent> <major>:<minor>
// ...") with the device of its file system. Mount ids are unique across
// mount namespaces, so the mounts of every namespace share one map.
void ReadMounts(const std::string& process, std::map<int, dev_t>& mounts)
{
    const UniqueFd file(::open(("/proc/" + process + "/mountinfo").c_str(), O_RDONLY | O_CLOEXEC));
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

// The mount namespace of a process ("mnt:[4026531840]"); empty when unknown.
std::string MountNamespaceOf(const std::string& process)
{
    char link[64];
    const ssize_t n = ::readlink(("/proc/" + process + "/ns/mnt").c_str(), link, sizeof link);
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
        ReadMounts("self", m_mounts);
        m_namespaces.insert(MountNamespaceOf("self"));
    }

    void ReadProcess(const std::string& pid)
    {
        // Closed to us for another user's process: left out.
        UniqueFd fdFolder(::open(("/proc/" + pid + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const UniqueFd fdinfoFolder(::open(("/proc/" + pid + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdFolder.Valid() || !fdinfoFolder.Valid()) return;
        const int folder = fdFolder.Get();
        const DirPtr descriptors = OpenDirStream(std::move(fdFolder));
        if (!descriptors) return;
        bool mountsRead = false;
        while (const dirent* entry = ::readdir(descriptors.get())) {
            if (!IsNumber(entry->d_name)) continue;
            // The link itself, not what it leads to: its owner's write bit
            // is the descriptor's write access.
            struct stat link {};
            if (::fstatat(folder, entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0 || (link.st_mode & S_IWUSR) == 0)
                continue;
            OpenFileId id;
            if (!ReadOpenFileId(fdinfoFolder.Get(), entry->d_name, id)) continue;
            auto mount = m_mounts.find(id.mountId);
            if (mount == m_mounts.end() && !mountsRead) {
                // A mount of another namespace (a sandbox's), or none at all
                // (a pipe's, a socket's).
                mountsRead = true;
                if (m_namespaces.insert(MountNamespaceOf(pid)).second) ReadMounts(pid, m_mounts);
                mount = m_mounts.find(id.mountId);
            }
            if (mount != m_mounts.end()) m_files.emplace(mount->second, id.inode);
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
    OpenFileId id;
    if (!fdinfoFolder.Valid() || !ReadOpenFileId(fdinfoFolder.Get(), std::to_string(fd).c_str(), id)) return false;
    // A mount made after the table was read holds no writer it shows.
    const auto mount = m_mounts.find(id.mountId);
    return mount != m_mounts.end() && m_files.count({mount->second, id.inode}) != 0;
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

}  // namespace vmplat
