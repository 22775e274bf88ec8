// Fixed-size images of the two CryptoAPI key blobs a file key moves in:
// PLAINTEXTKEYBLOB (the key in the clear, at most 32 bytes) and SIMPLEBLOB
// (the key wrapped with an RSA key-exchange key, at most 2048 bytes).
#pragma once

#include "platform/crypt/WinCrypt.h"

#include <array>

class CPlainTextKeyBlob {
public:
    static constexpr DWORD kSize = 44;
    static constexpr DWORD kMaxKeyBytes = 32;

    // Header for `alg`, key length 0, key bytes zero.
    explicit CPlainTextKeyBlob(ALG_ID alg);
    CPlainTextKeyBlob(const CPlainTextKeyBlob&) = delete;
    CPlainTextKeyBlob& operator=(const CPlainTextKeyBlob&) = delete;
    ~CPlainTextKeyBlob();  // wipes the key

    // Zeroes the key bytes, then copies `length` bytes. A key longer than 32
    // bytes does not fit and is refused with E_INVALIDARG.
    HRESULT SetKey(DWORD length, const BYTE* key);
    // Copies the key into `key` (room for 32 bytes). A length over 32 in the
    // image (written there by an export) gives E_FAIL.
    HRESULT GetKey(DWORD& length, BYTE* key) const;
    // The size CryptImportKey is given: the key length plus 12.
    DWORD GetBlobSize() const;

    // The whole 44-byte image, for CryptImportKey and CryptExportKey.
    BYTE* Data() { return m_blob.data(); }
    const BYTE* Data() const { return m_blob.data(); }

private:
    DWORD KeyLength() const;

    std::array<BYTE, kSize> m_blob{};
};

class CSimpleKeyBlob {
public:
    static constexpr DWORD kSize = 2060;
    static constexpr DWORD kKeyAreaSize = 2048;

    // Header for the wrapped key's `alg`, wrapping algorithm CALG_RSA_KEYX,
    // key area zero.
    explicit CSimpleKeyBlob(ALG_ID alg);

    static DWORD GetKeyAreaSize() { return kKeyAreaSize; }
    BYTE* KeyArea() { return m_blob.data() + (kSize - kKeyAreaSize); }
    const BYTE* KeyArea() const { return m_blob.data() + (kSize - kKeyAreaSize); }

    BYTE* Data() { return m_blob.data(); }
    const BYTE* Data() const { return m_blob.data(); }

private:
    std::array<BYTE, kSize> m_blob{};
};
