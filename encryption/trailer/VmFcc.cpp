/*
 * Holds one file key per container and moves it between a CryptoAPI key handle and the wrapped
 * bytes of an access entry. AcquireFileKey either unwraps the entry's bytes with the engine key or
 * generates a new key and wraps it into the entry. Both keys use CBC mode. The wrapped plaintext
 * is one length byte followed by that many key bytes. Translate and Checksum build a unit cipher
 * from the exported file key on first use, under a mutex, and reuse it until ReleaseFileKey drops
 * both the cipher and the key. A file key must therefore be held before the first non-empty
 * Translate or Checksum.
 */
#include "encryption/trailer/VmFcc.h"

#include "encryption/base/KeyBlobs.h"
#include "encryption/base/VmHResult.h"
#include "encryption/trailer/VmFileAce.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmUnitTranslator.h"
#include "platform/LittleEndian.h"
#include "platform/WinError.h"
#include "platform/crypt/SecureBytes.h"

#include <cstring>

namespace {

// Working room for the RSA step in Unwrap and WrapKeyInto. It equals CVmFileAce::kMaxWrappedSize
// because WrapKeyInto hands CryptEncrypt the entry's own array with this length as its limit.
constexpr DWORD kWrapBufferSize = 2048;

// The CryptoAPI algorithm id, the raw key length and the CryptGenKey flags for one file-key
// algorithm.
struct FileKeyParams {
    ALG_ID algId;
    DWORD keyBytes;
    DWORD genFlags;
};

// Every algorithm other than 1 is 3DES.
FileKeyParams ParamsOf(BYTE algorithm)
{
    // Both flag values carry CRYPT_EXPORTABLE because AcquireFileKey, WrapFileKey and
    // PrepareUnitCipher all export the key as a plain-text blob.
    if (algorithm == CVmUnitTranslator::kAlgorithmAes256) return {CALG_AES_256, 32, 0x01000000u | CRYPT_EXPORTABLE};
    return {CALG_3DES, 24, 0x00A80000u | CRYPT_EXPORTABLE};
}

}  // namespace

CVmFcc::CVmFcc(HCRYPTPROV provider, HCRYPTKEY engineKey) : m_provider(provider), m_engineKey(engineKey) {}

CVmFcc::~CVmFcc() { ReleaseFileKey(); }

void CVmFcc::ReleaseFileKey()
{
    {
        // The cipher is reset under the lock because PrepareUnitCipher creates and reads it under
        // the same lock from possibly another thread.
        CGoScopedLock lock(m_unitCipherMutex);
        m_unitCipher.reset();
    }
    m_fileKey.Reset();
}

HRESULT CVmFcc::AcquireFileKey(const CVmFileMetadata& record, CVmFileAce& entry)
{
    // Starting from no key lets every failure below leave none held. The unit size is taken before
    // branching so that both paths use the record's size.
    ReleaseFileKey();
    m_unitSize = record.GetUnitSize();
    const BYTE algorithm = record.GetAlgorithm();
    if (entry.GetWrappedSize() > 0) return Unwrap(entry.GetWrappedData(), entry.GetWrappedSize(), algorithm);

    HRESULT hr = NewFileKey(algorithm);
    if (FAILED(hr)) return hr;
    CPlainTextKeyBlob blob(ParamsOf(algorithm).algId);
    hr = ExportFileKey(blob);
    if (SUCCEEDED(hr)) hr = WrapKeyInto(blob, entry);
    // A generated key that could not be exported or wrapped is dropped, so a failure never leaves
    // a key that the entry does not carry.
    if (FAILED(hr)) ReleaseFileKey();
    return hr;
}

HRESULT CVmFcc::NewFileKey(BYTE algorithm)
{
    const FileKeyParams params = ParamsOf(algorithm);
    CVmCryptKeyHandle key;
    // The new handle replaces m_fileKey only after both calls succeed.
    if (!CryptGenKey(m_provider, params.algId, params.genFlags, key.Out())) return VmLastCryptError();
    const DWORD mode = CRYPT_MODE_CBC;
    if (!CryptSetKeyParam(key.Get(), KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0)) return VmLastCryptError();
    m_fileKey = std::move(key);
    return S_OK;
}

