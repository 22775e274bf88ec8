#include "VaultionproMobile/files/VmCreatedTree.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmNumberedName.h"
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/OtherWriters.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"
#include "platform/WinError.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace {

// The names of the folder's entries; false when it cannot be read.
bool ListNames(const std::string& folder, std::set<std::string>& names)
{
    std::vector<VmFolderEntry> entries;
    if (!VmListFolder(folder, entries, VmListDetail::KindsOnly)) return false;
    for (VmFolderEntry& entry : entries) names.insert(std::move(entry.name));
    return true;
}

// A file deleted while another program holds it open is kept by the FUSE
// library (its high-level API, as the exFAT and FAT drivers use it) under the
// name ".fuse_hidden" and hex digits in its folder, as the same file, until
// that program closes it.
bool IsFuseHiddenName(std::string_view name)
{
    constexpr std::string_view kPrefix = ".fuse_hidden";
    return name.size() > kPrefix.size() && name.substr(0, kPrefix.size()) == kPrefix &&
           std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Whether the entry at the path is what the FUSE library keeps of one of the
// copies deleted from its folder, each as it was just before: a user's file
// of such a name is another file, one that was there before it.
bool IsRemainOfDeleted(const std::string& path, const std::vector<VmFolderEntry>& deleted)
{
    VmFolderEntry entry;
    if (!IsFuseHiddenName(VmFileNameOf(path)) || !VmStatEntry(path, entry) || entry.kind != VmEntryKind::File)
        return false;
    return std::any_of(deleted.begin(), deleted.end(), [&](const VmFolderEntry& copy) {
        return copy.device == entry.device && copy.inode == entry.inode && copy.size == entry.size;
    });
}

// What a folder holds besides the recorded paths.
enum class Unrecorded {
    Nothing,
    // Only the remains of copies deleted from it (IsRemainOfDeleted).
    RemainsOfDeleted,
    Something,
};

Unrecorded UnrecordedIn(const std::string& folder, const std::set<std::string>& recorded,
                        const std::vector<VmFolderEntry>& deleted)
{
    std::set<std::string> names;
    if (!ListNames(folder, names)) return Unrecorded::Nothing;
    Unrecorded found = Unrecorded::Nothing;
    for (const std::string& name : names) {
        const std::string path = VmJoinPath(folder, name);
        if (recorded.count(path) != 0) continue;
        if (!IsRemainOfDeleted(path, deleted)) return Unrecorded::Something;
        found = Unrecorded::RemainsOfDeleted;
    }
    return found;
}

// The folder part of a path, and its name, without copies.
std::string_view ParentPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view NamePart(std::string_view path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

bool CVmCreatedTree::CreateRoot(const std::string& targetFolder, const std::string& name)
{
    m_items.clear();
    m_byPath.clear();
    m_paths.Clear();
    m_inFolder.clear();
    m_root = VmCreateNumberedFolder(targetFolder, name);
    if (m_root.empty()) return false;
    Record(m_root);
    return true;
}

void CVmCreatedTree::Record(const std::string& path, const struct statx* left) { Remember(path, left, true); }

void CVmCreatedTree::RecordPutInto(const std::string& path, const struct statx* left) { Remember(path, left, false); }

void CVmCreatedTree::Remember(const std::string& path, const struct statx* left, bool ofTheCopy)
{
    VmFolderEntry entry;
    VmFileIdentity identity;
    if (left != nullptr) {
        m_identities.FromState(path, *left, identity);
    } else if (!m_identities.Read(path, entry, identity)) {
        return;
    }
    // A record the path had before names nothing there now.
    if (Item* before = Find(path)) before->forgotten = true;
    m_items.push_back({path, identity.folder, identity, ofTheCopy});
    Index(m_items.size() - 1);
}

bool CVmCreatedTree::HoldsFolder(const std::string& path) const
{
    const Item* item = Find(VmTrimSeparators(path));
    return item != nullptr && item->folder;
}

CVmCreatedTree::Item* CVmCreatedTree::Find(const std::string& path)
{
    const auto found = m_byPath.find(path);
    return found == m_byPath.end() ? nullptr : &m_items[found->second];
}

const CVmCreatedTree::Item* CVmCreatedTree::Find(const std::string& path) const
{
    const auto found = m_byPath.find(path);
    return found == m_byPath.end() ? nullptr : &m_items[found->second];
}

void CVmCreatedTree::Index(std::size_t index)
{
    const std::string& path = m_items[index].path;
    m_byPath[path] = index;
    m_paths.Insert(path);
    m_inFolder[std::string(ParentPart(path))].push_back(index);
}

void CVmCreatedTree::Index()
{
    m_byPath.clear();
    m_paths.Clear();
    m_inFolder.clear();
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        if (!m_items[index].forgotten) Index(index);
    }
}

void CVmCreatedTree::BeginOwnChange(const std::vector<std::string>& paths)
{
    m_noted.emplace_back();
    for (const std::string& path : paths) {
        const std::string changed = VmTrimSeparators(path);
        const auto found = m_byPath.find(changed);
        if (found == m_byPath.end()) continue;
        m_changed.insert(changed);
        Item& item = m_items[found->second];
        if (const auto left = m_left.find(found->second); left != m_left.end()) {
            // A folder an earlier change left is the program's only while
            // nobody changed it since: this change notes it again.
            const std::optional<VmFileIdentity> now = IdentityNow(item);
            const bool asLeft = left->second && now && VmIsSameFile(*left->second, *now);
            m_left.erase(left);
            if (asLeft) m_noted.back().push_back(found->second);
            else item.changing = false;
            continue;
        }
        // Changed before, by the user, it stays as it was remembered; noted
        // already, it is the program's.
        if (item.changing || Look(item) != Found::Same) continue;
        item.changing = true;
        m_noted.back().push_back(found->second);
    }
}

void CVmCreatedTree::OwnWriteLeft(const std::string& path, const struct statx& left)
{
    Item* item = Find(VmTrimSeparators(path));
    if (item == nullptr || !item->changing || item->folder) return;
    item->changing = false;
    VmFileIdentity identity;
    m_identities.FromState(item->path, left, identity);
    Retake(*item, identity);
}

void CVmCreatedTree::EndOwnChange()
{
    if (m_noted.empty()) return;
    for (const std::size_t index : m_noted.back()) {
        Item& item = m_items[index];
        // A copy follows only its own write's end: one whose write did not
        // end as the program's is not the program's. A folder waits for the
        // outermost change, as this one left it.
        if (item.folder && !item.forgotten) m_left[index] = IdentityNow(item);
        else item.changing = false;
    }
    m_noted.pop_back();
    if (m_noted.empty()) Settle();
}

std::optional<VmFileIdentity> CVmCreatedTree::IdentityNow(const Item& item) const
{
    VmFolderEntry entry;
    VmFileIdentity identity;
    if (!m_identities.Read(item.path, entry, identity)) return std::nullopt;
    return identity;
}

bool CVmCreatedTree::LostAny(const std::string& folder, const std::set<std::string>& names) const
{
    const auto recorded = m_inFolder.find(folder);
    if (recorded == m_inFolder.end()) return false;
    return std::any_of(recorded->second.begin(), recorded->second.end(), [&](const std::size_t index) {
        const Item& item = m_items[index];
        return !item.forgotten && names.count(std::string(NamePart(item.path))) == 0 && m_changed.count(item.path) == 0;
    });
}

void CVmCreatedTree::Settle()
{
    // Each folder is listed once, whatever number of changes wrote into it,
    // and looked at against its own records.
    for (auto& [index, left] : m_left) {
        Item& item = m_items[index];
        if (item.forgotten) continue;
        item.changing = false;
        std::set<std::string> names;
        if (!left || !ListNames(item.path, names) || LostAny(item.path, names)) continue;
        const std::optional<VmFileIdentity> now = IdentityNow(item);
        if (now && VmIsSameFile(*left, *now)) Retake(item, *now);
    }
    m_left.clear();
    m_changed.clear();
}

bool CVmCreatedTree::FollowsCopy(const std::string& path) const
{
    const Item* item = Find(VmTrimSeparators(path));
    return item != nullptr && !item->folder;
}

void CVmCreatedTree::Retake(Item& item, const VmFileIdentity& identity)
{
    if (VmIsSameFileInPlace(item.identity, identity)) item.identity = identity;
}

std::vector<std::string> CVmCreatedTree::Forget(const CVmItemPath& item)
{
    std::vector<std::size_t> named;
    for (const std::string& path : m_paths.Named(item)) named.push_back(m_byPath.at(path));
    // In creation order: a folder comes before what it holds.
    std::sort(named.begin(), named.end());
    std::vector<std::string> dropped;
    for (const std::size_t index : named) {
        Item& recorded = m_items[index];
        recorded.forgotten = true;
        m_byPath.erase(recorded.path);
        m_paths.Erase(recorded.path);
        if (std::none_of(dropped.begin(), dropped.end(), [&](const std::string& above) {
                return VmIsAtOrBelow(recorded.path, VmTrimSeparators(above));
            }))
            dropped.push_back(recorded.folder ? VmJoinPath(recorded.path, std::string()) : recorded.path);
    }
    return dropped;
}

void CVmCreatedTree::Rename(const std::string& from, const std::string& to)
{
    m_root = VmRenamedPath(m_root, from, to);
    for (Item& item : m_items) {
        if (!item.forgotten) item.path = VmRenamedPath(item.path, from, to);
    }
    Index();
}

CVmCreatedTree::Found CVmCreatedTree::Look(const Item& item) const
{
    VmFolderEntry entry;
    bool inPlace = false;
    return Look(item, entry, inPlace);
}

CVmCreatedTree::Found CVmCreatedTree::Look(const Item& item, VmFolderEntry& entry, bool& inPlace) const
{
    VmFileIdentity identity;
    inPlace = false;
    switch (m_identities.Look(item.path, item.identity, entry, identity)) {
    case VmItemLook::DeviceGone: return Found::DeviceGone;
    case VmItemLook::Nothing: return Found::Nothing;
    case VmItemLook::Another: break;
    case VmItemLook::Same: inPlace = true; return Found::Same;
    }
    inPlace = VmIsSameFileInPlace(item.identity, identity);
    return Found::Another;
}

bool CVmCreatedTree::IsDeviceGone() const
{
    // Asked of the driver, not of what the kernel may still keep of the
    // folder once the driver ended.
    return m_identities.LookUpVolumeOf(m_root, m_items.front().identity) == vmplat::VolumeLookUp::Gone;
}

std::vector<bool> CVmCreatedTree::OwnFolders(const std::vector<Found>& found, const std::vector<bool>& inPlace,
                                             const std::map<std::string, std::size_t>& folders) const
{
    const std::size_t count = m_items.size();
    std::vector<std::optional<std::size_t>> parentOf(count);
    // Whether the copy put anything below each folder, and whether any of
    // that is still there as the program left it.
    std::vector<bool> ofTheCopyBelow(count, false);
    std::vector<bool> witnessed(count, false);
    // Later items lie inside earlier ones.
    for (std::size_t index = count; index-- > 0;) {
        const Item& item = m_items[index];
        if (item.forgotten) continue;
        const auto parent = folders.find(VmParentOf(item.path));
        if (parent == folders.end() || parent->second == index) continue;
        parentOf[index] = parent->second;
        ofTheCopyBelow[parent->second] = ofTheCopyBelow[parent->second] || item.ofTheCopy || ofTheCopyBelow[index];
        witnessed[parent->second] =
            witnessed[parent->second] || (item.ofTheCopy && found[index] == Found::Same) || witnessed[index];
    }
    std::vector<bool> own(count, false);
    for (std::size_t index = 0; index < count; ++index) {
        const Item& item = m_items[index];
        if (item.forgotten || !item.folder) continue;
        // Whatever its times, a folder at its path that is not the one the
        // program made (another number or birth time) is another's.
        if (found[index] == Found::Same) own[index] = true;
        else if (inPlace[index] && witnessed[index]) own[index] = true;
        else if (inPlace[index] && !ofTheCopyBelow[index]) own[index] = !parentOf[index] || own[*parentOf[index]];
    }
    return own;
}

VmTreeDeletion CVmCreatedTree::DeleteCreated(VmTreeLeft& left) const
{
    if (m_items.empty() || m_items.front().forgotten) return VmTreeDeletion::Deleted;
    if (IsDeviceGone()) return VmTreeDeletion::DeviceGone;
    // Looked at before anything goes: deleting a copy changes the time of
    // the folder that held it.
    const std::size_t count = m_items.size();
    std::vector<Found> found(count, Found::Nothing);
    std::vector<bool> inPlace(count, false);
    std::vector<VmFolderEntry> seen(count);
    std::set<std::string> recorded;
    std::map<std::string, std::size_t> folders;
    for (std::size_t index = 0; index < count; ++index) {
        const Item& item = m_items[index];
        if (item.forgotten) continue;
        bool same = false;
        found[index] = Look(item, seen[index], same);
        inPlace[index] = same;
        // The tree's device went while it was looked at: nothing is touched.
        // An item alone on another file system is not the program's.
        if (found[index] == Found::DeviceGone) {
            if (IsDeviceGone()) return VmTreeDeletion::DeviceGone;
            found[index] = Found::Another;
        }
        // A copy whose decryption stopped half-way keeps its journal beside
        // it (another program wrote to it meanwhile): not the program's to
        // delete, wherever the file system would still take it for the copy.
        if (!item.folder && found[index] == Found::Same && VmHasJournal(item.path)) found[index] = Found::Another;
        recorded.insert(item.path);
        if (item.folder) folders.emplace(item.path, index);
    }
    if (found.front() == Found::Nothing) return VmTreeDeletion::NotFound;
    const std::vector<bool> own = OwnFolders(found, inPlace, folders);
    // The folders that stay for what they hold on purpose, and those that
    // stay only for a copy in use.
    std::vector<bool> holdsKept(count, false);
    std::vector<bool> holdsInUse(count, false);
    // The copies deleted from each folder, as they were just before.
    std::map<std::string, std::vector<VmFolderEntry>> deleted;
    // Later items lie inside earlier ones.
    for (std::size_t index = count; index-- > 0;) {
        const Item& item = m_items[index];
        if (item.forgotten) continue;
        const auto parent = folders.find(VmParentOf(item.path));
        const bool inOwnFolder = parent != folders.end() && own[parent->second];
        if (found[index] == Found::Nothing) {
            if (inOwnFolder) left.notFound.push_back(item.folder ? VmJoinPath(item.path, std::string()) : item.path);
            continue;
        }
        // Whether the item stays on purpose, for a copy in use in it, or
        // because its deletion failed.
        bool onPurpose = true;
        bool inUse = false;
        if (item.folder ? !own[index] : found[index] != Found::Same) {
            // In a folder that is not the program's the file may be the
            // user's own, not a copy.
            if (!item.folder && inOwnFolder) left.kept.push_back(item.path);
        } else if (!item.folder && vmplat::CheckNoOtherWriter(item.path) == ERROR_SHARING_VIOLATION) {
            left.inUse.push_back(item.path);
            inUse = true;
        } else if (!item.folder) {
            DeleteFileIgnoreAttributes(vmplat::Utf8ToWide(item.path));
            deleted[VmParentOf(item.path)].push_back(std::move(seen[index]));
            onPurpose = false;
        } else if (!holdsKept[index] && ::rmdir(item.path.c_str()) != 0) {
            const Unrecorded unrecorded = UnrecordedIn(item.path, recorded, deleted[item.path]);
            onPurpose = unrecorded == Unrecorded::Something;
            // Kept by a deleted copy another program holds: the folder is
            // named for it, and counts as in use for the folders above.
            if (unrecorded == Unrecorded::RemainsOfDeleted) left.heldDeleted.push_back(VmJoinPath(item.path, {}));
            inUse = !onPurpose && (holdsInUse[index] || unrecorded == Unrecorded::RemainsOfDeleted);
        }
        VmFolderEntry entry;
        if (!VmStatEntry(item.path, entry)) continue;
        if (index == 0) {
            if (onPurpose) return VmTreeDeletion::Kept;
            if (inUse) return VmTreeDeletion::Held;
            // What keeps it may be its device, gone while the close worked.
            return IsDeviceGone() ? VmTreeDeletion::DeviceGone : VmTreeDeletion::Failed;
        }
        if (parent == folders.end()) continue;
        if (onPurpose && !inUse) holdsKept[parent->second] = true;
        if (inUse) holdsInUse[parent->second] = true;
    }
    return IsDeviceGone() ? VmTreeDeletion::DeviceGone : VmTreeDeletion::Deleted;
}
