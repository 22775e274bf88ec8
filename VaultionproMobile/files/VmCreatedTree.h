// What the program made when it decrypted a folder to another place: the new
// folder and each folder and file it copied into it, remembered by what they
// are (VmFileIdentity.h) as well as by path, and as the program left them: a
// copy as its decryption's own write left it, a folder once the program last
// wrote into it (VmOwnChange.h). At close only those are deleted, and only
// while they are still the same items, so whatever the user put there or put
// in their place survives, and so does a folder that still holds such
// things; a recorded item gone from a folder of the program's is named.
// Links inside are never followed.
#pragma once

#include "VaultionproMobile/files/VmFileIdentity.h"
#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/files/VmOwnChange.h"

#include <set>
#include <string>
#include <vector>

// What became of the tree's own folder at close, from the least to the most
// settled.
enum class VmTreeDeletion {
    // Nothing at its path: moved away unseen, so what it holds may still be
    // in clear wherever it went.
    NotFound,
    // Left on purpose: what stands at its path is not the folder the program
    // left (VmFileIdentity.h), or it holds a copy kept or anything else the
    // program did not make.
    Kept,
    // The folder, holding nothing but what the program made, is still there.
    Failed,
    Deleted,
};

class CVmCreatedTree : public IVmOwnChanges {
public:
    // Makes the new folder under the first free numbered name in the target
    // folder (VmNumberedName.h); false, with the last error, when none can
    // be made.
    bool CreateRoot(const std::string& targetFolder, const std::string& name);
    // Remembers an item made inside the tree, as it is now.
    void Record(const std::string& path);
    // The program's own change (VmOwnChange.h) to the items at these paths:
    // each item still as remembered is noted. A noted copy is remembered as
    // the program's own write left it, whatever size and time that gave it,
    // and only so. Once the outermost change has ended, a noted folder is
    // remembered as it is then where each item recorded in it is still
    // there, but those the changes themselves moved or removed. An item
    // changed since it was remembered stays as it was remembered.
    void BeginOwnChange(const std::vector<std::string>& paths) override;
    void OwnWriteLeft(const std::string& path, const struct statx& left) override;
    void EndOwnChange() override;
    // Something else of the program's now stands at or below the item's
    // path (the program renamed an item onto it, or made one there): the
    // records of the items that stood there go.
    void Forget(const CVmItemPath& item);
    // The item `from` was renamed to `to`: the tree's own folder and the
    // items at or below it follow.
    void Rename(const std::string& from, const std::string& to);

    // Deletes the remembered items that are still the same, deepest first,
    // and adds to `kept` each file at a recorded path that is not (changed or
    // replaced since, or with the journal of a decryption stopped half-way
    // beside it) where it lies in a folder that is still the program's:
    // in any other folder it may be the user's own. A folder goes only when
    // nothing else is left in it. Each recorded item missing from a folder
    // that is still the program's (moved away unseen, perhaps still in
    // clear) is added to `notFound`, a folder with a trailing "/".
    VmTreeDeletion DeleteCreated(std::vector<std::string>& kept, std::vector<std::string>& notFound) const;

    const std::string& GetRoot() const { return m_root; }

private:
    struct Item {
        std::string path;
        bool folder = false;
        VmFileIdentity identity;
        // Noted by the program's own change under way.
        bool changing = false;
    };
    enum class Found { Nothing, Another, Same };
    // What the item's path holds now.
    Found Look(const Item& item) const;
    // Remembers the item as the identity tells, where it is still the item
    // whatever size and time it has.
    static void Retake(Item& item, const VmFileIdentity& identity);
    // Whether an item recorded in the folder is no longer there, but one
    // the changes under way named themselves.
    bool LostEntry(const std::string& folder) const;

    std::string m_root;
    // In creation order, the root first.
    std::vector<Item> m_items;
    mutable CVmFileIdentities m_identities;
    // The program's own changes begun and not yet ended, and the paths they
    // named.
    unsigned m_ownChanges = 0;
    std::set<std::string> m_changed;
};
