#include "VaultionproMobile/files/VmPathIndex.h"

#include "VaultionproMobile/files/VmFolderListing.h"

#include <algorithm>

namespace {

// Whether the text begins with the prefix.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Hands to `visit` the entries of the ordered set whose key is `key`, or
// lies below it: begins with `key` and a separator, or, for a key that ends
// in one (the root, "/"), with `key`. `from` finds the first entry whose key
// is not less than the one given.
template <class Set, class From, class KeyOf, class Visit>
void VisitAtOrBelow(const Set& set, const std::string& key, From from, KeyOf keyOf, Visit visit)
{
    for (auto entry = from(key); entry != set.end() && keyOf(*entry) == key; ++entry) visit(*entry);
    const std::string below = !key.empty() && key.back() == '/' ? key : key + '/';
    for (auto entry = from(below); entry != set.end() && StartsWith(keyOf(*entry), below); ++entry) {
        if (keyOf(*entry) != key) visit(*entry);
    }
}

}  // namespace

void CVmPathIndex::Insert(const std::string& path)
{
    if (m_paths.insert(path).second) m_byFolded.emplace(VmFoldedPath(path), path);
}

void CVmPathIndex::Erase(const std::string& path)
{
    if (m_paths.erase(path) != 0) m_byFolded.erase({VmFoldedPath(path), path});
}

void CVmPathIndex::Clear()
{
    m_paths.clear();
    m_byFolded.clear();
}

std::vector<std::string> CVmPathIndex::Named(const CVmItemPath& item) const
{
    std::vector<std::string> named;
    VisitAtOrBelow(
        m_byFolded, VmFoldedPath(item.GetPath()),
        [this](const std::string& key) {
            return m_byFolded.lower_bound({key, std::string()});
        },
        [](const auto& entry) -> const std::string& { return entry.first; },
        [&](const auto& entry) {
            if (item.Names(entry.second)) named.push_back(entry.second);
        });
    std::sort(named.begin(), named.end());
    return named;
}

std::vector<std::string> CVmPathIndex::AtOrBelow(const std::string& path) const
{
    std::vector<std::string> found;
    VisitAtOrBelow(
        m_paths, VmTrimSeparators(path), [this](const std::string& key) { return m_paths.lower_bound(key); },
        [](const std::string& entry) -> const std::string& { return entry; },
        [&](const std::string& entry) { found.push_back(entry); });
    return found;
}

std::vector<std::string> CVmPathIndex::Above(const std::string& path) const
{
    std::vector<std::string> found;
    const std::string folded = VmFoldedPath(path);
    // The folded path and each folder above it, the root ("") first.
    for (std::size_t end = 0;;) {
        const std::string above = folded.substr(0, end);
        for (auto entry = m_byFolded.lower_bound({above, std::string()});
             entry != m_byFolded.end() && entry->first == above; ++entry)
            found.push_back(entry->second);
        if (end == folded.size()) break;
        end = std::min(folded.find('/', end + 1), folded.size());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void CVmPathIndex::Rename(const std::string& from, const std::string& to)
{
    for (const std::string& path : AtOrBelow(from)) {
        Erase(path);
        Insert(VmRenamedPath(path, from, to));
    }
}
