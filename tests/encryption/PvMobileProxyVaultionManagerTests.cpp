// covers the agent-backed manager: its answers from the engine, the start
// and stop of the transport it owns, what it never logs, and the filter
// driver query
#include "encryption/manager/PvMobileProxyVaultionManager.h"

#include "AgentServiceTestSupport.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "encryption/base/VmHResult.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestPipeFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using agenttest::AgentServiceTest;

// Reports whether the process-wide XML-RPC manager can be obtained. The tests use this as the sign
// that the transport is running.
bool TransportRuns()
{
    CGoRefPtr<CGoXmlRpcManager> manager;
    return SUCCEEDED(GoGetXmlRpcManagerRef(manager));
}

using ManagerTest = AgentServiceTest;

// Only the first product scenario yields types, namely 14. Each of the following gives
// VAULTION_TYPE_NONE: a different first product field, a failed settings call, or a settings
// answer without its Settings element.
TEST_F(ManagerTest, AvailableTypesAreProductOnesOrPlainOnly)
{
    struct Case {
        std::vector<const char*> scenario;
        VaultionType available;
    };
    const Case cases[] = {
        {{"--product=1:0:14:1"}, 14},
        {{"--product=3:0:14:1"}, VAULTION_TYPE_NONE},
        {{"--product=1:0:14:1", "--hresult=GetUserVaultionSettings:0x80004005"}, VAULTION_TYPE_NONE},
        {{"--product=1:0:14:1", "--missing=GetUserVaultionSettings:Settings"}, VAULTION_TYPE_NONE},
    };
    CPvMobileProxyVaultionManager manager(true);
    ASSERT_EQ(S_OK, manager.Initialize());
    // One initialized manager serves every case, and Scenario changes the agent's answers between
    // calls.
    for (const Case& c : cases) {
        Scenario(c.scenario);
        EXPECT_EQ(c.available, manager.GetAvailableVaultionTypes()) << c.scenario.back();
    }
    manager.Uninitialize();
}

// IsDeviceInBlackList is true only when the agent answers with an InBlackList element. A missing
// element or an error code both give false.
TEST_F(ManagerTest, ADeviceIsBlackListedOnlyOnTheAgentsWord)
{
    CPvMobileProxyVaultionManager manager(true);
    ASSERT_EQ(S_OK, manager.Initialize());
    EXPECT_TRUE(manager.IsDeviceInBlackList(L"/m/a.txt"));
    Scenario({"--missing=IsDeviceInBlackList:InBlackList"});
    EXPECT_FALSE(manager.IsDeviceInBlackList(L"/m/a.txt"));
    Scenario({"--hresult=IsDeviceInBlackList:0x80230120"});
    EXPECT_FALSE(manager.IsDeviceInBlackList(L"/m/a.txt"));
    manager.Uninitialize();
}

TEST_F(ManagerTest, ARunningTransportIsUsedAndLeftRunning)
{
    {
        // The fixture's transport is already running when this manager initializes.
        CPvMobileProxyVaultionManager manager(true);
        ASSERT_EQ(S_OK, manager.Initialize());
        ASSERT_EQ(S_OK, manager.SetPassword("", 0));
        manager.Uninitialize();
        EXPECT_FALSE(manager.IsInitialized());
    }
    // The manager is destroyed, yet the transport it did not start still runs.
    EXPECT_TRUE(TransportRuns());
    // Uninitialize logged out and closed the connection.
    ASSERT_TRUE(WaitForRequests(3));
    EXPECT_EQ((std::vector<std::string>{"Login", "Logout", "CloseClientContext"}), Methods());
    EXPECT_EQ("Logout\t<Cookie>20480</Cookie>", Requests()[1]);
}

// A password passes through the login, decrypt and encrypt paths. Neither the password nor the
// words naming password, logon or request elements may appear in any captured line.
TEST_F(ManagerTest, NoLineHoldsAPasswordOrALoginDocument)
{
    vmtest::TestLogCapture log;
    CGoLoggerPtr logger = GoGetLogger();
    // Registers categories 0 through 31 before the manager logs anything, so that the absence
    // checks below cover their lines.
    for (int category = 0; category < 32; ++category) logger->RegisterCategory(category, "any", true);
    {
        CPvMobileProxyVaultionManager manager(true);
        ASSERT_EQ(S_OK, manager.Initialize());
        ASSERT_EQ(S_OK, manager.SetPassword("Sesame-1", 0));
        EXPECT_EQ(S_OK, manager.DecryptFileWithPassword(L"/m/a.txt", "Sesame-2"));
        EXPECT_EQ(S_OK, manager.EncryptFileWithPassword(L"/m/a.txt", 8, "Sesame-3"));
        manager.Uninitialize();
    }
    const std::string text = log.Take();
    for (const char* secret : {"Password", "AccPass", "Sesame", "LogonId", "XmlRpcRequest"}) {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret << "\n" << text;
    }
    // The login exit line proves the capture saw the login path, so the absence checks are not
    // passing on an empty log.
    EXPECT_NE(std::string::npos, text.find("== CPvMobileProxyVaultionEngine::Login() : 0x0 =="));
}

