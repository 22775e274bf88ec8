/*
 * Computes SHA-1 through CryptoAPI: HashSha1 checks that the text's length fits a DWORD and hands
 * its bytes to HashSha1Bytes, which creates a hash object on the caller's provider, hashes the
 * data, asks the hash for its size and then for its value. HashHolder owns the hash object so
 * every early return destroys it.
 */
#include "encryption/base/HashSha1.h"

#include "platform/LittleEndian.h"
#include "platform/WinError.h"

#include <cstdint>

namespace {

class HashHolder {
public:
    HashHolder() = default;
    HashHolder(const HashHolder&) = delete;
    HashHolder& operator=(const HashHolder&) = delete;
    ~HashHolder()
    {
        // Null means CryptCreateHash never produced a handle, so there is nothing to destroy.
        if (m_hash != nullptr) CryptDestroyHash(m_hash);
    }
    HCRYPTHASH* Out() { return &m_hash; }
    HCRYPTHASH Get() const { return m_hash; }

private:
    HCRYPTHASH m_hash = nullptr;
};

// Must run right after the failing CryptoAPI call, before anything else can change the thread's
// last error.
HRESULT LastError() { return HRESULT_FROM_WIN32(GetLastError()); }

}  // namespace

HRESULT HashSha1Bytes(HCRYPTPROV provider, const BYTE* data, DWORD size, vmplat::crypt::SecureBytes& value)
{
    // Cleared first so that every failing return below leaves `value` empty.
    value.clear();
    HashHolder hash;
    if (!CryptCreateHash(provider, CALG_SHA1, nullptr, 0, hash.Out())) return LastError();
    if (!CryptHashData(hash.Get(), data, size, 0)) return LastError();
    BYTE sizeBytes[4] = {};
    DWORD sizeLen = sizeof sizeBytes;
    // HP_HASHSIZE gives a 4-byte DWORD; for SHA-1 it reads 20.
    if (!CryptGetHashParam(hash.Get(), HP_HASHSIZE, sizeBytes, &sizeLen, 0)) return LastError();
    const DWORD hashSize = vmplat::ReadLe<DWORD>(sizeBytes);
    // Allocated in wiped storage before the value is fetched, so the digest is written straight
    // into it.
    vmplat::crypt::SecureBytes result(hashSize);
    DWORD valueLen = hashSize;
    if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, result.data(), &valueLen, 0)) return LastError();
    // Trimmed to the length CryptGetHashParam reports.
    result.resize(valueLen);
    // `value` is replaced only once the whole value has been read.
    value = std::move(result);
    return S_OK;
}

HRESULT HashSha1(HCRYPTPROV provider, std::string_view text, vmplat::crypt::SecureBytes& value)
{
    // A DWORD cannot carry a longer length, so such a text is refused with E_INVALIDARG rather
    // than truncated.
    if (text.size() > UINT32_MAX) {
        value.clear();
        return E_INVALIDARG;
    }
    return HashSha1Bytes(provider, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), value);
}
