// The certificate stores "MY", "CA" and "ROOT" of the current user and of the
// local machine. Each store is a folder beside the registry hives
// ($XDG_CONFIG_HOME/Quillmere/certs/NAME for the user, /etc/Quillmere/certs/
// NAME for the machine; VM_REGISTRY_DIR puts both in DIR/certs/NAME), one
// file per certificate named by its SHA-1 thumbprint in lower-case hex
// ("THUMB.cer", DER). A private key lives beside its certificate in
// "THUMB.key" (PKCS#8 DER), mode 0600, in folders of mode 0700. Every file
// is written to a temporary file, flushed and renamed.
//
// Where it differs: the store holds bytes only; certificates are decoded,
// matched and chained by the callers (OpenSSL). Writing the machine's
// stores needs root, as the machine's registry hive does (error 5).
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace vmplat {

struct CertStoreEntry {
    std::string thumbprint;         // 40 lower-case hex digits
    std::vector<BYTE> certificate;  // DER
    std::vector<BYTE> privateKey;   // PKCS#8 DER; empty without key
};

class CertStore {
public:
    // The store's folder. ERROR_INVALID_PARAMETER for a name other than
    // "MY", "CA" and "ROOT"; ERROR_ACCESS_DENIED when writing the machine's
    // store without root.
    DWORD Open(bool currentUser, const std::string& name, bool write);
    const std::string& GetFolder() const { return m_folder; }

    // Every certificate, in thumbprint order (keys not read). A missing
    // folder is an empty store.
    std::vector<CertStoreEntry> List() const;
    // The certificate with that thumbprint (either case), with its key when
    // withKey. ERROR_NOT_FOUND when it is not there.
    DWORD Find(const std::string& thumbprint, bool withKey, CertStoreEntry& entry) const;
    // Adds the certificate (and the key when one is given) under the
    // thumbprint. ERROR_FILE_EXISTS when it is there already.
    DWORD Add(const CertStoreEntry& entry);
    // Removes the certificate and its key.
    DWORD Delete(const std::string& thumbprint);

private:
    std::string PathOf(const std::string& thumbprint, const char* suffix) const;
    DWORD MakeFolder() const;

    std::string m_folder;
    bool m_write = false;
};

}  // namespace vmplat
