// Which file an item is, told again later by a record the program keeps of
// a copy it made (a single file, or the items of a folder "Decrypt to"
// made), so that the close deletes only that. One rule, chosen
// by what the file system can tell:
// - where it keeps inode numbers, the device, the number and the birth time
//   where it tells one: a link, or another file put at the path since, even
//   one given the freed number again, is not the file;
// - FAT and exFAT hand out a new number whenever they read the entry again
//   (FileNumbers.h) and have no links, so a path names one file there: the
//   item at the path, of the same kind, born at the same moment where the
//   file system tells a birth time;
// - on every file system a file is also of the size and the modification
//   time it had when recorded, and has one name: a file changed since, in
//   place or not, or given a second name (a hard link, which leaves its bytes
//   under a name the program never made), is not it. The program marks its
//   own last write on a copy with a modification time no later write gives
//   (encryption/trailer/VmOwnWriteMark.h), so a write in the same second
//   still tells. Where no birth time is told, the number alone would take the
//   next file made at the path for the copy, as ext4 hands a freed number
//   out again at once. A folder is also of the modification time it had,
//   where no birth time is told, which changes whenever anything is put into
//   it, taken from it or renamed in it: a folder made at its path since, or
//   one changed so, is not it there (the close looks closer at a copied
//   folder whose time alone moved, VmCreatedTree.h).
// A record holds the file system the item lies on as the folder holding it
// told it (VmFileSystems.h), with the identity that file system carries,
// which, where both tell one, takes the place of the item's device: a stick
// put back comes back as another device, and another stick may come as the
// very device number. An overlay hands out its folders' numbers anew (its
// files keep theirs): a folder there is known as one of FAT is.
// Times are compared at the file system's own step, since a time read while
// the kernel still caches the entry can be finer than the one stored.
//
// A recorded item is looked at again by its file system first, then by
// itself (CVmFileIdentities::Look). A file system whose driver ended no
// longer answers, while the kernel still tells a file's attributes from its
// cache for a while; another file system may stand at the place. Either way
// the item's device is no longer there, whatever its attributes say: it is
// "changed or replaced" only where its own file system answers. What a file
// system keeps (numbers, time steps) is what the record read of it while it
// was there, never what an ask that fails returns.
#pragma once

#include "VaultionproMobile/files/VmFileSystems.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "platform/Volume.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct VmFileIdentity {
    bool folder = false;
    // The item's own device number (st_dev) and inode number.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Whether the number stays the item's (see above).
    bool numbered = true;
    // Nanoseconds since 1970; 0 when the file system does not tell.
    std::int64_t born = 0;
    // Its size and last change (nanoseconds since 1970), and how finely the
    // file system keeps that time.
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t timeStep = 0;
    // Its names (hard links); 0 when the file system does not tell.
    std::uint32_t links = 0;
    // The file system it lies on, as the folder holding it told it, and
    // its time step there where it hands out file numbers anew, 0 where it
    // keeps them (platform/FileNumbers.h).
    VmFileSystemMet fileSystem;
    std::int64_t renumbered = 0;
};

// What stands at a recorded item's path now, its file system asked first.
enum class VmItemLook {
    // The file system the item was recorded on no longer answers there (its
    // device pulled, its driver ended), or another stands in its place.
    DeviceGone,
    // Its file system answers, and nothing is at the path.
    Nothing,
    // Another item, or the item changed (VmIsSameFile).
    Another,
    Same,
};

// Reads identities, asking each file system once whether it keeps numbers,
// how finely it keeps times where it does not, and the identity it carries.
class CVmFileIdentities {
public:
    // The entry at the path itself (a link is not followed) and its
    // identity; false when there is nothing there.
    bool Read(const std::string& path, VmFolderEntry& entry, VmFileIdentity& identity);
    // The identity of the item at the path from its state as read elsewhere
    // (the descriptor of a write of the program's own).
    void FromState(const std::string& path, const struct statx& state, VmFileIdentity& identity);

    // Whether the file system the record was made on still answers at the
    // path: asked of its driver at the folder that holds the item, as the
    // record was made (VmFileSystems.h). Gone where that look-up fails as it
    // does on a device gone, or reaches another file system: one whose
    // identity differs where both tell one, else one on another device, or
    // of another kind (it numbers files or keeps times otherwise). Untold
    // where it cannot be told.
    vmplat::VolumeLookUp LookUpVolumeOf(const std::string& path, const VmFileIdentity& recorded);
    // What stands at the path against the record (see above): the file
    // system first; then the item, read with what the record tells of its
    // file system; where that is not the recorded item, the file system
    // again, so that an item whose driver ended while it was read is not
    // taken for another. `now` receives the item's identity where it is
    // there.
    VmItemLook Look(const std::string& path, const VmFileIdentity& recorded, VmFolderEntry& entry, VmFileIdentity& now);

private:
    // How a file system numbers items.
    struct Numbering {
        // Its time step where it hands out file numbers anew, else 0.
        std::int64_t renumbered = 0;
        bool foldersRenumbered = false;
    };

    // The file system the item at the path lies on, as the folder holding it
    // tells it, and how it numbers items; `device` is the item's own. Where
    // that folder no longer leads to the item's file system, its number and
    // what was last read of a file system of that number while it could be.
    void FileSystemOf(const std::string& path, std::uint64_t device, VmFileSystemMet& fileSystem, Numbering& numbering);
    // The time step of the file system reached at the folder, noted as the
    // last read of its number; nothing where the ask fails.
    std::optional<std::int64_t> StepOf(const vmplat::VolumeReached& volume, const std::string& folder);
    // The file system at the path, and the identity it carries where the
    // record tells one (`volume`), against the record.
    vmplat::VolumeLookUp LookUpVolumeOf(const std::string& path, const VmFileIdentity& recorded, std::string& volume);
    // The identity of what the state tells of the item, on a file system
    // that numbers items so.
    static void Fill(bool folder, std::uint64_t device, std::uint64_t inode, const struct statx& info,
                     const Numbering& numbering, VmFileIdentity& identity);
    // The entry at the path and what the state tells of it; false when
    // nothing is there.
    static bool ReadState(const std::string& path, VmFolderEntry& entry, struct statx& info);

    CVmFileSystems m_fileSystems;
    // Device number -> the time step last read of the file system on it.
    std::map<std::uint64_t, std::int64_t> m_lastSteps;
};

// Whether an identity read now is that of the recorded file, both read at
// the same path.
bool VmIsSameFile(const VmFileIdentity& recorded, const VmFileIdentity& now);
// The same, whatever size and modification time either has: the recorded
// file, changed in place or not.
bool VmIsSameFileInPlace(const VmFileIdentity& recorded, const VmFileIdentity& now);
