// The encryption type: a bit set of key kinds, passed as an unsigned 32-bit
// value of which the low seven bits are defined; 0 means "nothing".
#pragma once

#include "encryption/base/VmKeyKind.h"

#include <string>
#include <vector>

using VaultionType = DWORD;

constexpr VaultionType VAULTION_TYPE_NONE = 0x01;  // plain: not encrypted
constexpr VaultionType VAULTION_TYPE_COMMON = 0x02;
constexpr VaultionType VAULTION_TYPE_INDIVIDUAL = 0x04;
constexpr VaultionType VAULTION_TYPE_MOBILE = 0x08;
constexpr VaultionType VAULTION_TYPE_GROUP = 0x10;
constexpr VaultionType VAULTION_TYPE_MASTER = 0x20;
constexpr VaultionType VAULTION_TYPE_SESSION = 0x40;

// Stores the kind's bit; for a value that is no kind the output is left as
// the caller set it.
void VmKeyKindToVaultionType(VmKeyKind kind, VaultionType& flags);

// One kind per set bit, in kind order: common, master, individual, mobile,
// group, session. The "none" bit and undefined bits add nothing.
void VaultionTypeToKeyKinds(VaultionType flags, std::vector<VmKeyKind>& kinds);

// The kind when the set names exactly one, otherwise 0.
VmKeyKind VaultionTypeToSingleKeyKind(VaultionType flags);

void KeyKindsToVaultionType(const std::vector<VmKeyKind>& kinds, VaultionType& flags);

// A common key also serves a set that asks for group.
bool IsKeyKindInVaultionType(VmKeyKind kind, VaultionType flags);

// The words of a set for log lines, e.g. "'common', 'group'"; "nothing" for 0,
// with "unknown" last for a value of 0x80 or above.
std::string VaultionTypeWords(VaultionType flags);

// The form log lines print: "(0x00000012) 'common', 'group'".
std::string VaultionTypeLogText(VaultionType flags);
