// Which folders a walk over a tree may enter, and which files it takes. It
// stays on the file system of the folder it starts from, as find -xdev does:
// a folder on another device, or one that the mount table lists as a mount
// point of its own, is left out (a drive of the design is one volume, but here
// a folder of "/" would reach /proc, /sys and the other disks). A file lies
// on the file system of the folder it is listed in, told by the mount table
// where the file tells another device number than the walk's folders: an
// overlay whose layers lie on different file systems (VmFileSystems.h) gives
// its files the numbers of their layers, while a file that is a mount point
// of its own is left out. Each folder is entered once, so a tree that loops
// back on itself (a bind mount) still ends.
// Links are never entered: the listing does not take them for folders. The
// files taken are the regular files on that file system but the engine's
// journals: every walk (encrypting, decrypting, copying, collecting) takes
// the same.
#pragma once

#include "VaultionproMobile/files/VmFolderListing.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

class CVmWalkFence {
public:
    // Starts at the folder, which counts as entered. False when it cannot be
    // read or is no folder; then no folder may be entered.
    bool Start(const std::string& folder);
    // Whether the folder, as listed at the path, may be entered; marks it
    // entered when so.
    bool Enter(const std::string& path, const VmFolderEntry& entry);
    // Whether the walk takes the entry, as listed at the path in a folder it
    // entered, as a file.
    bool TakesFile(const std::string& path, const VmFolderEntry& entry) const;

private:
    bool m_started = false;
    std::uint64_t m_device = 0;
    std::string m_mountPoint;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_entered;
};
