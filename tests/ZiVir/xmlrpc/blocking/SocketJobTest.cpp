// covers the write, read and input jobs of a blocking-socket context.
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/base/GoBasePacket.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/ProcessInputTransaction.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"
#include "ZiVir/xmlrpc/blocking/SocketHolder.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobTransaction.h"
#include "ZiVir/xmlrpc/blocking/SocketWriteJobTransaction.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/ZiVir/xmlrpc/TestContextFixture.h"
#include "tests/ZiVir/xmlrpc/TestReadJob.h"
#include "tests/ZiVir/xmlrpc/TestSocketPair.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using vmtest::kSocketWaitMs;

// A context that records the documents its read job hands on.
class InputRecordingContext : public vmtest::TestClientContext {
public:
    // Takes over the reference the caller passes in, since Adopt adds none, and stores it under
    // the lock. It sets inputQueued only after the guard's scope ends, so a thread woken by the
    // event already finds the packet in m_inputs.
    void QueueInputPacket(CGoBasePacket* packet) override
    {
        {
            std::lock_guard<std::mutex> guard(m_inputLock);
            m_inputs.push_back(CGoRefPtr<CGoBasePacket>::Adopt(packet));
        }
        inputQueued.Set();
    }
    // Returns the name of the first body child of each recorded document, in the order the
    // documents arrived. The list is built under the lock because the read job may still be
    // queuing packets from its own thread. Every recorded document is expected to have a body with
    // a first child, since neither is checked here.
    std::vector<std::string> InputNames()
    {
        std::lock_guard<std::mutex> guard(m_inputLock);
        std::vector<std::string> names;
        for (auto& packet : m_inputs) names.push_back(packet->GetDocument().GetBody()->GetFirstChild()->Name().c_str());
        return names;
    }
    // Set once for each recorded packet, after the packet is stored.
    CGoKernelEvent inputQueued{false, false};

private:
    std::mutex m_inputLock;
    std::vector<CGoRefPtr<CGoBasePacket>> m_inputs;
};

class SocketJobTest : public vmtest::ContextTest {
protected:
    // Gives each test a listening socket and a client context that is active and whose manager is
    // the fixture's owner. Being active matters: the stop test turns it off so that pushed packets
    // queue but no write runs.
    void SetUp() override
    {
        ContextTest::SetUp();
        // Port 0 lets the system pick a free port, and LocalPort then reads back which one it
        // chose. ConnectPair connects to that port.
        ASSERT_EQ(0, m_listener.Listen(0));
        m_port = vmtest::LocalPort(m_listener.GetHandle());
        m_context = CGoRefPtr<InputRecordingContext>::Adopt(new InputRecordingContext);
        m_context->SetManager(m_owner.Get());
        m_context->SetClient(true);
        m_context->SetActive(true);
    }
    // Closes the context and drains the pool before dropping the context reference, so that work
    // still queued against the context runs while the context is alive.
    void TearDown() override
    {
        m_context->Close();
        DrainPool();
        m_context.Reset();
        ContextTest::TearDown();
    }

    // A holder of a connected client socket; the server end goes to peer.
    CGoRefPtr<CSocketHolder> ConnectPair(std::unique_ptr<CGoSocket>& peer)
    {
        // The client socket's pointer goes to the CSocketHolder at the end, and the holder is
        // returned with the one reference Adopt takes. The connect is issued before Accept, so the
        // listener already has a pending connection to hand back within kSocketWaitMs.
        auto* client = new CGoSocket;
        EXPECT_EQ(0, client->Connect("127.0.0.1", m_port, kSocketWaitMs));
        CGoSocket* accepted = nullptr;
        EXPECT_EQ(0, m_listener.Accept(&accepted, kSocketWaitMs));
        peer.reset(accepted);
        return CGoRefPtr<CSocketHolder>::Adopt(new CSocketHolder(client));
    }
    // The pool has run what was posted, and what that posted in turn: a
    // worker takes a barrier only after its run has re-posted itself.
    static void DrainReposts()
    {
        // The first drain runs what was posted. The second runs what those runs posted again, so a
        // worker's re-post has finished before a test checks GetPosted.
        DrainPool();
        DrainPool();
    }
    // Queues a read as a work item does, with what a read carries.
    void QueueRead(CSocketReadJobTransaction* job)
    {
        // The read is handed one reference to the job and one to the item, as a work item's call
        // would give them. The read test later expects the job's extra reference to come back,
        // leaving a count of 1.
        job->AddRef();
        m_item->AddRef();
        job->QueueRead(m_item.Get());
    }
    // Returns a new packet whose body has a single child with the given name. That name is what
    // ReadName and InputNames read back.
    static CGoBasePacket* Packet(const char* name)
    {
        auto* packet = new CGoBasePacket;
        packet->GetDocument().GetBody()->AddChild(name);
        return packet;
    }
    // Reads one whole document from the peer and returns its first body child's name. It returns
    // "" when the body or child is missing, so a wrong document fails the comparison instead of
    // being dereferenced.
    static std::string ReadName(CGoSocket* peer)
    {
        CGoXmlDocument document;
        EXPECT_EQ(S_OK, GoReadXmlDocument(document, peer, kSocketWaitMs, nullptr));
        CGoXmlTag* body = document.GetBody();
        return body != nullptr && body->GetFirstChild() != nullptr ? body->GetFirstChild()->Name().c_str() : "";
    }

