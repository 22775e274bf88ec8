/*
 * Runs RC4 in place over caller buffers through an OpenSSL cipher context built from the stored
 * key bytes. Create stores the key and calls Start. Crypt advances the key stream in pieces and,
 * on a final call, runs Start again so the next message begins a fresh stream. The mutex guards
 * the key and the context, so concurrent calls on one handle take turns on the stream.
 */
#include "platform/crypt/CryptRc4Key.h"

#include "platform/crypt/CryptCall.h"
#include "platform/crypt/EvpPiece.h"
#include "platform/crypt/LegacyCiphers.h"

#include <algorithm>

namespace vmplat::crypt {
DWORD CryptRc4Key::Create(const BYTE* key, DWORD size, DWORD effectiveBits, bool exportable,
                          std::shared_ptr<CryptRc4Key>& out)
{
    // RC4 takes keys of 1 to 256 bytes.
    if (key == nullptr || size == 0 || size > 256) return NTE_BAD_DATA;
    auto made = std::make_shared<CryptRc4Key>(effectiveBits, exportable);
    {
        // The object is not shared yet, but Start requires the mutex to be held.
        CGoScopedLock lock(made->m_mutex);
        made->m_key.assign(key, key + size);
        if (const DWORD error = made->Start()) return error;
    }
    out = std::move(made);
    return 0;
}

// Sets the cipher up at the start of the key stream.
DWORD CryptRc4Key::Start()
{
    const EVP_CIPHER* rc4 = LegacyRc4Cipher();
    if (rc4 == nullptr) return NTE_BAD_ALGID;
    m_ctx.reset(EVP_CIPHER_CTX_new());
    if (!m_ctx) return NTE_NO_MEMORY;
    // OpenSSL's RC4 begins with a 16-byte key length, so the cipher is set first, then the real
    // length, and only then the key.
    if (EVP_EncryptInit_ex2(m_ctx.get(), rc4, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(m_ctx.get(), static_cast<int>(m_key.size())) != 1 ||
        EVP_EncryptInit_ex2(m_ctx.get(), nullptr, m_key.data(), nullptr, nullptr) != 1)
        return NTE_FAIL;
    return 0;
}

DWORD CryptRc4Key::Crypt(bool final, BYTE* data, DWORD size)
{
    CGoScopedLock lock(m_mutex);
    for (DWORD done = 0; done < size;) {
        // EVP_EncryptUpdate takes an int length, so a large buffer is processed in pieces of at
        // most kEvpMaxPiece bytes.
        const DWORD piece = std::min(size - done, kEvpMaxPiece);
        int written = 0;
        if (EVP_EncryptUpdate(m_ctx.get(), data + done, &written, data + done, static_cast<int>(piece)) != 1 ||
            static_cast<DWORD>(written) != piece)
            return NTE_FAIL;
        done += piece;
    }
    // Rebuilding the context discards the used stream. Two messages each sent with final TRUE are
    // therefore encrypted with the same key stream from its start.
    return final ? Start() : 0;
}

DWORD CryptRc4Key::Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen)
{
    if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
    // A stream cipher's output is as long as its input.
    if (data == nullptr) return 0;
    if (bufLen < *dataLen) return ERROR_MORE_DATA;
    return Crypt(final, data, *dataLen);
}

DWORD CryptRc4Key::Decrypt(bool final, BYTE* data, DWORD* dataLen)
{
    if (dataLen == nullptr || (data == nullptr && *dataLen != 0)) return ERROR_INVALID_PARAMETER;
    return Crypt(final, data, *dataLen);
}

DWORD CryptRc4Key::GetParam(DWORD param, BYTE* data, DWORD* dataLen)
{
    if (param == KP_KEYLEN) return ReturnDword(m_effectiveBits, data, dataLen);
    return NTE_BAD_TYPE;
}

DWORD CryptRc4Key::SetParam(DWORD, const BYTE*) { return NTE_BAD_TYPE; }

}  // namespace vmplat::crypt
