/*
 * Records the folders it is handed, then walks each with CFlatFileIterator to add its files to a
 * set the caller owns. Optionally it adds only the files the manager reports as unencrypted. Both
 * sets are std::set, so each path is held once, in order.
 */
#include "VaultionproMobile/VpmUnencryptedFolderHolder.h"

#include "VaultionproMobile/FlatFileIterator.h"
#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "encryption/PvMobileVaultionManager.h"

namespace {

class CCollector : public IFileHandler {
public:
    CCollector(std::set<std::wstring>& files, bool unencryptedOnly) : m_files(files), m_unencryptedOnly(unencryptedOnly)
    {}

    bool HandleFile(const std::wstring& path) override
    {
        if (m_unencryptedOnly && !IsUnencrypted(path)) return true;
        m_files.insert(path);
        // Returns true for every file, so the collection never ends a walk early.
        return true;
    }

private:
    static bool IsUnencrypted(const std::wstring& path)
    {
        CPvMobileVaultionManager* manager = CVaultionproMobileAppState::GetManager();
        VaultionType state = 0;
        VaultionType access = 0;
        if (manager) manager->GetFileVaultionState(path, state, access);
        // A file counts as unencrypted only when its access type is VAULTION_TYPE_NONE.
        return access == VAULTION_TYPE_NONE;
    }

    std::set<std::wstring>& m_files;
    bool m_unencryptedOnly;
};

}  // namespace

bool CVpmUnencryptedFolderHolder::HandleFile(const std::wstring& path)
{
    m_folders.insert(path);
    return true;
}

void CVpmUnencryptedFolderHolder::CollectUnencryptedFiles(std::set<std::wstring>& files, bool unencryptedOnly) const
{
    // The caller's set is added to, not cleared, so calls can gather the files of several holders.
    CCollector collector(files, unencryptedOnly);
    for (const std::wstring& folder : m_folders) {
        CFlatFileIterator walk(folder, &collector, true);
        walk.Run();
    }
}
