/*
 * Tests CVmAlgorithmTable, which maps a small algorithm index to a CryptoAPI algorithm id and key
 * length and names the provider to use. Before Initialize, the table has no provider and supports
 * no index. Initialize fills the table for the running system, and the static test switch makes
 * the next Initialize build a system without AES instead.
 */
#include "encryption/base/VmAlgorithmTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VmAlgorithmTable, BeforeInitializeThereIsNoProvider)
{
    const CVmAlgorithmTable table;
    // Before Initialize the default is already index 3, the same default the triple-DES table
    // reports, even though no index is supported yet.
    EXPECT_EQ(table.GetDefaultType(), 3);
    EXPECT_EQ(table.GetProviderType(), 0u);
    EXPECT_EQ(table.GetProviderName(), nullptr);
    for (BYTE algorithm : {0, 1, 2, 3, 4}) EXPECT_FALSE(table.IsSupported(algorithm)) << int(algorithm);
    // The exchange algorithm is reported even while there is no provider.
    EXPECT_EQ(table.GetExchangeKeyAlgorithm(), CALG_RSA_KEYX);
}

// This system counts as a current Windows, which has the AES provider.
TEST(VmAlgorithmTable, CurrentWindowsHasBothAlgorithmsAndDefaultsToAes)
{
    CVmAlgorithmTable table;
    ASSERT_EQ(table.Initialize(), S_OK);
    EXPECT_EQ(table.GetDefaultType(), 1);
    EXPECT_EQ(table.GetProviderType(), PROV_RSA_AES);
    EXPECT_EQ(std::wstring(table.GetProviderName()), L"Microsoft Enhanced RSA and AES Cryptographic Provider");
    EXPECT_EQ(std::wstring(GetAesProviderName()), L"Microsoft Enhanced RSA and AES Cryptographic Provider");

    struct Row {
        BYTE algorithm;
        bool supported;
        ALG_ID algId;
        DWORD bits;
    };
    const Row rows[] = {
        {0, false, 0, 0}, {1, true, 0x6610, 256}, {2, false, 0, 0}, {3, true, 0x6603, 168}, {4, false, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(table.IsSupported(r.algorithm), r.supported) << int(r.algorithm);
        EXPECT_EQ(table.GetAlgId(r.algorithm), r.algId) << int(r.algorithm);
        EXPECT_EQ(table.GetKeyBits(r.algorithm), r.bits) << int(r.algorithm);
    }

    // Uninitialize leaves the entries and the default type in place.
    table.Uninitialize();
    EXPECT_TRUE(table.IsSupported(1));
    EXPECT_EQ(table.GetDefaultType(), 1);
}

// Turns the triple-DES switch on for one scope.
class ForceTripleDes {
public:
    // The switch is static, so it affects the next Initialize of every table; the destructor
    // clears it even when an ASSERT ends the test early.
    ForceTripleDes() { CVmAlgorithmTable::SetForceTripleDesForTest(true); }
    ~ForceTripleDes() { CVmAlgorithmTable::SetForceTripleDesForTest(false); }
    ForceTripleDes(const ForceTripleDes&) = delete;
    ForceTripleDes& operator=(const ForceTripleDes&) = delete;
};

TEST(VmAlgorithmTable, TestSwitchBuildsTheTableOfASystemWithoutAes)
{
    CVmAlgorithmTable table;
    ASSERT_EQ(table.Initialize(), S_OK);
    {
        ForceTripleDes force;
        // Initialize on a table that is already filled rebuilds it from the current state of the
        // switch.
        ASSERT_EQ(table.Initialize(), S_OK);
    }
    EXPECT_EQ(table.GetDefaultType(), 3);
    EXPECT_FALSE(table.IsSupported(1));
    EXPECT_TRUE(table.IsSupported(3));
    EXPECT_EQ(table.GetProviderType(), PROV_RSA_FULL);
    EXPECT_EQ(std::wstring(table.GetProviderName()), L"Microsoft Enhanced Cryptographic Provider v1.0");

    // With the switch off again the next Initialize gives the usual table.
    ASSERT_EQ(table.Initialize(), S_OK);
    EXPECT_EQ(table.GetDefaultType(), 1);
    EXPECT_TRUE(table.IsSupported(1));
}

}  // namespace
