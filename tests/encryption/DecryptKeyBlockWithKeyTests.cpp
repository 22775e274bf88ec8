/*
 * Tests DecryptKeyBlockWithKey, which opens a key block with an RSA private key. It tries the
 * block's Deks in order and uses the first that unwraps to a 24-byte 3DES key. It decrypts the
 * Keys with that key in 512-byte units and reads the result as a list of key transport entries.
 * The fixture imports three password-derived keys and builds a plain two-entry list padded to one
 * unit. Each test then encrypts that list with OpenSSL and wraps 3DES keys under chosen RSA keys.
 * The checks cover the HRESULT, the entries list, which the call replaces or empties, and the log
 * text.
 */
#include "encryption/engine/DecryptKeyBlockWithKey.h"

#include "EncryptionTestSupport.h"
#include "encryption/base/VmCryptHandle.h"
#include "encryption/base/VmHResult.h"
#include "encryption/keytransport/PvVpKeyTransportBlob.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The Keys are encrypted in independent units of this size.
constexpr DWORD kKeyBlockUnit = 512;

// The 3DES keys of the blocks: 24 bytes each.
Bytes DesKey(BYTE fill)
{
    Bytes key(24);
    // Wraps modulo 256, e.g. fill 0x31 gives 0x31, 0x38, 0x3F, ….
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<BYTE>(fill + 7 * i);
    return key;
}

// Each unit on its own, 3DES-CBC from a zero vector, no padding: the
// format the key block's Keys are stored in, made here without the code
// under test.
Bytes EncryptUnits(const Bytes& plain, const Bytes& key)
{
    Bytes out(plain.size());
    const unsigned char iv[8] = {};
    // The plain text must be a whole number of units. A fresh context per unit restarts CBC at the
    // zero vector, so units do not chain.
    for (std::size_t offset = 0; offset < plain.size(); offset += kKeyBlockUnit) {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        EXPECT_EQ(1, EVP_EncryptInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, key.data(), iv));
        // With padding off, each 512-byte unit encrypts to exactly 512 bytes.
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        int length = 0;
        EXPECT_EQ(1, EVP_EncryptUpdate(ctx.get(), out.data() + offset, &length, plain.data() + offset, kKeyBlockUnit));
        EXPECT_EQ(static_cast<int>(kKeyBlockUnit), length);
    }
    return out;
}

std::unique_ptr<CPvVpKeyTransportEntry> Entry(DWORD id, DWORD type, const Bytes& blob)
{
    auto entry = std::make_unique<CPvVpKeyTransportEntry>();
    entry->SetId(id);
    entry->SetType(type);
    entry->SetStatus(0);
    entry->GetKeyValue() = CVmByteBuffer(blob.data(), static_cast<DWORD>(blob.size()));
    return entry;
}

class DecryptKeyBlockWithKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            CryptAcquireContextW(m_provider.Out(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
        Import("first password", m_keyA);
        Import("second password", m_keyB);
        Import("third password", m_keyC);

        CPvVpKeyTransportEntries entries;
        entries.Add(Entry(11, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).release());
        entries.Add(Entry(12, 5, {0xEE, 0xFF, 0x00}).release());
        CPvVpKeyTransportBlob list;
        ASSERT_EQ(S_OK, list.SetEntries(entries));
        // The serialized list is copied and zero-padded to 512 bytes, so it forms exactly one
        // unit.
        m_plainKeys.assign(list.GetData(), list.GetData() + list.GetSize());
        m_plainKeys.resize(kKeyBlockUnit, 0);
    }

    // 1024-bit password keys: derived once per test program.
    void Import(const char* password, CVmCryptKeyHandle& key)
    {
        const Bytes blob = enctest::PrivateKeyBlob(password, 0);
        ASSERT_TRUE(
            CryptImportKey(m_provider.Get(), blob.data(), static_cast<DWORD>(blob.size()), nullptr, 0, key.Out()));
    }

    // [length][key] wrapped with the key's public half.
    Bytes Wrap(const CVmCryptKeyHandle& key, const Bytes& secret)
    {
        Bytes buffer(2048, 0);
        // The first byte holds the secret's length, so secrets up to 255 bytes fit. length is the
        // plaintext size, and 2048 is the room CryptEncrypt may fill with RSA output.
        buffer[0] = static_cast<BYTE>(secret.size());
        std::copy(secret.begin(), secret.end(), buffer.begin() + 1);
        DWORD length = static_cast<DWORD>(secret.size() + 1);
        EXPECT_TRUE(CryptEncrypt(key.Get(), nullptr, TRUE, 0, buffer.data(), &length, 2048));
        buffer.resize(length);
        return buffer;
    }

    static void AddDek(CPvVpmKeyBlock& block, const Bytes& dek)
    {
        block.AddDek(dek.data(), static_cast<WORD>(dek.size()));
    }

    static void SetKeys(CPvVpmKeyBlock& block, const Bytes& keys)
    {
        block.SetKeys(CVmByteBuffer(keys.data(), static_cast<DWORD>(keys.size())));
    }

    HRESULT Open(const CVmCryptKeyHandle& key, const CPvVpmKeyBlock& block, CPvVpKeyTransportEntries& entries)
    {
        return DecryptKeyBlockWithKey(m_provider.Get(), key.Get(), block, entries);
    }

    // A list that holds something, to see that the call empties it.
    static void Prefill(CPvVpKeyTransportEntries& entries) { entries.Add(Entry(99, 2, {1}).release()); }

    CVmCryptProvHandle m_provider;
    CVmCryptKeyHandle m_keyA;
    CVmCryptKeyHandle m_keyB;
    CVmCryptKeyHandle m_keyC;
    Bytes m_plainKeys;
};

