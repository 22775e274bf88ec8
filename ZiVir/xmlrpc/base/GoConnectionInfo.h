// Where a connection's peer is and how to reach it: a pipe name or a host
// and port, the stream type, and the settings used while a client context is
// opened on it. Listening streams keep the same record for their endpoint.
// Its XML form carries the first seven fields only.
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "platform/WinTypes.h"

#include <string>

constexpr LONG kGoStreamTypeSocket = 0;
constexpr LONG kGoStreamTypePipe = 1;

class CGoConnectionInfo {
public:
    // Texts empty, Port -1, the numbers 0, check version on, four open
    // attempts, backlog 5.
    CGoConnectionInfo() = default;
    // HostName empty, StreamType 0 (socket), backlog 5.
    CGoConnectionInfo(const char* userName, const char* address, WORD port, LONG openAttempts, LONG timeout,
                      bool checkVersion, LONG network, LONG userZone);
    CGoConnectionInfo(const char* userName, const char* address, const wchar_t* hostName, WORD port, LONG openAttempts,
                      LONG timeout, bool checkVersion, LONG network, LONG userZone);
    CGoConnectionInfo(const CGoConnectionInfo&) = default;
    CGoConnectionInfo& operator=(const CGoConnectionInfo&) = default;

    // Appends "UserName", "Address", "HostName" (wide), "Port", "Network",
    // "UserZone" and "StreamType" to the element, in this order. 0.
    HRESULT WriteXml(CGoXmlTag* element) const;
    // Each field of the XML form from its child, or "" / 0 when the child is
    // missing. 0.
    HRESULT ReadXml(CGoXmlTag* element);

    std::string m_Address;    // pipe name, or host name or address
    std::wstring m_HostName;  // empty unless given
    LONG m_Port = -1;         // -1: no endpoint (a listen does nothing)
    std::string m_UserName;
    LONG m_UserZone = 0;
    LONG m_Network = 0;
    LONG m_StreamType = kGoStreamTypeSocket;
    // Milliseconds for the greeting while the context is opened; 0 keeps the
    // context's read/write time-out.
    LONG m_Timeout = 0;
    // Refuse a server of another protocol version.
    bool m_CheckVersion = true;
    // How many times an open is tried.
    LONG m_OpenAttempts = 4;
    LONG m_Backlog = 5;
};
