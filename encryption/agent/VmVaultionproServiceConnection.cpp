/*
 * Finds the agent through its registry key, remembers the agent port in a process-wide atomic and
 * opens or closes one XML-RPC client context on the service pipe. DetectVaultionproService is the
 * only writer of the shared port, and Connect runs it before each open, so a reconnect picks up a
 * changed "AgentPort" and fails with VM_E_AGENT_NOT_INSTALLED once the key is gone. The cookie
 * that OpenClientContext fills in is what the service stubs are built on, and Disconnect hands it
 * back to the manager.
 */
#include "encryption/agent/VmVaultionproServiceConnection.h"

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "platform/LittleEndian.h"
#include "platform/Registry.h"

#include <atomic>

namespace {

constexpr wchar_t kAgentParametersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\QuillmereAgent\\Parameters";
constexpr char kServicePipe[] = "\\\\.\\pipe\\ZivovEzir";

// Shared by every connection in the process; holds the default until a detection stores a value.
std::atomic<DWORD> g_agentPort{CVmVaultionproServiceConnection::kDefaultAgentPort};

// The port when the value holds exactly 4 bytes (its type is not looked at).
bool QueryAgentPort(HKEY key, DWORD& port)
{
    // Exactly four bytes: a larger value fails the query itself, a smaller one fails the size
    // check.
    BYTE data[sizeof(DWORD)] = {};
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, L"AgentPort", nullptr, nullptr, data, &size) != ERROR_SUCCESS || size != sizeof data) {
        return false;
    }
    // Read as little-endian, e.g. bytes 76 17 00 00 give 6006.
    port = vmplat::ReadLe<DWORD>(data);
    return true;
}

}  // namespace

bool CVmVaultionproServiceConnection::DetectVaultionproService()
{
    CVmLogScope scope("CVmVaultionproServiceConnection::DetectVaultionproService()");
    HKEY key = nullptr;
    // Only the key's presence decides detection; the port value is optional.
    const bool detected = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAgentParametersKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    // When not detected, the shared port keeps whatever an earlier detection stored.
    if (!detected) {
        VmLogMessage(
            "   CVmVaultionproServiceConnection::DetectVaultionproService() - VaultionPro service not detected");
    } else {
        DWORD port = 0;
        if (QueryAgentPort(key, port)) {
            g_agentPort = port;
            VmLogMessage(
                "   CVmVaultionproServiceConnection::DetectVaultionproService() - VaultionPro service detected, port "
                "number=",
                port);
        } else {
            // Reset to the default so a removed "AgentPort" does not leave an older port in place.
            g_agentPort = kDefaultAgentPort;
            VmLogMessage(
                "   CVmVaultionproServiceConnection::DetectVaultionproService() - VaultionPro service detected, port "
                "number is not specified, using default=",
                kDefaultAgentPort);
        }
        RegCloseKey(key);
    }
    scope.Exit(" : ", detected ? "detected" : "not detected");
    return detected;
}

DWORD CVmVaultionproServiceConnection::GetAgentPort() { return g_agentPort; }

HRESULT CVmVaultionproServiceConnection::Connect()
{
    // Checked before disconnecting, so a missing agent leaves an existing context open.
    if (!DetectVaultionproService()) return VM_E_AGENT_NOT_INSTALLED;
    if (IsConnected()) Disconnect();
    // Copied for this connection; the pipe record below does not use it.
    m_agentPort = g_agentPort;

    CGoRefPtr<CGoXmlRpcManager> manager;
    const HRESULT hr = GoGetXmlRpcManagerRef(manager);
    // Returns after any old context was closed, so no cookie is held.
    if (FAILED(hr)) return hr;

    // One attempt; 0 keeps the context's own read/write time-out.
    CGoConnectionInfo record("VaultionMobile", "localhost", 1, 1, 0, true, 0, 0);
    record.m_StreamType = kGoStreamTypePipe;
    record.m_Address = kServicePipe;
    // m_cookie is passed as the out for the new context's cookie; the manager's result is returned
    // as it is.
    return manager->OpenClientContext(record, &m_cookie, nullptr, nullptr);
}

void CVmVaultionproServiceConnection::Disconnect()
{
    if (IsConnected()) {
        CGoRefPtr<CGoXmlRpcManager> manager;
        // If the manager cannot be had the context is not closed, yet the cookie is still dropped
        // below.
        if (SUCCEEDED(GoGetXmlRpcManagerRef(manager))) manager->CloseClientContextByCookie(m_cookie);
    }
    m_cookie = kNoCookie;
}
