#include "VaultionproMobile/files/VmFileIdentity.h"

#include "platform/FileNumbers.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::int64_t BirthOf(const std::string& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
        (info.stx_mask & STATX_BTIME) == 0)
        return 0;
    return static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec;
}

}  // namespace

bool CVmFileIdentities::KeepsNumbers(std::uint64_t device, const std::string& path)
{
    const auto known = m_keepsNumbers.find(device);
    if (known != m_keepsNumbers.end()) return known->second;
    const bool keeps = !vmplat::RenumbersFiles(path);
    m_keepsNumbers.emplace(device, keeps);
    return keeps;
}

bool CVmFileIdentities::Read(const std::string& path, VmFolderEntry& entry, VmFileIdentity& identity)
{
    if (!VmStatEntry(path, entry)) return false;
    identity.device = entry.device;
    identity.inode = entry.inode;
    // Asked of the folder: statfs would follow a link at the path.
    identity.numbered = KeepsNumbers(entry.device, entry.kind == VmEntryKind::Folder ? path : VmParentOf(path));
    identity.born = identity.numbered ? 0 : BirthOf(path);
    return true;
}

bool VmIsSameFile(const VmFileIdentity& recorded, const VmFileIdentity& now)
{
    if (recorded.device != now.device || recorded.numbered != now.numbered) return false;
    if (recorded.numbered) return recorded.inode == now.inode;
    return recorded.born == 0 || now.born == 0 || recorded.born == now.born;
}
