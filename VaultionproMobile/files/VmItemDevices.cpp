/*
 * Keeps, for each path, the file system its item lay on, read at the folder that tells it: the
 * item itself if it is a folder, else its parent. IsGone later asks that same folder whether the
 * recorded file system is still there. Rename carries records at and below the old path along.
 */
#include "VaultionproMobile/files/VmItemDevices.h"

#include "VaultionproMobile/files/VmFolderListing.h"

namespace {

std::string TellingFolder(const std::string& path, bool folder) { return folder ? path : VmParentOf(path); }

}  // namespace

void CVmItemDevices::Record(const std::string& path)
{
    VmFolderEntry entry;
    if (!VmStatEntry(path, entry)) {
        // An item that cannot be read also loses any earlier record.
        m_items.erase(path);
        return;
    }
    Recorded recorded;
    recorded.folder = entry.kind == VmEntryKind::Folder;
    // Where its folder cannot be reached, the item's own number.
    if (m_fileSystems.Read(TellingFolder(path, recorded.folder), recorded.fileSystem) != vmplat::VolumeLookUp::Reached)
        recorded.fileSystem = {entry.device, std::string()};
    m_items.insert_or_assign(path, std::move(recorded));
}

void CVmItemDevices::Record(const std::string& path, const VmFileSystemMet& fileSystem)
{
    // Recorded as a file, so IsGone asks its parent folder.
    m_items.insert_or_assign(path, Recorded{fileSystem, false});
}

void CVmItemDevices::Erase(const std::string& path) { m_items.erase(path); }

void CVmItemDevices::Rename(const std::string& from, const std::string& to) { VmRenameInRecords(m_items, from, to); }

bool CVmItemDevices::IsGone(const std::string& path) const
{
    const auto recorded = m_items.find(path);
    // An unrecorded path and an Untold result both give false.
    return recorded != m_items.end() && m_fileSystems.LookUp(TellingFolder(path, recorded->second.folder),
                                                             recorded->second.fileSystem) == vmplat::VolumeLookUp::Gone;
}
