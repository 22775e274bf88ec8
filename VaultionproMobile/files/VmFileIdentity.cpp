#include "VaultionproMobile/files/VmFileIdentity.h"

#include "platform/FileNumbers.h"
#include "platform/Volume.h"
#include "platform/VolumeIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::int64_t Nanoseconds(const statx_timestamp& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Where numbers stay, birth times are stored to the nanosecond or, on NTFS,
// to 100 ns, while the kernel hands out a nanosecond stamp as it makes the
// file; a file made later is made at least a tick of its clock later.
constexpr std::int64_t kNumberedBirthStep = 1000;
// Where numbers stay but no birth time is told, the file systems keep times
// to the second (ext2, ext3, ext4 with small inodes) or finer.
constexpr std::int64_t kNumberedTimeStep = 1000000000;

bool WithinStep(std::int64_t recorded, std::int64_t now, std::int64_t step)
{
    return (recorded > now ? recorded - now : now - recorded) < step;
}

bool IsSameVolume(const VmFileIdentity& recorded, const VmFileIdentity& now)
{
    if (!recorded.volume.empty() && !now.volume.empty()) return recorded.volume == now.volume;
    return recorded.device == now.device;
}

}  // namespace

std::optional<std::int64_t> CVmFileIdentities::StepOf(const vmplat::VolumeReached& volume, const std::string& folder)
{
    Known& known = m_volumes[volume];
    if (!known.timeStep) known.timeStep = vmplat::AskRenumberedTimeStep(folder);
    // The latest fact of the number: the file system reached there last.
    if (known.timeStep) m_lastSteps.insert_or_assign(volume.device, *known.timeStep);
    return known.timeStep;
}

const std::string& CVmFileIdentities::IdentityOf(const vmplat::VolumeReached& volume, const std::string& folder)
{
    Known& known = m_volumes[volume];
    if (!known.identity) known.identity = vmplat::ReadVolumeIdentity(folder, volume.device);
    return *known.identity;
}

std::int64_t CVmFileIdentities::TimeStepOf(std::uint64_t device, const std::string& path)
{
    // Known by the file system, not by its number: an exFAT stick may come
    // as the device number an ext4 stick had before.
    vmplat::VolumeReached volume;
    if (vmplat::LookUpVolume(path, volume) == vmplat::VolumeLookUp::Reached && volume.device == device) {
        if (const std::optional<std::int64_t> step = StepOf(volume, path)) return *step;
    }
    // Its driver may have ended: what was read of the device while it
    // answered, not what an ask that fails returns.
    if (const auto last = m_lastSteps.find(device); last != m_lastSteps.end()) return last->second;
    return vmplat::RenumberedTimeStep(path);
}

bool CVmFileIdentities::ReadState(const std::string& path, VmFolderEntry& entry, struct statx& info)
{
    if (!VmStatEntry(path, entry)) return false;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_SIZE | STATX_MTIME | STATX_NLINK,
                &info) != 0)
        info.stx_mask = 0;
    return true;
}

bool CVmFileIdentities::Read(const std::string& path, VmFolderEntry& entry, VmFileIdentity& identity)
{
    struct statx info {};
    if (!ReadState(path, entry, info)) return false;
    const bool folder = entry.kind == VmEntryKind::Folder;
    // Asked of the folder: statfs would follow a link at the path.
    Fill(folder, entry.device, entry.inode, info, TimeStepOf(entry.device, folder ? path : VmParentOf(path)), identity);
    return true;
}

void CVmFileIdentities::FromState(const std::string& path, const struct statx& state, VmFileIdentity& identity)
{
    const bool folder = S_ISDIR(state.stx_mode);
    const std::uint64_t device = makedev(state.stx_dev_major, state.stx_dev_minor);
    Fill(folder, device, state.stx_ino, state, TimeStepOf(device, folder ? path : VmParentOf(path)), identity);
}

void CVmFileIdentities::ReadVolume(const std::string& path, VmFileIdentity& identity)
{
    // Asked of the folder: the mount table resolves a link at the path.
    identity.volume = vmplat::ReadVolumeIdentity(identity.folder ? path : VmParentOf(path), identity.device);
}

vmplat::VolumeLookUp CVmFileIdentities::LookUpVolumeOf(const std::string& path, const VmFileIdentity& recorded)
{
    std::string volume;
    return LookUpVolumeOf(path, recorded, volume);
}

