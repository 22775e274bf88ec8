#include "platform/RegHive.h"

#include "platform/FileDescriptor.h"
#include "platform/OpenRegularFile.h"
#include "platform/RegFile.h"
#include "platform/ReplacementFile.h"
#include "platform/WinError.h"
#include "platform/XdgFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vmplat {
namespace {

struct HiveLayout {
    const wchar_t* rootName;
    const char* fileName;
    mode_t folderMode;
    mode_t fileMode;
};

// The user's hive may hold private settings; the machine's is world-readable,
// like the rest of /etc.
constexpr HiveLayout kCurrentUser{L"HKEY_CURRENT_USER", "HKCU.reg", 0700, 0600};
constexpr HiveLayout kLocalMachine{L"HKEY_LOCAL_MACHINE", "HKLM.reg", 0755, 0644};

const HiveLayout& LayoutOf(RegHiveId id) { return id == RegHiveId::CurrentUser ? kCurrentUser : kLocalMachine; }

std::string Parent(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Accessible(const std::string& path, int mode)
{
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

int MakeFolders(const std::string& folder, mode_t mode)
{
    if (::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST) return 0;
    if (errno != ENOENT) return errno;
    const std::string parent = Parent(folder);
    if (parent == folder) return ENOENT;
    if (const int err = MakeFolders(parent, mode)) return err;
    return (::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST) ? 0 : errno;
}

long long ToNs(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

}  // namespace

RegHive& RegHive::Get(RegHiveId id)
{
    // Never destroyed: the application's static objects may use the registry
    // while static destructors run.
    static RegHive* const currentUser = new RegHive(RegHiveId::CurrentUser);
    static RegHive* const localMachine = new RegHive(RegHiveId::LocalMachine);
    return id == RegHiveId::CurrentUser ? *currentUser : *localMachine;
}

RegHive::RegHive(RegHiveId id) : m_id(id) {}

std::string RegHive::FilePath() const
{
    const HiveLayout& layout = LayoutOf(m_id);
    if (const char* dir = std::getenv("VM_REGISTRY_DIR"); dir != nullptr && *dir != '\0') {
        return std::string(dir) + "/" + layout.fileName;
    }
    if (m_id == RegHiveId::LocalMachine) return std::string("/etc/Quillmere/registry/") + layout.fileName;

    const std::string config = GetXdgConfigHome();
    if (config.empty()) return {};
    return config + "/Quillmere/registry/" + layout.fileName;
}

LONG RegHive::Read(const std::function<LONG(const RegKeyNode& root)>& read)
{
    CGoScopedLock lock(m_mutex);
    const std::string path = FilePath();
    if (path.empty()) return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
    if (const LONG err = Refresh(path, false)) return err;
    return read(m_root);
}

LONG RegHive::Update(const std::function<LONG(RegKeyNode& root)>& change)
{
    CGoScopedLock lock(m_mutex);
    const std::string path = FilePath();
    if (path.empty()) return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
    if (!IsWritable(path)) return static_cast<LONG>(ERROR_ACCESS_DENIED);

    const HiveLayout& layout = LayoutOf(m_id);
    if (const int err = MakeFolders(Parent(path), layout.folderMode))
        return static_cast<LONG>(Win32ErrorFromErrno(err));
    const std::string lockPath = path + ".lock";
    // Never through a planted link: the hive folder may be a shared one.
    UniqueFd lockFd;
    if (const DWORD error = OpenRegularFile(lockPath, O_RDONLY | O_CREAT, layout.fileMode, lockFd))
        return static_cast<LONG>(error);
    while (::flock(lockFd.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) return static_cast<LONG>(Win32ErrorFromErrno(errno));
    }

    // Apply the change to what is on disk now, not to what this process saw.
    if (const LONG err = Refresh(path, true)) return err;
    LONG result = change(m_root);
    if (result == static_cast<LONG>(ERROR_SUCCESS)) result = Save(path, m_root);
    // A refused or unsaved change may have left the cache off the file.
    if (result != static_cast<LONG>(ERROR_SUCCESS)) m_loaded = false;
    return result;
}

bool RegHive::IsWritable()
{
    CGoScopedLock lock(m_mutex);
    const std::string path = FilePath();
    return !path.empty() && IsWritable(path);
}

bool RegHive::IsWritable(const std::string& path) const
{
    if (!Accessible(path, W_OK) && errno != ENOENT) return false;
    // The save replaces the file inside its folder; a folder yet to be made
    // is as writable as the nearest one that exists.
    for (std::string folder = Parent(path);; folder = Parent(folder)) {
        if (Accessible(folder, W_OK | X_OK)) return true;
        if (errno != ENOENT || folder == "/" || folder == ".") return false;
    }
}

void RegHive::DropCache()
{
    CGoScopedLock lock(m_mutex);
    m_loaded = false;
}

LONG RegHive::Refresh(const std::string& path, bool force)
{
    if (path != m_loadedPath) {
        m_loaded = false;
        m_loadedPath = path;
    }
    if (m_loaded && !force) {
        // Every save moves the file's mtime forward (see Save), so an
        // unchanged stamp means unchanged content.
        struct stat st {};
        FileStamp now;
        if (::stat(path.c_str(), &st) == 0) {
            now = FileStamp{true, st.st_dev, st.st_ino, st.st_size, ToNs(st.st_mtim)};
        }
        if ((now.exists || errno == ENOENT) && now == m_stamp) return static_cast<LONG>(ERROR_SUCCESS);
    }
    return Load(path);
}

LONG RegHive::Load(const std::string& path)
{
    m_loaded = false;
    // Only a regular file at the hive's own name: a FIFO would hold every
    // registry call, a link would lend another file's keys.
    UniqueFd fd;
    if (const DWORD error = OpenRegularFile(path, O_RDONLY, 0, fd)) {
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return static_cast<LONG>(error);
        // No file yet: a hive without keys.
        m_root = RegKeyNode();
        m_stamp = FileStamp{};
        m_loaded = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return static_cast<LONG>(Win32ErrorFromErrno(errno));
    std::vector<BYTE> text;
    if (const int err = ReadAllFromFd(fd.Get(), text)) return static_cast<LONG>(Win32ErrorFromErrno(err));
    m_root = ParseRegFile(LayoutOf(m_id).rootName,
                          std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    m_stamp = FileStamp{true, st.st_dev, st.st_ino, st.st_size, ToNs(st.st_mtim)};
    m_loaded = true;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegHive::Save(const std::string& path, const RegKeyNode& root)
{
    const HiveLayout& layout = LayoutOf(m_id);
    const std::string text = FormatRegFile(layout.rootName, root);

    // Keeps the permissions someone gave the hive file.
    ReplacementFile file(path);
    if (const DWORD error = file.Create(layout.fileMode)) return static_cast<LONG>(error);
    if (const DWORD error = file.Write(text.data(), text.size())) return static_cast<LONG>(error);

    // Readers take an unchanged (inode, size, mtime) for unchanged content.
    // A new file may reuse a freed inode and have the same size, and the
    // clock's granularity can repeat an mtime: so the mtime always advances.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long mtime = ToNs(now);
    if (m_stamp.exists && mtime <= m_stamp.mtimeNs) mtime = m_stamp.mtimeNs + 1;
    const timespec times[2] = {{0, UTIME_NOW},
                               {static_cast<time_t>(mtime / 1000000000LL), static_cast<long>(mtime % 1000000000LL)}};
    if (::futimens(file.Descriptor(), times) != 0) return static_cast<LONG>(Win32ErrorFromErrno(errno));
    // The rename keeps all of the stamp.
    struct stat st {};
    const bool stamped = ::fstat(file.Descriptor(), &st) == 0;

    if (const DWORD error = file.Commit()) return static_cast<LONG>(error);
    if (stamped) {
        m_stamp = FileStamp{true, st.st_dev, st.st_ino, st.st_size, ToNs(st.st_mtim)};
    } else {
        m_loaded = false;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace vmplat
