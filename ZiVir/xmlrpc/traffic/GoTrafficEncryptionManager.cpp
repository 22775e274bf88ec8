/*
 * Keeps the process-wide registry of traffic methods keyed by id, together with the certificate
 * and the two TLS contexts built from it. Init first rebuilds the contexts from the current
 * certificate, then fills the method map, entering the TLS method only when both contexts were
 * made, and derives the offered list from the map. Reset frees the methods, the list and the
 * contexts. Certificate setters and loaders only swap m_certificate under the lock, so their
 * effect on TLS shows after the next Init or Reinit. Static helpers read and write method lists in
 * XML and parse PEM or DER bytes.
 */
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/rtl/system/GoRegKey.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/tls/GoResourceDataLoader.h"
#include "ZiVir/xmlrpc/tls/GoSSLCertificateManager.h"
#include "ZiVir/xmlrpc/tls/GoSSLCertificateRoleList.h"
#include "ZiVir/xmlrpc/tls/GoSSLTrust.h"
#include "ZiVir/xmlrpc/traffic/CopyMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/SSLMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/XorMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/ZipMethodEncryption.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>

CGoTrafficEncryptionManager::CGoTrafficEncryptionManager() { OPENSSL_init_ssl(0, nullptr); }

// Reset frees both contexts; a method a connection got from GetMethod keeps the reference it was
// given.
CGoTrafficEncryptionManager::~CGoTrafficEncryptionManager() { Reset(); }

void CGoTrafficEncryptionManager::Init()
{
    CGoAutoLock lock(&m_lock);
    InitLocked();
}

void CGoTrafficEncryptionManager::Reset()
{
    CGoAutoLock lock(&m_lock);
    ResetLocked();
}

void CGoTrafficEncryptionManager::Reinit()
{
    CGoAutoLock lock(&m_lock);
    // ResetLocked must come first because InitLocked appends to m_offered without clearing it, so
    // without it every id would be listed twice.
    ResetLocked();
    InitLocked();
}

void CGoTrafficEncryptionManager::InitLocked()
{
    // InitSSL runs before the map is filled so that m_sslInitialized already reflects the current
    // certificate when the TLS entry is decided.
    InitSSL();
    if (m_sslInitialized)
        m_methods[kGoTrafficMethodTls] = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CSSLMethodEncryption);
    m_methods[kGoTrafficMethodCopy] = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CCopyMethodEncryption);
    m_methods[kGoTrafficMethodXor] = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CXorMethodEncryption);
    m_methods[kGoTrafficMethodZip] = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CZipMethodEncryption);
    // std::map iterates in ascending key order, so the offered list is ascending whatever order
    // the entries were made in; without TLS its id is simply absent.
    for (const auto& [id, method] : m_methods) m_offered.push_back(id);
}

void CGoTrafficEncryptionManager::ResetLocked()
{
    m_methods.clear();
    m_offered.clear();
    // Clearing the flag here makes IsSSLInitialized report false until a later Init succeeds.
    ReleaseContexts();
}

bool CGoTrafficEncryptionManager::IsSSLInitialized()
{
    CGoAutoLock lock(&m_lock);
    return m_sslInitialized;
}

CBaseMethodEncryption* CGoTrafficEncryptionManager::GetMethod(LONG id)
{
    CGoAutoLock lock(&m_lock);
    auto found = m_methods.find(id);
    if (found == m_methods.end()) return nullptr;
    // The reference is added under the lock, so the object stays alive for the caller even if
    // another thread clears the map right after; the caller owns that reference.
    found->second->AddRef();
    return found->second.Get();
}

std::vector<LONG> CGoTrafficEncryptionManager::GetMethodIds()
{
    CGoAutoLock lock(&m_lock);
    // Returned by value, so the caller iterates a copy that a concurrent Reinit cannot change.
    return m_offered;
}

