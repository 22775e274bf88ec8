// The set of folders whose files were decrypted: folders decrypted in place,
// or the folders that "Decrypt to" made. Every path given is added, with the
// file system it lay on (VmItemDevices.h). The close-time check collects the
// files below them.
#pragma once

#include "VaultionproMobile/files/IFileHandler.h"
#include "VaultionproMobile/files/VmAccessQuery.h"
#include "VaultionproMobile/files/VmItemDevices.h"
#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/files/VmPathIndex.h"

#include <set>
#include <string>

class CVpmUnencryptedFolderHolder : public IFileHandler {
public:
    bool HandleFile(const std::string& path) override;

    const std::set<std::string>& GetFolders() const { return m_folders.Paths(); }
    // The item was renamed: the folder itself, or the folders in it, keep
    // their places in the set under the new path.
    void Rename(const std::string& from, const std::string& to);
    // Drops the folders the item's path names, at or below it.
    void Forget(const CVmItemPath& item);
    // Whether the file system the folder lay on when it was added is no
    // longer there, or another stands at its place (VmItemDevices.h):
    // nothing below it is the folder's.
    bool IsDeviceGone(const std::string& folder) const { return m_devices.IsGone(folder); }

    // Adds every file below each folder whose file system is still there to
    // the set, walking as CFlatFileIterator does; with unencryptedOnly, only
    // those the access query finds unencrypted. The program's executable is
    // not left out here.
    void CollectUnencryptedFiles(std::set<std::string>& files, bool unencryptedOnly,
                                 const VmAccessQuery& accessOf) const;

private:
    CVmPathIndex m_folders;
    // Of folders in the set only.
    CVmItemDevices m_devices;
};
