/*
 * Deletes one decrypted copy and reports what is left at its path, and sweeps the copies folders
 * that ended runs left behind. The sweep lists each orphaned folder, keeps every file whose times
 * no longer show the run's own last write, hands the other files to the single-copy deletion, and
 * removes the folder only when nothing in it stayed. Each outcome is judged by looking at the path
 * again, not by what the delete call returned.
 */
#include "VaultionproMobile/files/VmDeleteCopy.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmRemovableDrive.h"
#include "VaultionproMobile/files/VmTempFolders.h"
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"
#include "ZiVir/rtl/log/GoErrorText.h"
#include "encryption/base/VmLog.h"
#include "encryption/erase/BmSecureDeleteFile.h"
#include "encryption/erase/BmSimpleErase.h"
#include "encryption/trailer/VmOwnWriteMark.h"
#include "platform/TextConv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsGone(const std::string& path)
{
    struct stat info {};
    // Only ENOENT counts as gone: an lstat failing for another reason gives false, so the path is
    // treated as still holding something, and a dangling link is not gone.
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Whether the file is still as the ended run's decryption left it: of one
// name, its last write the run's own mark. Its records went with the run.
bool IsAsTheRunLeftIt(const std::string& path)
{
    struct statx info {};
    // Links, folders and files with a second hard name fail here and are kept.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_NLINK | STATX_MTIME | STATX_CTIME,
                &info) != 0 ||
        !S_ISREG(info.stx_mode) || info.stx_nlink != 1)
        return false;
    return VmShowsOwnWriteMark({info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec},
                               {info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec});
}

}  // namespace

VmCopyDeletion VmDeleteDecryptedCopy(const std::string& path, bool eraseOnFixedDrives)
{
    if (IsGone(path)) {
        VmLogError("No decrypted copy to delete at '", path, "'");
        return VmCopyDeletion::NotFound;
    }
    const std::wstring wide = vmplat::Utf8ToWide(path);
    // A removable drive always gets the plain delete, even when erasing is asked for.
    if (eraseOnFixedDrives && !VmIsOnRemovableDrive(path)) {
        CBmSimpleErase method(0);
        if (!BmSecureDeleteFile(wide, &method)) LogLastWin32Error("CanCloseFrame::BmSecureDeleteFile");
    } else if (FAILED(DeleteFileIgnoreAttributes(wide))) {
        LogLastWin32Error("CanCloseFrame::DeleteFileIgnoreAttributes");
    }
    // A delete that reported failure yet removed the file still yields Deleted.
    return IsGone(path) ? VmCopyDeletion::Deleted : VmCopyDeletion::Left;
}

void VmRemoveOrphanedTempFolders(bool eraseOnFixedDrives)
{
    for (const std::string& folder : VmFindOrphanedTempFolders()) {
        std::vector<VmFolderEntry> entries;
        // A folder that cannot be listed is skipped without a log line.
        if (!VmListFolder(folder, entries)) continue;
        unsigned left = 0;
        for (const VmFolderEntry& entry : entries) {
            const std::string path = VmJoinPath(folder, entry.name);
            // A copy the user changed or replaced since is the user's.
            if (entry.kind == VmEntryKind::File && !IsAsTheRunLeftIt(path)) {
                VmLogMessage("Kept a copy an ended run made, changed or replaced since: '", path, "'");
                ++left;
            } else if (entry.kind != VmEntryKind::File ||
                       VmDeleteDecryptedCopy(path, eraseOnFixedDrives) == VmCopyDeletion::Left) {
                ++left;
            }
        }
        // Example: three files, one changed since, gives left 1, so rmdir is not tried and the
        // error is logged.
        if (left == 0 && ::rmdir(folder.c_str()) == 0) {
            VmLogMessage("Removed the copies folder of an ended run: '", folder, "' (", entries.size(), " files)");
        } else {
            VmLogError("Could not remove the copies folder of an ended run: '", folder, "'");
        }
    }
}
