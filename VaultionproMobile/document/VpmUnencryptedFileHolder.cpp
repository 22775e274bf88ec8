/*
 * Keeps the set of unencrypted files with a device record for each and, in lists that record them,
 * their identities; the identity map holds only paths that are also in the set. Own changes nest
 * on a stack: BeginOwnChange pushes the recorded copies still unchanged, OwnWriteLeft moves their
 * identity on to the program's write, and EndOwnChange pops the frame.
 */
#include "VaultionproMobile/document/VpmUnencryptedFileHolder.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"

#include <strings.h>

#include <algorithm>

bool VmIsProgramExecutableName(const std::string& name)
{
    // strcasecmp ignores ASCII case, so "VaultionMobile.exe" matches too; the running program's
    // own name must match exactly.
    if (::strcasecmp(name.c_str(), "VAULTIONMOBILE.EXE") == 0) return true;
    // Read once, on the first call, and kept for the rest of the run.
    static const std::string own = VmGetExecutableName();
    return !own.empty() && name == own;
}

bool CVpmUnencryptedFileHolder::HandleFile(const std::string& path)
{
    // True for every file; the access query in Add decides whether it is kept.
    Add(path, nullptr);
    return true;
}

void CVpmUnencryptedFileHolder::Add(const std::string& path, const struct statx* left)
{
    if (left != nullptr) {
        // What the program's own write left is a plain copy, whatever stands
        // at the path now: another program may have put its own file there
        // since, or be saving one over it this moment.
        VmFileIdentity identity;
        m_reader.FromState(path, *left, identity);
        AddDecrypted(path, identity.fileSystem);
        // AddDecrypted has just erased any earlier identity; the new one goes back only where the
        // path entered the set (the executable never does) and the list records identities.
        if (m_records != VmFileRecords::None && m_files.Contains(path)) m_identities.emplace(path, identity);
        return;
    }
    if (VmIsProgramExecutableName(VmFileNameOf(path))) return;
    // Erased first because emplace never replaces an existing key; a file now found encrypted or
    // unreadable also keeps no stale record.
    m_identities.erase(path);
    if (m_accessOf(path) != VAULTION_TYPE_NONE) {
        m_files.Erase(path);
        m_devices.Erase(path);
        return;
    }
    m_files.Insert(path);
    m_devices.Record(path);
    VmFileIdentity identity;
    // When the entry cannot be read, the file stays in the set without an identity, and Look then
    // calls it another's wherever its device is there.
    if (VmFolderEntry entry; m_records != VmFileRecords::None && m_reader.Read(path, entry, identity))
        m_identities.emplace(path, identity);
}

void CVpmUnencryptedFileHolder::AddNotOwn(const std::string& path)
{
    // No identity: Look says so of it.
    m_identities.erase(path);
    m_files.Insert(path);
    m_devices.Record(path);
}

void CVpmUnencryptedFileHolder::AddDecrypted(const std::string& path, const VmFileSystemMet& fileSystem)
{
    if (VmIsProgramExecutableName(VmFileNameOf(path))) return;
    m_identities.erase(path);
    m_files.Insert(path);
    m_devices.Record(path, fileSystem);
}

void CVpmUnencryptedFileHolder::Clear()
{
    m_files.Clear();
    m_identities.clear();
    m_devices.Clear();
}

void CVpmUnencryptedFileHolder::Rename(const std::string& from, const std::string& to)
{
    m_files.Rename(from, to);
    VmRenameInRecords(m_identities, from, to);
    m_devices.Rename(from, to);
}

std::vector<std::string> CVpmUnencryptedFileHolder::Forget(const CVmItemPath& item)
{
    std::vector<std::string> dropped = m_files.Named(item);
    for (const std::string& file : dropped) {
        m_files.Erase(file);
        m_identities.erase(file);
        m_devices.Erase(file);
    }
    return dropped;
}

VmItemLook CVpmUnencryptedFileHolder::Look(const std::string& path) const
{
    const auto recorded = m_identities.find(path);
    if (recorded != m_identities.end()) {
        VmFolderEntry entry;
        VmFileIdentity now;
        return m_reader.Look(path, recorded->second, entry, now);
    }
    // Without an identity, a gone device is asked first, then a missing path gives Nothing.
    if (m_devices.IsGone(path)) return VmItemLook::DeviceGone;
    VmFolderEntry entry;
    if (!VmStatEntry(path, entry)) return VmItemLook::Nothing;
    if (m_records == VmFileRecords::None) return VmItemLook::Same;
    // What the kernel still tells of a device that went just then is not
    // another's file.
    return m_devices.IsGone(path) ? VmItemLook::DeviceGone : VmItemLook::Another;
}

bool CVpmUnencryptedFileHolder::IsDeviceGone(const std::string& path) const
{
    const auto recorded = m_identities.find(path);
    if (recorded == m_identities.end()) return m_devices.IsGone(path);
    // A file with an identity has its volume looked up against that identity, not against the
    // device records.
    return m_reader.LookUpVolumeOf(path, recorded->second) == vmplat::VolumeLookUp::Gone;
}

void CVpmUnencryptedFileHolder::BeginOwnChange(const std::vector<std::string>& paths)
{
    // One frame for each Begin, even when no path is noted, so that each EndOwnChange pops its own
    // frame.
    m_noted.emplace_back();
    for (const std::string& path : paths) {
        const auto recorded = m_identities.find(path);
        // Only copies that still Look the Same as the change begins are followed; one someone else
        // has changed keeps its old record.
        if (recorded != m_identities.end() && Look(path) == VmItemLook::Same) m_noted.back().push_back(path);
    }
}

void CVpmUnencryptedFileHolder::OwnWriteLeft(const std::string& path, const struct statx& left)
{
    // Only paths noted by the innermost change under way are updated.
    if (m_noted.empty() || std::find(m_noted.back().begin(), m_noted.back().end(), path) == m_noted.back().end())
        return;
    const auto recorded = m_identities.find(path);
    if (recorded == m_identities.end()) return;
    VmFileIdentity identity;
    m_reader.FromState(path, left, identity);
    // The record moves on only when the write left the same file in place; another file put there
    // keeps the old record, so Look reports Another.
    if (VmIsSameFileInPlace(recorded->second, identity)) recorded->second = identity;
}

void CVpmUnencryptedFileHolder::EndOwnChange()
{
    // An End with no change under way does nothing.
    if (!m_noted.empty()) m_noted.pop_back();
}
