// covers the transport across two processes: this process's client against
// the stand-in agent (tools/VmAgentStandIn) serving on a pipe.
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/client/GeneralAPI.h"
#include "ZiVir/xmlrpc/client/GoXmlRpcClientProxyObject.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestAgentStandIn.h"
#include "tests/support/TestLogCapture.h"
#include "tools/AgentStandInClasses.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vmtest::PipeRecord;

// The stand-in on the pipe "standin".
class StandIn : public vmtest::TestAgentStandIn {
public:
    explicit StandIn(std::vector<std::string> options) : TestAgentStandIn("standin", std::move(options)) {}
};

class StandInEchoStub : public CGoXmlRpcClientInterface {
public:
    using CGoXmlRpcClientInterface::CGoXmlRpcClientInterface;
    void GetInterfaceId(GUID* iid) override { *iid = kStandInTestClass; }

    // The answer's "Echo", or the failure's code as text.
    std::string Echo(const char* text, int timeout = -1)
    {
        CGoXmlDocument request;
        CGoXmlDocument response;
        CGoXmlTag* call = nullptr;
        // Each failure is turned into text, so one string comparison checks both the answer and
        // the failing HRESULT.
        if (FAILED(CreateRequest(&request, "Echo", &call))) return "unbound";
        GoXmlWriteString(call, "Echo", text);
        const HRESULT hr = SendXmlRpcRequest(&request, &response, timeout);
        // This format is the same as Failed's, so tests compare the result with Failed(expected).
        if (FAILED(hr)) return "hr " + std::to_string(hr);
        CGoXmlTag* answer = nullptr;
        GetResponse(&response, &answer);
        std::string echoed;
        GoXmlReadString(answer, "Echo", echoed, "");
        return echoed;
    }
};

class StandInProxy : public CGoXmlRpcClientProxyObject {
public:
    void GetClassId(GUID* classId) override { *classId = kStandInTestClass; }
};

// Formats an HRESULT the way Echo reports failures.
std::string Failed(HRESULT hr) { return "hr " + std::to_string(hr); }

class AgentStandInTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The manager reference is dropped before the transport stops. Tests that shut the
        // transport down themselves initialise it again at their end, so this stop always has a
        // running transport to stop.
        m_manager.Reset();
        GoShutdownXmlRpc();
    }
    // Whether the context has learnt that its connection broke, within 30 s:
    // the read that fails runs on the pool, which a busy machine delays.
    bool WaitInactive(DWORD cookie)
    {
        // Adopt takes over the reference that GetClientContext handed back, so it is released when
        // the function returns.
        CGoXmlRpcClientContext* context = nullptr;
        m_manager->GetClientContext(cookie, &context);
        const auto held = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(context);
        // Polls every 10 ms for up to 30000 ms; a missing context counts as inactive.
        for (int waited = 0; held && waited < 30000; waited += 10) {
            if (!held->IsActive()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A last check after the time runs out catches a change during the final sleep.
        return !held || !held->IsActive();
    }
    // Starts the client's transport and the stand-in; the context's cookie.
    DWORD Connect(StandIn& standIn, bool choose = false)
    {
        EXPECT_TRUE(standIn.WaitFor("ready"));
        EXPECT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", choose));
        EXPECT_EQ(S_OK, GoGetXmlRpcManagerRef(m_manager));
        DWORD cookie = 0;
        // EXPECT rather than ASSERT lets the test go on, and a failed open returns the cookie
        // still set to 0.
        EXPECT_EQ(S_OK, m_manager->OpenClientContext(PipeRecord("standin"), &cookie, nullptr, nullptr));
        return cookie;
    }
    LONG MethodOf(DWORD cookie)
    {
        CGoXmlRpcClientContext* found = nullptr;
        m_manager->GetClientContext(cookie, &found);
        const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
        // Only the extended context type exposes its stream; any other type, or a missing stream,
        // gives -1.
        auto* streams = dynamic_cast<CGoXmlRpcClientContextEx*>(context.Get());
        CGoStream* stream = nullptr;
        if (streams == nullptr || FAILED(streams->GetStream(&stream))) return -1;
        const LONG method = stream->GetEncryptionMethod();
        // The stream reference from GetStream is released once the method has been read.
        stream->Release();
        return method;
    }

    // Declared before the manager, so it is destroyed after it.
    vmtest::ScopedPipeFolder m_pipes;
    CGoRefPtr<CGoXmlRpcManager> m_manager;
};

// One row per way of choosing: which side passes the choose option, and the encryption method the
// context must end up with.
struct ChooseCase {
    const char* name;
    bool clientChooses;
    bool serverChooses;
    LONG method;
};

class AgentStandInMethodTest : public AgentStandInTest, public testing::WithParamInterface<ChooseCase> {};

TEST_P(AgentStandInMethodTest, AgreesOnTheMethodAndCarriesCalls)
{
    const ChooseCase& test = GetParam();
    StandIn standIn(test.serverChooses ? std::vector<std::string>{"--choose"} : std::vector<std::string>{});
    const DWORD cookie = Connect(standIn, test.clientChooses);
    // A new stub per call, both on the same cookie, shows that the one connection carries several
    // calls.
    EXPECT_EQ(test.method, MethodOf(cookie));
    EXPECT_EQ("first", StandInEchoStub(cookie).Echo("first"));
    EXPECT_EQ("second", StandInEchoStub(cookie).Echo("second"));
}

// The row's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Choices, AgentStandInMethodTest,
                         testing::Values(ChooseCase{"NobodyChooses", false, false, 0},
                                         ChooseCase{"ServerChooses", false, true, 3},
                                         ChooseCase{"ClientChooses", true, false, 3}),
                         [](const testing::TestParamInfo<ChooseCase>& row) { return row.param.name; });

