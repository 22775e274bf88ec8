/*
 * Tests how a VaultionType bit set converts to and from VmKeyKind values: a set becomes a list of
 * kinds or a single kind, a kind becomes its bit, a kind can be tested for membership, and a set
 * can be turned into log words. The tables show that bit 0x01 gives no kind and is logged as
 * 'none', that bit 0x80 gives no kind and is logged as unknown, and that the kinds take the bits
 * 0x02 through 0x40.
 */
#include "encryption/base/VaultionType.h"

#include <gtest/gtest.h>

namespace {

TEST(VaultionType, KindsOfASetComeInKindOrder)
{
    struct Case {
        VaultionType flags;
        std::vector<VmKeyKind> kinds;
        VmKeyKind single;
    };
    const Case cases[] = {
        {0x7F,
         {VM_KEY_KIND_COMMON, VM_KEY_KIND_MASTER, VM_KEY_KIND_INDIVIDUAL, VM_KEY_KIND_MOBILE, VM_KEY_KIND_GROUP,
          VM_KEY_KIND_SESSION},
         VM_KEY_KIND_NONE},
        {0x01, {}, VM_KEY_KIND_NONE},
        {0x00, {}, VM_KEY_KIND_NONE},
        {0x09, {VM_KEY_KIND_MOBILE}, VM_KEY_KIND_MOBILE},
        {0x0A, {VM_KEY_KIND_COMMON, VM_KEY_KIND_MOBILE}, VM_KEY_KIND_NONE},
        {0x30, {VM_KEY_KIND_MASTER, VM_KEY_KIND_GROUP}, VM_KEY_KIND_NONE},
        {0xC0, {VM_KEY_KIND_SESSION}, VM_KEY_KIND_SESSION},
    };
    for (const Case& c : cases) {
        std::vector<VmKeyKind> kinds = {VM_KEY_KIND_GROUP};  // emptied first
        VaultionTypeToKeyKinds(c.flags, kinds);
        EXPECT_EQ(kinds, c.kinds) << std::hex << c.flags;
        // A single kind comes back only when exactly one kind bit is set: 0x09 gives MOBILE
        // because 0x01 is no kind, while 0x0A and 0x7F give NONE.
        EXPECT_EQ(VaultionTypeToSingleKeyKind(c.flags), c.single) << std::hex << c.flags;
    }
}

TEST(VaultionType, KindsMapToTheirBitsAndBack)
{
    // Indexed by kind value from 1 to 6; entry 0 only fills the slot so that bits[kind] lines up.
    const VaultionType bits[] = {0, 0x02, 0x20, 0x04, 0x08, 0x10, 0x40};
    for (DWORD kind = 1; kind <= 6; ++kind) {
        VaultionType flags = 0;
        VmKeyKindToVaultionType(static_cast<VmKeyKind>(kind), flags);
        EXPECT_EQ(flags, bits[kind]) << kind;
    }
    // No kind: the output stays as the caller set it.
    for (const DWORD notAKind : {0u, 7u, 255u}) {
        VaultionType flags = 0x55;
        VmKeyKindToVaultionType(static_cast<VmKeyKind>(notAKind), flags);
        EXPECT_EQ(flags, 0x55u) << notAKind;
    }

    VaultionType flags = 0xFF;
    // Starting from 0xFF shows that the output is overwritten rather than OR-ed into, and kind 9
    // is skipped, which leaves 0x10 | 0x02 = 0x12.
    KeyKindsToVaultionType({VM_KEY_KIND_GROUP, VM_KEY_KIND_COMMON, static_cast<VmKeyKind>(9)}, flags);
    EXPECT_EQ(flags, 0x12u);
    KeyKindsToVaultionType({}, flags);
    EXPECT_EQ(flags, 0u);
}

TEST(VaultionType, CommonKeysAlsoServeGroup)
{
    // COMMON matches both its own bit 0x02 and the group bit 0x10, but GROUP does not match 0x02,
    // so the relation runs one way only.
    EXPECT_TRUE(IsKeyKindInVaultionType(VM_KEY_KIND_COMMON, 0x10));
    EXPECT_TRUE(IsKeyKindInVaultionType(VM_KEY_KIND_COMMON, 0x02));
    EXPECT_FALSE(IsKeyKindInVaultionType(VM_KEY_KIND_GROUP, 0x02));
    EXPECT_TRUE(IsKeyKindInVaultionType(VM_KEY_KIND_MOBILE, 0x0C));
    EXPECT_FALSE(IsKeyKindInVaultionType(VM_KEY_KIND_MOBILE, 0x01));
    EXPECT_FALSE(IsKeyKindInVaultionType(static_cast<VmKeyKind>(7), 0xFF));
    EXPECT_FALSE(IsKeyKindInVaultionType(VM_KEY_KIND_NONE, 0xFF));
}

TEST(VaultionType, LogTextNamesGroupBeforeIndividual)
{
    struct Case {
        VaultionType flags;
        const char* words;
    };
    // Words follow a fixed kind order rather than bit order: 0x14 names group (0x10) before
    // individual (0x04), and 0x7F spells out the whole order.
    const Case cases[] = {
        {0x08, "'mobile'"},
        {0x12, "'common', 'group'"},
        {0x14, "'group', 'individual'"},
        {0x89, "'none', 'mobile', unknown"},
        {0x80, "unknown"},
        {0x00, "nothing"},
        {0x41, "'none', 'session'"},
        {0xC0, "'session', unknown"},
        {0x7F, "'none', 'common', 'group', 'individual', 'mobile', 'master', 'session'"},
    };
    for (const Case& c : cases) EXPECT_EQ(VaultionTypeWords(c.flags), c.words) << std::hex << c.flags;
    // The log text puts the value first as eight hex digits in parentheses.
    EXPECT_EQ(VaultionTypeLogText(0x12), "(0x00000012) 'common', 'group'");
    EXPECT_EQ(VaultionTypeLogText(0), "(0x00000000) nothing");
}

}  // namespace
