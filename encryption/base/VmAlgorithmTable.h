// Which file-encryption algorithms this computer supports, which one new files
// get, and which CryptoAPI provider serves it. The algorithm number is what an
// encrypted file's trailer stores:
//
//   1  AES-256     CALG_AES_256, 256 bits, PROV_RSA_AES   (where the system has AES)
//   3  triple DES  CALG_3DES,    168 bits, PROV_RSA_FULL  (always)
//
// The default is 1 when entry 1 is present, else 3. Every CryptoAPI context of
// the key layer is acquired on the default entry's provider, so the table
// also hands out those contexts (and the smart-card provider's): a key needs
// nothing else from the engine that made it.
//
// Test switch: SetForceTripleDesForTest(true) makes every later Initialize
// build the table of a system without AES (default 3, entry 3 only), so tests
// can make triple-DES files. Only tests call it; it is off by default.
#pragma once

#include "encryption/base/VmCryptHandle.h"
#include "platform/crypt/WinCrypt.h"

#include <map>

// The AES provider's name: the "(Prototype)" variant on Windows XP.
const wchar_t* GetAesProviderName();

class CVmAlgorithmTable {
public:
    static constexpr BYTE kAes256 = 1;
    static constexpr BYTE kTripleDes = 3;
    // The smart-card vendor's provider, opened with PROV_RSA_FULL.
    static constexpr const wchar_t* kScardProviderName = L"IT Solution GmbH CSP";

    struct Entry {
        ALG_ID algId = 0;
        DWORD keyBits = 0;
        DWORD providerType = 0;
        const wchar_t* providerName = nullptr;  // fixed text, not owned
    };

    // Default 3, no entries.
    CVmAlgorithmTable() = default;

    // Fills the table for this system; always 0.
    HRESULT Initialize();
    // Leaves the entries as they are.
    void Uninitialize() {}

    bool IsSupported(BYTE algorithm) const;
    BYTE GetDefaultType() const { return m_defaultType; }
    // The default entry's provider; 0 and null when it has no entry.
    DWORD GetProviderType() const;
    const wchar_t* GetProviderName() const;
    // 0 when the table has no such entry.
    ALG_ID GetAlgId(BYTE algorithm) const;
    DWORD GetKeyBits(BYTE algorithm) const;
    // The algorithm of the RSA keys that wrap file keys, whatever the provider.
    ALG_ID GetExchangeKeyAlgorithm() const { return CALG_RSA_KEYX; }

    // A new ephemeral context without a container on the default entry's
    // provider, for a key or a decryption of its own.
    HRESULT CreateTemporaryCspContainer(CVmCryptProvHandle& context) const;
    // A context on the smart-card provider.
    HRESULT AcquireScardContext(CVmCryptProvHandle& context) const;

    static void SetForceTripleDesForTest(bool force);

private:
    const Entry* Find(BYTE algorithm) const;

    BYTE m_defaultType = kTripleDes;
    std::map<BYTE, Entry> m_entries;
};
