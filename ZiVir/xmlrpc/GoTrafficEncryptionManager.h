// The process's registry of traffic methods: it creates the method objects
// when the transport starts, hands them to connections by id (with a
// reference, so a connection keeps its method across a Reset) and gives the
// greeting the list of ids it offers, in ascending order.
//
// TLS (method 4) is offered only once a certificate is loaded; certificates
// and the TLS contexts are not part of this registry yet, so it offers the
// ids 1, 2 and 3.
#pragma once

#include "ZiVir/rtl/GoKernelObject.h"
#include "ZiVir/rtl/GoRefPtr.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "ZiVir/xmlrpc/BaseMethodEncryption.h"
#include "platform/WinTypes.h"

#include <map>
#include <string>
#include <vector>

class CGoTrafficEncryptionManager {
public:
    CGoTrafficEncryptionManager() = default;
    ~CGoTrafficEncryptionManager();
    CGoTrafficEncryptionManager(const CGoTrafficEncryptionManager&) = delete;
    CGoTrafficEncryptionManager& operator=(const CGoTrafficEncryptionManager&) = delete;

    // Enters the methods 1 (copy), 2 (XOR), 3 (zip) and, with TLS set up,
    // 4, and appends their ids to the offered list (which a Reset or the
    // constructor left empty).
    void Init();
    // Releases every method and empties both lists.
    void Reset();
    // Reset and Init under one hold of the lock.
    void Reinit();
    bool IsSSLInitialized();

    // The method with a reference added, or null for an id not held.
    CBaseMethodEncryption* GetMethod(LONG id);
    // A copy of the offered ids, taken under the lock: a greeting may
    // Reinit the registry meanwhile.
    std::vector<LONG> GetMethodIds();

    // Appends <listName> with one "TE" child per offered id. True.
    bool WriteMethodList(CGoXmlTag* parent, const char* listName);
    // The integer of every "TE" child of the parent's first <listName>;
    // empty without the list. True.
    static bool ReadMethodList(CGoXmlTag* parent, const char* listName, std::vector<LONG>& ids);

    // The certificate steps of the greeting. Without certificates there is
    // no certificate to change to, load or name: false, false, the empty
    // hash, false, and no hash list written.
    bool NeedsCertificateChange(const std::vector<std::string>& acceptedHashes);
    bool LoadCertificateByHash(const std::vector<std::string>& acceptedHashes);
    std::string GetCertificateHash();
    bool SaveCertificateHash(const std::string& hash);
    bool WriteSSLHashes(CGoXmlTag* parent);

private:
    void InitLocked();
    void ResetLocked();

    CGoCriticalSection m_lock;
    std::map<LONG, CGoRefPtr<CBaseMethodEncryption>> m_methods;
    std::vector<LONG> m_offered;
    bool m_sslInitialized = false;
};

// The process's registry.
CGoTrafficEncryptionManager& GoGetTrafficEncryptionManager();
