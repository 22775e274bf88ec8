// covers the response work items, their ring in CResponseWorkThread and the
// two jobs that take them in turns.
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/base/GoTickCount.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItemJob.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkThread.h"
#include "ZiVir/xmlrpc/blocking/SocketHolder.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobTransaction.h"
#include "ZiVir/xmlrpc/blocking/TickTackWorkItemJob.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestReadJob.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <vector>

namespace {

using vmtest::RecordingQueue;
using vmtest::TestClientContext;
using vmtest::TestReadJob;

std::atomic<DWORD> g_now{1000};

class ResponseWorkItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, GoStartTransactionSubsystem(2, 2, 0));
        m_previousClock = GoSetTickCountSource([] { return g_now.load(); });
        m_manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
        m_events = CGoRefPtr<vmtest::NotificationRecorder>::Adopt(new vmtest::NotificationRecorder);
        m_manager->SetEventHandler(m_events.Get());
    }
    void TearDown() override
    {
        m_jobs.clear();
        m_contexts.clear();
        m_manager->Shutdown(nullptr);
        m_manager.Reset();
        GoSetTickCountSource(m_previousClock);
        GoStopTransactionSubsystem();
    }

    CGoXmlRpcClientContext* NewContext(bool client)
    {
        auto context = TestClientContext::Create();
        context->SetClient(client);
        context->SetManager(m_manager.Get());
        m_contexts.push_back(context);
        return context.Get();
    }
    TestReadJob* NewJob(CGoXmlRpcClientContext* context, int handle = -1)
    {
        auto job = CGoRefPtr<TestReadJob>::Adopt(new TestReadJob(context, handle));
        m_jobs.push_back(job);
        return job.Get();
    }

    CGoRefPtr<CGoXmlRpcManager> m_manager;
    CGoRefPtr<vmtest::NotificationRecorder> m_events;
    std::vector<CGoRefPtr<TestClientContext>> m_contexts;
    std::vector<CGoRefPtr<TestReadJob>> m_jobs;
    GoTickCountSource m_previousClock = nullptr;
};

// The ring over real jobs that are not running: their passes only drain.
class ResponseWorkThreadTest : public ResponseWorkItemTest {
protected:
    void TearDown() override
    {
        for (auto& job : m_jobs) m_thread.RemoveReadJob(job.Get(), m_responseJob.Get(), m_tickTackJob.Get());
        EXPECT_EQ(0, m_thread.GetItemCount());
        EXPECT_TRUE(m_tickTackJob->WaitIdle(5000));
        EXPECT_TRUE(m_responseJob->WaitIdle(5000));
        ResponseWorkItemTest::TearDown();
    }
    void Add(CSocketReadJobBase* job) { m_thread.AddReadJob(job, m_responseJob.Get(), m_tickTackJob.Get()); }

    CGoRefPtr<CResponseWorkItemJob> m_responseJob = CGoRefPtr<CResponseWorkItemJob>::Adopt(new CResponseWorkItemJob);
    CGoRefPtr<CTickTackWorkItemJob> m_tickTackJob = CGoRefPtr<CTickTackWorkItemJob>::Adopt(new CTickTackWorkItemJob);
    CResponseWorkThread m_thread;
};

TEST_F(ResponseWorkThreadTest, FirstFourJobsGetAnItemEachAndLaterOnesTheLeastLoaded)
{
    CGoXmlRpcClientContext* context = NewContext(true);
    std::vector<TestReadJob*> jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back(NewJob(context));
        Add(jobs.back());
    }
    std::set<CResponseWorkItem*> firstFour;
    for (int i = 0; i < 4; ++i) firstFour.insert(jobs[i]->GetWorkItem());
    EXPECT_EQ(4u, firstFour.size());
    EXPECT_EQ(4, m_thread.GetItemCount());
    // Equal loads: the first from the current item, which is the first one.
    EXPECT_EQ(jobs[0]->GetWorkItem(), jobs[4]->GetWorkItem());
    EXPECT_EQ(m_thread.GetCurrentItem(), jobs[4]->GetWorkItem());
    // Now the first holds two: the next least loaded in ring order is the
    // newest item, inserted right after the current one.
    EXPECT_EQ(jobs[3]->GetWorkItem(), jobs[5]->GetWorkItem());
    EXPECT_EQ(5, m_responseJob->GetMaximumPostings());
}

