/*
 * Implements AES-256 and 3DES session keys over OpenSSL CBC ciphers. Generate draws random bytes
 * and hands them to Create, which sets up one encrypting and one decrypting cipher context.
 * Encrypt and Decrypt take the key's mutex and run whole blocks in place through Chain, which
 * carries the last ciphertext block forward in m_chain. A final call adds or strips the padding
 * and zeroes that vector.
 */
#include "platform/crypt/CryptSessionKey.h"

#include "platform/LittleEndian.h"
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/EvpPiece.h"
#include "platform/crypt/SecureBytes.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include <openssl/rand.h>

namespace vmplat::crypt {

// Fixed parameters of one session algorithm; a key holds a reference to one of the constant
// entries below, so those entries must outlive every key.
struct SessionAlgorithm {
    ALG_ID id;
    DWORD keyBytes;
    DWORD blockBytes;
    DWORD reportedBits;   // KP_KEYLEN: 3DES counts its parity bits
    DWORD effectiveBits;  // what CryptGenKey may also be asked for
    const EVP_CIPHER* (*cipher)();
};

namespace {

constexpr SessionAlgorithm kAes256{CALG_AES_256, 32, 16, 256, 256, EVP_aes_256_cbc};
constexpr SessionAlgorithm kTripleDes{CALG_3DES, 24, 8, 192, 168, EVP_des_ede3_cbc};

// Only these two ids are session algorithms; any other gives null, which callers turn into
// NTE_BAD_ALGID or a key length of 0.
const SessionAlgorithm* FindAlgorithm(ALG_ID alg)
{
    if (alg == CALG_AES_256) return &kAes256;
    if (alg == CALG_3DES) return &kTripleDes;
    return nullptr;
}

// DES keys carry odd parity in the low bit of every byte.
void SetOddParity(BYTE* key, DWORD size)
{
    for (DWORD i = 0; i < size; ++i) {
        const auto high = static_cast<BYTE>(key[i] & 0xFE);
        // The top seven bits stay and the low bit makes the count of set bits odd: 0x00 becomes
        // 0x01, while 0x02 already has one set bit and stays 0x02.
        key[i] = static_cast<BYTE>(high | ((std::bitset<8>(high).count() % 2 == 0) ? 1 : 0));
    }
}

}  // namespace

CryptSessionKey::CryptSessionKey(const SessionAlgorithm& alg, bool exportable) : CryptKey(exportable), m_alg(alg) {}

CryptSessionKey::~CryptSessionKey()
{
    // Key bytes and the chaining vector are cleared before the object's memory is released.
    WipeBytes(m_key.data(), m_key.size());
    WipeBytes(m_chain.data(), m_chain.size());
}

DWORD CryptSessionKey::KeyBytesOf(ALG_ID alg)
{
    const SessionAlgorithm* found = FindAlgorithm(alg);
    return found == nullptr ? 0 : found->keyBytes;
}

DWORD CryptSessionKey::Generate(ALG_ID alg, DWORD flagBits, bool exportable, std::shared_ptr<CryptSessionKey>& out)
{
    const SessionAlgorithm* found = FindAlgorithm(alg);
    if (found == nullptr) return NTE_BAD_ALGID;
    // A requested length of 0 takes the default; 3DES accepts 168 or 192, AES-256 only 256.
    if (flagBits != 0 && flagBits != found->effectiveBits && flagBits != found->reportedBits) return NTE_BAD_FLAGS;
    SecureBytes key(found->keyBytes);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return NTE_FAIL;
    // Random bytes rarely carry DES parity, so it is forced before the key is made.
    if (alg == CALG_3DES) SetOddParity(key.data(), found->keyBytes);
    return Create(alg, key.data(), found->keyBytes, exportable, out);
}

DWORD CryptSessionKey::Create(ALG_ID alg, const BYTE* key, DWORD size, bool exportable,
                              std::shared_ptr<CryptSessionKey>& out)
{
    const SessionAlgorithm* found = FindAlgorithm(alg);
    if (found == nullptr) return NTE_BAD_ALGID;
    if (size != found->keyBytes) return NTE_BAD_DATA;
    auto made = std::make_shared<CryptSessionKey>(*found, exportable);
    {
        CGoScopedLock lock(made->m_mutex);
        // On failure `out` is left as it was and the half-made key is dropped; the lock only
        // satisfies Init's REQUIRES, as no other thread can see the key yet.
        if (const DWORD error = made->Init(key)) return error;
    }
    out = std::move(made);
    return 0;
}

DWORD CryptSessionKey::Init(const BYTE* key)
{
    std::memcpy(m_key.data(), key, m_alg.keyBytes);
    m_encrypt.reset(EVP_CIPHER_CTX_new());
    m_decrypt.reset(EVP_CIPHER_CTX_new());
    if (!m_encrypt || !m_decrypt) return NTE_NO_MEMORY;
    // Both contexts start from the all-zero vector; Chain sets the vector again before each run.
    if (EVP_CipherInit_ex(m_encrypt.get(), m_alg.cipher(), nullptr, m_key.data(), m_chain.data(), 1) != 1 ||
        EVP_CipherInit_ex(m_decrypt.get(), m_alg.cipher(), nullptr, m_key.data(), m_chain.data(), 0) != 1)
        return NTE_FAIL;
    return 0;
}

DWORD CryptSessionKey::KeySize() const { return m_alg.keyBytes; }

ALG_ID CryptSessionKey::AlgId() const { return m_alg.id; }

void CryptSessionKey::Restart() { m_chain.fill(0); }

DWORD CryptSessionKey::Chain(EVP_CIPHER_CTX* ctx, bool encrypt, BYTE* data, DWORD size)
{
    if (size == 0) return 0;
    const DWORD block = m_alg.blockBytes;
    std::array<BYTE, 16> next{};
    // Decrypting in place overwrites the last ciphertext block, so it is saved first as the next
    // vector; encrypting saves it only afterwards, once it exists.
    if (!encrypt) std::memcpy(next.data(), data + size - block, block);
    // A null cipher and key keep what Init set and replace only the vector; padding is off because
    // callers pass whole blocks and pad themselves.
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, m_chain.data(), encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
        return NTE_FAIL;
    for (DWORD done = 0; done < size;) {
        // Pieces are multiples of the block size, so each update writes exactly as many bytes as
        // it reads.
        const DWORD piece = std::min(size - done, kEvpMaxPiece);
        int written = 0;
        if (EVP_CipherUpdate(ctx, data + done, &written, data + done, static_cast<int>(piece)) != 1 ||
            static_cast<DWORD>(written) != piece)
            return NTE_FAIL;
        done += piece;
    }
    if (encrypt) std::memcpy(next.data(), data + size - block, block);
    std::memcpy(m_chain.data(), next.data(), block);
    return 0;
}

DWORD CryptSessionKey::Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen)
{
    if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD block = m_alg.blockBytes;
    const DWORD size = *dataLen;
    if (!final && size % block != 0) return NTE_BAD_DATA;
    if (final && size > 0xFFFFFFFFu - block) return NTE_BAD_LEN;
    // Final rounds down to whole blocks and adds one more: with AES, 20 bytes need 32 and take
    // twelve bytes of 0x0C, while 16 bytes gain a full block of 0x10.
    const DWORD needed = final ? size - size % block + block : size;
    if (data == nullptr) {
        *dataLen = needed;
        return 0;
    }
    if (bufLen < needed) {
        *dataLen = needed;
        return ERROR_MORE_DATA;
    }

    CGoScopedLock lock(m_mutex);
    if (final) std::memset(data + size, static_cast<int>(needed - size), needed - size);
    const DWORD error = Chain(m_encrypt.get(), true, data, needed);
    // The vector returns to zero even when the run failed.
    if (final) Restart();
    if (error != 0) return error;
    *dataLen = needed;
    return 0;
}

