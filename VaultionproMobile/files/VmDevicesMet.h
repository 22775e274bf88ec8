// The file systems an action's items lay on as its work met them, so that an
// item that fails tells whether its device went (pulled, detached, its
// driver ended) or the item alone did: also one the action reaches once the
// device is gone, which it can no longer read, and a copy it was making
// there. Each folder met keeps the file system met at it, and so does the
// deepest folder that holds every folder met on one, which lay on it too.
//
// A file system is known by the identity it carries (its UUID or volume
// serial number, platform/VolumeIdentity.h), read once for each mount the
// action meets, not by the device number or the folder it is reached at. A
// stick pulled and put back comes back as another device, or as the same
// number mounted anew: met at a folder of its own, it is the one asked about
// there, whatever its number. The computer's disk under the empty folder a
// stick was mounted on, or another stick mounted there, is not the stick:
// the folder still tells of the stick, which is no longer there. Where either
// of the two tells no identity, only a file system mounted at the very
// folder the one before was mounted at stands for it.
#pragma once

#include "VaultionproMobile/files/VmFileSystems.h"
#include "platform/Volume.h"

#include <map>
#include <string>

class CVmDevicesMet {
public:
    // The folder (an absolute path) lay on the device, which the work read
    // there (the folder's own number, not that of a file in it: an overlay
    // gives its files other numbers than its folders, VmFileSystems.h).
    // Returns the file system as the action knows it there: the device and
    // the identity it carries, for a record that outlives the action.
    VmFileSystemMet Note(const std::string& folder, std::uint64_t device);
    // Whether the file system met at the deepest folder noted that holds the
    // path is no longer there: that folder's look-up finds its device gone,
    // or reaches another file system (vmplat::LookUpVolume, asked of the
    // folder, which lay on it whatever a link at the path reaches); false
    // where no folder noted holds it, or where it cannot be told.
    bool IsGone(const std::string& path);

private:
    // What tells a file system met from another, read as it was first met.
    struct Known {
        // Empty where it tells none.
        std::string identity;
        // Where it was mounted; empty where that could not be read.
        std::string mountPoint;
    };
    using Met = vmplat::VolumeReached;

    // What is known of the file system, read at the folder the first time
    // it is met.
    const Known& KnownOf(const Met& met, const std::string& folder);
    // Whether `now`, met at the folder, is the file system `recorded` was.
    bool IsSameFileSystem(const Met& recorded, const Met& now, const std::string& folder);
    // The folder lay on the file system: recorded so where nothing else was
    // met there, or where it is the one met there before.
    void Record(const std::string& folder, const Met& met);

    std::map<std::string, Met> m_folders;
    // File system -> the deepest folder that holds every folder met on it.
    std::map<Met, std::string> m_holding;
    std::map<Met, Known> m_known;
};