TEST_F(AgentStandInTest, CarriesA100KiBAnswer)
{
    // The loop value only labels the run: the first run sends the size options alone, and the
    // second also adds "--choose".
    for (const char* choose : {"--size", "--choose"}) {
        std::vector<std::string> options{"--size", "102400"};
        if (std::string(choose) == "--choose") options.push_back("--choose");
        StandIn standIn(options);
        const DWORD cookie = Connect(standIn);
        EXPECT_EQ(std::string(102400, 'x'), StandInEchoStub(cookie).Echo("big"));
        // Each run shuts the transport down, so the next Connect starts it again.
        m_manager.Reset();
        GoShutdownXmlRpc();
    }
    // Starts the transport once more so that TearDown's shutdown has something to stop.
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));  // for TearDown's stop
}

TEST_F(AgentStandInTest, ProxyAndGeneralApi)
{
    StandIn standIn({});
    const DWORD cookie = Connect(standIn);
    {
        StandInProxy proxy;
        ASSERT_EQ(S_OK, proxy.Init(0, cookie));
        EXPECT_EQ(7u, proxy.GetObjectHandle());
        CGoXmlDocument request;
        CGoXmlDocument response;
        CGoXmlTag* parameters = nullptr;
        ASSERT_EQ(S_OK, proxy.BeginCall(&request, "Work", &parameters));
        CGoXmlTag* answer = nullptr;
        EXPECT_EQ(S_OK, proxy.EndCall(&request, &response, &answer, -1));
    }
    EXPECT_TRUE(standIn.WaitFor("call DeleteObject object=7"));
    const std::vector<std::string> calls(standIn.Lines().begin() + 1, standIn.Lines().end());
    EXPECT_EQ((std::vector<std::string>{"call CreateInstance object=7", "call CallObjectMethod object=7 method=Work",
                                        "call DeleteObject object=7"}),
              calls);

    for (int count : {3, 5}) {
        std::array<GUID, 6> guids{};
        // The array starts zeroed, so the checks below prove that exactly count entries were
        // filled, with Data1 running 1, 2, ..., and that the rest were not touched.
        EXPECT_EQ(S_OK, CGeneralAPI(cookie).GoCreateGuid(guids.data(), count));
        for (int i = 0; i < static_cast<int>(guids.size()); ++i) {
            EXPECT_EQ(i < count ? static_cast<DWORD>(i + 1) : 0u, guids[static_cast<size_t>(i)].Data1);
        }
    }
}

TEST_F(AgentStandInTest, ServerKilledMidCallTimesOutThenTheContextIsInactive)
{
    StandIn standIn({"--delay", "60000"});
    const DWORD cookie = Connect(standIn);
    std::string first;
    std::thread call([&] { first = StandInEchoStub(cookie).Echo("lost", 1500); });
    const bool called = standIn.WaitFor("call Echo");
    // The thread is joined before the ASSERT can return, because destroying a std::thread that can
    // still be joined calls std::terminate.
    if (!called) call.join();  // the call's own time-out ends it
    ASSERT_TRUE(called);
    standIn.Kill();
    call.join();
    EXPECT_EQ(Failed(E_FAIL), first);
    EXPECT_TRUE(WaitInactive(cookie));
    EXPECT_EQ(Failed(XMLRPC_E_CONTEXT_NOT_ACTIVE), StandInEchoStub(cookie).Echo("after"));
}

TEST_F(AgentStandInTest, NoAnswerTimesOut)
{
    StandIn standIn({"--delay", "60000"});
    const DWORD cookie = Connect(standIn);
    EXPECT_EQ(Failed(E_FAIL), StandInEchoStub(cookie).Echo("waits", 300));
    standIn.Kill();
}