// The path is opened first. Open errors are returned as they come: not found, or access denied for
// a folder queried without FILE_ATTRIBUTE_DIRECTORY (0x10). Once the path is open, the query
// itself fails with ERROR_INVALID_FUNCTION. The manager is never initialized here.
TEST_F(ManagerTest, FilterDriverQueryFailsAfterThePathOpens)
{
    const vmtest::TestScratchFolder scratch("filter-query");
    const std::string folder = scratch.Path() + "/";
    const std::string file = folder + "a.txt";
    std::ofstream(file) << "x";
    CPvMobileProxyVaultionManager manager(true);
    struct Case {
        std::string path;
        DWORD attributes;
        HRESULT result;
    };
    const Case cases[] = {
        {file, 0x20, HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION)},
        {folder, 0x10, HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION)},
        {folder + "missing.txt", 0x20, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        // The directory attribute opens a file too; a folder without it is
        // refused.
        {file, 0x10, HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION)},
        {folder, 0x20, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {folder + "missing", 0x10, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        // The values 7 and 9 are sentinels. They show that neither output is written on any of
        // these failures.
        DWORD first = 7;
        DWORD second = 9;
        const std::wstring path(c.path.begin(), c.path.end());
        EXPECT_EQ(c.result, manager.QueryFilterDriverFileState(path, c.attributes, first, second)) << c.path;
        EXPECT_EQ(7u, first);
        EXPECT_EQ(9u, second);
    }
}

// Without a running transport: the manager starts and stops its own.
class OwnTransportTest : public testing::Test {
protected:
    // Each test gets its own registry folder and pipe folder, which exist for the whole test. No
    // transport is running here, unlike in ManagerTest.
    vmtest::TestRegistryFolder m_registry{"agent-own"};
    vmtest::ScopedPipeFolder m_pipes{"agent-pipes"};
};

// Initialize starts the transport and sets this thread's context slot. Uninitialize stops the
// transport and clears the slot again.
TEST_F(OwnTransportTest, UninitializeStopsTheTransportInitializeStarted)
{
    agenttest::InstallAgentKey();
    CPvMobileProxyVaultionManager manager(true);
    ASSERT_EQ(S_OK, manager.Initialize());
    EXPECT_TRUE(TransportRuns());
    DWORD* slot = nullptr;
    GoGetThreadContextSlot(&slot);
    EXPECT_NE(nullptr, slot);
    // Nothing listens on the pipe: the login fails and is not repeated.
    EXPECT_TRUE(FAILED(manager.SetPassword("", 0)));
    manager.Uninitialize();
    EXPECT_FALSE(TransportRuns());
    GoGetThreadContextSlot(&slot);
    EXPECT_EQ(nullptr, slot);
}

// A replacement pool start that always fails with one fixed code, which Initialize is expected to
// return unchanged.
HRESULT FailingPoolStart(int, int, int) { return MakeHResult(0x80600006u); }

TEST_F(OwnTransportTest, AFailedStartLeavesNothingRunning)
{
    agenttest::InstallAgentKey();
    const GoXmlRpcPoolStart previous = GoSetXmlRpcPoolStart(&FailingPoolStart);
    CPvMobileProxyVaultionManager manager(true);
    const HRESULT hr = manager.Initialize();
    // The previous hook is restored before any check, so a failing check cannot leave the failing
    // start in place for later tests.
    GoSetXmlRpcPoolStart(previous);
    EXPECT_EQ(MakeHResult(0x80600006u), hr);
    // A failed start leaves nothing behind: the manager is not initialized, no transport runs, and
    // the thread context slot is empty.
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_FALSE(TransportRuns());
    DWORD* slot = nullptr;
    GoGetThreadContextSlot(&slot);
    EXPECT_EQ(nullptr, slot);
    // Nothing to undo.
    manager.Uninitialize();
}

}  // namespace
