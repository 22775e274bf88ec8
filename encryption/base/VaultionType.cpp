/*
 * Converts between the encryption type bit set and key kinds, and renders a set as log text. Two
 * private tables drive every conversion. kKindBits pairs each kind with its bit, and walking it in
 * both directions fixes the order in which kinds come out. kLogWords gives the quoted words and
 * the order they appear in log lines. The single-kind, list and membership queries all build on
 * the one per-kind lookup.
 */
#include "encryption/base/VaultionType.h"

#include <array>
#include <cstdio>

namespace {

// One kind and the bit that stands for it in the set.
struct KindBit {
    VmKeyKind kind;
    VaultionType bit;
};

// In kind order.
constexpr std::array<KindBit, 6> kKindBits = {{
    {VM_KEY_KIND_COMMON, VAULTION_TYPE_COMMON},
    {VM_KEY_KIND_MASTER, VAULTION_TYPE_MASTER},
    {VM_KEY_KIND_INDIVIDUAL, VAULTION_TYPE_INDIVIDUAL},
    {VM_KEY_KIND_MOBILE, VAULTION_TYPE_MOBILE},
    {VM_KEY_KIND_GROUP, VAULTION_TYPE_GROUP},
    {VM_KEY_KIND_SESSION, VAULTION_TYPE_SESSION},
}};

// One bit and the quoted word log lines print for it.
struct BitWord {
    VaultionType bit;
    const char* word;
};

// Log lines name group before individual, unlike the bit order.
constexpr std::array<BitWord, 7> kLogWords = {{
    {VAULTION_TYPE_NONE, "'none'"},
    {VAULTION_TYPE_COMMON, "'common'"},
    {VAULTION_TYPE_GROUP, "'group'"},
    {VAULTION_TYPE_INDIVIDUAL, "'individual'"},
    {VAULTION_TYPE_MOBILE, "'mobile'"},
    {VAULTION_TYPE_MASTER, "'master'"},
    {VAULTION_TYPE_SESSION, "'session'"},
}};

// Bits 0x01 to 0x40 are defined, so a value at or above this has some undefined bit set, and one
// comparison finds it.
constexpr VaultionType kFirstUnknownValue = 0x80;

}  // namespace

void VmKeyKindToVaultionType(VmKeyKind kind, VaultionType& flags)
{
    // Linear search over six entries; an unknown kind falls through and leaves `flags` untouched.
    for (const KindBit& entry : kKindBits) {
        if (entry.kind == kind) {
            flags = entry.bit;
            return;
        }
    }
}

void VaultionTypeToKeyKinds(VaultionType flags, std::vector<VmKeyKind>& kinds)
{
    // Cleared first so the output holds only this set's kinds. For example, 0x12 has 0x02 and
    // 0x10, giving {common, group}.
    kinds.clear();
    for (const KindBit& entry : kKindBits) {
        if ((flags & entry.bit) != 0) kinds.push_back(entry.kind);
    }
}

VmKeyKind VaultionTypeToSingleKeyKind(VaultionType flags)
{
    std::vector<VmKeyKind> kinds;
    VaultionTypeToKeyKinds(flags, kinds);
    // Zero kinds and several kinds both give NONE. For example, 0x12 names two kinds and 0x01
    // names none.
    return kinds.size() == 1 ? kinds.front() : VM_KEY_KIND_NONE;
}

void KeyKindsToVaultionType(const std::vector<VmKeyKind>& kinds, VaultionType& flags)
{
    flags = 0;
    for (const VmKeyKind kind : kinds) {
        // Starts at 0 because the lookup leaves an unknown kind's output untouched, so such a kind
        // adds nothing; a duplicate kind ORs in harmlessly.
        VaultionType bit = 0;
        VmKeyKindToVaultionType(kind, bit);
        flags |= bit;
    }
}

bool IsKeyKindInVaultionType(VmKeyKind kind, VaultionType flags)
{
    VaultionType bit = 0;
    VmKeyKindToVaultionType(kind, bit);
    // For example, a common kind checked against 0x10 tests bits 0x12, which overlap, so it
    // matches.
    if (kind == VM_KEY_KIND_COMMON) bit |= VAULTION_TYPE_GROUP;
    return (flags & bit) != 0;
}

std::string VaultionTypeWords(VaultionType flags)
{
    // Only 0 gives "nothing"; 0x01 alone gives "'none'".
    if (flags == 0) return "nothing";
    std::string text;
    const auto append = [&text](const char* word) {
        if (!text.empty()) text += ", ";
        text += word;
    };
    for (const BitWord& entry : kLogWords) {
        if ((flags & entry.bit) != 0) append(entry.word);
    }
    // For example, 0x92 gives "'common', 'group', unknown"; the word is unquoted and comes after
    // every known word.
    if (flags >= kFirstUnknownValue) append("unknown");
    return text;
}

std::string VaultionTypeLogText(VaultionType flags)
{
    char number[16];
    // The value is padded to eight hex digits: "(0x" plus 8 digits, ") " and the NUL make 14
    // bytes, which fit in 16.
    std::snprintf(number, sizeof number, "(0x%08x) ", static_cast<unsigned>(flags));
    return number + VaultionTypeWords(flags);
}