TEST_F(DecryptKeyBlockWithKeyTest, OpensWithTheSecondDek)
{
    const Bytes desKey = DesKey(0x31);
    CPvVpmKeyBlock block;
    SetKeys(block, EncryptUnits(m_plainKeys, desKey));
    AddDek(block, Wrap(m_keyB, desKey));
    // Key B's Dek comes first. Opening with key A passes over it because it does not unwrap under
    // A.
    AddDek(block, Wrap(m_keyA, desKey));

    enctest::TestLog log;
    CPvVpKeyTransportEntries entries;
    Prefill(entries);
    ASSERT_EQ(S_OK, Open(m_keyA, block, entries));
    // Two entries, not three: the prefilled entry 99 was dropped.
    ASSERT_EQ(2, entries.GetCount());
    EXPECT_EQ(11u, entries[0]->GetId());
    EXPECT_EQ(1u, entries[0]->GetType());
    EXPECT_TRUE(entries[0]->IsUsable());
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              Bytes(entries[0]->GetKeyValue().GetData(),
                    entries[0]->GetKeyValue().GetData() + entries[0]->GetKeyValue().GetSize()));
    EXPECT_EQ(12u, entries[1]->GetId());
    EXPECT_EQ(5u, entries[1]->GetType());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("== CPvMobileAutoVaultionEngine::DecryptKeyBlock() =="));
    // The entry and exit log lines frame the call, and the exit line carries the result 0x0.
    EXPECT_NE(std::string::npos, text.find("== CPvMobileAutoVaultionEngine::DecryptKeyBlock() : 0x0 =="));
}

TEST_F(DecryptKeyBlockWithKeyTest, WrongKeyOrNoDeksIsAWrongPassword)
{
    const Bytes desKey = DesKey(0x31);
    CPvVpmKeyBlock block;
    SetKeys(block, EncryptUnits(m_plainKeys, desKey));

    CPvVpKeyTransportEntries entries;
    Prefill(entries);
    // With no Deks at all the result is VM_E_INVALID_ARG, the same as with a wrong key.
    EXPECT_EQ(VM_E_INVALID_ARG, Open(m_keyA, block, entries));
    EXPECT_EQ(0, entries.GetCount());

    AddDek(block, Wrap(m_keyA, desKey));
    AddDek(block, Wrap(m_keyB, desKey));
    enctest::TestLog log;
    Prefill(entries);
    // Key C unwraps neither Dek.
    EXPECT_EQ(VM_E_INVALID_ARG, Open(m_keyC, block, entries));
    EXPECT_EQ(0, entries.GetCount());
    EXPECT_NE(std::string::npos,
              log.Take().find("== CPvMobileAutoVaultionEngine::DecryptKeyBlock() : 0x8023010b (wrong password) =="));
}

