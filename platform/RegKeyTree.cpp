/*
 * Holds a registry key tree whose names compare case-insensitively through FoldChar, which maps
 * small letters of Basic Latin, Latin-1, Latin Extended-A, Greek and Cyrillic to their capitals.
 * Each node owns its subkeys, kept sorted by folded name, so lookup, creation and removal use
 * binary search. Values sit in insertion order and are found by linear scan. Find and CreatePath
 * walk a path one component at a time from the node they are called on.
 */
#include "platform/RegKeyTree.h"

#include <algorithm>
#include <utility>

namespace vmplat {
namespace {

wchar_t FoldChar(wchar_t c)
{
    const auto u = static_cast<std::uint32_t>(c);
    // ASCII a..z move down by 0x20, so 'q' (0x71) becomes 'Q' (0x51); other ASCII is unchanged.
    if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<wchar_t>(u - 0x20) : c;
    // Latin-1: à..þ except ÷; ÿ has its capital in Latin Extended-A.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<wchar_t>(u - 0x20);
    if (u == 0xFF) return static_cast<wchar_t>(0x178);
    // Latin Extended-A: capital and small letters alternate, the capital
    // first, except in the two runs where the small letter comes first.
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149) {
        // The small letter is odd below 0x139 and in 0x14A..0x178, and even in 0x139..0x148 and
        // 0x179..0x17E; for example 0x101 folds to 0x100 and 0x13A to 0x139, while 0x17F stays as
        // it is.
        const bool smallOdd = (u < 0x139) || (u >= 0x14A && u < 0x179);
        const bool isSmall = smallOdd ? (u & 1u) != 0 : (u & 1u) == 0;
        return (isSmall && u != 0x17F) ? static_cast<wchar_t>(u - 1) : c;
    }
    // Greek: final sigma folds like sigma.
    if (u == 0x3C2) return static_cast<wchar_t>(0x3A3);
    // Small Greek letters 0x3B1..0x3CB sit 0x20 above their capitals, so 0x3B1 becomes 0x391.
    if (u >= 0x3B1 && u <= 0x3CB) return static_cast<wchar_t>(u - 0x20);
    // Cyrillic.
    if (u >= 0x430 && u <= 0x44F) return static_cast<wchar_t>(u - 0x20);
    // 0x450..0x45F fold to 0x400..0x40F; in 0x460..0x4BF each odd code point folds to the one
    // before it, except 0x482..0x489, which are left alone.
    if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 0x50);
    if (u >= 0x460 && u <= 0x4BF && (u & 1u) != 0 && (u < 0x482 || u > 0x489)) return static_cast<wchar_t>(u - 1);
    return c;
}

// Both ranges are given to std::equal, so names of different lengths never match.
bool SameName(std::wstring_view a, std::wstring_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return FoldChar(x) == FoldChar(y); });
}

}  // namespace

std::wstring RegFoldName(std::wstring_view name)
{
    std::wstring folded(name);
    for (auto& c : folded) c = FoldChar(c);
    return folded;
}

// The folded name is computed once here and serves as the node's sort key among its siblings.
RegKeyNode::RegKeyNode(std::wstring name) : m_name(std::move(name)), m_folded(RegFoldName(m_name)) {}

// Returns the first subkey whose folded name is not less than folded; the callers then check for
// an exact match.
std::vector<std::unique_ptr<RegKeyNode>>::const_iterator RegKeyNode::LowerBound(const std::wstring& folded) const
{
    return std::lower_bound(
        m_subKeys.begin(), m_subKeys.end(), folded,
        [](const std::unique_ptr<RegKeyNode>& key, const std::wstring& f) { return key->m_folded < f; });
}

const RegKeyNode* RegKeyNode::FindSubKey(std::wstring_view name) const
{
    const std::wstring folded = RegFoldName(name);
    const auto it = LowerBound(folded);
    return (it != m_subKeys.end() && (*it)->m_folded == folded) ? it->get() : nullptr;
}

RegKeyNode* RegKeyNode::FindSubKey(std::wstring_view name)
{
    return const_cast<RegKeyNode*>(std::as_const(*this).FindSubKey(name));
}

// A match keeps the existing key and its original spelling, so creating "software" next to
// "Software" returns "Software". Otherwise the new key is inserted at its sorted place.
RegKeyNode& RegKeyNode::CreateSubKey(std::wstring_view name)
{
    const std::wstring folded = RegFoldName(name);
    const auto it = LowerBound(folded);
    if (it != m_subKeys.end() && (*it)->m_folded == folded) return **it;
    return **m_subKeys.insert(it, std::make_unique<RegKeyNode>(std::wstring(name)));
}

// Erasing the owning pointer destroys the whole subtree.
bool RegKeyNode::RemoveSubKey(std::wstring_view name)
{
    const std::wstring folded = RegFoldName(name);
    const auto it = LowerBound(folded);
    if (it == m_subKeys.end() || (*it)->m_folded != folded) return false;
    m_subKeys.erase(it);
    return true;
}

const RegValue* RegKeyNode::FindValue(std::wstring_view name) const
{
    const auto it =
        std::find_if(m_values.begin(), m_values.end(), [&](const RegValue& v) { return SameName(v.name, name); });
    return it != m_values.end() ? &*it : nullptr;
}

// A match keeps its original name spelling and takes the new type and data; a new value goes to
// the end.
void RegKeyNode::SetValue(std::wstring_view name, DWORD type, std::vector<std::uint8_t> data)
{
    if (auto* existing = const_cast<RegValue*>(FindValue(name))) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    m_values.push_back(RegValue{std::wstring(name), type, std::move(data)});
}

bool RegKeyNode::RemoveValue(std::wstring_view name)
{
    const auto it =
        std::find_if(m_values.begin(), m_values.end(), [&](const RegValue& v) { return SameName(v.name, name); });
    if (it == m_values.end()) return false;
    m_values.erase(it);
    return true;
}

// The node's own name is kept.
void RegKeyNode::Clear()
{
    m_subKeys.clear();
    m_values.clear();
}

// An empty path returns this node; any missing component returns null.
const RegKeyNode* RegKeyNode::Find(const RegKeyPath& path) const
{
    const RegKeyNode* key = this;
    for (const auto& name : path) {
        key = key->FindSubKey(name);
        if (key == nullptr) return nullptr;
    }
    return key;
}

RegKeyNode* RegKeyNode::Find(const RegKeyPath& path)
{
    return const_cast<RegKeyNode*>(std::as_const(*this).Find(path));
}

// Missing components are created, existing ones reused; an empty path returns this node.
RegKeyNode& RegKeyNode::CreatePath(const RegKeyPath& path)
{
    RegKeyNode* key = this;
    for (const auto& name : path) key = &key->CreateSubKey(name);
    return *key;
}

}  // namespace vmplat
