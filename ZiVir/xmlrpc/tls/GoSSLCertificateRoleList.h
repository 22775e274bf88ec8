// The certificates a server accepts, by role: each record names a role
// (2 Server, 3 Agent, 4 Console; 1, 5 and 6 have no name), whether it is the
// role's current certificate (1), a further accepted one (2) or other (0),
// and its SHA-1 thumbprint. The server's greeting announces the thumbprints
// of the Agent and Console roles.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

struct CGoSSLCertificateRole {
    DWORD reserved1 = 0;
    DWORD reserved2 = 0;
    LONG role = 0;
    LONG state = 0;
    std::string thumbprint;
    LONGLONG time = 0;
    DWORD reserved3 = 0;
};

constexpr LONG kGoSSLRoleServer = 2;
constexpr LONG kGoSSLRoleAgent = 3;
constexpr LONG kGoSSLRoleConsole = 4;
constexpr LONG kGoSSLStateOther = 0;
constexpr LONG kGoSSLStateCurrent = 1;
constexpr LONG kGoSSLStateAccepted = 2;

class CGoSSLCertificateRoleList {
public:
    void Clear();
    void Add(const CGoSSLCertificateRole& record);
    // The first current record of the role; a cleared record without one.
    void GetCurrent(LONG role, CGoSSLCertificateRole& record);
    void GetAccepted(LONG role, std::vector<CGoSSLCertificateRole>& records);
    void GetOthers(LONG role, std::vector<CGoSSLCertificateRole>& records);

    // <listName> with "Agent" and "Console", each holding a "hash" value
    // per thumbprint (the current one first). True.
    bool WriteSSLHashes(CGoXmlTag* parent, const char* listName);
    // The same with "Server". True.
    bool WriteServerSSLHashes(CGoXmlTag* parent, const char* listName);

private:
    void GetByState(LONG role, LONG state, std::vector<CGoSSLCertificateRole>& records);
    void WriteRole(CGoXmlTag* list, const char* name, LONG role);

    CGoCriticalSection m_lock;
    std::vector<CGoSSLCertificateRole> m_records GUARDED_BY(m_lock);
};

// The process's list.
CGoSSLCertificateRoleList& GoGetSSLCertificateRoleList();
