// A symmetric session key (AES-256 or 3DES) in CBC mode with CryptoAPI's
// chaining: calls that are not final go on with the chain, a final call pads
// (or checks and strips the padding) and returns the key to its initial
// vector, all zero bytes.
#pragma once

#include "platform/GoStdMutex.h"
#include "platform/crypt/CryptKey.h"
#include "platform/crypt/OpenSslHandles.h"

#include <array>
#include <memory>

namespace vmplat::crypt {

struct SessionAlgorithm;

class CryptSessionKey final : public CryptKey {
public:
    // The length in bits from the upper 16 bits of CryptGenKey's flags: 0 or
    // the algorithm's own length.
    static DWORD Generate(ALG_ID alg, DWORD flagBits, bool exportable, std::shared_ptr<CryptSessionKey>& out);
    // Exactly the algorithm's key length is taken.
    static DWORD Create(ALG_ID alg, const BYTE* key, DWORD size, bool exportable,
                        std::shared_ptr<CryptSessionKey>& out);
    // The key length in bytes of a session algorithm, 0 for other ids.
    static DWORD KeyBytesOf(ALG_ID alg);

    const BYTE* KeyBytes() const { return m_key.data(); }
    DWORD KeySize() const;

    ALG_ID AlgId() const override;
    DWORD Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen) override;
    DWORD Decrypt(bool final, BYTE* data, DWORD* dataLen) override;
    DWORD GetParam(DWORD param, BYTE* data, DWORD* dataLen) override;
    DWORD SetParam(DWORD param, const BYTE* data) override;

    CryptSessionKey(const SessionAlgorithm& alg, bool exportable);
    ~CryptSessionKey() override;

private:
    DWORD Init(const BYTE* key) REQUIRES(m_mutex);
    // Runs whole blocks through the chain in place.
    DWORD Chain(EVP_CIPHER_CTX* ctx, bool encrypt, BYTE* data, DWORD size) REQUIRES(m_mutex);
    void Restart() REQUIRES(m_mutex);

    const SessionAlgorithm& m_alg;
    std::array<BYTE, 32> m_key{};  // set as the key is made, then only read
    CGoStdMutex m_mutex;
    std::array<BYTE, 16> m_chain GUARDED_BY(m_mutex){};  // the vector the next block chains from
    EvpCipherCtxPtr m_encrypt GUARDED_BY(m_mutex);
    EvpCipherCtxPtr m_decrypt GUARDED_BY(m_mutex);
};

}  // namespace vmplat::crypt
