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
// Where a record reads the identity its file system carries as well
// (platform/VolumeIdentity.h), that identity, where both tell one, takes
// the place of the device: a stick put back comes back as another device,
// and another stick may come as the very device number.
// Times are compared at the file system's own step, since a time read while
// the kernel still caches the entry can be finer than the one stored.
#pragma once

#include "VaultionproMobile/files/VmFolderListing.h"
#include "platform/Volume.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>

struct VmFileIdentity {
    bool folder = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Whether the number stays the file's (see above).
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
    // The identity of the file system it lies on, where the record reads
    // one (ReadVolume); empty otherwise.
    std::string volume;
};

// Reads identities, asking each file system once whether it keeps numbers,
// and how finely it keeps times where it does not.
class CVmFileIdentities {
public:
    // The entry at the path itself (a link is not followed) and its
    // identity; false when there is nothing there.
    bool Read(const std::string& path, VmFolderEntry& entry, VmFileIdentity& identity);
    // The identity of the item at the path from its state as read elsewhere
    // (the descriptor of a write of the program's own).
    void FromState(const std::string& path, const struct statx& state, VmFileIdentity& identity);
    // Adds the identity of the file system the item at the path lies on, read
    // there now, where that is the identity's device.
    static void ReadVolume(const std::string& path, VmFileIdentity& identity);

private:
    // The time step of the file system on the device, as the path reaches
    // it, where it hands out numbers anew, else 0.
    std::int64_t TimeStepOf(std::uint64_t device, const std::string& path);
    // The identity of what the state tells of the item at the path.
    void Fill(const std::string& path, bool folder, std::uint64_t device, std::uint64_t inode, const struct statx& info,
              VmFileIdentity& identity);

    std::map<vmplat::VolumeReached, std::int64_t> m_timeSteps;
};

// Whether an identity read now is that of the recorded file, both read at
// the same path.
bool VmIsSameFile(const VmFileIdentity& recorded, const VmFileIdentity& now);
// The same, whatever size and modification time either has: the recorded
// file, changed in place or not.
bool VmIsSameFileInPlace(const VmFileIdentity& recorded, const VmFileIdentity& now);
