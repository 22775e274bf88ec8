/*
 * Builds connection records and converts them to and from XML children. The shorter constructor
 * delegates with an empty host name. Timeout, CheckVersion, OpenAttempts and Backlog stay outside
 * the XML form, and StreamType and Backlog keep their defaults in both constructors.
 */
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"

CGoConnectionInfo::CGoConnectionInfo(const char* userName, const char* address, WORD port, LONG openAttempts,
                                     LONG timeout, bool checkVersion, LONG network, LONG userZone)
    : CGoConnectionInfo(userName, address, L"", port, openAttempts, timeout, checkVersion, network, userZone)
{}

// Null texts become empty strings. The port comes in as a WORD, so it lies in 0 to 65535 and is
// never -1 here.
CGoConnectionInfo::CGoConnectionInfo(const char* userName, const char* address, const wchar_t* hostName, WORD port,
                                     LONG openAttempts, LONG timeout, bool checkVersion, LONG network, LONG userZone)
    : m_Address(address != nullptr ? address : ""),
      m_HostName(hostName != nullptr ? hostName : L""),
      m_Port(port),
      m_UserName(userName != nullptr ? userName : ""),
      m_UserZone(userZone),
      m_Network(network),
      m_Timeout(timeout),
      m_CheckVersion(checkVersion),
      m_OpenAttempts(openAttempts)
{}

HRESULT CGoConnectionInfo::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteString(element, "UserName", m_UserName.c_str());
    GoXmlWriteString(element, "Address", m_Address.c_str());
    GoXmlWriteWString(element, "HostName", m_HostName);
    // Written as unsigned, so -1 goes out as 4294967295.
    GoXmlWriteULong(element, "Port", static_cast<ULONG>(m_Port));
    GoXmlWriteInt(element, "Network", m_Network);
    GoXmlWriteInt(element, "UserZone", m_UserZone);
    GoXmlWriteInt(element, "StreamType", m_StreamType);
    return S_OK;
}

HRESULT CGoConnectionInfo::ReadXml(CGoXmlTag* element)
{
    ULONG port = 0;
    GoXmlReadString(element, "UserName", m_UserName, "");
    GoXmlReadString(element, "Address", m_Address, "");
    GoXmlReadWString(element, "HostName", m_HostName, L"");
    // A missing child yields 0. Casting the unsigned value back turns 4294967295 into -1 again.
    GoXmlReadULong(element, "Port", &port, 0);
    m_Port = static_cast<LONG>(port);
    GoXmlReadInt(element, "Network", &m_Network, 0);
    GoXmlReadInt(element, "UserZone", &m_UserZone, 0);
    GoXmlReadInt(element, "StreamType", &m_StreamType, 0);
    return S_OK;
}
