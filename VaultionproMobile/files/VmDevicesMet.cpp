#include "VaultionproMobile/files/VmDevicesMet.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "platform/Volume.h"

#include <utility>

void CVmDevicesMet::Note(const std::string& folder, std::uint64_t device)
{
    const std::string at = VmTrimSeparators(folder);
    m_folders.insert_or_assign(at, device);
    const auto [holding, added] = m_holding.try_emplace(device, at);
    if (added || VmIsAtOrBelow(at, holding->second)) return;
    // Paths are absolute: "/" holds them all.
    while (!holding->second.empty() && !VmIsAtOrBelow(at, holding->second))
        holding->second = VmParentOf(holding->second);
    // The folders it met lie on it now, and so does the one that holds them.
    m_folders.insert_or_assign(holding->second, device);
}

bool CVmDevicesMet::IsGone(const std::string& path) const
{
    for (std::string folder = VmTrimSeparators(path); !folder.empty();) {
        if (const auto met = m_folders.find(folder); met != m_folders.end())
            return vmplat::IsVolumeGone(met->first, met->second);
        std::string parent = VmParentOf(folder);
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return false;
}