vmplat::VolumeLookUp CVmFileIdentities::LookUpVolumeOf(const std::string& path, const VmFileIdentity& recorded,
                                                       std::string& volume)
{
    volume.clear();
    // The folder holding the item lay on its file system: a link at the path
    // may lead anywhere.
    const std::string folder = VmParentOf(path);
    vmplat::VolumeReached now;
    const vmplat::VolumeLookUp found = vmplat::LookUpVolume(folder, now);
    if (found != vmplat::VolumeLookUp::Reached) return found;
    if (!recorded.volume.empty()) volume = IdentityOf(now, folder);
    if (!volume.empty()) return volume == recorded.volume ? found : vmplat::VolumeLookUp::Gone;
    if (now.device != recorded.device) return vmplat::VolumeLookUp::Gone;
    // A file system of another kind at the number is not the one recorded.
    const std::optional<std::int64_t> step = StepOf(now, folder);
    if (step && (*step == 0 ? !recorded.numbered : recorded.numbered || *step != recorded.timeStep))
        return vmplat::VolumeLookUp::Gone;
    return found;
}

VmItemLook CVmFileIdentities::Look(const std::string& path, const VmFileIdentity& recorded, VmFolderEntry& entry,
                                   VmFileIdentity& now)
{
    std::string volume;
    if (LookUpVolumeOf(path, recorded, volume) == vmplat::VolumeLookUp::Gone) return VmItemLook::DeviceGone;
    VmItemLook look = VmItemLook::Nothing;
    struct statx info {};
    if (ReadState(path, entry, info)) {
        // On the file system recorded, which numbers files and keeps times
        // as the record read of it.
        Fill(entry.kind == VmEntryKind::Folder, entry.device, entry.inode, info,
             recorded.numbered ? 0 : recorded.timeStep, now);
        now.volume = volume;
        look = VmIsSameFile(recorded, now) ? VmItemLook::Same : VmItemLook::Another;
    }
    // Read from what the kernel kept of a file system whose driver ended
    // just then, it tells nothing of the item.
    if (look != VmItemLook::Same && LookUpVolumeOf(path, recorded, volume) == vmplat::VolumeLookUp::Gone)
        return VmItemLook::DeviceGone;
    return look;
}

void CVmFileIdentities::Fill(bool folder, std::uint64_t device, std::uint64_t inode, const struct statx& info,
                             std::int64_t renumbered, VmFileIdentity& identity)
{
    identity = VmFileIdentity{};
    identity.folder = folder;
    identity.device = device;
    identity.inode = inode;
    identity.numbered = renumbered == 0;
    identity.timeStep = identity.numbered ? kNumberedTimeStep : renumbered;
    if ((info.stx_mask & STATX_BTIME) != 0) identity.born = Nanoseconds(info.stx_btime);
    if ((info.stx_mask & STATX_SIZE) != 0) identity.size = info.stx_size;
    if ((info.stx_mask & STATX_MTIME) != 0) identity.modified = Nanoseconds(info.stx_mtime);
    if ((info.stx_mask & STATX_NLINK) != 0) identity.links = info.stx_nlink;
}

bool VmIsSameFile(const VmFileIdentity& recorded, const VmFileIdentity& now)
{
    if (recorded.folder != now.folder || !IsSameVolume(recorded, now) || recorded.numbered != now.numbered)
        return false;
    if (recorded.numbered && recorded.inode != now.inode) return false;
    // A file with a second name is not the program's alone.
    if (!now.folder && now.links > 1) return false;
    // Told when recorded, the birth time tells the item, read as finely as
    // the file system stores it: the stamp read while the kernel still
    // caches the entry can be finer. Where numbers stay, the file system
    // that tells it keeps the modification time as finely.
    std::int64_t timeStep = recorded.timeStep;
    if (recorded.born != 0) {
        const std::int64_t bornStep = recorded.numbered ? kNumberedBirthStep : recorded.timeStep;
        if (now.born == 0 || !WithinStep(recorded.born, now.born, bornStep)) return false;
        // A folder changes with what the user puts into it, which the close
        // looks at on its own.
        if (recorded.folder) return true;
        timeStep = bornStep;
    }
    // Without one, a number given again, or a path, may name another's item.
    const bool sameTime = WithinStep(recorded.modified, now.modified, timeStep);
    return recorded.folder ? sameTime : sameTime && now.size == recorded.size;
}

bool VmIsSameFileInPlace(const VmFileIdentity& recorded, const VmFileIdentity& now)
{
    VmFileIdentity unchanged = now;
    unchanged.size = recorded.size;
    unchanged.modified = recorded.modified;
    return VmIsSameFile(recorded, unchanged);
}
