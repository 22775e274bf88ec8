/*
 * Turns a seed into Windows private-key blobs for RSA keys, one for each requested modulus size,
 * with each key derived deterministically from the seed by CSeededRsaKeyPair. The sizes are worked
 * out in parallel, one std::async task each, and every slot of `blobs` records its own size,
 * result and bytes. The overall result is the first failure in size order, else S_OK.
 */
#include "encryption/GenerateSeededRsaKeyBlobs.h"

#include "encryption/SeededRsaKeyPair.h"
#include "encryption/VmHResult.h"

#include <future>
#include <system_error>

HRESULT GenerateSeededRsaKeyBlob(const BYTE* seed, DWORD seedLength, DWORD modulusBits, DWORD publicExponent,
                                 vmplat::crypt::SecureBytes& blob)
{
    // Cleared first so that a failure before the export leaves no stale blob behind.
    blob.clear();
    CSeededRsaKeyPair pair;
    HRESULT hr = pair.GenerateFromSeed(seed, seedLength, modulusBits, publicExponent);
    if (FAILED(hr)) return hr;
    DWORD length = 0;
    // The first export, with no buffer, only asks for the size, and ERROR_MORE_DATA is the
    // expected answer to it.
    hr = pair.ExportPrivateKeyBlob(nullptr, length);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_MORE_DATA)) return hr;
    try {
        blob.resize(length);
    } catch (const std::bad_alloc&) {
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    hr = pair.ExportPrivateKeyBlob(blob.data(), length);
    if (FAILED(hr)) blob.clear();
    return hr;
}

HRESULT GenerateSeededRsaKeyBlobs(const BYTE* seed, DWORD seedLength, const std::vector<DWORD>& sizes,
                                  DWORD publicExponent, std::vector<SeededRsaKeyBlob>& blobs)
{
    try {
        blobs.clear();
        blobs.resize(sizes.size());
        // Each task writes only its own slot i, and blobs was sized before any task started, so no
        // slot moves while tasks run.
        const auto derive = [&](std::size_t i) noexcept {
            blobs[i].modulusBits = sizes[i];
            try {
                blobs[i].result = GenerateSeededRsaKeyBlob(seed, seedLength, sizes[i], publicExponent, blobs[i].blob);
            } catch (const std::exception&) {
                blobs[i].blob.clear();
                blobs[i].result = E_FAIL;
            }
        };
        std::vector<std::future<void>> running;
        running.reserve(sizes.size());
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            try {
                running.push_back(std::async(std::launch::async, derive, i));
            } catch (const std::system_error&) {
                derive(i);  // no thread to be had: derive it here
            }
        }
        // Every task is joined before any result is read. derive is noexcept, so get() has nothing
        // to rethrow from it.
        for (std::future<void>& f : running) f.get();
    } catch (const std::bad_alloc&) {
        blobs.clear();
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    for (const SeededRsaKeyBlob& b : blobs) {
        if (FAILED(b.result)) return b.result;
    }
    return S_OK;
}
