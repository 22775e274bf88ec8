/*
 * Finds and makes the folders that temporary decrypted copies go into, and finds the private
 * folders left behind by runs that have ended. A private folder's name carries its run's process
 * id, so VmFindOrphanedTempFolders parses it back with ProcessOfFolder and asks the system whether
 * that process still exists. Every folder is used only after IsOwnFolder finds a real folder owned
 * by the effective user.
 */
#include "VaultionproMobile/files/VmTempFolders.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmMountPoint.h"
#include "platform/WinError.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

const std::string kPrivatePrefix = "VaultionMobile-";

// The process id in a private folder's name; 0 when the name is not one.
pid_t ProcessOfFolder(const std::string& name)
{
    if (name.rfind(kPrivatePrefix, 0) != 0) return 0;
    const std::size_t start = kPrivatePrefix.size();
    const std::size_t dash = name.find('-', start);
    // The part after the dash must be exactly the six characters mkdtemp filled in. For example,
    // in "VaultionMobile-1234-ab12CD" the digits lie at 15..18 and the dash at 19, and 26 - 19 =
    // 7, so the result is 1234.
    if (dash == std::string::npos || dash == start || name.size() - dash != 7) return 0;
    pid_t pid = 0;
    for (std::size_t i = start; i < dash; ++i) {
        // A pid already above 99999999 takes no further digit, so at most nine digits are read and
        // the value cannot overflow.
        if (name[i] < '0' || name[i] > '9' || pid > 99999999) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// A real folder (no link) that belongs to the user.
bool IsOwnFolder(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        vmplat::SetLastErrorFromErrno(errno);
        return false;
    }
    // lstat does not follow a link, so a link to a folder fails S_ISDIR here. The owner is
    // compared with the effective user id.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

}  // namespace

std::string VmUserTempFolder()
{
    const char* variable = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives way to /tmp.
    const std::string folder = variable && *variable == '/' ? variable : "/tmp";
    return VmTrimSeparators(folder);
}

CVmPrivateTempFolder::~CVmPrivateTempFolder()
{
    // rmdir fails on a folder that still holds files, so copies left inside keep the folder in
    // place.
    if (!m_path.empty()) ::rmdir(m_path.c_str());
}

const std::string& CVmPrivateTempFolder::Get()
{
    // The folder is checked again on every call. If it was removed or replaced, a new one is made.
    if (!m_path.empty() && IsOwnFolder(m_path)) return m_path;
    m_path.clear();
    std::string pattern = VmJoinPath(VmUserTempFolder(), kPrivatePrefix + std::to_string(::getpid()) + "-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        vmplat::SetLastErrorFromErrno(errno);
        return m_path;
    }
    if (IsOwnFolder(pattern)) m_path = pattern;
    return m_path;
}

std::string VmDeviceTempFolder(const std::string& filePath)
{
    const std::string mountPoint = VmMountPointOf(filePath);
    if (mountPoint.empty()) return std::string();
    const std::string folder = VmJoinPath(mountPoint, "VM_Temp");
    // An existing VM_Temp is accepted here and then judged by IsOwnFolder, so a link or another
    // user's folder yields an empty result.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        vmplat::SetLastErrorFromErrno(errno);
        return std::string();
    }
    return IsOwnFolder(folder) ? folder : std::string();
}

std::vector<std::string> VmFindOrphanedTempFolders()
{
    std::vector<std::string> found;
    const std::string temp = VmUserTempFolder();
    std::vector<VmFolderEntry> entries;
    if (!VmListFolder(temp, entries)) return found;
    for (const VmFolderEntry& entry : entries) {
        const pid_t pid = ProcessOfFolder(entry.name);
        // Names that are not private folders, this run's own folder, and entries not listed as
        // folders are passed over.
        if (pid <= 0 || pid == ::getpid() || entry.kind != VmEntryKind::Folder) continue;
        // A process that exists, or that we may not signal, may be a run.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string folder = VmJoinPath(temp, entry.name);
        if (IsOwnFolder(folder)) found.push_back(folder);
    }
    return found;
}
