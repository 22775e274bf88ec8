/*
 * Keeps a walk on one file system. Start records the first folder's device, mount point and
 * (device, inode) pair. Enter admits only folders with the same device and mount point, and each
 * folder only once. TakesFile judges the files listed in the folders that were admitted.
 */
#include "VaultionproMobile/files/VmWalkFence.h"

#include "VaultionproMobile/files/VmMountPoint.h"
#include "encryption/translation/VmTranslationJournal.h"

bool CVmWalkFence::Start(const std::string& folder)
{
    m_started = false;
    m_entered.clear();
    VmFolderEntry entry;
    if (!VmStatEntry(VmTrimSeparators(folder), entry) || entry.kind != VmEntryKind::Folder) return false;
    m_device = entry.device;
    m_mountPoint = VmMountPointOf(folder);
    m_entered.emplace(entry.device, entry.inode);
    m_started = true;
    return true;
}

bool CVmWalkFence::Enter(const std::string& path, const VmFolderEntry& entry)
{
    if (!m_started || entry.kind != VmEntryKind::Folder || entry.device != m_device) return false;
    if (VmMountPointOf(path) != m_mountPoint) return false;
    return m_entered.emplace(entry.device, entry.inode).second;
}

bool CVmWalkFence::TakesFile(const std::string& path, const VmFolderEntry& entry) const
{
    if (!m_started || entry.kind != VmEntryKind::File || IsVmJournalName(entry.name)) return false;
    // A file reporting another device, as an overlay's layer files do, is still taken if the mount
    // table puts it under the walk's mount point.
    return entry.device == m_device || VmMountPointOf(path) == m_mountPoint;
}
