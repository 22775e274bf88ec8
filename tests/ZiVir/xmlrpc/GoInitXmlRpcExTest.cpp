// covers the transport's start and stop in counted pairs, the undo of a
// failed start and the accessors of the manager.
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"

#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/socket/GoInitWinSock.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The out pointer is seeded with a non-null value so that a call that leaves it untouched is
// caught: the check demands a non-null manager exactly when the result is S_OK, so a failing call
// must clear it. Any reference handed out is released at once, so the probe itself keeps nothing
// alive.
bool ManagerAvailable()
{
    CGoXmlRpcManager* manager = reinterpret_cast<CGoXmlRpcManager*>(1);
    const HRESULT hr = GoGetXmlRpcManager(&manager);
    if (manager != nullptr) manager->Release();
    EXPECT_EQ(hr == S_OK, manager != nullptr);
    return hr == S_OK;
}

// Only the pointer decides whether the pool runs; the HRESULT from GoGetTransactionMgr is not
// looked at.
bool PoolRunning()
{
    CGoTransactionMgr* pool = nullptr;
    GoGetTransactionMgr(&pool);
    return pool != nullptr;
}

// Nothing of the transport runs: no manager, no pool, no socket start, no
// traffic methods.
void ExpectNothingRunning()
{
    EXPECT_FALSE(ManagerAvailable());
    EXPECT_FALSE(PoolRunning());
    EXPECT_EQ(0, GoGetWinSockCount());
    EXPECT_TRUE(GoGetTrafficEncryptionManager().GetMethodIds().empty());
}

TEST(GoInitXmlRpcExTest, StartsAndStopsInCountedPairs)
{
    vmtest::TestLogCapture log;
    ExpectNothingRunning();
    // Starts are counted: the first returns S_OK and does the work, and a second while running
    // returns S_FALSE.
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    EXPECT_EQ(S_FALSE, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    EXPECT_TRUE(ManagerAvailable());
    EXPECT_TRUE(PoolRunning());
    EXPECT_EQ(1, GoGetWinSockCount());
    EXPECT_NE(std::string::npos, log.Take().find("XmlRpcEx Server successfully initialized."));

    // With two starts counted, the first stop only lowers the count. Manager and pool stay up and
    // nothing about XmlRpc is logged.
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    EXPECT_TRUE(ManagerAvailable());
    EXPECT_TRUE(PoolRunning());
    EXPECT_EQ(std::string::npos, log.Take().find("XmlRpc"));

    // The stop that matches the first start tears everything down, logging the stop without a
    // timeout and the socket layer's stop.
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    const std::string stopped = log.Take();
    EXPECT_NE(std::string::npos, stopped.find("XmlRpc stopped.")) << stopped;
    EXPECT_EQ(std::string::npos, stopped.find("Timeout.")) << stopped;
    EXPECT_NE(std::string::npos, stopped.find("WinSock stopped...")) << stopped;
    ExpectNothingRunning();

    // A stop without a start does nothing, and the next start is a first one.
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    // The earlier unmatched stop left the count at zero, so this start returns S_OK, not S_FALSE.
    EXPECT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    ExpectNothingRunning();
}

TEST(GoInitXmlRpcExTest, AccessorsFailWithoutTransport)
{
    // Out parameters are seeded with non-zero values, so each failing accessor is seen to clear
    // them as well as return E_FAIL.
    CGoXmlRpcClientContext* context = reinterpret_cast<CGoXmlRpcClientContext*>(1);
    EXPECT_EQ(E_FAIL, GoGetClientContext(0x10001, &context));
    EXPECT_EQ(nullptr, context);
    context = reinterpret_cast<CGoXmlRpcClientContext*>(1);
    EXPECT_EQ(E_FAIL, GoGetCurrentClientContext(&context));
    EXPECT_EQ(nullptr, context);
    DWORD cookie = 7;
    EXPECT_EQ(E_FAIL, GoGetCurrentContextCookie(&cookie));
    EXPECT_EQ(0u, cookie);
    cookie = 7;
    EXPECT_EQ(E_FAIL, GoGetDefaultContextPeerCookie(&cookie));
    EXPECT_EQ(0u, cookie);

    // Started, a thread that serves nothing has no current context.
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    // Once started, these accessors succeed but still yield null, since this thread serves no
    // client.
    EXPECT_EQ(S_OK, GoGetCurrentClientContext(&context));
    EXPECT_EQ(nullptr, context);
    EXPECT_EQ(S_OK, GoGetClientContext(0x10001, &context));
    EXPECT_EQ(nullptr, context);
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
}

HRESULT FailingWinSock() { return HRESULT_FROM_WIN32(10091); }
HRESULT FailingPool(int, int, int) { return GO_E_TRANSACTION_MGR_NOT_INITIALIZED; }

struct FailedStart {
    const char* name;
    GoWinSockStartup winSock;
    GoXmlRpcPoolStart pool;
    HRESULT expected;
};

class GoInitXmlRpcExFailureTest : public testing::TestWithParam<FailedStart> {};

TEST_P(GoInitXmlRpcExFailureTest, FailedStartLeavesNothingRunningAndNeedsNoStop)
{
    const FailedStart& start = GetParam();
    // The setters return the seams they replace. These are put back right after the failed start,
    // so the start further down runs with the earlier seams.
    const GoWinSockStartup previousWinSock = GoSetWinSockStartup(start.winSock);
    const GoXmlRpcPoolStart previousPool = GoSetXmlRpcPoolStart(start.pool);
    EXPECT_EQ(start.expected, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    GoSetWinSockStartup(previousWinSock);
    GoSetXmlRpcPoolStart(previousPool);
    ExpectNothingRunning();

    // Not counted: the next start is the first, and one stop ends it.
    vmtest::TestLogCapture log;
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    EXPECT_NE(std::string::npos, log.Take().find("XmlRpc stopped."));
    ExpectNothingRunning();
}

// The name lambda labels the two cases "WinSock" and "Pool" in test output.
INSTANTIATE_TEST_SUITE_P(Steps, GoInitXmlRpcExFailureTest,
                         testing::Values(FailedStart{"WinSock", &FailingWinSock, nullptr, HRESULT_FROM_WIN32(10091)},
                                         FailedStart{"Pool", nullptr, &FailingPool,
                                                     GO_E_TRANSACTION_MGR_NOT_INITIALIZED}),
                         [](const testing::TestParamInfo<FailedStart>& row) { return row.param.name; });

}  // namespace
