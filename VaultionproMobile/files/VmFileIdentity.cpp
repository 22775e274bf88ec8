#include "VaultionproMobile/files/VmFileIdentity.h"

#include "platform/FileNumbers.h"
#include "platform/Volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <utility>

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
    const std::string& was = recorded.fileSystem.identity;
    const std::string& is = now.fileSystem.identity;
    if (!was.empty() && !is.empty()) return was == is;
    return recorded.device == now.device;
}

}  // namespace

void CVmFileIdentities::FileSystemOf(const std::string& path, std::uint64_t device, VmFileSystemMet& fileSystem,
                                     Numbering& numbering)
{
    // Asked of the folder, as the record is looked at again: a link at the
    // path may lead anywhere.
    const std::string folder = VmParentOf(path);
    vmplat::VolumeReached reached;
    if (m_fileSystems.Read(folder, fileSystem, reached) == vmplat::VolumeLookUp::Reached &&
        vmplat::LiesOnVolume(path, device, reached)) {
        if (const std::optional<std::int64_t> step = StepOf(reached, folder)) {
            numbering = {*step, m_fileSystems.RenumbersFolders(reached, folder)};
            return;
        }
    } else {
        // The folder leads elsewhere by now (its device pulled, another at
        // its place): the item's own number, with no identity to hold
        // against another's.
        fileSystem = {device, std::string()};
    }
    // Its driver may have ended: what was read of the device while it
    // answered, not what an ask that fails returns.
    const auto last = m_lastSteps.find(fileSystem.device);
    numbering = {last != m_lastSteps.end() ? last->second : vmplat::RenumberedTimeStep(folder), false};
}

std::optional<std::int64_t> CVmFileIdentities::StepOf(const vmplat::VolumeReached& volume, const std::string& folder)
{
    const std::optional<std::int64_t> step = m_fileSystems.StepOf(volume, folder);
    // The latest fact of the number: the file system reached there last.
    if (step) m_lastSteps.insert_or_assign(volume.device, *step);
    return step;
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
    VmFileSystemMet fileSystem;
    Numbering numbering;
    FileSystemOf(path, entry.device, fileSystem, numbering);
    Fill(entry.kind == VmEntryKind::Folder, entry.device, entry.inode, info, numbering, identity);
    identity.fileSystem = std::move(fileSystem);
    return true;
}

void CVmFileIdentities::FromState(const std::string& path, const struct statx& state, VmFileIdentity& identity)
{
    const std::uint64_t device = makedev(state.stx_dev_major, state.stx_dev_minor);
    VmFileSystemMet fileSystem;
    Numbering numbering;
    FileSystemOf(path, device, fileSystem, numbering);
    Fill(S_ISDIR(state.stx_mode), device, state.stx_ino, state, numbering, identity);
    identity.fileSystem = std::move(fileSystem);
}

vmplat::VolumeLookUp CVmFileIdentities::LookUpVolumeOf(const std::string& path, const VmFileIdentity& recorded)
{
    std::string volume;
    return LookUpVolumeOf(path, recorded, volume);
}

vmplat::VolumeLookUp CVmFileIdentities::LookUpVolumeOf(const std::string& path, const VmFileIdentity& recorded,
                                                       std::string& volume)
{
    const std::string folder = VmParentOf(path);
    vmplat::VolumeReached now;
    const vmplat::VolumeLookUp found = m_fileSystems.LookUp(folder, recorded.fileSystem, now, volume);
    if (found != vmplat::VolumeLookUp::Reached || !volume.empty()) return found;
    // Told by its number alone: a file system of another kind at the number
    // is not the one recorded.
    const std::optional<std::int64_t> step = StepOf(now, folder);
    return step && *step != recorded.renumbered ? vmplat::VolumeLookUp::Gone : found;
}

VmItemLook CVmFileIdentities::Look(const std::string& path, const VmFileIdentity& recorded, VmFolderEntry& entry,
                                   VmFileIdentity& now)
{
    std::string volume;
    if (LookUpVolumeOf(path, recorded, volume) == vmplat::VolumeLookUp::Gone) return VmItemLook::DeviceGone;
    VmItemLook look = VmItemLook::Nothing;
    struct statx info {};
    if (ReadState(path, entry, info)) {
        // On the file system recorded, which numbers items as the record
        // read of it; a folder whose number the record does not keep is on
        // one that hands out folders' numbers anew.
        const Numbering numbering{recorded.renumbered, recorded.folder && !recorded.numbered};
        Fill(entry.kind == VmEntryKind::Folder, entry.device, entry.inode, info, numbering, now);
        now.fileSystem = {recorded.fileSystem.device, volume};
        look = VmIsSameFile(recorded, now) ? VmItemLook::Same : VmItemLook::Another;
    }
    // Read from what the kernel kept of a file system whose driver ended
    // just then, it tells nothing of the item.
    if (look != VmItemLook::Same && LookUpVolumeOf(path, recorded, volume) == vmplat::VolumeLookUp::Gone)
        return VmItemLook::DeviceGone;
    return look;
}

void CVmFileIdentities::Fill(bool folder, std::uint64_t device, std::uint64_t inode, const struct statx& info,
                             const Numbering& numbering, VmFileIdentity& identity)
{
    identity = VmFileIdentity{};
    identity.folder = folder;
    identity.device = device;
    identity.inode = inode;
    identity.renumbered = numbering.renumbered;
    identity.numbered = numbering.renumbered == 0 && !(folder && numbering.foldersRenumbered);
    identity.timeStep = numbering.renumbered == 0 ? kNumberedTimeStep : numbering.renumbered;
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
