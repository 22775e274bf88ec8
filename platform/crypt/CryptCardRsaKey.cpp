/*
 * Builds a key-exchange key from a DER certificate and a card object, then splits the work.
 * Encryption and parameter queries go to a CryptRsaKey made from the certificate's public key.
 * Decryption sends the ciphertext to the card token by the object handle. No parameter can be set.
 */
#include "platform/crypt/CryptCardRsaKey.h"

#include <algorithm>
#include <cstring>

#include <openssl/x509.h>

namespace vmplat::crypt {

DWORD CryptCardRsaKey::Create(const std::vector<BYTE>& certificate, std::shared_ptr<SmartCardToken> token,
                              CK_OBJECT_HANDLE key, std::shared_ptr<CryptCardRsaKey>& out)
{
    const BYTE* p = certificate.data();
    const std::unique_ptr<X509, OpenSslDeleter<X509_free>> x509(
        d2i_X509(nullptr, &p, static_cast<long>(certificate.size())));
    if (!x509) return NTE_BAD_KEY;
    EvpPkeyPtr publicKey(X509_get_pubkey(x509.get()));
    if (!publicKey || EVP_PKEY_get_base_id(publicKey.get()) != EVP_PKEY_RSA) return NTE_BAD_KEY;
    // Wrapped keys are as long as the modulus in whole bytes.
    const int bits = EVP_PKEY_get_bits(publicKey.get());
    if (bits <= 0 || bits % 8 != 0) return NTE_BAD_KEY;
    auto rsa = std::make_shared<CryptRsaKey>(std::move(publicKey), static_cast<DWORD>(bits), false, false);
    out = std::make_shared<CryptCardRsaKey>(std::move(rsa), std::move(token), key);
    return 0;
}

DWORD CryptCardRsaKey::Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen)
{
    return m_public->Encrypt(final, data, dataLen, bufLen);
}

DWORD CryptCardRsaKey::Decrypt(bool /*final*/, BYTE* data, DWORD* dataLen)
{
    if (dataLen == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD k = m_public->ModulusBytes();
    // Only one whole block is taken: for a 2048-bit key, *dataLen must be exactly 256.
    if (*dataLen != k) return NTE_BAD_LEN;
    // CryptoAPI writes the number least significant byte first.
    std::vector<BYTE> bigEndian(data, data + k);
    std::reverse(bigEndian.begin(), bigEndian.end());
    SecureBytes plain;
    // data is untouched until the card succeeds, because the card works on a reversed copy. On a
    // card error the caller keeps its ciphertext. On success the plaintext overwrites the start of
    // data and *dataLen becomes its length.
    if (const DWORD error = m_token->Decrypt(m_key, bigEndian.data(), k, plain)) return error;
    std::memcpy(data, plain.data(), plain.size());
    *dataLen = static_cast<DWORD>(plain.size());
    return 0;
}

DWORD CryptCardRsaKey::GetParam(DWORD param, BYTE* data, DWORD* dataLen)
{
    return m_public->GetParam(param, data, dataLen);
}

// Every parameter is refused with NTE_BAD_TYPE, whatever param is.
DWORD CryptCardRsaKey::SetParam(DWORD /*param*/, const BYTE* /*data*/) { return NTE_BAD_TYPE; }

}  // namespace vmplat::crypt
