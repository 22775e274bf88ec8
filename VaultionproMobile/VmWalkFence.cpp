/*
 * Keeps a folder walk on the file system where it started and enters each folder once. Start
 * resets the state and must succeed before Enter accepts anything. Enter admits a folder only on
 * the start's device and mount point whose (device, inode) pair has not been seen, which stops
 * loops through links or repeated mounts.
 */
#include "VaultionproMobile/VmWalkFence.h"

#include "platform/Volume.h"

namespace {

// The mount point holding the path; empty when the mount table does not say.
std::string MountPointOf(const std::string& path)
{
    vmplat::VolumeInfo volume;
    return vmplat::GetVolumeInfoForPath(path, volume) ? volume.mountPoint : std::string();
}

}  // namespace

bool CVmWalkFence::Start(const std::string& folder)
{
    // Cleared first, so a failed Start leaves Enter refusing everything.
    m_started = false;
    m_entered.clear();
    VmFolderEntry entry;
    if (!VmStatEntry(VmTrimSeparators(folder), entry) || entry.kind != VmEntryKind::Folder) return false;
    m_device = entry.device;
    m_mountPoint = MountPointOf(folder);
    m_entered.emplace(entry.device, entry.inode);
    m_started = true;
    return true;
}

bool CVmWalkFence::Enter(const std::string& path, const VmFolderEntry& entry)
{
    if (!m_started || entry.kind != VmEntryKind::Folder || entry.device != m_device) return false;
    if (MountPointOf(path) != m_mountPoint) return false;
    // emplace's second is false for a pair already entered, so a folder reached a second way is
    // refused.
    return m_entered.emplace(entry.device, entry.inode).second;
}