    CGoSocket m_listener;
    int m_port = 0;
    CGoRefPtr<InputRecordingContext> m_context;
    // Passed as both queue arguments of m_item.
    vmtest::RecordingQueue m_queue;
    // The item the reads come from; the job is in none of its sets.
    CGoRefPtr<CResponseWorkItem> m_item =
        CGoRefPtr<CResponseWorkItem>::Adopt(new CResponseWorkItem(&m_queue, &m_queue));
};

// Three packets are pushed while the socket is connected. After each push GetPosted is at most 1,
// so only one posting is ever in flight. The peer reads them back in push order, and once the
// re-posts have run, nothing is posted and nothing is queued.
TEST_F(SocketJobTest, WriteJobWritesQueuedPacketsInOrderWithOnePostingAtATime)
{
    auto job = CGoRefPtr<CSocketWriteJobTransaction>::Adopt(new CSocketWriteJobTransaction(m_context.Get()));
    std::unique_ptr<CGoSocket> peer;
    auto holder = ConnectPair(peer);
    job->SetSocket(holder.Get());
    EXPECT_EQ(0, job->GetPosted());  // nothing waits: nothing posted
    for (const char* name : {"One", "Two", "Three"}) {
        job->Push(Packet(name));
        EXPECT_LE(job->GetPosted(), 1);
    }
    EXPECT_EQ("One", ReadName(peer.get()));
    EXPECT_EQ("Two", ReadName(peer.get()));
    EXPECT_EQ("Three", ReadName(peer.get()));
    // The worker may post itself once more after writing "Three", so both drains are needed before
    // expecting GetPosted to be 0.
    DrainReposts();
    EXPECT_EQ(0, job->GetPosted());
    EXPECT_EQ(0u, job->GetQueuedCount());
    job->Stop();
}

// With no socket, a pushed packet stays queued and nothing is posted, even after the pool drains.
// Setting a socket starts its write.
TEST_F(SocketJobTest, PacketPushedWithoutSocketWaitsForOne)
{
    auto job = CGoRefPtr<CSocketWriteJobTransaction>::Adopt(new CSocketWriteJobTransaction(m_context.Get()));
    job->Push(Packet("Waiting"));
    DrainPool();
    EXPECT_EQ(0, job->GetPosted());
    EXPECT_EQ(1u, job->GetQueuedCount());
    std::unique_ptr<CGoSocket> peer;
    auto holder = ConnectPair(peer);
    job->SetSocket(holder.Get());
    EXPECT_EQ("Waiting", ReadName(peer.get()));
    DrainReposts();
    EXPECT_EQ(0, job->GetPosted());
    job->Stop();
}

TEST_F(SocketJobTest, FailedWriteKeepsThePacketFirstAndReportsTheBreakOnce)
{
    vmtest::TestLogCapture log;
    auto job = CGoRefPtr<CSocketWriteJobTransaction>::Adopt(new CSocketWriteJobTransaction(m_context.Get()));
    // The socket is never connected, so the first write on it fails.
    auto unconnected = CGoRefPtr<CSocketHolder>::Adopt(new CSocketHolder(new CGoSocket));
    job->Push(Packet("First"));
    job->Push(Packet("Second"));
    // The socket is set only after both pushes, so both packets are queued when the failing write
    // begins.
    job->SetSocket(unconnected.Get());
    ASSERT_TRUE(m_events->WaitFor(2, 4));
    // Count must see a single (2, 4) notification even though two packets were queued. The failed
    // socket is dropped, and both packets stay queued with "First" still first.
    DrainReposts();
    EXPECT_EQ(1, m_events->Count(2, 4));
    EXPECT_EQ(nullptr, job->GetSocket());
    EXPECT_EQ(0, job->GetPosted());
    EXPECT_EQ(2u, job->GetQueuedCount());
    EXPECT_NE(std::string::npos, log.Take().find(") WRITING TO SOCKET "));

    // The next socket takes the packets in their order.
    m_context->SetActive(true);
    std::unique_ptr<CGoSocket> peer;
    auto holder = ConnectPair(peer);
    job->SetSocket(holder.Get());
    EXPECT_EQ("First", ReadName(peer.get()));
    EXPECT_EQ("Second", ReadName(peer.get()));
    job->Stop();
}

