/*
 * Keeps a lock-guarded list of certificate role records and writes their thumbprints into XML. One
 * shared list is reached through GoGetSSLCertificateRoleList. Each read copies the matching
 * records out under the lock. The XML writers hold the lock across their reads, which take it
 * again, so all the roles they write come from one unchanged list.
 */
#include "ZiVir/xmlrpc/tls/GoSSLCertificateRoleList.h"

#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

void CGoSSLCertificateRoleList::Clear()
{
    CGoAutoLock lock(&m_lock);
    m_records.clear();
}

void CGoSSLCertificateRoleList::Add(const CGoSSLCertificateRole& record)
{
    CGoAutoLock lock(&m_lock);
    m_records.push_back(record);
}

void CGoSSLCertificateRoleList::GetCurrent(LONG role, CGoSSLCertificateRole& record)
{
    CGoAutoLock lock(&m_lock);
    // Reset first, so a role with no current record leaves the caller a default-built record
    // rather than stale data.
    record = CGoSSLCertificateRole();
    for (const CGoSSLCertificateRole& candidate : m_records) {
        // Only the first current record of the role counts; any later one is ignored.
        if (candidate.role == role && candidate.state == kGoSSLStateCurrent) {
            record = candidate;
            return;
        }
    }
}

void CGoSSLCertificateRoleList::GetByState(LONG role, LONG state, std::vector<CGoSSLCertificateRole>& records)
{
    CGoAutoLock lock(&m_lock);
    // Cleared so the results replace whatever the caller's vector held instead of adding to it.
    records.clear();
    for (const CGoSSLCertificateRole& candidate : m_records) {
        if (candidate.role == role && candidate.state == state) records.push_back(candidate);
    }
}

void CGoSSLCertificateRoleList::GetAccepted(LONG role, std::vector<CGoSSLCertificateRole>& records)
{
    GetByState(role, kGoSSLStateAccepted, records);
}

void CGoSSLCertificateRoleList::GetOthers(LONG role, std::vector<CGoSSLCertificateRole>& records)
{
    GetByState(role, kGoSSLStateOther, records);
}

void CGoSSLCertificateRoleList::WriteRole(CGoXmlTag* list, const char* name, LONG role)
{
    CGoXmlTag* element = list->AddChild(name);
    CGoSSLCertificateRole current;
    GetCurrent(role, current);
    // The current thumbprint comes first, then the accepted ones, all under the same "hash" name;
    // an empty current thumbprint is skipped.
    if (!current.thumbprint.empty()) GoXmlWriteString(element, "hash", current.thumbprint.c_str());
    std::vector<CGoSSLCertificateRole> accepted;
    GetAccepted(role, accepted);
    for (const CGoSSLCertificateRole& record : accepted) GoXmlWriteString(element, "hash", record.thumbprint.c_str());
}

bool CGoSSLCertificateRoleList::WriteSSLHashes(CGoXmlTag* parent, const char* listName)
{
    // A null parent writes nothing but still reports success.
    if (parent == nullptr) return true;
    CGoAutoLock lock(&m_lock);
    CGoXmlTag* list = parent->AddChild(listName);
    WriteRole(list, "Agent", kGoSSLRoleAgent);
    WriteRole(list, "Console", kGoSSLRoleConsole);
    return true;
}

bool CGoSSLCertificateRoleList::WriteServerSSLHashes(CGoXmlTag* parent, const char* listName)
{
    if (parent == nullptr) return true;
    CGoAutoLock lock(&m_lock);
    WriteRole(parent->AddChild(listName), "Server", kGoSSLRoleServer);
    return true;
}

CGoSSLCertificateRoleList& GoGetSSLCertificateRoleList()
{
    // Built on first call and shared by every caller.
    static CGoSSLCertificateRoleList list;
    return list;
}
