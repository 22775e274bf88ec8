// Certificate contexts of a smart card's store: enumeration, the thumbprint,
// freeing, closing the store and opening a certificate's private key.
#include "platform/GoStdMutex.h"
#include "platform/crypt/CryptCall.h"
#include "platform/crypt/CryptCardRsaKey.h"
#include "platform/crypt/CryptCertStore.h"
#include "platform/crypt/CryptHandleTable.h"
#include "platform/crypt/CryptProvider.h"
#include "platform/crypt/OpenSslHandles.h"
#include "platform/crypt/WinCrypt.h"

#include <map>
#include <string>

#include <openssl/objects.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

namespace vc = vmplat::crypt;

namespace {

// What a PCCERT_CONTEXT points into: the context and everything its fields
// point at, kept alive by the context itself.
struct CertContext {
    // context.pCertInfo points at info, info's algorithm name points into algorithm, and
    // pbCertEncoded points into certificate.der. An entry therefore must not move once built. It
    // lives on the heap behind a unique_ptr, so moving the pointer between owners leaves these
    // addresses valid.
    CERT_CONTEXT context{};
    CERT_INFO info{};
    std::string algorithm;
    vc::TokenCertificate certificate;
    // store keeps the certificate list alive even after its handle is closed. storeHandle is only
    // compared against the handle a caller passes. index is the position that enumeration
    // continues from.
    std::shared_ptr<vc::CryptCertStore> store;
    HCERTSTORE storeHandle = nullptr;
    std::size_t index = 0;
};

// The live contexts by address: a pointer the stand-in never handed out, or
// one already freed, is refused instead of being read.
CGoStdMutex g_contextMutex;
// Keys are the addresses handed out, and each is the address of its entry's own context member.
std::map<PCCERT_CONTEXT, std::unique_ptr<CertContext>> g_contexts GUARDED_BY(g_contextMutex);

// Returns the dotted numeric form of the certificate's public-key algorithm, because the final
// argument 1 of OBJ_obj2txt asks for numbers, not names. The result is empty when the DER does not
// parse.
std::string PublicKeyAlgorithm(const std::vector<BYTE>& der)
{
    const BYTE* p = der.data();
    const std::unique_ptr<X509, vc::OpenSslDeleter<X509_free>> x509(
        d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x509) return {};
    const ASN1_OBJECT* object = nullptr;
    if (X509_PUBKEY_get0_param(const_cast<ASN1_OBJECT**>(&object), nullptr, nullptr, nullptr,
                               X509_get_X509_PUBKEY(x509.get())) != 1)
        return {};
    char text[128] = {};
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    // OBJ_obj2txt reports the full length even when it truncates. A length of 128 or more means
    // the text was cut, so an empty name is returned instead.
    return length > 0 && length < static_cast<int>(sizeof text) ? std::string(text, length) : std::string();
}

PCCERT_CONTEXT AddContext(const std::shared_ptr<vc::CryptCertStore>& store, HCERTSTORE handle, std::size_t index)
{
    auto entry = std::make_unique<CertContext>();
    // Precondition: index must be below Certificates().size(). CertEnumCertificatesInStore checks
    // this before calling.
    entry->certificate = store->Certificates()[index];
    entry->algorithm = PublicKeyAlgorithm(entry->certificate.der);
    entry->store = store;
    entry->storeHandle = handle;
    entry->index = index;
    // The pointers are taken only after the string and vector members are filled, since filling
    // them may reallocate their storage.
    entry->info.SubjectPublicKeyInfo.Algorithm.pszObjId = entry->algorithm.data();
    entry->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    entry->context.pbCertEncoded = entry->certificate.der.data();
    entry->context.cbCertEncoded = static_cast<DWORD>(entry->certificate.der.size());
    entry->context.pCertInfo = &entry->info;
    entry->context.hCertStore = handle;
    const PCCERT_CONTEXT context = &entry->context;
    // Only the insertion is locked: the entry is complete before any other thread can find it.
    const CGoScopedLock lock(g_contextMutex);
    g_contexts.emplace(context, std::move(entry));
    return context;
}

// A copy of what the context names, or false for a context that is not live.
bool FindContext(PCCERT_CONTEXT context, vc::TokenCertificate& certificate, std::shared_ptr<vc::CryptCertStore>* store,
                 HCERTSTORE* handle, std::size_t* index)
{
    const CGoScopedLock lock(g_contextMutex);
    const auto found = g_contexts.find(context);
    if (found == g_contexts.end()) return false;
    certificate = found->second->certificate;
    if (store) *store = found->second->store;
    if (handle) *handle = found->second->storeHandle;
    if (index) *index = found->second->index;
    return true;
}

bool FreeContext(PCCERT_CONTEXT context)
{
    // entry is declared before the lock, so it is destroyed after the lock is released. The
    // context's copies are therefore freed outside the mutex.
    std::unique_ptr<CertContext> entry;
    const CGoScopedLock lock(g_contextMutex);
    const auto found = g_contexts.find(context);
    if (found == g_contexts.end()) return false;
    entry = std::move(found->second);
    g_contexts.erase(found);
    return true;
}

// The calls below that return a context report like the BOOL ones.
PCCERT_CONTEXT Fail(DWORD error)
{
    vc::FailWith(error);
    return nullptr;
}

}  // namespace

