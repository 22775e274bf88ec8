// The file system each item of a list lay on when the list took it, as the
// folder that tells it told it (VmFileSystems.h): a file's folder, or the
// folder itself, which may be a stick's own. So the close tells an item whose
// device is gone (pulled, detached, its driver ended), or whose place another
// file system took (another stick, the computer's disk beneath the empty
// folder a stick was mounted on), from one deleted from a device that is
// still there; a stick put back, whatever its number, is still the item's.
#pragma once

#include "VaultionproMobile/files/VmFileSystems.h"

#include <map>
#include <string>

class CVmItemDevices {
public:
    // The file system the item lies on now; nothing where the item cannot be
    // read.
    void Record(const std::string& path);
    // The file system the file lay on, read while it was there.
    void Record(const std::string& path, const VmFileSystemMet& fileSystem);
    void Erase(const std::string& path);
    void Clear() { m_items.clear(); }
    // The item `from` was renamed to `to`: its record and those below it
    // follow.
    void Rename(const std::string& from, const std::string& to);

    // Whether the file system the item lay on is no longer there, asked of
    // the folder that told it (links on the way followed, the nearest folder
    // still there where it went); false for an item not recorded, and where
    // it cannot be told.
    bool IsGone(const std::string& path) const;

private:
    struct Recorded {
        VmFileSystemMet fileSystem;
        // A folder tells its own file system, a file its folder's.
        bool folder = false;
    };

    std::map<std::string, Recorded> m_items;
    mutable CVmFileSystems m_fileSystems;
};
