/*
 * Turns a seed into RSA private-key blobs. GenerateSeededRsaKeyBlob generates and exports one key.
 * GenerateSeededRsaKeyBlobs generates every size through the batch GenerateFromSeed, then exports
 * each one. ExportBlob makes two export calls, size first and then data, and records in failedStep
 * which step failed.
 */
#include "encryption/keys/GenerateSeededRsaKeyBlobs.h"

#include "encryption/base/VmHResult.h"
#include "encryption/keys/SeededRsaKeyPair.h"

#include <memory>
#include <new>

namespace {

// Asks the blob's size, then exports it.
HRESULT ExportBlob(const CSeededRsaKeyPair& pair, vmplat::crypt::SecureBytes& blob, SeededRsaKeyBlobStep& failedStep)
{
    // failedStep is moved forward before each step, so on return it names the last step attempted.
    failedStep = SeededRsaKeyBlobStep::QuerySize;
    DWORD length = 0;
    HRESULT hr = pair.ExportPrivateKeyBlob(nullptr, length);
    // ERROR_MORE_DATA from the size query is accepted as well as success.
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_MORE_DATA)) return hr;
    failedStep = SeededRsaKeyBlobStep::Export;
    try {
        blob.resize(length);
    } catch (const std::bad_alloc&) {
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    hr = pair.ExportPrivateKeyBlob(blob.data(), length);
    // A failed export leaves the blob empty rather than partly written.
    if (FAILED(hr)) blob.clear();
    return hr;
}

}  // namespace

HRESULT GenerateSeededRsaKeyBlob(const BYTE* seed, DWORD seedLength, DWORD modulusBits, DWORD publicExponent,
                                 vmplat::crypt::SecureBytes& blob, SeededRsaKeyBlobStep& failedStep)
{
    // The blob is cleared first, so every failure returns an empty blob.
    blob.clear();
    failedStep = SeededRsaKeyBlobStep::Generate;
    CSeededRsaKeyPair pair;
    const HRESULT hr = pair.GenerateFromSeed(seed, seedLength, modulusBits, publicExponent);
    return FAILED(hr) ? hr : ExportBlob(pair, blob, failedStep);
}

HRESULT GenerateSeededRsaKeyBlobs(const BYTE* seed, DWORD seedLength, const std::vector<DWORD>& sizes,
                                  DWORD publicExponent, std::vector<SeededRsaKeyBlob>& blobs)
{
    try {
        blobs.clear();
        blobs.resize(sizes.size());
        std::vector<std::unique_ptr<CSeededRsaKeyPair>> pairs;
        std::vector<CSeededRsaKeyPair*> targets;
        // Each result stays E_FAIL until the batch call fills it.
        std::vector<HRESULT> results(sizes.size(), E_FAIL);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // pairs owns the keys; targets hands the same objects to the batch call as raw
            // pointers.
            targets.push_back(pairs.emplace_back(std::make_unique<CSeededRsaKeyPair>()).get());
        }
        CSeededRsaKeyPair::GenerateFromSeed(seed, seedLength, targets, sizes, publicExponent, results);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            blobs[i].modulusBits = sizes[i];
            // Preset to Generate; ExportBlob moves it on only when generation succeeded.
            blobs[i].failedStep = SeededRsaKeyBlobStep::Generate;
            blobs[i].result =
                FAILED(results[i]) ? results[i] : ExportBlob(*pairs[i], blobs[i].blob, blobs[i].failedStep);
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere empties blobs, so no partial set is returned.
        blobs.clear();
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Returns the first failure in size order: with sizes {1024, 2048} where only 2048 fails, the
    // 2048 result is returned.
    for (const SeededRsaKeyBlob& b : blobs) {
        if (FAILED(b.result)) return b.result;
    }
    return S_OK;
}
