#include "VaultionproMobile/files/VmDevicesMet.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "platform/Volume.h"

void CVmDevicesMet::Note(const std::string& folder, std::uint64_t device)
{
    const std::string at = VmTrimSeparators(folder);
    const auto [known, added] = m_devices.try_emplace(device, at);
    if (added) return;
    // Paths are absolute: "/" holds them all.
    while (!known->second.empty() && !VmIsAtOrBelow(at, known->second)) known->second = VmParentOf(known->second);
}

bool CVmDevicesMet::IsGone(const std::string& path) const
{
    const std::pair<const std::uint64_t, std::string>* deepest = nullptr;
    for (const auto& noted : m_devices) {
        if (VmIsAtOrBelow(path, noted.second) && (!deepest || noted.second.size() > deepest->second.size()))
            deepest = &noted;
    }
    return deepest != nullptr && vmplat::IsVolumeGone(deepest->second, deepest->first);
}
