/*
 * Names a key from a key transport entry after checking the entry; every failure returns before
 * keyId is assigned.
 */
#include "encryption/keytransport/BuildTransportEntryKeyId.h"

#include "encryption/base/HashSha1.h"
#include "encryption/base/VmHResult.h"

HRESULT BuildTransportEntryKeyId(HCRYPTPROV provider, const CPvVpKeyTransportEntry& entry, bool useCompatibleId,
                                 CVmKeyId& keyId)
{
    if (!entry.IsUsable()) return E_ACCESSDENIED;
    if (useCompatibleId && entry.GetCompatibleId() == 0) return VM_E_NOT_FOUND;
    // For a mobile entry, useCompatibleId matters only for the zero check above.
    if (entry.GetType() == VM_KEY_KIND_MOBILE) {
        vmplat::crypt::SecureBytes hash;
        const CVmByteBuffer& blob = entry.GetKeyValue();
        const BYTE none = 0;
        // An entry with no key data is hashed through a pointer to a local byte, so the hash call
        // never gets a null pointer; the size passed is still the entry's own.
        if (const HRESULT hr = HashSha1Bytes(provider, blob.GetData() ? blob.GetData() : &none, blob.GetSize(), hash);
            FAILED(hr)) {
            return hr;
        }
        if (hash.size() != CVmKeyId::kSha1Size) return E_FAIL;
        keyId = CVmKeyId(VM_KEY_KIND_COMMON, entry.GetLength(), hash.data());
        return S_OK;
    }
    keyId = CVmKeyId(useCompatibleId ? entry.GetCompatibleId() : entry.GetId());
    return S_OK;
}
