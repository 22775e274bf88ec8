#include "VaultionproMobile/files/VmDeleteCopy.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmRemovableDrive.h"
#include "VaultionproMobile/files/VmTempFolders.h"
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"
#include "ZiVir/rtl/log/GoErrorText.h"
#include "encryption/base/VmLog.h"
#include "encryption/erase/BmSecureDeleteFile.h"
#include "encryption/erase/BmSimpleErase.h"
#include "platform/TextConv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsGone(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

VmCopyDeletion VmDeleteDecryptedCopy(const std::string& path, bool eraseOnFixedDrives)
{
    if (IsGone(path)) {
        VmLogError("No decrypted copy to delete at '", path, "'");
        return VmCopyDeletion::NotFound;
    }
    const std::wstring wide = vmplat::Utf8ToWide(path);
    if (eraseOnFixedDrives && !VmIsOnRemovableDrive(path)) {
        CBmSimpleErase method(0);
        if (!BmSecureDeleteFile(wide, &method)) LogLastWin32Error("CanCloseFrame::BmSecureDeleteFile");
    } else if (FAILED(DeleteFileIgnoreAttributes(wide))) {
        LogLastWin32Error("CanCloseFrame::DeleteFileIgnoreAttributes");
    }
    return IsGone(path) ? VmCopyDeletion::Deleted : VmCopyDeletion::Left;
}

void VmRemoveOrphanedTempFolders(bool eraseOnFixedDrives)
{
    for (const std::string& folder : VmFindOrphanedTempFolders()) {
        std::vector<VmFolderEntry> entries;
        if (!VmListFolder(folder, entries)) continue;
        unsigned left = 0;
        for (const VmFolderEntry& entry : entries) {
            if (entry.kind != VmEntryKind::File ||
                VmDeleteDecryptedCopy(VmJoinPath(folder, entry.name), eraseOnFixedDrives) == VmCopyDeletion::Left)
                ++left;
        }
        if (left == 0 && ::rmdir(folder.c_str()) == 0) {
            VmLogMessage("Removed the copies folder of an ended run: '", folder, "' (", entries.size(), " files)");
        } else {
            VmLogError("Could not remove the copies folder of an ended run: '", folder, "'");
        }
    }
}
