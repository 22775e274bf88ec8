#include "VaultionproMobile/files/VmItemDevices.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "platform/Volume.h"

void CVmItemDevices::Record(const std::string& path)
{
    VmFolderEntry entry;
    if (VmStatEntry(path, entry)) {
        m_devices.insert_or_assign(path, entry.device);
    } else {
        m_devices.erase(path);
    }
}

void CVmItemDevices::Erase(const std::string& path) { m_devices.erase(path); }

void CVmItemDevices::Rename(const std::string& from, const std::string& to) { VmRenameInRecords(m_devices, from, to); }

bool CVmItemDevices::IsGone(const std::string& path) const
{
    const auto recorded = m_devices.find(path);
    return recorded != m_devices.end() && vmplat::IsVolumeGone(path, recorded->second);
}
