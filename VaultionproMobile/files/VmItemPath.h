// An item's path as its device names it. FAT and exFAT ignore the case of
// names (the file systems that hand out inode numbers anew, FileNumbers.h,
// which is how the rename tells a name of the item's own), so there a path
// spelled otherwise below the device's mount point may name the same item: a
// record kept under one spelling is found under another. Which spellings are
// one name is the device's to say: exFAT compares names through an up-case
// table that takes fewer letters for one than Unicode's case folding does
// (it holds ß and ẞ, µ and μ, the Kelvin sign and K, ſ and s, ǅ and ǆ as two
// names), so the device is asked; where it cannot be asked, only ASCII
// letters are one in either case. A record of another item is kept: one kept
// wrongly is looked at for nothing at close, one dropped wrongly would lose
// its file from the close.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Whether the device takes the name `other` in the folder for its entry
// `own`, as it says it (its listing, since a driver may number every
// spelling apart, as libfuse 2 does): nothing there is spelled `other`, the
// only entry `other` may be another spelling of is `own`, and `other` finds
// an entry. Nothing where the device cannot be asked (the folder cannot be
// read, or the look-up fails otherwise than finding nothing).
std::optional<bool> VmIsOtherSpellingOf(const std::string& folder, const std::string& own, const std::string& other);

// The path with each name folded as Qt folds case, code point by code point,
// and no empty names ("/" folds to ""): every path a device may take for the
// path, or for one below it, folds to the path's folded form, or to one
// below it. Two names a device that ignores case may take for one fold alike.
std::string VmFoldedPath(std::string_view path);

class CVmItemPath {
public:
    // `formerPath`: where the program's rename took the item from; what is
    // recorded at or below it is the item's own, however it is spelled.
    explicit CVmItemPath(std::string path, std::string formerPath = std::string());

    // Whether the recorded path names the item or something below it.
    bool Names(const std::string& recorded) const;
    const std::string& GetPath() const { return m_path; }

private:
    // The device is asked once, and only when a path spelled otherwise
    // comes up.
    struct Device {
        bool ignoresCase = false;
        std::string mountPoint;
    };
    const Device& DeviceOf() const;
    // Whether the recorded path may name the item or something below it,
    // case ignored as Unicode folds it, which takes more letters for one
    // than any device does.
    bool IsSpelledOtherwise(const std::string& recorded) const;
    // Whether the device takes each name of the recorded path that is
    // spelled otherwise for the item's name there.
    bool DeviceTakesForItsOwn(const std::string& recorded) const;

    std::string m_path;
    std::string m_formerPath;
    mutable std::optional<Device> m_device;
    // The device's answers, by the depth of the name and its other spelling.
    mutable std::map<std::pair<std::size_t, std::string>, bool> m_answers;
};
