/*
 * Records each folder it is handed, with the file system that folder lay on, and later walks every
 * held folder still on that file system to gather its files into a caller's set. HandleFile,
 * Rename and Forget update the path index and the device records together.
 */
#include "VaultionproMobile/document/VpmUnencryptedFolderHolder.h"

#include "VaultionproMobile/files/FlatFileIterator.h"
#include "VaultionproMobile/files/VmFolderListing.h"

namespace {

class CCollector : public IFileHandler {
public:
    CCollector(std::set<std::string>& files, bool unencryptedOnly, const VmAccessQuery& accessOf)
        : m_files(files), m_unencryptedOnly(unencryptedOnly), m_accessOf(accessOf)
    {}

    bool HandleFile(const std::string& path) override
    {
        // Returning true for a skipped file keeps the walk going.
        if (m_unencryptedOnly && m_accessOf(path) != VAULTION_TYPE_NONE) return true;
        // The set drops repeats: with /a and /a/b both held, a file in /a/b is reached by both
        // walks but kept once.
        m_files.insert(path);
        return true;
    }

private:
    std::set<std::string>& m_files;
    bool m_unencryptedOnly;
    const VmAccessQuery& m_accessOf;
};

}  // namespace

bool CVpmUnencryptedFolderHolder::HandleFile(const std::string& path)
{
    m_folders.Insert(path);
    m_devices.Record(path);
    return true;
}

void CVpmUnencryptedFolderHolder::CollectUnencryptedFiles(std::set<std::string>& files, bool unencryptedOnly,
                                                          const VmAccessQuery& accessOf) const
{
    CCollector collector(files, unencryptedOnly, accessOf);
    for (const std::string& folder : m_folders.Paths()) {
        // What another file system at its place holds is not the folder's.
        if (IsDeviceGone(folder)) continue;
        // The walk is recursive and only borrows the collector. The collector never declines a
        // file, so Run's result carries no news and is not read.
        CFlatFileIterator walk(folder, &collector, true);
        walk.Run();
    }
}

void CVpmUnencryptedFolderHolder::Rename(const std::string& from, const std::string& to)
{
    m_folders.Rename(from, to);
    m_devices.Rename(from, to);
}

void CVpmUnencryptedFolderHolder::Forget(const CVmItemPath& item)
{
    for (const std::string& folder : m_folders.Named(item)) {
        m_folders.Erase(folder);
        m_devices.Erase(folder);
    }
}
