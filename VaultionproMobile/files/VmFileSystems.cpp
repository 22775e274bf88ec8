/*
 * Reads the file system at a folder and later checks a record against what the folder tells now.
 * Read pairs the device number of the volume reached with the identity that volume carries. LookUp
 * compares by identity where the record holds one and the volume tells one, and by device number
 * otherwise. Facts about each reached volume are kept in m_volumes and read only the first time
 * they are asked for.
 */
#include "VaultionproMobile/files/VmFileSystems.h"

#include "platform/FileNumbers.h"
#include "platform/VolumeIdentity.h"

vmplat::VolumeLookUp CVmFileSystems::Read(const std::string& folder, VmFileSystemMet& met,
                                          vmplat::VolumeReached& reached)
{
    const vmplat::VolumeLookUp found = vmplat::LookUpVolume(folder, reached);
    // `met` is written only when the volume is reached; on any other result it keeps what the
    // caller put there.
    if (found == vmplat::VolumeLookUp::Reached) met = {reached.device, IdentityOf(reached, folder)};
    return found;
}

vmplat::VolumeLookUp CVmFileSystems::Read(const std::string& folder, VmFileSystemMet& met)
{
    vmplat::VolumeReached reached;
    return Read(folder, met, reached);
}

vmplat::VolumeLookUp CVmFileSystems::LookUp(const std::string& folder, const VmFileSystemMet& recorded,
                                            vmplat::VolumeReached& reached, std::string& identity)
{
    identity.clear();
    const vmplat::VolumeLookUp found = vmplat::LookUpVolume(folder, reached);
    if (found != vmplat::VolumeLookUp::Reached) return found;
    // The identity is read only when the record holds one. An empty identity on either side falls
    // back to the device number. So a stick put back under another device number still matches by
    // its identity.
    if (!recorded.identity.empty()) identity = IdentityOf(reached, folder);
    if (!identity.empty()) return identity == recorded.identity ? found : vmplat::VolumeLookUp::Gone;
    return reached.device == recorded.device ? found : vmplat::VolumeLookUp::Gone;
}

vmplat::VolumeLookUp CVmFileSystems::LookUp(const std::string& folder, const VmFileSystemMet& recorded)
{
    vmplat::VolumeReached reached;
    std::string identity;
    return LookUp(folder, recorded, reached, identity);
}

const std::string& CVmFileSystems::IdentityOf(const vmplat::VolumeReached& volume, const std::string& folder)
{
    Known& known = m_volumes[volume];
    if (!known.identity) known.identity = vmplat::ReadVolumeIdentity(folder, volume.device);
    return *known.identity;
}

std::optional<std::int64_t> CVmFileSystems::StepOf(const vmplat::VolumeReached& volume, const std::string& folder)
{
    Known& known = m_volumes[volume];
    // A failed ask leaves timeStep empty, so the next call asks again. A success is kept.
    if (!known.timeStep) known.timeStep = vmplat::AskRenumberedTimeStep(folder);
    return known.timeStep;
}

bool CVmFileSystems::RenumbersFolders(const vmplat::VolumeReached& volume, const std::string& folder)
{
    Known& known = m_volumes[volume];
    if (!known.foldersRenumbered) known.foldersRenumbered = vmplat::RenumbersFolders(folder);
    return *known.foldersRenumbered;
}
