/*
 * Finds or creates the temporary folders the program works in. The user's folder comes from
 * $TMPDIR, or /tmp when that is unset or not absolute. A private folder is made once with mkdtemp
 * under it and reused while it lasts. A shared VM_Temp folder sits at the mount point of a given
 * file. Every path handed out has passed IsOwnFolder, so it is a real folder owned by the
 * effective user. A failure sets the last error and gives an empty path.
 */
#include "VaultionproMobile/VmTempFolders.h"

#include "VaultionproMobile/VmFolderListing.h"
#include "VaultionproMobile/VmMountPoint.h"
#include "platform/WinError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A real folder (no link) that belongs to the user.
bool IsOwnFolder(const std::string& path)
{
    struct stat info {};
    // lstat does not follow a link, so a symbolic link to a folder fails the S_ISDIR test below
    // instead of passing as the folder it points at.
    if (::lstat(path.c_str(), &info) != 0) {
        vmplat::SetLastErrorFromErrno(errno);
        return false;
    }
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
    const std::string folder = variable && *variable == '/' ? variable : "/tmp";
    return VmTrimSeparators(folder);
}

CVmPrivateTempFolder::~CVmPrivateTempFolder()
{
    // rmdir removes the folder only when it is empty by now; its failure is ignored.
    if (!m_path.empty()) ::rmdir(m_path.c_str());
}

const std::string& CVmPrivateTempFolder::Get()
{
    // The cached folder is reused only while it is still a real folder owned by the user;
    // otherwise a fresh one is made.
    if (!m_path.empty() && IsOwnFolder(m_path)) return m_path;
    m_path.clear();
    std::string pattern = VmJoinPath(VmUserTempFolder(), "VaultionMobile-XXXXXX");
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why it gets pattern.data(); it
    // creates the folder with mode 0700.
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
    // EEXIST is accepted because the folder is shared by every call for that device; the ownership
    // check below then decides whether an existing folder may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        vmplat::SetLastErrorFromErrno(errno);
        return std::string();
    }
    return IsOwnFolder(folder) ? folder : std::string();
}