TEST_F(DecryptKeyBlockWithKeyTest, OnlyADekThatGivesA3DesKeyDecides)
{
    const Bytes desKey = DesKey(0x31);
    CPvVpmKeyBlock block;
    SetKeys(block, EncryptUnits(m_plainKeys, desKey));
    // Unwraps under key A, but to 16 bytes: no 3DES key.
    AddDek(block, Wrap(m_keyA, Bytes(16, 0x42)));
    // As long as a real Dek, but no RSA encryption under any key.
    AddDek(block, Bytes(128, 0x5A));
    // Only this third Dek yields a 24-byte key under key A. The 16-byte one and the 128 junk bytes
    // are passed over.
    AddDek(block, Wrap(m_keyA, desKey));

    CPvVpKeyTransportEntries entries;
    ASSERT_EQ(S_OK, Open(m_keyA, block, entries));
    EXPECT_EQ(2, entries.GetCount());
}

TEST_F(DecryptKeyBlockWithKeyTest, TheFirstDekThatUnwrapsDecidesEvenWhenItsKeysDoNotRead)
{
    // The first Dek opens with key A but holds another 3DES key: the Keys
    // decrypt to noise and do not read as a list. The right Dek after it is
    // not tried.
    const Bytes desKey = DesKey(0x31);
    CPvVpmKeyBlock block;
    SetKeys(block, EncryptUnits(m_plainKeys, desKey));
    // This Dek unwraps under key A to 24 bytes, so it is chosen even though its key is wrong for
    // the Keys.
    AddDek(block, Wrap(m_keyA, DesKey(0x77)));
    AddDek(block, Wrap(m_keyA, desKey));

    enctest::TestLog log;
    CPvVpKeyTransportEntries entries;
    // The failure comes from reading the list, and E_FAIL is 0x80004005 in the log lines below.
    EXPECT_EQ(E_FAIL, Open(m_keyA, block, entries));
    const std::string text = log.Take();
    EXPECT_NE(
        std::string::npos,
        text.find("CPvMobileAutoVaultionEngine::DecryptKeyBlock() - failed to read keys from the BLOB : 0x80004005"));
    EXPECT_NE(std::string::npos, text.find("== CPvMobileAutoVaultionEngine::DecryptKeyBlock() : 0x80004005 =="));
}

TEST_F(DecryptKeyBlockWithKeyTest, KeysThatAreNotWholeUnitsAreRefused)
{
    const Bytes desKey = DesKey(0x31);
    // Each size leaves a partial unit: 1 and 511 are short of one unit, 513 and 1000 of two. Each
    // must give ERROR_INVALID_DATA and an emptied list.
    for (const std::size_t size : {std::size_t{1}, std::size_t{511}, std::size_t{513}, std::size_t{1000}}) {
        SCOPED_TRACE(size);
        // 1024 zero bytes are encrypted as two whole units, then cut to the tested size.
        Bytes keys = EncryptUnits(Bytes(1024, 0), desKey);
        keys.resize(size);
        CPvVpmKeyBlock block;
        SetKeys(block, keys);
        AddDek(block, Wrap(m_keyA, desKey));
        CPvVpKeyTransportEntries entries;
        Prefill(entries);
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), Open(m_keyA, block, entries));
        EXPECT_EQ(0, entries.GetCount());
    }
}

TEST_F(DecryptKeyBlockWithKeyTest, EmptyKeysOpenNoList)
{
    const Bytes desKey = DesKey(0x31);
    CPvVpmKeyBlock block;
    AddDek(block, Wrap(m_keyA, desKey));
    CPvVpKeyTransportEntries entries;
    // Zero bytes of Keys are not refused as ERROR_INVALID_DATA like a partial unit; the call fails
    // with E_FAIL instead.
    EXPECT_EQ(E_FAIL, Open(m_keyA, block, entries));
}

TEST_F(DecryptKeyBlockWithKeyTest, LogsNoKeyMaterial)
{
    const Bytes desKey = DesKey(0x31);
    CPvVpmKeyBlock block;
    SetKeys(block, EncryptUnits(m_plainKeys, desKey));
    AddDek(block, Wrap(m_keyA, desKey));
    enctest::TestLog log;
    CPvVpKeyTransportEntries entries;
    ASSERT_EQ(S_OK, Open(m_keyA, block, entries));
    const std::string text = log.Take();
    // The 3DES key must not appear in the log as hex.
    EXPECT_EQ(std::string::npos, text.find(enctest::Hex(desKey.data(), desKey.size())));
    EXPECT_EQ(std::string::npos, text.find("AQIDBAUGBwgJCg"));
}

}  // namespace