TEST_F(ResponseWorkThreadTest, JobBeyondFourFullItemsMakesAFifth)
{
    CGoXmlRpcClientContext* context = NewContext(true);
    for (int i = 0; i < 4 * kGoWorkItemCapacity; ++i) Add(NewJob(context));
    EXPECT_EQ(4, m_thread.GetItemCount());
    TestReadJob* extra = NewJob(context);
    Add(extra);
    EXPECT_EQ(5, m_thread.GetItemCount());
    EXPECT_EQ(1, extra->GetWorkItem()->GetLoad());
}

TEST_F(ResponseWorkThreadTest, LastJobOfAnItemTakesItOutOfTheRing)
{
    CGoXmlRpcClientContext* context = NewContext(true);
    TestReadJob* only = NewJob(context);
    Add(only);
    CResponseWorkItem* item = only->GetWorkItem();
    EXPECT_TRUE(item->IsActive());
    item->AddRef();  // kept to look at after the ring lets it go
    m_thread.RemoveReadJob(only, m_responseJob.Get(), m_tickTackJob.Get());
    EXPECT_EQ(0, m_thread.GetItemCount());
    EXPECT_EQ(nullptr, m_thread.GetCurrentItem());
    EXPECT_FALSE(item->IsActive());
    EXPECT_EQ(-1, only->GetEventIndex());
    EXPECT_EQ(nullptr, only->GetWorkItem());
    item->Release();

    // In a ring of several, the emptied item is unlinked and its neighbours
    // close up.
    std::vector<TestReadJob*> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(NewJob(context));
        Add(jobs.back());
    }
    CResponseWorkItem* first = jobs[0]->GetWorkItem();
    m_thread.RemoveReadJob(jobs[0], m_responseJob.Get(), m_tickTackJob.Get());
    EXPECT_EQ(2, m_thread.GetItemCount());
    CResponseWorkItem* current = m_thread.GetCurrentItem();
    ASSERT_NE(nullptr, current);
    EXPECT_NE(first, current);
    EXPECT_EQ(current, current->m_next->m_next);
    EXPECT_EQ(current->m_next, current->m_previous);
    // A job in no set is left as it is, its references untouched.
    m_thread.RemoveReadJob(jobs[0], m_responseJob.Get(), m_tickTackJob.Get());
    EXPECT_EQ(1, jobs[0]->GetRefCount());
}

// A work item that saw data hands the read its own use just as the job is
// taken out of it: the job no longer names the item, yet the read gives
// the use back, whether the job still runs or has stopped meanwhile.
TEST_F(ResponseWorkThreadTest, AReadQueuedAsItsJobLeavesTheItemGivesTheItemsUseBack)
{
    vmtest::TestLogCapture log;  // the read finds no connected socket
    for (const bool stopped : {false, true}) {
        auto context = TestClientContext::Create();  // no manager: the test joins the job itself
        context->SetActive(true);
        m_contexts.push_back(context);
        auto job = CGoRefPtr<CSocketReadJobTransaction>::Adopt(new CSocketReadJobTransaction(context.Get()));
        auto holder = CGoRefPtr<CSocketHolder>::Adopt(new CSocketHolder(new CGoSocket));
        job->SetSocket(holder.Get());
        Add(job.Get());
        CResponseWorkItem* item = job->GetWorkItem();
        ASSERT_NE(nullptr, item);
        item->AddRef();  // kept to count the uses left

        job->AddRef();  // what the item's pass adds for the read
        item->AddRef();
        m_thread.RemoveReadJob(job.Get(), m_responseJob.Get(), m_tickTackJob.Get());
        ASSERT_EQ(nullptr, job->GetWorkItem());
        if (stopped) job->Stop();
        job->QueueRead(item);

        ASSERT_TRUE(job->WaitIdle(5000));
        job->Stop();
        ASSERT_TRUE(m_responseJob->WaitIdle(5000));
        ASSERT_TRUE(m_tickTackJob->WaitIdle(5000));
        EXPECT_EQ(0, item->Release()) << (stopped ? "stopped" : "running");
    }
}