DWORD CryptSessionKey::Decrypt(bool final, BYTE* data, DWORD* dataLen)
{
    if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD block = m_alg.blockBytes;
    const DWORD size = *dataLen;
    if (size % block != 0) return NTE_BAD_DATA;
    if (size != 0 && data == nullptr) return ERROR_INVALID_PARAMETER;

    CGoScopedLock lock(m_mutex);
    const DWORD error = Chain(m_decrypt.get(), false, data, size);
    if (!final) return error;
    // A final call restarts the chain whether or not the padding was sound.
    Restart();
    if (error != 0) return error;
    if (size == 0) return NTE_BAD_DATA;
    // The last byte gives the padding length, 1 to the block size, and every padding byte must
    // equal it.
    const BYTE pad = data[size - 1];
    if (pad == 0 || pad > block) return NTE_BAD_DATA;
    if (!std::all_of(data + size - pad, data + size, [pad](BYTE b) { return b == pad; })) return NTE_BAD_DATA;
    *dataLen = size - pad;
    return 0;
}

DWORD CryptSessionKey::GetParam(DWORD param, BYTE* data, DWORD* dataLen)
{
    switch (param) {
    case KP_KEYLEN: return ReturnDword(m_alg.reportedBits, data, dataLen);
    case KP_MODE: return ReturnDword(CRYPT_MODE_CBC, data, dataLen);
    default: return NTE_BAD_TYPE;
    }
}

DWORD CryptSessionKey::SetParam(DWORD param, const BYTE* data)
{
    if (param != KP_MODE) return NTE_BAD_TYPE;
    if (data == nullptr) return ERROR_INVALID_PARAMETER;
    // CBC is the only mode the key layer works in.
    if (ReadLe<DWORD>(data) != CRYPT_MODE_CBC) return NTE_BAD_DATA;
    // Accepting CBC still restarts the chain from the zero vector.
    CGoScopedLock lock(m_mutex);
    Restart();
    return 0;
}

}  // namespace vmplat::crypt
