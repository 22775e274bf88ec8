// What the program made when it decrypted a folder to another place: the new
// folder and each folder and file it copied into it, remembered by what they
// are (VmFileIdentity.h) as well as by path. At close only those are
// deleted, and only while they are still the same items, so whatever the
// user put there or put in their place survives, and so does a folder that
// still holds such things. Links inside are never followed.
#pragma once

#include "VaultionproMobile/files/VmFileIdentity.h"

#include <string>
#include <vector>

class CVmCreatedTree {
public:
    // Makes the new folder under the first free numbered name in the target
    // folder (VmNumberedName.h); false, with the last error, when none can
    // be made.
    bool CreateRoot(const std::string& targetFolder, const std::string& name);
    // Remembers an item made inside the tree, as it is now.
    void Record(const std::string& path);
    // The work on the copied files is done (they were decrypted where they
    // lie): each item still the one recorded is remembered as it is now.
    void Settle();
    // Something else of the program's now stands at or below the path (the
    // program renamed an item onto it, or made one there): the records of
    // the items that stood there go.
    void Forget(const std::string& path);
    // The item `from` was renamed to `to`: the tree's own folder and the
    // items at or below it follow.
    void Rename(const std::string& from, const std::string& to);

    // Deletes the remembered items that are still the same, deepest first,
    // adding to `kept` each file at a recorded path that is not (changed or
    // replaced since). False when the tree's own folder is not at its path
    // (moved away unseen, so what it holds stays in clear wherever it went)
    // or is still there afterwards.
    bool DeleteCreated(std::vector<std::string>& kept) const;

    const std::string& GetRoot() const { return m_root; }

private:
    struct Item {
        std::string path;
        bool folder = false;
        VmFileIdentity identity;
    };
    // Whether the path still holds the item.
    bool IsSame(const Item& item) const;

    std::string m_root;
    // In creation order, the root first.
    std::vector<Item> m_items;
    mutable CVmFileIdentities m_identities;
};
