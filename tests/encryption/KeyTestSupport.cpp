/*
 * Implements the key helpers with CryptoAPI calls on the handle each CVmKey exposes through
 * GetCryptKey. WrapWith puts a length byte before the secret and encrypts the two as one final
 * block in a 2048-byte buffer. UnwrapWith reverses this and rejects any result whose first byte
 * disagrees with the decrypted length. PublicModulus exports the PUBLICKEYBLOB and drops its
 * 20-byte header.
 */
#include "KeyTestSupport.h"

#include "platform/crypt/WinCrypt.h"

#include <gtest/gtest.h>

namespace enctest {

namespace {

constexpr DWORD kWrapBuffer = 2048;

}  // namespace

Bytes WrapWith(const CVmKey& key, const Bytes& secret)
{
    HCRYPTKEY handle = nullptr;
    EXPECT_EQ(key.GetCryptKey(handle), S_OK);
    Bytes buffer(kWrapBuffer);
    // The length fits one byte only for secrets under 256 bytes; a 24-byte 3DES key gives the byte
    // 24 and 25 bytes to encrypt.
    buffer[0] = static_cast<BYTE>(secret.size());
    std::copy(secret.begin(), secret.end(), buffer.begin() + 1);
    // length starts as the plaintext size, and CryptEncrypt replaces it with the ciphertext size,
    // which must fit in kWrapBuffer.
    DWORD length = static_cast<DWORD>(secret.size() + 1);
    EXPECT_TRUE(CryptEncrypt(handle, nullptr, TRUE, 0, buffer.data(), &length, kWrapBuffer));
    buffer.resize(length);
    return buffer;
}

std::optional<Bytes> UnwrapWith(const CVmKey& key, const Bytes& wrapped)
{
    HCRYPTKEY handle = nullptr;
    if (key.GetCryptKey(handle) != S_OK) return std::nullopt;
    Bytes buffer(wrapped);
    buffer.resize(kWrapBuffer);
    DWORD length = static_cast<DWORD>(wrapped.size());
    if (!CryptDecrypt(handle, nullptr, TRUE, 0, buffer.data(), &length)) return std::nullopt;
    // For a 24-byte secret the decrypted length must be 25 with a first byte of 24; a wrong key
    // that still decrypts almost never passes this.
    if (length == 0 || length != 1u + buffer[0]) return std::nullopt;
    return Bytes(buffer.begin() + 1, buffer.begin() + length);
}

Bytes PublicModulus(const CVmKey& key)
{
    HCRYPTKEY handle = nullptr;
    EXPECT_EQ(key.GetCryptKey(handle), S_OK);
    DWORD length = 0;
    // The first call, with a null buffer, only reports the size the second call needs.
    EXPECT_TRUE(CryptExportKey(handle, nullptr, PUBLICKEYBLOB, 0, nullptr, &length));
    Bytes blob(length);
    EXPECT_TRUE(CryptExportKey(handle, nullptr, PUBLICKEYBLOB, 0, blob.data(), &length));
    // BLOBHEADER (8) and RSAPUBKEY (12), then the modulus.
    return Bytes(blob.begin() + 20, blob.end());
}

CPvVpKeyTransportEntry* NewKeyEntry(DWORD id, DWORD type, const Bytes& blob)
{
    auto* entry = new CPvVpKeyTransportEntry;
    entry->SetId(id);
    entry->SetType(type);
    entry->SetStatus(0);
    // The caller owns the returned entry.
    entry->GetKeyValue() = CVmByteBuffer(blob.data(), static_cast<DWORD>(blob.size()));
    return entry;
}

}  // namespace enctest
