/*
 * Keeps the traffic methods by id in a map guarded by one lock. Init fills the map with copy, XOR
 * and zip objects and builds the offered list from the map's keys. Reset empties both, and Reinit
 * does both under a single hold of the lock. GetMethod adds a reference for its caller, so a
 * method handed out outlives a later Reset. Method lists travel as "TE" children of an XML tag,
 * and the certificate functions report that no certificate exists.
 */
#include "ZiVir/xmlrpc/GoTrafficEncryptionManager.h"

#include "ZiVir/rtl/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/CopyMethodEncryption.h"
#include "ZiVir/xmlrpc/XorMethodEncryption.h"
#include "ZiVir/xmlrpc/ZipMethodEncryption.h"

// Releasing the map's references here drops every method not still held by a connection.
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
    ResetLocked();
    InitLocked();
}

// The caller holds m_lock. The offered list is appended to and not cleared, so it must be empty
// beforehand or ids would appear twice.
void CGoTrafficEncryptionManager::InitLocked()
{
    // Without a certificate TLS stays off (m_sslInitialized false).
    m_methods[kGoTrafficMethodCopy] = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CCopyMethodEncryption);
    m_methods[kGoTrafficMethodXor] = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CXorMethodEncryption);
    m_methods[kGoTrafficMethodZip] = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CZipMethodEncryption);
    // A std::map iterates in ascending key order, so the offered list comes out ascending, for
    // example 1, 2, 3.
    for (const auto& [id, method] : m_methods) m_offered.push_back(id);
}

void CGoTrafficEncryptionManager::ResetLocked()
{
    m_methods.clear();
    m_offered.clear();
    m_sslInitialized = false;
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
    // The reference is added while the lock is held, so the object stays alive after the lock is
    // released even if a Reset then drops the map's reference. The caller must Release it.
    found->second->AddRef();
    return found->second.Get();
}

std::vector<LONG> CGoTrafficEncryptionManager::GetMethodIds()
{
    CGoAutoLock lock(&m_lock);
    return m_offered;
}

bool CGoTrafficEncryptionManager::WriteMethodList(CGoXmlTag* parent, const char* listName)
{
    // A null parent or a failed AddChild writes nothing and still reports true.
    if (parent == nullptr) return true;
    CGoXmlTag* list = parent->AddChild(listName);
    if (list == nullptr) return true;
    // GetMethodIds returns a copy taken under the lock, so the XML writes run without holding it.
    for (LONG id : GetMethodIds()) GoXmlWriteInt(list, "TE", id);
    return true;
}

bool CGoTrafficEncryptionManager::ReadMethodList(CGoXmlTag* parent, const char* listName, std::vector<LONG>& ids)
{
    // Clearing first makes a missing parent or list yield an empty result.
    ids.clear();
    CGoXmlTag* list = parent != nullptr ? parent->FindChild(listName) : nullptr;
    if (list == nullptr) return true;
    for (CGoXmlTag* child = list->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // Children with any other name are skipped, and the order of "TE" children is kept.
        if (!GoXmlNameEquals(child->Name().c_str(), "TE")) continue;
        int id = 0;
        // The default 0 is given for the read, and the value is appended without any check against
        // the offered ids.
        GoXmlReadInt(child, "", &id, 0);
        ids.push_back(id);
    }
    return true;
}

CGoTrafficEncryptionManager& GoGetTrafficEncryptionManager()
{
    // A function-local static, built on first use and destroyed at process exit, which runs Reset.
    static CGoTrafficEncryptionManager manager;
    return manager;
}

// Without certificate support each certificate step answers false or an empty hash.
bool CGoTrafficEncryptionManager::NeedsCertificateChange(const std::vector<std::string>&) { return false; }

bool CGoTrafficEncryptionManager::LoadCertificateByHash(const std::vector<std::string>&) { return false; }

std::string CGoTrafficEncryptionManager::GetCertificateHash() { return {}; }

bool CGoTrafficEncryptionManager::SaveCertificateHash(const std::string&) { return false; }

bool CGoTrafficEncryptionManager::WriteSSLHashes(CGoXmlTag*) { return false; }
