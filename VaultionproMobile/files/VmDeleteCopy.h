// Deleting a decrypted copy at the end of its life, as the close-time flags
// say: securely erased on a fixed drive when the flags ask for it (a removable
// device's controller moves blocks, so overwriting buys nothing there), else
// deleted, read-only or not.
#pragma once

#include <string>

enum class VmCopyDeletion {
    Deleted,
    // Nothing was at the path: the copy is gone, or went elsewhere unseen
    // and is still in clear there.
    NotFound,
    // Something is still at the path.
    Left,
};

// Failures are logged.
VmCopyDeletion VmDeleteDecryptedCopy(const std::string& path, bool eraseOnFixedDrives);

// Deletes the copies in the private folders that ended runs left behind, and
// the folders, logging each folder. A copy goes only while its times show
// that the run's own decryption wrote it last: one the user changed or
// replaced since stays, and so does its folder.
void VmRemoveOrphanedTempFolders(bool eraseOnFixedDrives);
