// CVmFcc, the file-key container ("FCC" in log texts): holds one file's key
// for one operation, bound to one RSA engine key and the engine's provider
// context. It makes a new file key, unwraps the file key from an access entry
// or wraps it into one, and encrypts or decrypts the data area's 512-byte
// units.
//
// File keys: algorithm 1 is AES-256 (32 key bytes), every other value 3DES
// (24 key bytes), both in CBC mode. The wrapped form in an entry is the
// CryptoAPI RSA encryption (PKCS #1 v1.5, least significant byte first, as
// long as the modulus) of one length byte followed by the key bytes.
#pragma once

#include "encryption/base/VmCryptHandle.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/crypt/WinCrypt.h"

#include <cstddef>
#include <memory>

class CPlainTextKeyBlob;
class CVmFileAce;
class CVmFileMetadata;
class CVmUnitTranslator;

class CVmFcc {
public:
    // Neither handle is owned; both must outlive the container.
    CVmFcc(HCRYPTPROV provider, HCRYPTKEY engineKey);
    ~CVmFcc();
    CVmFcc(const CVmFcc&) = delete;
    CVmFcc& operator=(const CVmFcc&) = delete;

    // Takes the record's unit size and algorithm. An entry with wrapped data
    // is unwrapped into the file key; the unwrapped key must be exactly as
    // long as the algorithm's key with nothing after it, else
    // HRESULT_FROM_WIN32(NTE_BAD_DATA). An entry without wrapped data gets a
    // new file key, wrapped with the engine key. On failure no file key is
    // held.
    HRESULT AcquireFileKey(const CVmFileMetadata& record, CVmFileAce& entry);
    // Wraps the file key that `holder` holds with this container's engine key
    // into the entry.
    HRESULT WrapFileKey(const CVmFileMetadata& record, CVmFileAce& entry, const CVmFcc& holder) const;
    // Unwraps [24][3DES key] with the engine key and holds it as the file key.
    HRESULT ImportWrapped3DesKey(const BYTE* wrapped, DWORD length);

    // The file key as a plain-text blob: E_FAIL when there is none or the
    // export fails.
    HRESULT ExportFileKey(CPlainTextKeyBlob& blob) const;
    // Imports the blob (exportable, CBC); HRESULT_FROM_WIN32 of the error.
    HRESULT ImportFileKey(const CPlainTextKeyBlob& blob);
    void ReleaseFileKey();
    bool HasFileKey() const { return m_fileKey.IsSet(); }

    // Encrypts or decrypts the buffer in place, unit by unit; the size must
    // be a multiple of the unit size (E_INVALIDARG otherwise). `checksum`,
    // when given, receives the CRC-32 of the translated bytes, summed in the
    // cipher's lanes.
    HRESULT Translate(BYTE* buffer, std::size_t size, bool encrypt, DWORD* checksum = nullptr);
    // The CRC-32 of the bytes as they are, summed in the cipher's lanes; the
    // size rule is Translate's. Both may be called from two threads at once.
    HRESULT Checksum(const BYTE* buffer, std::size_t size, DWORD& checksum);

private:
    HRESULT NewFileKey(BYTE algorithm);
    HRESULT Unwrap(const BYTE* wrapped, DWORD length, BYTE algorithm);
    HRESULT WrapKeyInto(const CPlainTextKeyBlob& blob, CVmFileAce& entry) const;
    // The unit cipher, made on first use.
    HRESULT PrepareUnitCipher(CVmUnitTranslator*& cipher) EXCLUDES(m_unitCipherMutex);

    HCRYPTPROV m_provider;
    HCRYPTKEY m_engineKey;
    CVmCryptKeyHandle m_fileKey;
    DWORD m_unitSize = 512;
    // The unit cipher, keyed from the file key on the first Translate.
    std::unique_ptr<CVmUnitTranslator> m_unitCipher GUARDED_BY(m_unitCipherMutex);
    CGoStdMutex m_unitCipherMutex;
};
