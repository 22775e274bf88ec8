// Reading a folder as the file system holds it. Names stay the bytes the
// folder gives (a name need not be UTF-8, and changing one byte names another
// file); an entry's kind is that of the entry itself, so a symbolic link is
// neither a file nor a folder and is never followed. The list, the walks and
// the copies of the file list all read folders through here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

enum class VmEntryKind { File, Folder, Other };

struct VmFolderEntry {
    std::string name;
    VmEntryKind kind = VmEntryKind::Other;
    std::uint64_t size = 0;
    // Last write, seconds since 1970.
    std::int64_t modified = 0;
    // Permission bits.
    unsigned mode = 0;
    // Which file it is: the device and the inode number.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Whether the fields after the kind were read (see VmListDetail).
    bool hasDetails = false;
};

// How much of each entry a listing reads.
enum class VmListDetail {
    // Every field, one status query per entry.
    Full,
    // The name and the kind, as the folder itself records them; the status
    // is asked only of an entry whose kind the folder does not record. A
    // large folder lists in the time its names take.
    KindsOnly,
};

// The entry at the path itself (a link is not followed); the name is left as
// it is. False, with the last error, when there is nothing there.
bool VmStatEntry(const std::string& path, VmFolderEntry& entry);

// The folder's entries but "." and "..", sorted by their name bytes. False,
// with the last error, when the folder cannot be read or is a link; nothing
// is listed then. A trailing separator makes no difference. With KindsOnly,
// an entry that goes away meanwhile may still be listed.
bool VmListFolder(const std::string& folder, std::vector<VmFolderEntry>& entries,
                  VmListDetail detail = VmListDetail::Full);

// The folder's path followed by the name, with exactly one separator between.
std::string VmJoinPath(const std::string& folder, const std::string& name);
// The path without trailing separators ("/" stays "/").
std::string VmTrimSeparators(const std::string& path);
// The last component of the path and the path before it.
std::string VmFileNameOf(const std::string& path);
std::string VmParentOf(const std::string& path);
// Whether the path is the item's or lies below it.
bool VmIsAtOrBelow(const std::string& path, const std::string& item);
// The path after the item `from` was renamed to `to`: the item's own and
// those below it follow; any other stays as it is.
std::string VmRenamedPath(const std::string& path, const std::string& from, const std::string& to);
// The records of the map after the item `from` was renamed to `to`: the
// item's own and those below it follow (VmRenamedPath); the others stay.
template <class Record>
void VmRenameInRecords(std::map<std::string, Record>& records, const std::string& from, const std::string& to)
{
    std::map<std::string, Record> renamed;
    for (auto it = records.begin(); it != records.end();) {
        if (VmIsAtOrBelow(it->first, from)) {
            renamed.emplace(VmRenamedPath(it->first, from, to), std::move(it->second));
            it = records.erase(it);
        } else {
            ++it;
        }
    }
    records.merge(renamed);
}
