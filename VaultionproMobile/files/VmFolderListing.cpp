/*
 * Reads single entries and folder listings without following links, and works on paths as plain
 * byte strings. Path helpers trim trailing separators, join a folder and a name, split off the
 * parent and the last name, and move a path under a renamed item. VmListFolder opens the folder
 * with O_NOFOLLOW and reads it through a DIR on that descriptor. It stats each entry relative to
 * the descriptor, so entries come from the folder that was opened even if its path changes
 * meanwhile. Failures set the last error from errno.
 */
#include "VaultionproMobile/files/VmFolderListing.h"

#include "platform/WinError.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace {

void FillEntry(const struct stat& info, VmFolderEntry& entry)
{
    entry.kind = S_ISREG(info.st_mode)   ? VmEntryKind::File
                 : S_ISDIR(info.st_mode) ? VmEntryKind::Folder
                                         : VmEntryKind::Other;
    entry.size = static_cast<std::uint64_t>(info.st_size);
    // Only whole seconds are kept; the nanosecond part of the time is dropped.
    entry.modified = static_cast<std::int64_t>(info.st_mtime);
    // The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file-type
    // bits.
    entry.mode = info.st_mode & 07777;
    entry.device = static_cast<std::uint64_t>(info.st_dev);
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    entry.hasDetails = true;
}

// The kind the folder records for the entry; false when it records none.
bool KindOfType(unsigned char type, VmEntryKind& kind)
{
    switch (type) {
    // Some file systems leave d_type unset. Returning false sends the caller to fstatat for the
    // kind.
    case DT_UNKNOWN: return false;
    case DT_REG: kind = VmEntryKind::File; return true;
    case DT_DIR: kind = VmEntryKind::Folder; return true;
    default: kind = VmEntryKind::Other; return true;
    }
}

}  // namespace

bool VmStatEntry(const std::string& path, VmFolderEntry& entry)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        vmplat::SetLastErrorFromErrno(errno);
        return false;
    }
    FillEntry(info, entry);
    return true;
}

bool VmListFolder(const std::string& folder, std::vector<VmFolderEntry>& entries, VmListDetail detail)
{
    entries.clear();
    // Without the trailing separator, O_NOFOLLOW refuses a link in the
    // folder's place instead of going through it.
    const int fd = ::open(VmTrimSeparators(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        vmplat::SetLastErrorFromErrno(errno);
        return false;
    }
    // On success the DIR owns fd and closedir closes it. Only this failure path closes fd by hand.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        vmplat::SetLastErrorFromErrno(errno);
        ::close(fd);
        return false;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        VmFolderEntry entry;
        // With KindsOnly, an entry whose kind the folder records keeps hasDetails false and zeros
        // in its other fields.
        if (detail == VmListDetail::Full || !KindOfType(item->d_type, entry.kind)) {
            struct stat info {};
            // An entry that went away meanwhile is not listed.
            if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            FillEntry(info, entry);
        }
        entry.name = name;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // std::string compares bytes as unsigned, so "B" sorts before "a" and non-ASCII names come
    // last.
    std::sort(entries.begin(), entries.end(),
              [](const VmFolderEntry& a, const VmFolderEntry& b) { return a.name < b.name; });
    return true;
}

std::string VmTrimSeparators(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

std::string VmJoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder gives "/name".
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

std::string VmFileNameOf(const std::string& path)
{
    const std::string trimmed = VmTrimSeparators(path);
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string VmParentOf(const std::string& path)
{
    const std::string trimmed = VmTrimSeparators(path);
    const std::size_t slash = trimmed.rfind('/');
    // For example, "a" has no parent, "/a" has "/", and "/a/b/" has "/a".
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

bool VmIsAtOrBelow(const std::string& path, const std::string& item)
{
    const std::string root = VmTrimSeparators(item);
    if (path.compare(0, root.size(), root) != 0) return false;
    // The separator check keeps "/ab" from counting as below "/a". A root of "/" takes every path
    // that starts with '/'. The path itself is not trimmed, so "/a/" counts as at "/a".
    return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

std::string VmRenamedPath(const std::string& path, const std::string& from, const std::string& to)
{
    const std::string root = VmTrimSeparators(from);
    if (!VmIsAtOrBelow(path, root)) return path;
    // For example, from "/a" and to "/b/" take "/a/c" to "/b/c".
    return VmTrimSeparators(to) + path.substr(root.size());
}
