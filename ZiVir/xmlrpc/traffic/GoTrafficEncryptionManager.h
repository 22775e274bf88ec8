// The process's registry of traffic methods: it creates the method objects
// when the transport starts, hands them to connections by id (with a
// reference, so a connection keeps its method across a Reset) and gives the
// greeting the list of ids it offers, in ascending order.
//
// It also owns the process's certificate and the two TLS 1.2 contexts made
// from it: TLS (method 4) is offered only once a certificate with its key is
// loaded (a greeting's certificate change, or SetCertificate). Both contexts
// trust our "ROOT" store and the certificate's chain only; the server asks
// for a client certificate and refuses a client without one.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "ZiVir/xmlrpc/tls/SSLCertificate.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"
#include "platform/GoThreadSafety.h"
#include "platform/Registry.h"
#include "platform/WinTypes.h"

#include <openssl/ssl.h>

#include <map>
#include <string>
#include <vector>

class CGoTrafficEncryptionManager {
public:
    // Starts OpenSSL first, so its clean-up at exit comes after this
    // object's.
    CGoTrafficEncryptionManager();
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
    // The ids for the log, each after a blank: " 1 4".
    static std::string MethodListText(const std::vector<LONG>& ids);

    // The certificate steps of the greeting. The own certificate needs no
    // change when its thumbprint is in the list (exact comparison).
    bool NeedsCertificateChange(const std::vector<std::string>& acceptedHashes);
    // The first hash that loads from "MY" (the user's store when the
    // profile's "Client" reads "Console", else the machine's) becomes the
    // certificate; TLS is set up again by the caller's Reinit.
    bool LoadCertificateByHash(const std::vector<std::string>& acceptedHashes);
    bool LoadCertificateByHash(const std::string& hash);
    // The certificate's SHA-1 thumbprint; empty without one.
    std::string GetCertificateHash();
    // "SSLCertificateHash" of the registry location: false without a
    // location, for an empty hash or when the key cannot be written.
    bool SaveCertificateHash(const std::string& hash);
    bool ReadCertificateHash(std::string& hash);
    void SetRegistryLocation(HKEY root, const std::wstring& subKey);
    // The role list's thumbprints as "SSLHashes". True.
    bool WriteSSLHashes(CGoXmlTag* parent);

    // Takes the certificate (a reference) as the process's own; TLS is set
    // up by the next Init or Reinit.
    void SetCertificate(CSSLCertificate* certificate);
    // New TLS objects of the contexts; null while TLS is off.
    SSL* NewServerSSL();
    SSL* NewClientSSL();
    // The contexts themselves, still owned here; null while TLS is off.
    SSL_CTX* GetServerSSLContext();
    SSL_CTX* GetClientSSLContext();

    // A resource carried in the program, through the loader the application
    // registered (GoSetResourceDataLoader); null when there is none.
    static const BYTE* LoadResourceData(UINT id, const char* type, DWORD* size);
    // A certificate or private key from PEM, else DER bytes; the caller
    // frees it. Null for empty or unreadable bytes. An encrypted PEM key is
    // refused rather than asking for a pass phrase on the terminal.
    static X509* LoadCertificateFromMemory(const BYTE* bytes, DWORD length);
    static EVP_PKEY* LoadPrivateKeyFromMemory(const BYTE* bytes, DWORD length);

private:
    void InitLocked() REQUIRES(m_lock);
    void ResetLocked() REQUIRES(m_lock);
    void InitSSL() REQUIRES(m_lock);
    void ReleaseContexts() REQUIRES(m_lock);
    SSL_CTX* MakeContext(bool server) REQUIRES(m_lock);

    CGoCriticalSection m_lock;
    std::map<LONG, CGoRefPtr<CBaseMethodEncryption>> m_methods GUARDED_BY(m_lock);
    std::vector<LONG> m_offered GUARDED_BY(m_lock);
    bool m_sslInitialized GUARDED_BY(m_lock) = false;
    SSL_CTX* m_serverContext GUARDED_BY(m_lock) = nullptr;
    SSL_CTX* m_clientContext GUARDED_BY(m_lock) = nullptr;
    CGoRefPtr<CSSLCertificate> m_certificate GUARDED_BY(m_lock) =
        CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    HKEY m_registryRoot GUARDED_BY(m_lock) = nullptr;
    std::wstring m_registrySubKey GUARDED_BY(m_lock);
};

// The process's registry.
CGoTrafficEncryptionManager& GoGetTrafficEncryptionManager();