TEST_F(AgentStandInTest, DroppedMidCallTheContextGoesInactive)
{
    StandIn standIn({"--drop"});
    const DWORD cookie = Connect(standIn);
    EXPECT_EQ(Failed(E_FAIL), StandInEchoStub(cookie).Echo("dropped", 1500));
    EXPECT_EQ(3, standIn.Stop());
    EXPECT_TRUE(WaitInactive(cookie));
    EXPECT_EQ(Failed(XMLRPC_E_CONTEXT_NOT_ACTIVE), StandInEchoStub(cookie).Echo("after"));
}

TEST_F(AgentStandInTest, OversizeFrameBreaksTheConnectionCleanly)
{
    StandIn standIn({"--choose", "--oversize"});
    const DWORD cookie = Connect(standIn);
    EXPECT_EQ(3, MethodOf(cookie));
    // The frame is sent after both sides agreed on method 3. It must fail the call and leave the
    // context inactive, and must not hang the transport.
    EXPECT_EQ(Failed(E_FAIL), StandInEchoStub(cookie).Echo("oversize", 1500));
    EXPECT_TRUE(WaitInactive(cookie));
    EXPECT_EQ(Failed(XMLRPC_E_CONTEXT_NOT_ACTIVE), StandInEchoStub(cookie).Echo("after"));
}

TEST_F(AgentStandInTest, SuspendedServerRefusesTheConnection)
{
    StandIn standIn({"--suspend"});
    EXPECT_TRUE(standIn.WaitFor("ready"));
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    ASSERT_EQ(S_OK, GoGetXmlRpcManagerRef(m_manager));
    DWORD cookie = 0;
    // The open fails with this HRESULT, and the cookie is set to 0xFFFFFFFF.
    EXPECT_EQ(MakeHResult(0x8000000Au), m_manager->OpenClientContext(PipeRecord("standin"), &cookie, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(-1), cookie);
}

TEST_F(AgentStandInTest, TheStandInHearsTheCloseBeforeTheStop)
{
    StandIn standIn({});
    const DWORD cookie = Connect(standIn);
    EXPECT_EQ("x", StandInEchoStub(cookie).Echo("x"));
    m_manager->CloseClientContextByCookie(cookie);
    m_manager.Reset();
    // The log is captured only around the shutdown: it must say the transport stopped, with no
    // time-out.
    vmtest::TestLogCapture log;
    EXPECT_EQ(S_OK, GoShutdownXmlRpc());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("XmlRpc stopped."));
    EXPECT_EQ(std::string::npos, text.find("Timeout."));
    EXPECT_TRUE(standIn.WaitFor("call CloseClientContext state=0"));
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));  // for TearDown's stop
}

// Returns once each of the transport's workers has finished what it took
// before this call.
void DrainTransportPool()
{
    // Each worker must hold one barrier at the same moment for the latch to open, so this count
    // has to equal the number of workers in the pool.
    constexpr int kWorkers = 10;
    struct Barrier : CGoTransaction {
        explicit Barrier(std::shared_ptr<std::latch> all) : m_all(std::move(all)) {}
        int Execute() override
        {
            // Blocks this worker until all ten barriers and the caller have arrived. Each worker
            // then holds a barrier at once, so it has finished everything it took before.
            m_all->arrive_and_wait();
            Release();
            return 0;
        }
        std::shared_ptr<std::latch> m_all;
    };
    // Ten barriers plus the caller. The shared_ptr keeps the latch alive for barriers that are
    // still returning from arrive_and_wait after the caller has gone on.
    auto all = std::make_shared<std::latch>(kWorkers + 1);
    for (int i = 0; i < kWorkers; ++i) ASSERT_EQ(S_OK, GoPostTransaction(new Barrier(all)));
    // The caller arrives last and waits until all workers are held.
    all->arrive_and_wait();
}

int ReleasesRun()
{
    // Reads the pool's statistics by transaction name; 0 means the release transaction never ran.
    CGoTransactionMgr* pool = nullptr;
    GoGetTransactionMgr(&pool);
    CGoPtrVector<GoTransactionStat> stats(true);
    pool->GetStatistics().GetAll(stats);
    for (const GoTransactionStat* stat : stats) {
        if (std::string(stat->name) == "CPostReleaseContextTransaction") return stat->count;
    }
    return 0;
}

TEST_F(AgentStandInTest, AsynchronousCloseTwicePostsOneRelease)
{
    StandIn standIn({});
    const DWORD cookie = Connect(standIn);
    CGoXmlRpcClientContext* found = nullptr;
    m_manager->GetClientContext(cookie, &found);
    const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
    ASSERT_TRUE(context);
    const int before = ReleasesRun();
    // Two asynchronous closes of the same context must post only one release transaction between
    // them.
    m_manager->CloseClientContext(context.Get(), true);
    m_manager->CloseClientContext(context.Get(), true);
    // Draining the pool makes the posted release run before the count is read again.
    DrainTransportPool();
    EXPECT_EQ(before + 1, ReleasesRun());
    EXPECT_TRUE(context->IsClosing());
}

}  // namespace
