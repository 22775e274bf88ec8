// Hash handles: SHA-1 and MD5. Reading the value finishes the hash; after
// that it takes no more data.
#include "platform/GoStdMutex.h"
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/OpenSslHandles.h"
#include "platform/crypt/SecureBytes.h"
#include "platform/crypt/WinCrypt.h"

#include <array>

namespace vc = vmplat::crypt;

namespace {

// Wraps an OpenSSL digest context. Add feeds it, and the first complete HP_HASHVAL read finishes
// it into m_value, which later reads return unchanged.
class CryptHash final : public vc::CryptObject {
public:
    explicit CryptHash(ALG_ID alg) : m_alg(alg), m_ctx(EVP_MD_CTX_new()) {}
    // The value may be the hash of a password.
    ~CryptHash() override { vc::WipeBytes(m_value.data(), m_value.size()); }

    // Kept apart from the constructor so that a failed EVP_MD_CTX_new becomes NTE_NO_MEMORY
    // instead of a null context in use.
    DWORD Start()
    {
        if (!m_ctx) return NTE_NO_MEMORY;
        // Any algorithm other than SHA-1 selects MD5; CryptCreateHash admits only these two.
        const EVP_MD* md = m_alg == CALG_SHA1 ? EVP_sha1() : EVP_md5();
        return EVP_DigestInit_ex(m_ctx.get(), md, nullptr) == 1 ? 0 : NTE_FAIL;
    }

    DWORD Add(const BYTE* data, DWORD size)
    {
        CGoScopedLock lock(m_mutex);
        // Data added after the value was read could not change that value, so it is refused.
        if (m_finished) return NTE_BAD_HASH_STATE;
        return EVP_DigestUpdate(m_ctx.get(), data, size) == 1 ? 0 : NTE_FAIL;
    }

    DWORD GetParam(DWORD param, BYTE* data, DWORD* dataLen)
    {
        // The digest length is 20 bytes for SHA-1 and 16 for MD5.
        const DWORD size = static_cast<DWORD>(EVP_MD_CTX_get_size(m_ctx.get()));
        switch (param) {
        case HP_ALGID: return vc::ReturnDword(m_alg, data, dataLen);
        case HP_HASHSIZE: return vc::ReturnDword(size, data, dataLen);
        case HP_HASHVAL: {
            // A size query or a short buffer leaves the hash open.
            if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
            if (data == nullptr || *dataLen < size) {
                const bool query = data == nullptr;
                *dataLen = size;
                return query ? 0 : ERROR_MORE_DATA;
            }
            CGoScopedLock lock(m_mutex);
            // Finishing happens only once. A second full read copies the stored value, so repeated
            // HP_HASHVAL reads agree.
            if (!m_finished) {
                unsigned int written = 0;
                if (EVP_DigestFinal_ex(m_ctx.get(), m_value.data(), &written) != 1) return NTE_FAIL;
                m_finished = true;
            }
            return vc::ReturnBytes(m_value.data(), size, data, dataLen);
        }
        default: return NTE_BAD_TYPE;
        }
    }

private:
    ALG_ID m_alg;
    CGoStdMutex m_mutex;
    // Made with the hash; what it points to changes under the lock.
    vc::EvpMdCtxPtr m_ctx PT_GUARDED_BY(m_mutex);
    // Sized for the largest OpenSSL digest; only the first size bytes are ever filled or returned.
    std::array<BYTE, EVP_MAX_MD_SIZE> m_value GUARDED_BY(m_mutex){};
    bool m_finished GUARDED_BY(m_mutex) = false;
};

}  // namespace

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID algId, HCRYPTKEY hKey, DWORD flags, HCRYPTHASH* phHash)
{
    return vc::CryptCall([&]() -> DWORD {
        if (phHash == nullptr) return ERROR_INVALID_PARAMETER;
        const auto provider = vc::FindHandle<vc::CryptProvider>(hProv);
        if (!provider) return NTE_BAD_UID;
        if (algId != CALG_SHA1 && algId != CALG_MD5) return NTE_BAD_ALGID;
        // Keyed hashes (HMAC, MAC) are not offered.
        if (hKey != nullptr) return NTE_BAD_KEY;
        if (flags != 0) return NTE_BAD_FLAGS;
        auto hash = std::make_shared<CryptHash>(algId);
        // The handle is added only after Start succeeds, so no caller can reach an unstarted hash.
        if (const DWORD error = hash->Start()) return error;
        *phHash = AddHandle<HCRYPTHASH>(std::move(hash));
        return 0;
    });
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* data, DWORD dataLen, DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        const auto hash = vc::FindHandle<CryptHash>(hHash);
        if (!hash) return NTE_BAD_HASH;
        if (flags != 0) return NTE_BAD_FLAGS;
        // An empty update may pass a null pointer.
        if (dataLen != 0 && data == nullptr) return ERROR_INVALID_PARAMETER;
        return hash->Add(data, dataLen);
    });
}

BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD param, BYTE* data, DWORD* dataLen, DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        const auto hash = vc::FindHandle<CryptHash>(hHash);
        if (!hash) return NTE_BAD_HASH;
        if (flags != 0) return NTE_BAD_FLAGS;
        return hash->GetParam(param, data, dataLen);
    });
}

BOOL CryptDestroyHash(HCRYPTHASH hHash)
{
    // Removes the handle only if it names a hash. A key or provider handle gives NTE_BAD_HASH and
    // stays valid.
    return vc::CryptCall([&]() -> DWORD { return vc::TakeHandle<CryptHash>(hHash) ? 0 : NTE_BAD_HASH; });
}
