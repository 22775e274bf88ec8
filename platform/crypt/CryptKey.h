// The common face of RSA key-exchange keys and session keys behind an
// HCRYPTKEY. Operations return 0 or a Win32/NTE error number.
#pragma once

#include "platform/crypt/CryptObject.h"
#include "platform/crypt/WinCrypt.h"

namespace vmplat::crypt {

class CryptKey : public CryptObject {
public:
    explicit CryptKey(bool exportable) : m_exportable(exportable) {}

    // Whether the key's secret may leave the stand-in in a blob.
    bool Exportable() const { return m_exportable; }

    virtual ALG_ID AlgId() const = 0;
    virtual DWORD Encrypt(bool final, BYTE* data, DWORD* dataLen, DWORD bufLen) = 0;
    virtual DWORD Decrypt(bool final, BYTE* data, DWORD* dataLen) = 0;
    virtual DWORD GetParam(DWORD param, BYTE* data, DWORD* dataLen) = 0;
    virtual DWORD SetParam(DWORD param, const BYTE* data) = 0;

private:
    bool m_exportable;
};

}  // namespace vmplat::crypt