bool CGoTrafficEncryptionManager::WriteMethodList(CGoXmlTag* parent, const char* listName)
{
    // A null parent or a child that cannot be added still reports true; nothing is written.
    if (parent == nullptr) return true;
    CGoXmlTag* list = parent->AddChild(listName);
    if (list == nullptr) return true;
    // GetMethodIds takes the lock itself; this method does not hold it while writing XML.
    for (LONG id : GetMethodIds()) GoXmlWriteInt(list, "TE", id);
    return true;
}

std::string CGoTrafficEncryptionManager::MethodListText(const std::vector<LONG>& ids)
{
    std::string text;
    // Each id gets a leading blank, so {2, 3} gives " 2 3" and an empty list gives an empty
    // string.
    for (LONG id : ids) text += " " + std::to_string(id);
    return text;
}

bool CGoTrafficEncryptionManager::ReadMethodList(CGoXmlTag* parent, const char* listName, std::vector<LONG>& ids)
{
    // Cleared first, so a missing parent or list leaves ids empty rather than holding an earlier
    // result.
    ids.clear();
    CGoXmlTag* list = parent != nullptr ? parent->FindChild(listName) : nullptr;
    if (list == nullptr) return true;
    for (CGoXmlTag* child = list->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (!GoXmlNameEquals(child->Name().c_str(), "TE")) continue;
        int id = 0;
        // id starts at 0, and whatever GoXmlReadInt leaves in it is appended, so a "TE" child
        // always adds one entry.
        GoXmlReadInt(child, "", &id, 0);
        ids.push_back(id);
    }
    return true;
}

CGoTrafficEncryptionManager& GoGetTrafficEncryptionManager()
{
    // A function-local static, so it is constructed on the first call (C++11 makes that
    // initialisation thread-safe) and destroyed at exit, which runs Reset.
    static CGoTrafficEncryptionManager manager;
    return manager;
}

void CGoTrafficEncryptionManager::ReleaseContexts()
{
    // SSL_CTX_free does nothing on null, so this also runs when the contexts were never made; the
    // pointers are nulled so a second call does not free them again.
    m_sslInitialized = false;
    SSL_CTX_free(m_serverContext);
    SSL_CTX_free(m_clientContext);
    m_serverContext = nullptr;
    m_clientContext = nullptr;
}

SSL_CTX* CGoTrafficEncryptionManager::MakeContext(bool server)
{
    const char* side = server ? "(S)" : "(C)";
    // A new context starts with no certificate, key or trust; each step below must succeed or the
    // context is freed so nothing half-built is kept.
    SSL_CTX* context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (context == nullptr) return nullptr;
    // Peers speak TLS 1.2 inside the frames.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    // These calls return 1 on success and 0 or less on failure; the logged name is the caller,
    // InitSSL, with the side suffix.
    if (SSL_CTX_use_certificate(context, m_certificate->GetCertificate()) <= 0) {
        GoLogErrorText("CGoTrafficEncryptionManager::InitSSL() : SSL_CTX_use_certificate", side, " error.");
        SSL_CTX_free(context);
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey(context, m_certificate->GetPrivateKey()) <= 0) {
        GoLogErrorText("CGoTrafficEncryptionManager::InitSSL() : SSL_CTX_use_PrivateKey", side, " error.");
        SSL_CTX_free(context);
        return nullptr;
    }
    // The context's own store is filled, so only the "ROOT" certificates and this certificate's
    // chain can verify a peer.
    X509_STORE* trust = SSL_CTX_get_cert_store(context);
    GoSSLAddRootStore(trust);
    m_certificate->AddChainToStore(trust);
    // The server side also fails the handshake when the client sends no certificate; the client
    // side only verifies what the server sends.
    SSL_CTX_set_verify(context, server ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER,
                       GoSSLVerifyPeerCallback);
    return context;
}

void CGoTrafficEncryptionManager::InitSSL()
{
    // Old contexts are dropped first, so contexts from an earlier certificate never stay in use.
    ReleaseContexts();
    if (!m_certificate->IsLoaded()) return;
    m_serverContext = MakeContext(true);
    if (m_serverContext == nullptr) return;
    m_clientContext = MakeContext(false);
    if (m_clientContext == nullptr) return;
    // The flag is set only when both contexts were made; any earlier return leaves it false, so
    // InitLocked does not enter the TLS method.
    m_sslInitialized = true;
    GoLogMessageText(GoLogCategoryGeneral, "SSL Initialized");
}

