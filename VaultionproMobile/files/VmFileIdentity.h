// Which file an item is, told again later by a record the program keeps
// (the items "Decrypt to" made, the program's own files). Where the file
// system keeps inode numbers, the device and the number name the file: a
// link or another file put at its path since is not it. FAT and exFAT hand
// out a new number whenever they read the entry again (FileNumbers.h), so
// there the file is the item at its path, of the same kind, born at the same
// moment when the file system tells a birth time.
#pragma once

#include "VaultionproMobile/files/VmFolderListing.h"

#include <cstdint>
#include <map>
#include <string>

struct VmFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Whether the number stays the file's (see above).
    bool numbered = true;
    // Nanoseconds since 1970; 0 when the file system does not tell.
    std::int64_t born = 0;
};

// Reads identities, asking each device once whether it keeps numbers.
class CVmFileIdentities {
public:
    // The entry at the path itself (a link is not followed) and its
    // identity; false when there is nothing there.
    bool Read(const std::string& path, VmFolderEntry& entry, VmFileIdentity& identity);
    // Whether the device, which holds the path, keeps inode numbers.
    bool KeepsNumbers(std::uint64_t device, const std::string& path);

private:
    std::map<std::uint64_t, bool> m_keepsNumbers;
};

// Whether an identity read now is that of the recorded file, both read at
// the same path.
bool VmIsSameFile(const VmFileIdentity& recorded, const VmFileIdentity& now);
