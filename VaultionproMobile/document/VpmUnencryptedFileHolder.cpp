#include "VaultionproMobile/document/VpmUnencryptedFileHolder.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"

#include <strings.h>

bool VmIsProgramExecutableName(const std::string& name)
{
    if (::strcasecmp(name.c_str(), "VAULTIONMOBILE.EXE") == 0) return true;
    static const std::string own = VmGetExecutableName();
    return !own.empty() && name == own;
}

bool CVpmUnencryptedFileHolder::HandleFile(const std::string& path)
{
    Add(path, nullptr);
    return true;
}

void CVpmUnencryptedFileHolder::Add(const std::string& path, const struct statx* left)
{
    if (VmIsProgramExecutableName(VmFileNameOf(path))) return;
    m_identities.erase(path);
    if (m_accessOf(path) != VAULTION_TYPE_NONE) {
        m_files.erase(path);
        m_devices.Erase(path);
        return;
    }
    m_files.insert(path);
    m_devices.Record(path);
    VmFolderEntry entry;
    VmFileIdentity identity;
    if (!m_recordsIdentities || !m_reader.Read(path, entry, identity)) return;
    VmFileIdentity written;
    if (left != nullptr) m_reader.FromState(path, *left, written);
    m_identities.emplace(path, left != nullptr && VmIsSameFileInPlace(identity, written) ? written : identity);
}

void CVpmUnencryptedFileHolder::AddNotOwn(const std::string& path)
{
    // No identity: IsReplaced says so of it.
    m_identities.erase(path);
    m_files.insert(path);
    m_devices.Record(path);
}

void CVpmUnencryptedFileHolder::AddDecrypted(const std::string& path, std::uint64_t device)
{
    if (VmIsProgramExecutableName(VmFileNameOf(path))) return;
    m_identities.erase(path);
    m_files.insert(path);
    m_devices.Record(path, device);
}

void CVpmUnencryptedFileHolder::Clear()
{
    m_files.clear();
    m_identities.clear();
    m_devices.Clear();
}

void CVpmUnencryptedFileHolder::Rename(const std::string& from, const std::string& to)
{
    VmRenameInPaths(m_files, from, to);
    VmRenameInRecords(m_identities, from, to);
    m_devices.Rename(from, to);
}

void CVpmUnencryptedFileHolder::Forget(const CVmItemPath& item)
{
    std::erase_if(m_files, [&](const std::string& file) { return item.Names(file); });
    std::erase_if(m_identities, [&](const auto& record) { return item.Names(record.first); });
    m_devices.Forget(item);
}

bool CVpmUnencryptedFileHolder::IsReplaced(const std::string& path) const
{
    if (!m_recordsIdentities) return false;
    VmFolderEntry entry;
    VmFileIdentity identity;
    if (!m_reader.Read(path, entry, identity)) return false;
    const auto recorded = m_identities.find(path);
    return recorded == m_identities.end() || !VmIsSameFile(recorded->second, identity);
}