SSL* CGoTrafficEncryptionManager::NewServerSSL()
{
    CGoAutoLock lock(&m_lock);
    // The returned SSL belongs to the caller, who frees it with SSL_free; it is null while no
    // context exists.
    return m_serverContext != nullptr ? SSL_new(m_serverContext) : nullptr;
}

SSL* CGoTrafficEncryptionManager::NewClientSSL()
{
    CGoAutoLock lock(&m_lock);
    return m_clientContext != nullptr ? SSL_new(m_clientContext) : nullptr;
}

SSL_CTX* CGoTrafficEncryptionManager::GetServerSSLContext()
{
    CGoAutoLock lock(&m_lock);
    // No reference is added: the pointer stays valid only until ReleaseContexts frees the context.
    return m_serverContext;
}

SSL_CTX* CGoTrafficEncryptionManager::GetClientSSLContext()
{
    CGoAutoLock lock(&m_lock);
    return m_clientContext;
}

const BYTE* CGoTrafficEncryptionManager::LoadResourceData(UINT id, const char* type, DWORD* size)
{
    return GoLoadResourceData(id, type, size);
}

namespace {

struct MemoryBioFree {
    // Deleter for unique_ptr, so the BIO is freed on every return path of ReadFromMemory.
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Each attempt reads from a fresh BIO over the bytes; a failed attempt's
// errors are dropped so they do not show up in a later, unrelated TLS line.
template <typename T, typename Read>
T* ReadFromMemory(const BYTE* bytes, DWORD length, Read read)
{
    // BIO_new_mem_buf takes an int length, so lengths above INT32_MAX are refused here; null or
    // zero-length input returns null without touching OpenSSL.
    if (bytes == nullptr || length == 0 || length > static_cast<DWORD>(INT32_MAX)) return nullptr;
    // A memory BIO reads the caller's bytes in place, so they must stay valid until the read
    // returns.
    std::unique_ptr<BIO, MemoryBioFree> bio(BIO_new_mem_buf(bytes, static_cast<int>(length)));
    if (!bio) return nullptr;
    T* object = read(bio.get());
    if (object == nullptr) ERR_clear_error();
    return object;
}

// Returning 0 as the pass phrase length tells OpenSSL that no phrase is available.
int NoPassPhrase(char*, int, int, void*) { return 0; }

}  // namespace

X509* CGoTrafficEncryptionManager::LoadCertificateFromMemory(const BYTE* bytes, DWORD length)
{
    if (X509* pem = ReadFromMemory<X509>(
            bytes, length, [](BIO* bio) { return PEM_read_bio_X509(bio, nullptr, NoPassPhrase, nullptr); })) {
        return pem;
    }
    // The PEM attempt consumed its BIO, so ReadFromMemory builds a fresh one over the same bytes
    // for the DER attempt.
    return ReadFromMemory<X509>(bytes, length, [](BIO* bio) { return d2i_X509_bio(bio, nullptr); });
}

EVP_PKEY* CGoTrafficEncryptionManager::LoadPrivateKeyFromMemory(const BYTE* bytes, DWORD length)
{
    if (EVP_PKEY* pem = ReadFromMemory<EVP_PKEY>(
            bytes, length, [](BIO* bio) { return PEM_read_bio_PrivateKey(bio, nullptr, NoPassPhrase, nullptr); })) {
        return pem;
    }
    return ReadFromMemory<EVP_PKEY>(bytes, length, [](BIO* bio) { return d2i_PrivateKey_bio(bio, nullptr); });
}

void CGoTrafficEncryptionManager::SetCertificate(CSSLCertificate* certificate)
{
    CGoAutoLock lock(&m_lock);
    // A null argument installs an empty certificate, so m_certificate is never null;
    // GetCertificateHash and InitSSL call through it without checking.
    m_certificate = certificate != nullptr ? CGoRefPtr<CSSLCertificate>(certificate)
                                           : CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
}

bool CGoTrafficEncryptionManager::NeedsCertificateChange(const std::vector<std::string>& acceptedHashes)
{
    const std::string own = GetCertificateHash();
    // With no thumbprint the answer is always true, even if the list contains an empty string;
    // otherwise own "AB" in {"CD", "AB"} gives false.
    if (own.empty()) return true;
    return std::find(acceptedHashes.begin(), acceptedHashes.end(), own) == acceptedHashes.end();
}

bool CGoTrafficEncryptionManager::LoadCertificateByHash(const std::vector<std::string>& acceptedHashes)
{
    std::string client;
    // The profile is read before the lock is taken, so the lock is not held during that read.
    GoProfileReadString("", "Client", client, "");
    const bool console = client == "Console";
    CGoAutoLock lock(&m_lock);
    for (const std::string& hash : acceptedHashes) {
        // Each hash is loaded into a fresh object, so a failed attempt leaves the current
        // certificate in place; list order decides which one wins, and an empty list returns
        // false.
        auto loaded = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        if (GoSSLCertificateManager().LoadSSLCertificateChain(console, hash, loaded.Get()) == S_OK) {
            m_certificate = loaded;
            GoLogMessageText(GoLogCategoryGeneral, "== SSL certificate is loaded, hash: ", hash);
            return true;
        }
    }
    return false;
}

bool CGoTrafficEncryptionManager::LoadCertificateByHash(const std::string& hash)
{
    std::string client;
    GoProfileReadString("", "Client", client, "");
    CGoAutoLock lock(&m_lock);
    auto loaded = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    // "Console" selects the store exactly as in the list overload; a failed load leaves
    // m_certificate unchanged.
    if (GoSSLCertificateManager().LoadSSLCertificateChain(client == "Console", hash, loaded.Get()) != S_OK) {
        return false;
    }
    m_certificate = loaded;
    GoLogMessageText(GoLogCategoryGeneral, "SSL certificate is loaded, hash: ", hash);
    return true;
}

std::string CGoTrafficEncryptionManager::GetCertificateHash()
{
    CGoAutoLock lock(&m_lock);
    std::string hash;
    // m_certificate is never null, so this always calls into an object; an empty certificate
    // leaves hash empty.
    m_certificate->GetDigestSHA1(hash);
    return hash;
}

void CGoTrafficEncryptionManager::SetRegistryLocation(HKEY root, const std::wstring& subKey)
{
    CGoAutoLock lock(&m_lock);
    m_registryRoot = root;
    m_registrySubKey = subKey;
}

bool CGoTrafficEncryptionManager::ReadCertificateHash(std::string& hash)
{
    // Cleared before any check, so every false return leaves hash empty.
    hash.clear();
    CGoAutoLock lock(&m_lock);
    if (m_registryRoot == nullptr) return false;
    CGoRegKey key;
    return key.Open(m_registryRoot, m_registrySubKey.c_str(), KEY_ALL_ACCESS) &&
           key.QueryStringValue(L"SSLCertificateHash", hash);
}

bool CGoTrafficEncryptionManager::SaveCertificateHash(const std::string& hash)
{
    CGoAutoLock lock(&m_lock);
    if (m_registryRoot == nullptr) return false;
    CGoRegKey key;
    // Create runs before the emptiness test, so an empty hash still creates the subkey before
    // false is returned.
    if (!key.Create(m_registryRoot, m_registrySubKey.c_str(), KEY_ALL_ACCESS) || hash.empty()) return false;
    return key.SetStringValue(L"SSLCertificateHash", hash.c_str());
}

bool CGoTrafficEncryptionManager::WriteSSLHashes(CGoXmlTag* parent)
{
    return GoGetSSLCertificateRoleList().WriteSSLHashes(parent, "SSLHashes");
}