HRESULT CVmFcc::Unwrap(const BYTE* wrapped, DWORD length, BYTE algorithm)
{
    const FileKeyParams params = ParamsOf(algorithm);
    // Rejects input that cannot fit the working buffer, for example 2049 bytes passed to
    // ImportWrapped3DesKey.
    if (wrapped == nullptr || length == 0 || length > kWrapBufferSize) return HRESULT_FROM_WIN32(NTE_BAD_DATA);
    // Decryption runs in this separate buffer, so the entry's wrapped bytes stay untouched.
    vmplat::crypt::SecureBytes plain(kWrapBufferSize, 0);
    std::memcpy(plain.data(), wrapped, length);
    // On entry this holds the wrapped length; CryptDecrypt replaces it with the plaintext length.
    DWORD plainLength = length;
    if (!CryptDecrypt(m_engineKey, nullptr, TRUE, 0, plain.data(), &plainLength)) return VmLastCryptError();
    // Exactly [L][L key bytes], L the algorithm's key length.
    if (plainLength != params.keyBytes + 1 || plain[0] != params.keyBytes) return HRESULT_FROM_WIN32(NTE_BAD_DATA);

    // Reaching this line means the plaintext was 33 bytes starting with 32 (AES-256) or 25 bytes
    // starting with 24 (3DES). The key bytes start after the length byte.
    CPlainTextKeyBlob blob(params.algId);
    HRESULT hr = blob.SetKey(params.keyBytes, plain.data() + 1);
    if (SUCCEEDED(hr)) hr = ImportFileKey(blob);
    return hr;
}

HRESULT CVmFcc::ImportWrapped3DesKey(const BYTE* wrapped, DWORD length)
{
    // Unwrap does not release on its own early failures, so the old key is dropped here and a
    // failed unwrap leaves no key held.
    ReleaseFileKey();
    return Unwrap(wrapped, length, CVmUnitTranslator::kAlgorithm3Des);
}

HRESULT CVmFcc::WrapKeyInto(const CPlainTextKeyBlob& blob, CVmFileAce& entry) const
{
    // Sized for the largest key a blob can carry. GetKey reports the actual length, for example 24
    // for 3DES.
    vmplat::crypt::SecureBytes key(CPlainTextKeyBlob::kMaxKeyBytes, 0);
    DWORD keyLength = 0;
    HRESULT hr = blob.GetKey(keyLength, key.data());
    if (FAILED(hr)) return hr;

    // The plaintext [length][key] is built in the entry's fixed array and replaced there in place
    // by the RSA output, whose length comes back in size.
    BYTE* buffer = entry.GetWrappedBuffer();
    buffer[0] = static_cast<BYTE>(keyLength);
    std::memcpy(buffer + 1, key.data(), keyLength);
    DWORD size = keyLength + 1;
    if (!CryptEncrypt(m_engineKey, nullptr, TRUE, 0, buffer, &size, kWrapBufferSize)) {
        hr = VmLastCryptError();
        // The key must not stay in the entry in the clear.
        vmplat::crypt::WipeBytes(buffer, keyLength + 1);
        // A zero size means the entry carries no key, so a later AcquireFileKey on it generates a
        // new one.
        entry.SetWrappedSize(0);
        return hr;
    }
    return entry.SetWrappedSize(size);
}

HRESULT CVmFcc::WrapFileKey(const CVmFileMetadata& record, CVmFileAce& entry, const CVmFcc& holder) const
{
    // The export overwrites the whole blob, header included, with the holder's key. The holder is
    // only read.
    CPlainTextKeyBlob blob(ParamsOf(record.GetAlgorithm()).algId);
    const HRESULT hr = holder.ExportFileKey(blob);
    if (FAILED(hr)) return hr;
    return WrapKeyInto(blob, entry);
}