// Each successful step frees prev, so a caller passes the returned context straight back and does
// not free it. The walk goes by index from 0. When prev is the last certificate, it is still freed
// before CRYPT_E_NOT_FOUND is returned.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT prev)
{
    try {
        std::size_t next = 0;
        if (prev != nullptr) {
            vc::TokenCertificate ignored;
            HCERTSTORE prevStore = nullptr;
            std::size_t index = 0;
            // prev must be live and must come from this same handle. If it fails either test, it
            // is not freed.
            if (!FindContext(prev, ignored, nullptr, &prevStore, &index) || prevStore != hCertStore) {
                return Fail(ERROR_INVALID_PARAMETER);
            }
            FreeContext(prev);
            next = index + 1;
        }
        // The store is looked up only after prev is freed. For a closed handle, prev is released
        // and the call then fails with ERROR_INVALID_HANDLE.
        const auto store = vc::FindHandle<vc::CryptCertStore>(hCertStore);
        if (!store) return Fail(ERROR_INVALID_HANDLE);
        if (next >= store->Certificates().size()) return Fail(CRYPT_E_NOT_FOUND);
        return AddContext(store, hCertStore, next);
    } catch (const std::bad_alloc&) {
        return Fail(NTE_NO_MEMORY);
    }
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT cert, DWORD propId, void* data, DWORD* dataLen)
{
    return vc::CryptCall([&]() -> DWORD {
        vc::TokenCertificate certificate;
        if (dataLen == nullptr || !FindContext(cert, certificate, nullptr, nullptr, nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        // Only the SHA-1 thumbprint is served. A null data asks ReturnBytes for its 20-byte size.
        if (propId != CERT_HASH_PROP_ID) return CRYPT_E_NOT_FOUND;
        BYTE hash[SHA_DIGEST_LENGTH];
        SHA1(certificate.der.data(), certificate.der.size(), hash);
        return vc::ReturnBytes(hash, sizeof hash, static_cast<BYTE*>(data), dataLen);
    });
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT cert)
{
    // Freeing no context is allowed, as it is in CryptoAPI.
    return vc::CryptCall([&]() -> DWORD { return cert == nullptr || FreeContext(cert) ? 0 : ERROR_INVALID_PARAMETER; });
}

BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD flags)
{
    return vc::CryptCall([&]() -> DWORD {
        // CERT_CLOSE_STORE_FORCE_FLAG is accepted but changes nothing; any other bit is refused.
        if ((flags & ~CERT_CLOSE_STORE_FORCE_FLAG) != 0) return ERROR_INVALID_PARAMETER;
        // Contexts still out keep their own copies, so closing never pulls
        // them from under their holders.
        return vc::TakeHandle<vc::CryptCertStore>(hCertStore) ? 0 : ERROR_INVALID_HANDLE;
    });
}

BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, DWORD flags, void* /*reserved*/, HCRYPTPROV* phProv,
                                       DWORD* keySpec, BOOL* callerFree)
{
    // Each call makes a new provider handle that holds a fresh card key. *callerFree is TRUE, so
    // the caller owns that handle and releases it with CryptReleaseContext. The key spec reported
    // is always AT_KEYEXCHANGE.
    return vc::CryptCall([&]() -> DWORD {
        if (phProv == nullptr) return ERROR_INVALID_PARAMETER;
        if (flags != 0) return NTE_BAD_FLAGS;
        vc::TokenCertificate certificate;
        std::shared_ptr<vc::CryptCertStore> store;
        if (!FindContext(cert, certificate, &store, nullptr, nullptr)) return ERROR_INVALID_PARAMETER;
        CK_OBJECT_HANDLE object = 0;
        // Finds the card's private-key object by the certificate's id. Its error number is
        // returned unchanged.
        if (const DWORD error = store->Card()->FindPrivateKey(certificate.id, object)) return error;
        std::shared_ptr<vc::CryptCardRsaKey> key;
        if (const DWORD error = vc::CryptCardRsaKey::Create(certificate.der, store->Card(), object, key)) return error;
        *phProv = AddHandle<HCRYPTPROV>(std::make_shared<vc::CryptProvider>(store->Card(), std::move(key)));
        if (keySpec != nullptr) *keySpec = AT_KEYEXCHANGE;
        if (callerFree != nullptr) *callerFree = TRUE;
        return 0;
    });
}