// A connection attached while its context closes: the read job, closed
// first, refuses the socket and never joins the manager's work items,
// which would otherwise hold it and its context for ever.
TEST_F(ResponseWorkItemTest, AClosedReadJobRefusesASocketAndJoinsNoWorkItem)
{
    auto job = CGoRefPtr<CSocketReadJobTransaction>::Adopt(new CSocketReadJobTransaction(NewContext(false)));
    auto holder = CGoRefPtr<CSocketHolder>::Adopt(new CSocketHolder(new CGoSocket));
    job->Close();
    job->SetSocket(holder.Get());
    EXPECT_EQ(nullptr, job->GetWorkItem());
    EXPECT_EQ(0, m_manager->GetStatisticsValue());
    EXPECT_EQ(nullptr, job->GetSocketHolder());

    // Stopped only (a broken connection), the job takes the next socket.
    auto reopened = CGoRefPtr<CSocketReadJobTransaction>::Adopt(new CSocketReadJobTransaction(NewContext(false)));
    reopened->Stop();
    reopened->SetSocket(holder.Get());
    EXPECT_NE(nullptr, reopened->GetWorkItem());
    EXPECT_EQ(1, m_manager->GetStatisticsValue());
    reopened->Close();
    EXPECT_EQ(nullptr, reopened->GetWorkItem());
    EXPECT_EQ(0, m_manager->GetStatisticsValue());
}

TEST_F(ResponseWorkItemTest, ReadableSocketGoesBusyWithOneReadAndComesBackWhenRearmed)
{
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    RecordingQueue queue;
    auto* item = new CResponseWorkItem(&queue, &queue);
    CGoXmlRpcClientContext* context = NewContext(false);
    TestReadJob* quiet = NewJob(context, pair[1]);
    TestReadJob* job = NewJob(context, pair[0]);
    item->AddJob(quiet);
    item->AddJob(job);
    EXPECT_TRUE(item->IsPolling());
    EXPECT_EQ(1, queue.adds);

    item->Process(&queue);  // nothing to read: the item only goes round again
    EXPECT_EQ(0, job->reads.load());
    EXPECT_EQ(2, queue.adds);

    ASSERT_EQ(1, ::write(pair[1], "x", 1));
    item->Process(&queue);
    EXPECT_EQ(1, job->reads.load());
    EXPECT_EQ(0, quiet->reads.load());
    // Busy now: its socket is not polled, so the byte still there reads once.
    item->Process(&queue);
    EXPECT_EQ(1, job->reads.load());

    // A server context closed when idle counts the read as activity.
    context->SetCloseWhenIdle(true);
    g_now = 777777;
    EXPECT_TRUE(item->RearmReadJob(job));
    EXPECT_EQ(777777u, context->GetLastActivityTick());
    item->Process(&queue);
    EXPECT_EQ(2, job->reads.load());

    EXPECT_TRUE(item->DelItem(job));
    EXPECT_TRUE(item->DelItem(quiet));
    EXPECT_FALSE(item->IsPolling());
    EXPECT_FALSE(item->RearmReadJob(job));
    EXPECT_EQ(1, job->GetRefCount());
    item->Release();
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(ResponseWorkItemTest, TickTackKeepsClientsAliveAndClosesIdleServerContexts)
{
    vmtest::TestLogCapture log;
    RecordingQueue queue;
    auto* item = new CResponseWorkItem(&queue, &queue);
    g_now = 1000;
    CGoXmlRpcClientContext* client = NewContext(true);
    client->SetTimerTick(1000);
    CGoXmlRpcClientContext* server = NewContext(false);
    server->SetCloseWhenIdle(true);
    server->SetLastActivityTick(1000);
    CGoXmlRpcClientContext* busyClient = NewContext(true);
    busyClient->SetTimerTick(1000);
    TestReadJob* busy = NewJob(busyClient);
    item->AddJob(NewJob(client));
    item->AddJob(NewJob(server));
    item->AddJob(busy);
    ASSERT_TRUE(item->MoveToBusy(busy));
    item->StartTicking();
    queue.adds = 0;

    struct Step {
        DWORD now;
        int keepAlives;
    };
    for (const Step& step : {Step{1000 + kGoKeepAliveIntervalMs, 0}, Step{1001 + kGoKeepAliveIntervalMs, 1},
                             Step{1001 + 2 * kGoKeepAliveIntervalMs, 1}, Step{1002 + 2 * kGoKeepAliveIntervalMs, 2}}) {
        g_now = step.now;
        bool again = false;
        item->CheckTimeouts(&queue, &again);
        EXPECT_TRUE(again);
        EXPECT_EQ(step.keepAlives, m_events->Count(2, 6)) << step.now;
    }
    EXPECT_EQ(4, queue.adds);
    EXPECT_FALSE(server->IsReleasePosted());
    EXPECT_EQ(1000u, busyClient->GetTimerTick());  // busy: skipped

    g_now = 1001 + kGoServerIdleCloseMs;
    bool again = false;
    item->CheckTimeouts(&queue, &again);
    EXPECT_TRUE(server->IsReleasePosted());
    EXPECT_NE(std::string::npos, log.Take().find(" Stop connection........ "));

    item->StopTicking();
    EXPECT_EQ(1, queue.postsNow);
    item->CheckTimeouts(&queue, &again);
    EXPECT_FALSE(again);
    EXPECT_EQ(5, queue.adds);

    for (auto& job : m_jobs) item->DelItem(job.Get());
    item->Release();
}

TEST_F(ResponseWorkItemTest, DisabledJobDrainsItsQueueAndIdles)
{
    auto job = CGoRefPtr<CTickTackWorkItemJob>::Adopt(new CTickTackWorkItemJob);
    RecordingQueue other;
    std::vector<CResponseWorkItem*> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(new CResponseWorkItem(&other, job.Get()));
        items.back()->AddRef();  // a use for the job's queue
        job->AddItem(items.back());
    }
    ASSERT_TRUE(job->WaitIdle(5000));
    EXPECT_EQ(0u, job->GetQueuedCount());
    EXPECT_EQ(0, job->GetPostings());
    for (CResponseWorkItem* item : items) EXPECT_EQ(0, item->Release());  // the queue gave its use back

    // StopTicking's own posting is counted and ends like the others: the
    // count never goes below 0.
    auto* item = new CResponseWorkItem(&other, job.Get());
    item->StopTicking();
    item->StopTicking();
    ASSERT_TRUE(job->WaitIdle(5000));
    EXPECT_EQ(0, job->GetPostings());
    item->Release();
}

