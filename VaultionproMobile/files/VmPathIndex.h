// A set of recorded paths that finds those an item's path names
// (CVmItemPath::Names: at or below it, under any spelling its device may take
// for one) at the cost of what it finds. Each path is also kept by its folded
// form (VmFoldedPath), under which every path the item may name is the item's
// own folded path or lies below it: those are the candidates, each then
// confirmed by the item. The lists of records that the program's own changes
// reach keep their paths here, so that making a copy, which drops whatever
// was recorded at its path, does not ask every record.
#pragma once

#include "VaultionproMobile/files/VmItemPath.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class CVmPathIndex {
public:
    void Insert(const std::string& path);
    void Erase(const std::string& path);
    void Clear();
    bool Contains(const std::string& path) const { return m_paths.count(path) != 0; }
    // Ordered by code unit.
    const std::set<std::string>& Paths() const { return m_paths; }

    // The paths the item names, ordered by code unit.
    std::vector<std::string> Named(const CVmItemPath& item) const;
    // The paths at or below the path as it is spelled (VmIsAtOrBelow),
    // ordered by code unit.
    std::vector<std::string> AtOrBelow(const std::string& path) const;
    // The paths that may be the path or a folder above it, under any
    // spelling: those whose folded form is the folded form of either.
    std::vector<std::string> Above(const std::string& path) const;
    // The item `from` was renamed to `to`: the paths at or below it follow
    // (VmRenamedPath).
    void Rename(const std::string& from, const std::string& to);

private:
    std::set<std::string> m_paths;
    // Each path by its folded form.
    std::set<std::pair<std::string, std::string>> m_byFolded;
};
