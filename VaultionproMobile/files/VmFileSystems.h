// The file system an item lies on, as told by the folder that holds it (or
// by the item itself, where it is a folder that may be a mount point),
// recorded while the program works on the item and held again later against
// what that folder tells then. Like with like, as find -xdev and du -x tell a
// file system by its folders: an overlay whose layers lie on different file
// systems (mounted without xino, as a live session's home is) gives its
// folders a device number of its own and its files the numbers of their
// layers, so an item's own number is held only against the item's.
//
// A file system is known by the identity it carries (its UUID or volume
// serial number, platform/VolumeIdentity.h) rather than by its device number
// or its folder: a stick put back comes back as another device, while another
// stick may come as the very number, or at the very folder. Where either of
// the two tells no identity (a FUSE file system of a driver's own, tmpfs, an
// overlay), the device number tells.
#pragma once

#include "platform/Volume.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct VmFileSystemMet {
    // The device number (st_dev) the folder told.
    std::uint64_t device = 0;
    // The identity the file system carries; empty where it tells none.
    std::string identity;
};

// Reads file systems at folders, each fact read once for each mount reached,
// the first time it is asked for, while the file system answers.
class CVmFileSystems {
public:
    // The file system the folder lies on now (vmplat::LookUpVolume: asked of
    // its driver, links on the way followed), with `reached` the volume
    // reached; `met` is filled where it is reached.
    vmplat::VolumeLookUp Read(const std::string& folder, VmFileSystemMet& met, vmplat::VolumeReached& reached);
    vmplat::VolumeLookUp Read(const std::string& folder, VmFileSystemMet& met);
    // Whether the file system recorded is the one at the folder now: Gone
    // where the look-up finds it gone (a device pulled, a driver ended) or
    // reaches another file system, Untold where that cannot be told.
    // `identity` receives the identity the file system reached carries,
    // read only where the record tells one.
    vmplat::VolumeLookUp LookUp(const std::string& folder, const VmFileSystemMet& recorded,
                                vmplat::VolumeReached& reached, std::string& identity);
    vmplat::VolumeLookUp LookUp(const std::string& folder, const VmFileSystemMet& recorded);

    // The identity the file system reached at the folder carries; "" where it
    // tells none.
    const std::string& IdentityOf(const vmplat::VolumeReached& volume, const std::string& folder);
    // Its time step where it hands out file numbers anew, 0 where it keeps
    // them (platform/FileNumbers.h); nothing where the ask fails, which is
    // kept nowhere.
    std::optional<std::int64_t> StepOf(const vmplat::VolumeReached& volume, const std::string& folder);
    // Whether it hands out its folders' numbers anew.
    bool RenumbersFolders(const vmplat::VolumeReached& volume, const std::string& folder);

private:
    struct Known {
        std::optional<std::string> identity;
        std::optional<std::int64_t> timeStep;
        std::optional<bool> foldersRenumbered;
    };

    std::map<vmplat::VolumeReached, Known> m_volumes;
};
