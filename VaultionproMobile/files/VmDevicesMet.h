// The devices an action's items lay on as its work met them, so that an item
// that fails tells whether its device went (pulled, detached, its driver
// ended) or the item alone did: also one the action reaches once the device
// is gone, which it can no longer read, and a copy it was making there. Each
// folder met keeps the device last met at it, and so does the deepest folder
// that holds every folder met on one device, which lay on that device too. A
// stick pulled and put back comes back as another device at the same
// folders: once met there, it is the one asked about, while a folder below
// that it has not reached still tells of the device met there.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CVmDevicesMet {
public:
    // The folder (an absolute path) lay on the device.
    void Note(const std::string& folder, std::uint64_t device);
    // Whether the device last met at the deepest folder noted that holds the
    // path is no longer there (vmplat::IsVolumeGone, asked of that folder,
    // which lay on the device whatever a link at the path reaches); false
    // where no folder noted holds it.
    bool IsGone(const std::string& path) const;

private:
    // Folder -> the device last met there.
    std::map<std::string, std::uint64_t> m_folders;
    // Device -> the deepest folder that holds every folder met on it.
    std::map<std::uint64_t, std::string> m_holding;
};
