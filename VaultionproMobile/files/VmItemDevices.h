// The device each item of a list lay on when the list took it (its device
// number), so that the close tells an item whose device is gone (pulled,
// detached, or its driver ended) from one deleted from a device that is still
// there (vmplat::IsVolumeGone).
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CVmItemDevices {
public:
    // The device the item lies on now; nothing where it cannot be read.
    void Record(const std::string& path);
    // The device the item lay on, read while it was there.
    void Record(const std::string& path, std::uint64_t device) { m_devices.insert_or_assign(path, device); }
    void Erase(const std::string& path);
    void Clear() { m_devices.clear(); }
    // The item `from` was renamed to `to`: its record and those below it
    // follow.
    void Rename(const std::string& from, const std::string& to);

    // Whether the device the item lay on is no longer there; false for an
    // item not recorded.
    bool IsGone(const std::string& path) const;

private:
    std::map<std::string, std::uint64_t> m_devices;
};
