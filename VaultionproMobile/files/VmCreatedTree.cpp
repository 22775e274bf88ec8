#include "VaultionproMobile/files/VmCreatedTree.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmNumberedName.h"
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"
#include "platform/TextConv.h"

#include <unistd.h>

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

void CVmCreatedTree::Settle()
{
    for (Item& item : m_items) {
        VmFolderEntry entry;
        VmFileIdentity identity;
        if (!m_identities.Read(item.path, entry, identity)) continue;
        // Still the item, whatever size and time the work gave it.
        VmFileIdentity unchanged = identity;
        unchanged.size = item.identity.size;
        unchanged.modified = item.identity.modified;
        if (VmIsSameFile(item.identity, unchanged)) item.identity = identity;
    }
}

void CVmCreatedTree::Forget(const std::string& path)
{
    std::erase_if(m_items, [&](const Item& item) { return VmIsAtOrBelow(item.path, path); });
}

void CVmCreatedTree::Rename(const std::string& from, const std::string& to)
{
    m_root = VmRenamedPath(m_root, from, to);
    for (Item& item : m_items) item.path = VmRenamedPath(item.path, from, to);
}

bool CVmCreatedTree::IsSame(const Item& item) const
{
    VmFolderEntry entry;
    VmFileIdentity identity;
    return m_identities.Read(item.path, entry, identity) && VmIsSameFile(item.identity, identity);
}

bool CVmCreatedTree::DeleteCreated(std::vector<std::string>& kept) const
{
    if (m_items.empty()) return true;
    if (!IsSame(m_items.front())) return false;
    // Later items lie inside earlier ones.
    for (auto item = m_items.rbegin(); item != m_items.rend(); ++item) {
        if (!IsSame(*item)) {
            VmFolderEntry entry;
            if (!item->folder && VmStatEntry(item->path, entry)) kept.push_back(item->path);
            continue;
        }
        if (item->folder) {
            // A folder that still holds something of the user's stays.
            ::rmdir(item->path.c_str());
        } else {
            DeleteFileIgnoreAttributes(vmplat::Utf8ToWide(item->path));
        }
    }
    return !IsSame(m_items.front());
}
