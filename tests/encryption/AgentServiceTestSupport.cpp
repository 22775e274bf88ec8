/*
 * Implements the shared fixture for the agent client's tests. It installs the agent's registry
 * key, registers the agent encryption and general services with the class manager, starts the
 * XML-RPC layer and listens on the service pipe inside this process. TearDown undoes SetUp roughly
 * in reverse and restores the reconnect-check delay that SetUp shortened. The helpers read the
 * requests the service recorded and wait, through a temporary event handler on the manager, for a
 * client context to report its connection broken.
 */
#include "AgentServiceTestSupport.h"

#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcEventHandler.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"
#include "platform/Registry.h"
#include "tools/VmAgentEncryptionService.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace agenttest {

namespace {

constexpr char kServicePipe[] = "\\\\.\\pipe\\ZivovEzir";
constexpr wchar_t kAgentServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\QuillmereAgent";
// The code a client context reports when its connection broke.
constexpr LONG kClientBroken = 4;

// Hears which client contexts report their connection broken.
class BrokenContexts final : public CGoXmlRpcEventHandler {
public:
    void OnSignalSet(DWORD) override {}
    void OnSignalCleared(DWORD) override {}
    HRESULT OnNotify(XMLRPCNOTIFYINFO* info) override
    {
        // The handler takes ownership of every notify info it receives and deletes it on return,
        // whatever its code.
        const std::unique_ptr<XMLRPCNOTIFYINFO> owned(info);
        // Only code 4 with a context counts; other notifications are accepted and ignored.
        if (info->code == kClientBroken && info->context) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                // Cookies stay in the set, so a break reported before Wait starts is still found.
                m_broken.insert(static_cast<DWORD>(info->context->GetCookie()));
            }
            // Notified after the lock is released, so the woken waiter does not block straight
            // away on the mutex.
            m_changed.notify_all();
        }
        return S_OK;
    }
    bool Wait(DWORD cookie)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate form survives spurious wakeups. The result is false if the cookie has not
        // been reported within 5 s.
        return m_changed.wait_for(hold, std::chrono::seconds(5), [&] { return m_broken.count(cookie) != 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<DWORD> m_broken;
};

}  // namespace

std::vector<BYTE> DwordBytes(DWORD value)
{
    // Little-endian order, e.g. 6006 = 0x1776 gives {0x76, 0x17, 0x00, 0x00}.
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

void InstallAgentKey(std::optional<std::vector<BYTE>> agentPort)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kAgentServiceKey) + L"\\Parameters").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (agentPort) {
        // Exactly four bytes are stored as REG_DWORD and any other length as REG_BINARY, so tests
        // can install malformed port values.
        EXPECT_EQ(RegSetValueExW(key, L"AgentPort", 0, agentPort->size() == 4 ? REG_DWORD : REG_BINARY,
                                 agentPort->data(), static_cast<DWORD>(agentPort->size())),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

LONG RemoveAgentKey() { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAgentServiceKey); }

void AgentServiceTest::SetUp()
{
    // A broken connection's checks would keep its context, and so the
    // manager, for seconds after the stop.
    m_reconnectDelay = GoSetXmlRpcDelay(kGoDelayReconnectCheck, 20);
    // Every test starts with port 6006 installed as a proper DWORD.
    InstallAgentKey(DwordBytes(6006));
    ResetAgentServiceScenario();
    ASSERT_EQ(S_OK, GoInitClassManager());
    ASSERT_EQ(S_OK, RegisterAgentEncryptionService());
    ASSERT_EQ(S_OK, RegisterAgentGeneralApi());
    ASSERT_EQ(S_OK, GoInitThreadContextTable());
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    ASSERT_EQ(S_OK, GoGetXmlRpcManagerRef(m_manager));
    // Listening comes last, once the services are registered and the manager reference is held.
    ASSERT_EQ(S_OK, GoListenPipe(kServicePipe));
}

void AgentServiceTest::TearDown()
{
    // Calls the service left unanswered are released before the handler is detached and the
    // transport shut down.
    ReleaseUnansweredCalls();
    if (m_manager) m_manager->SetEventHandler(nullptr);
    m_manager.Reset();
    GoShutdownXmlRpc();
    GoUninitThreadContextTable();
    GoShutdownClassManager();
    // GoSetXmlRpcDelay returned the previous value in SetUp, which is put back here.
    GoSetXmlRpcDelay(kGoDelayReconnectCheck, m_reconnectDelay);
}

void AgentServiceTest::Scenario(const std::vector<const char*>& options)
{
    ResetAgentServiceScenario();
    for (const char* option : options) EXPECT_TRUE(ParseAgentServiceOption(option)) << option;
}

std::vector<std::string> AgentServiceTest::Requests() const { return RecordedAgentRequests(); }

bool AgentServiceTest::WaitForRequests(std::size_t count) const { return WaitForAgentRequests(count, 5000); }

std::vector<std::string> AgentServiceTest::Methods() const
{
    std::vector<std::string> methods;
    // Keeps the text before the first tab. A request without a tab is kept whole, since find gives
    // npos and substr then takes everything.
    for (const std::string& request : RecordedAgentRequests()) methods.push_back(request.substr(0, request.find('\t')));
    return methods;
}

bool AgentServiceTest::DropAndWaitUntilInactive(DWORD cookie)
{
    // The handler is reference-counted. Release below drops this function's reference only after
    // it has been detached from the manager.
    auto* watcher = new BrokenContexts;
    m_manager->SetEventHandler(watcher);
    DropLastAgentConnection();
    // False if the context did not report itself broken within 5 s of the drop.
    const bool broken = watcher->Wait(cookie);
    m_manager->SetEventHandler(nullptr);
    watcher->Release();
    return broken;
}

}  // namespace agenttest
