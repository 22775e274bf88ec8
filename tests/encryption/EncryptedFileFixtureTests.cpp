// A file encrypted once by this program and kept: any change that would leave
// existing encrypted files unreadable fails here. The fixture
// tests/data/encrypted/letter.txt is letter.plain.txt encrypted in place for
// the mobile key (2048 bits, AES-256) of the password "Fixture pässword 1"
// on a volume with 512-byte sectors.
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"

#include "encryption/engine/PvAutoVaultionEngine.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

using namespace enctest;

namespace {

const std::string kEncryptedFixtureDir = std::string(VM_TEST_DATA_DIR) + "/encrypted/";

TEST(EncryptedFileFixture, DecryptsWithThePasswordItWasEncryptedFor)
{
    SectorSizeScope sectors(512);
    vmtest::TestScratchFolder folder("encrypted-fixture");
    const std::string path = folder / "letter.txt";
    const Bytes encrypted = ReadFileBytes(kEncryptedFixtureDir + "letter.txt");
    const Bytes plain = ReadFileBytes(kEncryptedFixtureDir + "letter.plain.txt");
    ASSERT_EQ(plain.size(), 2529u);
    ASSERT_EQ(encrypted.size(), 2560u + 512u);
    EXPECT_EQ(encrypted[2560 + 21], 1);  // AES-256
    WriteFileBytes(path, encrypted);

    // Logged in as the application does it: keys derived from the password.
    CPvAutoVaultionEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    ASSERT_EQ(engine.CreateEngineKeys(VM_KEY_KIND_MOBILE, {1024, 2048}, Cp1252(L"Fixture p\u00E4ssword 1")), S_OK);
    ASSERT_EQ(engine.SetDefaultKeyLength(2048), S_OK);

    VaultionType state = 0;
    VaultionType access = 0;
    ASSERT_EQ(engine.GetFileVaultionState(Wide(path), state, access), S_OK);
    EXPECT_EQ(state, 0x08u);
    EXPECT_EQ(access, 0x08u);

    // Encrypting it again for the same key finds nothing to do.
    ASSERT_EQ(engine.EncryptFile(Wide(path), 0x08), S_OK);
    EXPECT_EQ(ReadFileBytes(path), encrypted);

    ASSERT_EQ(engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
    engine.Uninitialize();
}

}  // namespace