// Stop writes out the queue itself when the job has a socket, even though the inactive context ran
// nothing, and afterwards the job has no socket. Without a socket, Stop logs "NO VALID SOCKET"
// once per packet and empties the queue.
TEST_F(SocketJobTest, StopWritesOutTheQueueOrLogsEachPacketWithoutSocket)
{
    vmtest::TestLogCapture log;
    auto job = CGoRefPtr<CSocketWriteJobTransaction>::Adopt(new CSocketWriteJobTransaction(m_context.Get()));
    m_context->SetActive(false);  // the job queues but does not run
    std::unique_ptr<CGoSocket> peer;
    auto holder = ConnectPair(peer);
    job->SetSocket(holder.Get());
    job->Push(Packet("A"));
    job->Push(Packet("B"));
    job->Stop();
    EXPECT_EQ("A", ReadName(peer.get()));
    EXPECT_EQ("B", ReadName(peer.get()));
    EXPECT_EQ(nullptr, job->GetSocket());

    job->Push(Packet("C"));
    job->Push(Packet("D"));
    // C and D give two log lines, so count is 2, and GetQueuedCount drops to 0.
    job->Stop();
    const std::string text = log.Take();
    std::size_t count = 0;
    // Each search starts one character past the last hit, so every occurrence is counted once.
    for (std::size_t at = text.find("NO VALID SOCKET"); at != std::string::npos;
         at = text.find("NO VALID SOCKET", at + 1)) {
        ++count;
    }
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0u, job->GetQueuedCount());
}

// The read job hands each whole document to the context's QueueInputPacket.
TEST_F(SocketJobTest, ReadJobHandsEachDocumentOnAndStopWaitsForARunningRead)
{
    auto job = CGoRefPtr<CSocketReadJobTransaction>::Adopt(new CSocketReadJobTransaction(m_context.Get()));
    std::unique_ptr<CGoSocket> peer;
    auto holder = ConnectPair(peer);
    job->SetSocket(holder.Get());

    // Two documents at once: one read takes both, the second as the read it
    // queues itself.
    CGoXmlDocument first;
    first.GetBody()->AddChild("First");
    CGoXmlDocument second;
    second.GetBody()->AddChild("Second");
    ASSERT_EQ(S_OK, GoWriteXmlDocument(first, peer.get(), kSocketWaitMs, nullptr));
    ASSERT_EQ(S_OK, GoWriteXmlDocument(second, peer.get(), kSocketWaitMs, nullptr));
    // WaitIdle returns once both the first read and the read it queued itself have finished, so
    // InputNames already holds "First" and "Second".
    QueueRead(job.Get());
    ASSERT_TRUE(job->WaitIdle(kSocketWaitMs));
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), m_context->InputNames());

    // Half a document: the read waits for the rest, and so does Stop.
    const std::string part = "<?xml version=\"1.0\"?><Xml><Header/><Body><Third";
    int length = static_cast<int>(part.size());
    ASSERT_EQ(0, peer->Write(part.data(), &length, kSocketWaitMs));
    ASSERT_EQ(0, peer->Flush(kSocketWaitMs, nullptr));
    QueueRead(job.Get());
    // Stop runs on another thread because it waits for the read that is blocked on half a
    // document. The rest of that document is written from this thread while Stop waits.
    auto stopped = std::async(std::launch::async, [&] { job->Stop(); });
    const std::string rest = "/></Body></Xml>";
    length = static_cast<int>(rest.size());
    ASSERT_EQ(0, peer->Write(rest.data(), &length, kSocketWaitMs));
    ASSERT_EQ(0, peer->Flush(kSocketWaitMs, nullptr));
    // Joins the thread that ran Stop.
    stopped.get();
    // Stop returned after the read: the document is already handed on.
    EXPECT_EQ((std::vector<std::string>{"First", "Second", "Third"}), m_context->InputNames());
    DrainPool();  // the last run gives its reference back just after it idles
    // A count of 1 is the test's own reference, so the one QueueRead added has been given back.
    EXPECT_EQ(1, job->GetRefCount());
}

// A document that is neither a request nor a response is logged and dropped. After Stop, further
// pushes are dropped without running. The final count of 1 shows no run still holds the job.
TEST_F(SocketJobTest, DocumentWithNeitherRequestNorResponseIsLoggedAndDropped)
{
    vmtest::TestLogCapture log;
    auto job = CGoRefPtr<CProcessInputTransaction>::Adopt(new CProcessInputTransaction(m_context.Get()));
    job->Push(Packet("Unknown"));
    DrainPool();
    EXPECT_NE(std::string::npos, log.Take().find("ProcessXmlRpcPacket: XmlRpcResponse is not here......."));
    job->Stop();
    job->Push(Packet("AfterStop"));  // dropped at once
    DrainPool();
    EXPECT_EQ(1, job->GetRefCount());
}

}  // namespace
