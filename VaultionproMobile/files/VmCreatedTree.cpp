#include "VaultionproMobile/files/VmCreatedTree.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmNumberedName.h"
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/TextConv.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace {

// The paths of the folder's entries; false when it cannot be read.
bool ListPaths(const std::string& folder, std::set<std::string>& paths)
{
    std::vector<VmFolderEntry> entries;
    if (!VmListFolder(folder, entries, VmListDetail::KindsOnly)) return false;
    for (const VmFolderEntry& entry : entries) paths.insert(VmJoinPath(folder, entry.name));
    return true;
}

// Whether the path names an entry right inside the folder, both without
// trailing separators. Asked of every item of a tree at the end of each of
// the program's changes, so nothing is copied.
bool IsEntryOf(std::string_view path, std::string_view folder)
{
    const std::size_t names = folder == "/" ? 1 : folder.size() + 1;
    return path.size() > names && path.starts_with(folder) && path[names - 1] == '/' &&
           path.find('/', names) == std::string_view::npos;
}

// Whether the folder holds an entry not among the recorded paths.
bool HoldsUnrecorded(const std::string& folder, const std::set<std::string>& recorded)
{
    std::set<std::string> paths;
    if (!ListPaths(folder, paths)) return false;
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return recorded.count(path) == 0; });
}

}  // namespace

bool CVmCreatedTree::CreateRoot(const std::string& targetFolder, const std::string& name)
{
    m_items.clear();
    m_root = VmCreateNumberedFolder(targetFolder, name);
    if (m_root.empty()) return false;
    Record(m_root);
    return true;
}

void CVmCreatedTree::Record(const std::string& path)
{
    VmFolderEntry entry;
    VmFileIdentity identity;
    if (!m_identities.Read(path, entry, identity)) return;
    m_items.push_back({path, entry.kind == VmEntryKind::Folder, identity});
}

void CVmCreatedTree::BeginOwnChange(const std::vector<std::string>& paths)
{
    ++m_ownChanges;
    for (const std::string& path : paths) {
        const std::string changed = VmTrimSeparators(path);
        m_changed.insert(changed);
        for (Item& item : m_items) {
            // Changed before, by the user, it stays as it was remembered.
            if (!item.changing && item.path == changed) item.changing = Look(item) == Found::Same;
        }
    }
}

void CVmCreatedTree::OwnWriteLeft(const std::string& path, const struct statx& left)
{
    const std::string written = VmTrimSeparators(path);
    for (Item& item : m_items) {
        if (!item.changing || item.folder || item.path != written) continue;
        item.changing = false;
        VmFileIdentity identity;
        m_identities.FromState(item.path, left, identity);
        Retake(item, identity);
    }
}

void CVmCreatedTree::EndOwnChange()
{
    if (m_ownChanges == 0 || --m_ownChanges > 0) return;
    for (Item& item : m_items) {
        if (!item.changing) continue;
        item.changing = false;
        // A copy follows only its own write's end: one whose write did not
        // end as the program's is not the program's.
        if (!item.folder || LostEntry(item.path)) continue;
        VmFolderEntry entry;
        VmFileIdentity identity;
        if (m_identities.Read(item.path, entry, identity)) Retake(item, identity);
    }
    m_changed.clear();
}

void CVmCreatedTree::Retake(Item& item, const VmFileIdentity& identity)
{
    if (VmIsSameFileInPlace(item.identity, identity)) item.identity = identity;
}

bool CVmCreatedTree::LostEntry(const std::string& folder) const
{
    std::set<std::string> there;
    if (!ListPaths(folder, there)) return true;
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& item) {
        return IsEntryOf(item.path, folder) && there.count(item.path) == 0 && m_changed.count(item.path) == 0;
    });
}

void CVmCreatedTree::Forget(const CVmItemPath& item)
{
    std::erase_if(m_items, [&](const Item& recorded) { return item.Names(recorded.path); });
}

void CVmCreatedTree::Rename(const std::string& from, const std::string& to)
{
    m_root = VmRenamedPath(m_root, from, to);
    for (Item& item : m_items) item.path = VmRenamedPath(item.path, from, to);
}

CVmCreatedTree::Found CVmCreatedTree::Look(const Item& item) const
{
    VmFolderEntry entry;
    VmFileIdentity identity;
    if (!m_identities.Read(item.path, entry, identity)) return Found::Nothing;
    return VmIsSameFile(item.identity, identity) ? Found::Same : Found::Another;
}

VmTreeDeletion CVmCreatedTree::DeleteCreated(std::vector<std::string>& kept, std::vector<std::string>& notFound) const
{
    if (m_items.empty()) return VmTreeDeletion::Deleted;
    // Looked at before anything goes: deleting a copy changes the time of
    // the folder that held it, and that time tells a folder where no birth
    // time is told.
    std::vector<Found> found;
    std::set<std::string> recorded;
    std::map<std::string, std::size_t> folders;
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        found.push_back(Look(m_items[index]));
        // A copy whose decryption stopped half-way keeps its journal beside
        // it (another program wrote to it meanwhile): not the program's to
        // delete, wherever the file system would still take it for the copy.
        if (!m_items[index].folder && found.back() == Found::Same && VmHasJournal(m_items[index].path))
            found.back() = Found::Another;
        recorded.insert(m_items[index].path);
        if (m_items[index].folder) folders.emplace(m_items[index].path, index);
    }
    if (found.front() == Found::Nothing) return VmTreeDeletion::NotFound;
    // The folders that stay for what they hold on purpose.
    std::vector<bool> holdsKept(m_items.size(), false);
    // Later items lie inside earlier ones.
    for (std::size_t index = m_items.size(); index-- > 0;) {
        const Item& item = m_items[index];
        const auto parent = folders.find(VmParentOf(item.path));
        const bool inOwnFolder = parent != folders.end() && found[parent->second] == Found::Same;
        if (found[index] == Found::Nothing) {
            if (inOwnFolder) notFound.push_back(item.folder ? VmJoinPath(item.path, std::string()) : item.path);
            continue;
        }
        // Whether the item stays on purpose, or because its deletion failed.
        bool onPurpose = true;
        if (found[index] == Found::Another) {
            // In a folder that is not the program's the file may be the
            // user's own, not a copy.
            if (!item.folder && inOwnFolder) kept.push_back(item.path);
        } else if (!item.folder) {
            DeleteFileIgnoreAttributes(vmplat::Utf8ToWide(item.path));
            onPurpose = false;
        } else if (!holdsKept[index] && ::rmdir(item.path.c_str()) != 0) {
            onPurpose = HoldsUnrecorded(item.path, recorded);
        }
        VmFolderEntry entry;
        if (!VmStatEntry(item.path, entry)) continue;
        if (index == 0) return onPurpose ? VmTreeDeletion::Kept : VmTreeDeletion::Failed;
        if (onPurpose && parent != folders.end()) holdsKept[parent->second] = true;
    }
    return VmTreeDeletion::Deleted;
}
