// The devices an action's items lay on as its work met them, each with the
// deepest folder that holds every folder met on it, so that an item that
// fails tells whether its device went (pulled, detached, its driver ended)
// or the item alone did: also one the action reaches once the device is
// gone, which it can no longer read, and a copy it was making there.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CVmDevicesMet {
public:
    // The folder (an absolute path) lay on the device.
    void Note(const std::string& folder, std::uint64_t device);
    // Whether the device of the deepest folder noted that holds the path is
    // no longer there (vmplat::IsVolumeGone, asked of that folder, which lay
    // on the device whatever a link at the path reaches); false where no
    // folder noted holds it.
    bool IsGone(const std::string& path) const;

private:
    std::map<std::uint64_t, std::string> m_devices;
};
