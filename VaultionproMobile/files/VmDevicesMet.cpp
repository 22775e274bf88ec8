#include "VaultionproMobile/files/VmDevicesMet.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "platform/VolumeIdentity.h"

#include <utility>

VmFileSystemMet CVmDevicesMet::Note(const std::string& folder, std::uint64_t device)
{
    const std::string at = VmTrimSeparators(folder);
    // Met there before as that number: whether it is the same mount still,
    // the file system there is asked when it matters (IsGone), before any
    // work that would record it.
    if (const auto recorded = m_folders.find(at); recorded != m_folders.end() && recorded->second.device == device)
        return {device, KnownOf(recorded->second, at).identity};
    // The mount the device is reached through there; where the folder is on
    // another device by now, the one met is known by its number alone.
    Met met{device, 0};
    if (vmplat::VolumeReached reached;
        vmplat::LookUpVolume(at, reached) == vmplat::VolumeLookUp::Reached && reached.device == device)
        met = reached;
    // Read while it is there.
    const VmFileSystemMet fileSystem{device, KnownOf(met, at).identity};
    Record(at, met);
    const auto [holding, added] = m_holding.try_emplace(met, at);
    if (added || VmIsAtOrBelow(at, holding->second)) return fileSystem;
    // Paths are absolute: "/" holds them all.
    while (!holding->second.empty() && !VmIsAtOrBelow(at, holding->second))
        holding->second = VmParentOf(holding->second);
    // The folders it met lie on it now, and so does the one that holds them.
    Record(holding->second, met);
    return fileSystem;
}

bool CVmDevicesMet::IsGone(const std::string& path)
{
    for (std::string folder = VmTrimSeparators(path); !folder.empty();) {
        if (const auto met = m_folders.find(folder); met != m_folders.end()) {
            vmplat::VolumeReached now;
            switch (vmplat::LookUpVolume(folder, now)) {
            case vmplat::VolumeLookUp::Reached: return !IsSameFileSystem(met->second, now, folder);
            case vmplat::VolumeLookUp::Gone: return true;
            case vmplat::VolumeLookUp::Untold: return false;
            }
        }
        std::string parent = VmParentOf(folder);
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return false;
}

const CVmDevicesMet::Known& CVmDevicesMet::KnownOf(const Met& met, const std::string& folder)
{
    const auto [known, added] = m_known.try_emplace(met);
    if (!added) return known->second;
    known->second.identity = vmplat::ReadVolumeIdentity(folder, met.device, &known->second.mountPoint);
    return known->second;
}

bool CVmDevicesMet::IsSameFileSystem(const Met& recorded, const Met& now, const std::string& folder)
{
    if (recorded == now) return true;
    // Read as it was first met, when it was there.
    const Known& was = m_known[recorded];
    const Known& is = KnownOf(now, folder);
    if (!was.identity.empty() && !is.identity.empty()) return was.identity == is.identity;
    // Never the file system the empty mount folder lies on.
    return !was.mountPoint.empty() && was.mountPoint == is.mountPoint;
}

void CVmDevicesMet::Record(const std::string& folder, const Met& met)
{
    const auto [recorded, added] = m_folders.try_emplace(folder, met);
    // Another file system met there leaves the folder telling of the first.
    if (!added && IsSameFileSystem(recorded->second, met, folder)) recorded->second = met;
}
