// The connection to the suite agent's encryption service: whether the agent
// is installed (its service's "Parameters" key in the machine's registry,
// with the optional "AgentPort") and one client context of the XML-RPC
// transport on the service's local pipe "\\.\pipe\ZivovEzir".
//
// The transport must be running (the agent-backed manager starts it).
// Used by one thread at a time.
#pragma once

#include "platform/WinTypes.h"

class CVmVaultionproServiceConnection {
public:
    static constexpr DWORD kDefaultAgentPort = 6006;
    static constexpr DWORD kNoCookie = 0xFFFFFFFFu;

    // Whether the agent is installed; stores the process-wide agent port as
    // a side effect (6006 when the key holds no 4-byte "AgentPort").
    static bool DetectVaultionproService();
    static DWORD GetAgentPort();

    // Detects the agent again (VM_E_AGENT_NOT_INSTALLED when it is gone),
    // closes a held context and opens a new one synchronously: 0, or the
    // transport's failure with no cookie held. No retry.
    HRESULT Connect();
    // Tells the peer one-way that the context closes; no cookie afterwards.
    void Disconnect();
    bool IsConnected() const { return m_cookie != kNoCookie; }
    DWORD GetCookie() const { return m_cookie; }

private:
    // The pipe connection does not use it; it is kept for a socket peer.
    DWORD m_agentPort = kDefaultAgentPort;
    DWORD m_cookie = kNoCookie;
};
