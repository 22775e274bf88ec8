// What the program made when it decrypted a folder to another place: the new
// folder and each folder and file it copied into it, or decrypted into one of
// those later, remembered by what they are (VmFileIdentity.h) as well as by
// path, and as the program left them: a copy as its own last write left it,
// a folder once the program last wrote into it (VmOwnChange.h). At close only
// those are deleted, and only while they are still the same items, so
// whatever the user put there or put in their place survives. A folder goes
// once nothing is left in it that the program did not put there; what keeps
// it decides how it is named: something of another's (a file of the user's,
// a copy kept), a copy another program holds open for writing, which stays,
// what the driver keeps of a copy deleted while another program still reads
// it, or its device gone. A recorded item gone from a folder of the
// program's is named. Links inside are never followed.
//
// Where no birth time is told, a folder's modification time tells it from
// another put at its path, but that time moves whenever anything is made or
// removed in it: by the program, which the records follow, and by another
// program's side files (an office suite's lock file, an editor's swap file)
// that leave nothing behind. So a folder whose time moved is looked at
// closer: it is still the one the program made while one of the items its
// copy put there is still below it as the program left it, or, where its
// copy put nothing there, while the folder that holds it is. Its time alone
// never keeps it.
//
// A change of the program's own costs what it names: the records are found
// by path (VmPathIndex.h), and a folder written into is looked at once, when
// the outermost of the changes under way ends (a command over many files, or
// the close's offer, opens one around them all), its listing against its own
// records. Until then each folder is taken as the last change that noted it
// left it, as if that change had been the outermost: whatever happens to it
// before the next change that names it, or before the outermost ends, is
// another's, as it would be between two outermost changes.
#pragma once

#include "VaultionproMobile/files/VmFileIdentity.h"
#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmPathIndex.h"

#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// What became of the tree's own folder at close, from the least to the most
// settled.
enum class VmTreeDeletion {
    // Nothing at its path: moved away unseen, so what it holds may still be
    // in clear wherever it went.
    NotFound,
    // Its device is no longer there (pulled, detached, its driver ended):
    // whatever the program made on it is still there.
    DeviceGone,
    // Left on purpose: what stands at its path is not the folder the program
    // made (see above), or it holds a copy kept or anything else the program
    // did not make.
    Kept,
    // Left for a copy in it that another program holds open for writing,
    // which is named on its own, or for a copy deleted from it that another
    // program still holds open, where the folder holding that is named;
    // otherwise the program's.
    Held,
    // The folder, holding nothing but what the program made, is still there.
    Failed,
    Deleted,
};

// What a deletion of the tree leaves, besides its folder.
struct VmTreeLeft {
    // Files at recorded paths that are not the copies (changed or replaced
    // since, given a second name, or with the journal of a decryption stopped
    // half-way beside them), where they lie in a folder that is still the
    // program's: in any other folder they may be the user's own.
    std::vector<std::string> kept;
    // Recorded items missing from a folder that is still the program's
    // (moved away unseen, perhaps still in clear), a folder with a trailing
    // "/".
    std::vector<std::string> notFound;
    // Copies another program holds open for writing: deleting them would
    // leave that program writing to a file without a name.
    std::vector<std::string> inUse;
    // Folders of the program's kept only by copies the deletion took from
    // them that another program (a viewer) still holds open: the FUSE
    // library, under the exFAT and FAT drivers, keeps each under a hidden
    // name in its folder until that program closes it. With a trailing "/".
    std::vector<std::string> heldDeleted;
};

