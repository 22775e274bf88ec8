// A snapshot of one client context for the manager's list of contexts: its
// flags, counts, times and where it leads.
#pragma once

#include "ZiVir/xmlrpc/base/GoContextValue.h"
#include "platform/WinTypes.h"

#include <string>

class CGoClientContextInfo {
public:
    CGoClientContextInfo() = default;
    CGoClientContextInfo(const CGoClientContextInfo&) = default;
    CGoClientContextInfo& operator=(const CGoClientContextInfo&) = default;

    bool m_active = false;
    bool m_closing = false;
    bool m_client = false;
    DWORD m_connectCount = 0;
    LONG m_refCount = 0;
    DWORD m_lastActivityTick = 0;
    DWORD m_closingTick = 0;
    CGoContextValue m_firstValue;
    std::string m_userName;
    std::string m_address;
    DWORD m_cookie = 0;
    LONG m_port = 0;
};
