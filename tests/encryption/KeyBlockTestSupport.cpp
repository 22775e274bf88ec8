/*
 * Builds CPvVpmKeyBlock fixtures. FillBlockEntries' two entries are serialized through
 * CPvVpKeyTransportBlob, zero-padded to whole 512-byte units, encrypted with a fixed 3DES key
 * through CVmFcc, and stored as the block's Keys. The same 3DES key is then wrapped by each given
 * key and added as a Dek in the given order. The damaged variant encrypts 512 bytes of 0xFF
 * instead, so its Deks unwrap but its Keys hold no entry list. Every call derives the same 3DES
 * key, so separately built blocks share it.
 */
#include "KeyBlockTestSupport.h"

#include "KeyTestSupport.h"
#include "encryption/base/KeyBlobs.h"
#include "encryption/base/VmCryptHandle.h"
#include "encryption/keytransport/PvVpKeyTransportBlob.h"
#include "encryption/trailer/VmFcc.h"

#include <gtest/gtest.h>

namespace enctest {

namespace {

constexpr DWORD kUnit = 512;

Bytes DesKey()
{
    Bytes key(24);
    // Byte i is 0x5A + 11*i kept to 8 bits: byte 0 is 0x5A, and byte 23 is 0x5A + 253 = 0x157,
    // stored as 0x57.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<BYTE>(0x5A + 11 * i);
    return key;
}

// The bytes encrypted unit by unit with the 3DES key, as a file's data is.
Bytes EncryptUnits(Bytes plain, const Bytes& desKey)
{
    CVmCryptProvHandle provider;
    EXPECT_TRUE(
        CryptAcquireContextW(provider.Out(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
    CVmFcc fcc(provider.Get(), nullptr);
    CPlainTextKeyBlob blob(CALG_3DES);
    EXPECT_EQ(blob.SetKey(static_cast<DWORD>(desKey.size()), desKey.data()), S_OK);
    EXPECT_EQ(fcc.ImportFileKey(blob), S_OK);
    // Translate works in place on plain, which is taken by value, so the caller's bytes are left
    // unchanged.
    EXPECT_EQ(fcc.Translate(plain.data(), plain.size(), true), S_OK);
    return plain;
}

void Assemble(const std::vector<const CVmKey*>& wrappers, const Bytes& keys, CPvVpmKeyBlock& block)
{
    // Clearing first keeps a reused block from carrying Deks from an earlier build.
    block.Clear();
    block.SetKeys(CVmByteBuffer(keys.data(), static_cast<DWORD>(keys.size())));
    const Bytes desKey = DesKey();
    for (const CVmKey* key : wrappers) {
        const Bytes dek = WrapWith(*key, desKey);
        block.AddDek(dek.data(), static_cast<WORD>(dek.size()));
    }
}

}  // namespace

void FillBlockEntries(CPvVpKeyTransportEntries& entries)
{
    entries.Add(NewKeyEntry(11, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    entries.Add(NewKeyEntry(12, 5, {0xEE, 0xFF, 0x00}));
}

void BuildKeyBlock(const std::vector<const CVmKey*>& wrappers, CPvVpmKeyBlock& block)
{
    CPvVpKeyTransportEntries entries;
    FillBlockEntries(entries);
    CPvVpKeyTransportBlob list;
    ASSERT_EQ(list.SetEntries(entries), S_OK);
    Bytes plain(list.GetData(), list.GetData() + list.GetSize());
    // Rounds up to a multiple of kUnit: a 300-byte list becomes (300 + 511) / 512 * 512 = 512
    // bytes.
    plain.resize((plain.size() + kUnit - 1) / kUnit * kUnit, 0);
    Assemble(wrappers, EncryptUnits(plain, DesKey()), block);
}

void BuildKeyBlockWithDamagedKeys(const std::vector<const CVmKey*>& wrappers, CPvVpmKeyBlock& block)
{
    Bytes plain(kUnit, 0xFF);
    Assemble(wrappers, EncryptUnits(plain, DesKey()), block);
}

}  // namespace enctest