class CVmCreatedTree : public IVmOwnChanges {
public:
    // Makes the new folder under the first free numbered name in the target
    // folder (VmNumberedName.h); false, with the last error, when none can
    // be made.
    bool CreateRoot(const std::string& targetFolder, const std::string& name);
    // Remembers an item the folder's copy made inside the tree: a file as
    // the program's own write left it (`left`), or the item as it is now
    // (null).
    void Record(const std::string& path, const struct statx* left = nullptr);
    // Remembers a copy the program put into one of the tree's folders later
    // ("Decrypt to" of a file into it), as its own write left it (`left`,
    // or as it is now where null). It goes with the folder, but tells
    // nothing of whether the folder is still the one the copy made: the
    // program puts it into whatever folder stands at the path.
    void RecordPutInto(const std::string& path, const struct statx* left);
    // Whether the path is that of a folder the tree remembers.
    bool HoldsFolder(const std::string& path) const;
    // The program's own change (VmOwnChange.h) to the items at these paths:
    // each item still as remembered is noted. A noted copy is remembered as
    // the program's own write left it, whatever size and time that gave it,
    // and only so, and no longer noted once the change that noted it ends.
    // Once the outermost change has ended, a noted folder is remembered as
    // the last change that noted it left it, where it is still so and each
    // item recorded in it is still there, but those the changes themselves
    // moved or removed. An item changed since it was remembered stays as it
    // was remembered, and so does a folder changed since a change that noted
    // it ended, found so by the next change that names it.
    void BeginOwnChange(const std::vector<std::string>& paths) override;
    void OwnWriteLeft(const std::string& path, const struct statx& left) override;
    void EndOwnChange() override;
    bool FollowsCopy(const std::string& path) const override;
    // How many changes begun here have not ended.
    std::size_t ChangesUnderWay() const { return m_noted.size(); }
    // Something else of the program's now stands at or below the item's
    // path (the program renamed an item onto it, or made one there), or the
    // program took it away (to the trash): the records of the items that
    // stood there go. Returns their paths, but those below another of them,
    // a folder with a trailing "/".
    std::vector<std::string> Forget(const CVmItemPath& item);
    // The item `from` was renamed to `to`: the tree's own folder and the
    // items at or below it follow.
    void Rename(const std::string& from, const std::string& to);

    // Deletes the remembered copies that are still the same, deepest first,
    // but those another program holds open for writing, then each folder
    // still the program's (see above) once nothing else is left in it, and
    // tells in `left` what stays. A folder that the remains of copies just
    // deleted from it alone keep is named for them. Nothing is touched on a
    // device that is gone.
    VmTreeDeletion DeleteCreated(VmTreeLeft& left) const;

    const std::string& GetRoot() const { return m_root; }

private:
    struct Item {
        std::string path;
        bool folder = false;
        VmFileIdentity identity;
        // Made by the folder's copy, not put into it later.
        bool ofTheCopy = true;
        // Noted by a change of the program's own under way, or, for a
        // folder, by one that ended while others are still under way.
        bool changing = false;
        // Forgotten: its path no longer names it.
        bool forgotten = false;
    };
    enum class Found { DeviceGone, Nothing, Another, Same };
    // What the item's path holds now, its device asked first
    // (VmFileIdentity.h), and its identity where it holds anything;
    // `inPlace` tells whether that is the item whatever its size and times.
    Found Look(const Item& item) const;
    Found Look(const Item& item, VmFolderEntry& now, bool& inPlace) const;
    void Remember(const std::string& path, const struct statx* left, bool ofTheCopy);
    // Remembers the item as the identity tells, where it is still the item
    // whatever size and time it has.
    static void Retake(Item& item, const VmFileIdentity& identity);
    // The item recorded at the path; null where none is.
    Item* Find(const std::string& path);
    const Item* Find(const std::string& path) const;
    // Files the item, by path and in its folder.
    void Index(std::size_t index);
    void Index();
    // The item's identity now; nothing where it is not there.
    std::optional<VmFileIdentity> IdentityNow(const Item& item) const;
    // Whether an item of the folder recorded in it is no longer among the
    // names listed there, that the changes did not name themselves.
    bool LostAny(const std::string& folder, const std::set<std::string>& names) const;
    // Once the outermost change ended: each folder the changes noted is
    // remembered as it is now, where that is as the last of them left it,
    // unless an item recorded in it is no longer there that the changes did
    // not name themselves.
    void Settle();
    // Which recorded folders are still the ones the program made (see
    // above), each item's look given.
    std::vector<bool> OwnFolders(const std::vector<Found>& found, const std::vector<bool>& inPlace,
                                 const std::map<std::string, std::size_t>& folders) const;
    // Whether the device the tree's folder lay on is no longer there.
    bool IsDeviceGone() const;

    std::string m_root;
    // In creation order, the root first: later items lie inside earlier
    // ones.
    std::vector<Item> m_items;
    // The items not forgotten, by path, and by the folder that holds them.
    std::unordered_map<std::string, std::size_t> m_byPath;
    CVmPathIndex m_paths;
    std::unordered_map<std::string, std::vector<std::size_t>> m_inFolder;
    mutable CVmFileIdentities m_identities;
    // For each change of the program's own begun and not yet ended, the
    // items it noted; the folders noted by changes that ended, each as the
    // last of them left it, and the recorded paths the changes named, until
    // the outermost one ends.
    std::vector<std::vector<std::size_t>> m_noted;
    std::map<std::size_t, std::optional<VmFileIdentity>> m_left;
    std::set<std::string> m_changed;
};
