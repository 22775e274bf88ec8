/*
 * Opens a key block with one engine key. The Deks are tried in order until one unwraps into a 3DES
 * key under that key. The block's Keys are then decrypted in a copy and parsed into transport
 * entries. The result stays VM_E_INVALID_ARG only when no Dek fits, and the exit line then calls
 * it a wrong password.
 */
#include "encryption/engine/DecryptKeyBlockWithKey.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/keytransport/PvVpKeyTransportBlob.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmUnitTranslator.h"
#include "platform/crypt/SecureBytes.h"

#include <new>

namespace {

// The Keys, decrypted in place of a copy, then read as the entry list.
HRESULT DecryptKeys(CVmFcc& fcc, const CVmByteBuffer& keys, CPvVpKeyTransportEntries& entries)
{
    const DWORD size = keys.GetSize();
    // Decrypting a copy leaves the block's own Keys as cipher text.
    vmplat::crypt::SecureBytes plain;
    try {
        plain.assign(keys.GetData(), keys.GetData() + size);
    } catch (const std::bad_alloc&) {
        const HRESULT hr = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
        VmLogError("CPvMobileAutoVaultionEngine::DecryptKeyBlock() - keys blob size=", size,
                   " - failed to decrypt keys : 0x", VmHex(hr));
        return hr;
    }
    HRESULT hr = fcc.Translate(plain.data(), plain.size(), false);
    if (FAILED(hr)) {
        VmLogError("CPvMobileAutoVaultionEngine::DecryptKeyBlock() - keys blob size=", size,
                   " - failed to decrypt keys : 0x", VmHex(hr));
        return hr;
    }
    CPvVpKeyTransportBlob blob;
    // `size` equals `plain.size()`, since the copy was taken whole.
    hr = blob.SetData(plain.data(), size);
    if (FAILED(hr)) {
        VmLogError("CPvMobileAutoVaultionEngine::DecryptKeyBlock() - keys blob size=", size,
                   " - failed to copy keys : 0x", VmHex(hr));
        return hr;
    }
    hr = blob.GetEntries(entries);
    if (FAILED(hr)) {
        VmLogError("CPvMobileAutoVaultionEngine::DecryptKeyBlock() - failed to read keys from the BLOB : 0x",
                   VmHex(hr));
    }
    return hr;
}

}  // namespace

HRESULT DecryptKeyBlockWithKey(HCRYPTPROV provider, HCRYPTKEY engineKey, const CPvVpmKeyBlock& block,
                               CPvVpKeyTransportEntries& entries)
{
    HRESULT hr = VM_E_INVALID_ARG;
    CVmLogScope scope(hr, "CPvMobileAutoVaultionEngine::DecryptKeyBlock()");
    // Emptied first, so a failure never hands back entries from an earlier call.
    entries.Clear(false);

    const CVmByteBuffer& keys = block.GetKeys();
    // With 512-byte units, 1024 bytes pass, but 1000 leave 488 over and are refused before any Dek
    // is tried.
    if (keys.GetSize() % CVmUnitTranslator::kUnitSize != 0) {
        // Only whole units can be decrypted; a damaged block is no wrong password.
        hr = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        VmLogError("CPvMobileAutoVaultionEngine::DecryptKeyBlock() - keys blob size=", keys.GetSize(),
                   " - not a whole number of units : 0x", VmHex(hr));
    } else {
        for (const CVmByteBuffer& dek : block.GetDeks()) {
            // A new container for each Dek, so a failed import leaves nothing behind for the next
            // one.
            CVmFcc fcc(provider, engineKey);
            // Only a Dek that really gives a 3DES key under this engine key decides.
            if (FAILED(fcc.ImportWrapped3DesKey(dek.GetData(), dek.GetSize())) || !fcc.HasFileKey()) {
                continue;
            }
            // The first Dek that unwraps decides: its outcome, good or bad, replaces
            // VM_E_INVALID_ARG, and the break stops the search.
            hr = DecryptKeys(fcc, keys, entries);
            fcc.ReleaseFileKey();
            break;
        }
    }

    // Reached with this code only when no Dek unwrapped under the key.
    if (hr == VM_E_INVALID_ARG) scope.Exit(" : 0x", VmHex(hr), " (wrong password)");
    return hr;
}
