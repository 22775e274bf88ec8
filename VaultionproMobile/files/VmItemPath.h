// An item's path as its device names it. FAT and exFAT ignore the case of
// names (the file systems that hand out inode numbers anew, FileNumbers.h,
// which is how the rename tells a name of the item's own), so there a path
// spelled otherwise below the device's mount point names the same item: a
// record kept under one spelling is found under another.
#pragma once

#include <optional>
#include <string>

// Whether two names are one to a device that ignores case. Names that are
// not text compare as they fold in Qt.
bool VmSameNameIgnoringCase(const std::string& one, const std::string& other);

class CVmItemPath {
public:
    // `formerPath`: where the program's rename took the item from; what is
    // recorded at or below it is the item's own, however it is spelled.
    explicit CVmItemPath(std::string path, std::string formerPath = std::string());

    // Whether the recorded path names the item or something below it.
    bool Names(const std::string& recorded) const;

private:
    // The device is asked once, and only when a path spelled otherwise
    // comes up.
    struct Device {
        bool ignoresCase = false;
        std::string mountPoint;
    };
    const Device& DeviceOf() const;
    // Whether the recorded path names the item or something below it, case
    // ignored.
    bool IsSpelledOtherwise(const std::string& recorded) const;

    std::string m_path;
    std::string m_formerPath;
    mutable std::optional<Device> m_device;
};