HRESULT CVmFcc::ExportFileKey(CPlainTextKeyBlob& blob) const
{
    if (!m_fileKey.IsSet()) return E_FAIL;
    DWORD size = CPlainTextKeyBlob::kSize;
    // Every export failure maps to E_FAIL rather than the CryptoAPI error, unlike NewFileKey and
    // ImportFileKey.
    if (!CryptExportKey(m_fileKey.Get(), nullptr, PLAINTEXTKEYBLOB, 0, blob.Data(), &size)) return E_FAIL;
    return S_OK;
}

HRESULT CVmFcc::ImportFileKey(const CPlainTextKeyBlob& blob)
{
    ReleaseFileKey();
    CVmCryptKeyHandle key;
    if (!CryptImportKey(m_provider, blob.Data(), blob.GetBlobSize(), nullptr, CRYPT_EXPORTABLE, key.Out()))
        return VmLastCryptError();
    const DWORD mode = CRYPT_MODE_CBC;
    if (!CryptSetKeyParam(key.Get(), KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0)) return VmLastCryptError();
    m_fileKey = std::move(key);
    return S_OK;
}

HRESULT CVmFcc::PrepareUnitCipher(CVmUnitTranslator*& prepared)
{
    // The check and the creation run under one lock, so concurrent Translate and Checksum calls
    // build at most one cipher.
    CGoScopedLock lock(m_unitCipherMutex);
    prepared = m_unitCipher.get();
    if (prepared != nullptr) return S_OK;
    CPlainTextKeyBlob blob(CALG_3DES);
    HRESULT hr = ExportFileKey(blob);
    if (FAILED(hr)) return hr;
    // The exported blob names the key's own algorithm.
    const ALG_ID algId = vmplat::ReadLe<ALG_ID>(blob.Data() + 4);
    vmplat::crypt::SecureBytes key(CPlainTextKeyBlob::kMaxKeyBytes, 0);
    DWORD keyLength = 0;
    hr = blob.GetKey(keyLength, key.data());
    if (FAILED(hr)) return hr;
    auto cipher = std::make_unique<CVmUnitTranslator>();
    // Any other id selects 3DES, as in ParamsOf.
    hr = cipher->SetKey(algId == CALG_AES_256 ? CVmUnitTranslator::kAlgorithmAes256 : CVmUnitTranslator::kAlgorithm3Des,
                        key.data(), keyLength);
    if (FAILED(hr)) return hr;
    // The cipher is stored only after SetKey succeeded, so a failure leaves none and the next call
    // tries again.
    m_unitCipher = std::move(cipher);
    prepared = m_unitCipher.get();
    return S_OK;
}

HRESULT CVmFcc::Translate(BYTE* buffer, std::size_t size, bool encrypt, DWORD* checksum)
{
    if (m_unitSize != CVmUnitTranslator::kUnitSize) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (size % m_unitSize != 0) return E_INVALIDARG;
    // Zero is a multiple of the unit size, and an empty buffer needs no cipher, so it succeeds
    // even without a file key.
    if (size == 0) {
        if (checksum != nullptr) *checksum = 0;
        return S_OK;
    }
    CVmUnitTranslator* cipher = nullptr;
    const HRESULT hr = PrepareUnitCipher(cipher);
    if (FAILED(hr)) return hr;
    return cipher->Translate(buffer, size, encrypt, checksum);
}

HRESULT CVmFcc::Checksum(const BYTE* buffer, std::size_t size, DWORD& checksum)
{
    if (m_unitSize != CVmUnitTranslator::kUnitSize) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (size % m_unitSize != 0) return E_INVALIDARG;
    // The checksum is cleared before the empty case so that size 0 reports 0 without needing a
    // key.
    checksum = 0;
    if (size == 0) return S_OK;
    CVmUnitTranslator* cipher = nullptr;
    const HRESULT hr = PrepareUnitCipher(cipher);
    if (FAILED(hr)) return hr;
    return cipher->Checksum(buffer, size, checksum);
}
