// The in-memory form of one registry hive: a tree of keys holding typed
// values. Key and value names keep the case they were created with and are
// compared ignoring case.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Value types, Windows' names and numbers: a value's type is stored as one of
// them (RegValue::type).
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

namespace vmplat {

// Upper-case form used to compare names: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic letters. A fixed table, so that which names are "the
// same" never depends on the process locale.
std::wstring RegFoldName(std::wstring_view name);

// Key names from the hive root down, as the caller spelled them.
using RegKeyPath = std::vector<std::wstring>;

struct RegValue {
    std::wstring name;  // empty: the key's default value
    DWORD type = 0;
    std::vector<std::uint8_t> data;
};

class RegKeyNode {
public:
    explicit RegKeyNode(std::wstring name = {});

    RegKeyNode(const RegKeyNode&) = delete;
    RegKeyNode& operator=(const RegKeyNode&) = delete;
    RegKeyNode(RegKeyNode&&) noexcept = default;
    RegKeyNode& operator=(RegKeyNode&&) noexcept = default;
    ~RegKeyNode() = default;

    const std::wstring& Name() const { return m_name; }

    // Subkeys, kept in the order of their folded names (the enumeration order).
    std::size_t SubKeyCount() const { return m_subKeys.size(); }
    const RegKeyNode& SubKeyAt(std::size_t index) const { return *m_subKeys[index]; }
    RegKeyNode* FindSubKey(std::wstring_view name);
    const RegKeyNode* FindSubKey(std::wstring_view name) const;
    // The existing subkey of that name, or a new one.
    RegKeyNode& CreateSubKey(std::wstring_view name);
    bool RemoveSubKey(std::wstring_view name);

    // Values, kept in the order they were first set.
    const std::vector<RegValue>& Values() const { return m_values; }
    const RegValue* FindValue(std::wstring_view name) const;
    // Creates or replaces; a replaced value keeps its place and its spelling.
    void SetValue(std::wstring_view name, DWORD type, std::vector<std::uint8_t> data);
    bool RemoveValue(std::wstring_view name);

    // Removes every value and subkey.
    void Clear();

    // The owner and access list recorded for the key, as SDDL text; empty
    // when none is recorded.
    const std::wstring& SecurityText() const { return m_security; }
    void SetSecurityText(std::wstring text) { m_security = std::move(text); }

    // The key at path below this one, or null.
    RegKeyNode* Find(const RegKeyPath& path);
    const RegKeyNode* Find(const RegKeyPath& path) const;
    // The key at path, created with any missing keys on the way.
    RegKeyNode& CreatePath(const RegKeyPath& path);

private:
    std::vector<std::unique_ptr<RegKeyNode>>::const_iterator LowerBound(const std::wstring& folded) const;

    std::wstring m_name;
    std::wstring m_folded;
    std::vector<std::unique_ptr<RegKeyNode>> m_subKeys;
    std::vector<RegValue> m_values;
    std::wstring m_security;
};

}  // namespace vmplat