TEST_F(ResponseWorkItemTest, EnabledResponseJobServesItemsUntilDisabled)
{
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    auto responseJob = CGoRefPtr<CResponseWorkItemJob>::Adopt(new CResponseWorkItemJob);
    auto tickTackJob = CGoRefPtr<CTickTackWorkItemJob>::Adopt(new CTickTackWorkItemJob);
    responseJob->Enable();
    tickTackJob->Enable();
    CResponseWorkThread thread;
    TestReadJob* job = NewJob(NewContext(true), pair[0]);
    thread.AddReadJob(job, responseJob.Get(), tickTackJob.Get());
    ASSERT_EQ(1, ::write(pair[1], "x", 1));
    EXPECT_EQ(WAIT_OBJECT_0, job->readQueued.Wait(5000));
    EXPECT_EQ(1, job->reads.load());

    responseJob->Disable();
    tickTackJob->Disable();
    thread.RemoveReadJob(job, responseJob.Get(), tickTackJob.Get());
    EXPECT_TRUE(responseJob->WaitIdle(5000));
    EXPECT_TRUE(tickTackJob->WaitIdle(5000));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(ResponseWorkItemTest, PostingDroppedAtThePoolsStopLeavesTheJobIdle)
{
    auto job = CGoRefPtr<CResponseWorkItemJob>::Adopt(new CResponseWorkItemJob);
    job->Enable();
    RecordingQueue other;
    auto* item = new CResponseWorkItem(job.Get(), &other);
    job->AddItem(item);  // posted 10 ms later: the pool stops first
    GoStopTransactionSubsystem();
    EXPECT_TRUE(job->WaitIdle(0));
    EXPECT_EQ(0, job->GetPostings());
    ASSERT_EQ(S_OK, GoStartTransactionSubsystem(2, 2, 0));
}

}  // namespace
