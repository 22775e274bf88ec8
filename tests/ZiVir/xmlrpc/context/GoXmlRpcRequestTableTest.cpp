/*
 * Exercises the request table that a client context keeps for requests awaiting answers.
 * RegisterRequest moves a request document into an output packet and returns a slot. FindRequest
 * looks a slot up by id and adds a use. CompleteRequest settles the outcome, and ReleaseRequest
 * drops a use, freeing the slot on the last one. Ids put the slot index in the high word and a
 * table-wide sequence in the low word. Later tests check that the first outcome stays, that a
 * failed request's packet is cancelled at the last release, and that each callback runs or is
 * abandoned once even when four threads race.
 */
#include "ZiVir/xmlrpc/context/GoXmlRpcRequestTable.h"

#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/support/CountingGuid.h"
#include "tests/support/TestCallBack.h"
#include "tests/support/TestLiveObjects.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vmtest::CallBackRecord;
using vmtest::TestCallBack;

// One request's documents, as a sender keeps them while it waits.
struct PendingCall {
    // The request document passed to RegisterRequest; once registered, its content lives in the
    // slot's packet.
    CGoXmlDocument request;
    // Where CompleteRequest places a delivered answer for the sender, read back with GetResponse.
    CGoXmlDocument response;
    // Set by RegisterRequest; stays null when registration is refused.
    CGoXmlRpcPendingRequest* slot = nullptr;
};

class GoXmlRpcRequestTableTest : public testing::Test {
protected:
    // Builds a fresh request in call.request and registers it with the fixture's table; the
    // nullptr given to CreateRequest means the element itself is not wanted.
    HRESULT Register(PendingCall& call, int timeout = 1000, AsynchRpcRequestCallBack* callback = nullptr)
    {
        CGoXmlRpcClientContext::CreateRequest(&call.request, vmtest::CountingGuid(), "Method", nullptr);
        return m_table.RegisterRequest(m_context.Get(), &call.slot, &call.request, &call.response, callback, timeout);
    }
    // An answer as the peer writes it, with "error" when code is not 0.
    static void MakeAnswer(CGoXmlDocument& answer, LONG requestId, LONG code)
    {
        CGoXmlTag* element = nullptr;
        // The answer carries the id being answered as reqID, as the peer echoes it.
        CGoXmlRpcClientContext::CreateResponse(requestId, &answer, &element);
        if (code != 0) GoXmlWriteError(element, "error", code, "Access denied", 0);
    }

    // Declared before m_table, which refers into it. Members initialize in declaration order, so
    // swapping these two lines would bind the reference to a context not yet made.
    CGoRefPtr<vmtest::TestClientContext> m_context = vmtest::TestClientContext::Create();
    CGoXmlRpcRequestTable& m_table = m_context->GetRequestTable();
};

TEST_F(GoXmlRpcRequestTableTest, IdsCountSlotAndSequenceAndFreedSlotsAreReused)
{
    PendingCall first;
    PendingCall second;
    ASSERT_EQ(S_OK, Register(first));
    ASSERT_EQ(S_OK, Register(second));
    // Slot 0 with sequence 1 gives id 1; slot 1 with sequence 2 gives 0x10002.
    EXPECT_EQ(1, first.slot->GetRequestId());
    EXPECT_EQ(0x10002, second.slot->GetRequestId());
    m_table.ReleaseRequest(first.slot);
    // The last release frees the slot and marks its id -1.
    EXPECT_EQ(-1, first.slot->GetRequestId());

    PendingCall third;
    ASSERT_EQ(S_OK, Register(third));
    // The freed slot is handed out again, but with the next sequence, 3, so the old id 1 no longer
    // matches it.
    EXPECT_EQ(first.slot, third.slot);
    EXPECT_EQ(3, third.slot->GetRequestId());

    // Only the exact id of a request in use finds it.
    CGoXmlRpcPendingRequest* found = nullptr;
    // Each of these misses and leaves found null: the slot's old id, wrong sequences, a slot never
    // made, -1 and an out-of-range slot.
    for (const LONG stale : {1, 0x10001, 0x10003, 0x20003, -1, 0x7FFF0003}) {
        EXPECT_FALSE(m_table.FindRequest(stale, &found)) << std::hex << stale;
        EXPECT_EQ(nullptr, found);
    }
    ASSERT_TRUE(m_table.FindRequest(0x10002, &found));
    EXPECT_EQ(second.slot, found);
    // A successful FindRequest adds a use, which its own ReleaseRequest must drop.
    EXPECT_EQ(2, second.slot->GetUseCount());
    m_table.ReleaseRequest(found);
    m_table.ReleaseRequest(second.slot);
    m_table.ReleaseRequest(third.slot);
    // Freed slots stay in the table for reuse, so two remain after all releases.
    EXPECT_EQ(2u, m_table.GetSlotCount());
}

TEST_F(GoXmlRpcRequestTableTest, SequenceWrapsAfter0xFFFD)
{
    LONG last = 0;
    // Each call is released before the next registers, so a single slot is reused and sees
    // sequences 1 through 0xFFFD.
    for (int i = 0; i < 0xFFFD; ++i) {
        PendingCall call;
        ASSERT_EQ(S_OK, Register(call, 0));
        last = call.slot->GetRequestId();
        m_table.ReleaseRequest(call.slot);
    }
    EXPECT_EQ(0xFFFD, last);
    PendingCall next;
    ASSERT_EQ(S_OK, Register(next, 0));
    // After 0xFFFD the sequence starts again at 1, not 0.
    EXPECT_EQ(1, next.slot->GetRequestId());
    m_table.ReleaseRequest(next.slot);
    EXPECT_EQ(1u, m_table.GetSlotCount());
}

TEST_F(GoXmlRpcRequestTableTest, AtMost0x7FFFSlotsThenOutOfMemory)
{
    std::deque<PendingCall> calls(kGoXmlRpcMaxRequestSlots);
    for (PendingCall& call : calls) ASSERT_EQ(S_OK, Register(call, 0));
    // The last of 0x7FFF slots has index 0x7FFE and sequence 0x7FFF, so its id is 0x7FFE0000 +
    // 0x7FFF.
    EXPECT_EQ(0x7FFE0000 + static_cast<LONG>(kGoXmlRpcMaxRequestSlots), calls.back().slot->GetRequestId());

    PendingCall refused;
    // With every slot in use, the table refuses with E_OUTOFMEMORY, leaves the slot null and does
    // not take the request's content.
    EXPECT_EQ(E_OUTOFMEMORY, Register(refused, 0));
    EXPECT_EQ(nullptr, refused.slot);
    EXPECT_NE(nullptr, refused.request.GetBody()->FindChild("XmlRpcRequest"));  // not taken

    m_table.ReleaseRequest(calls[5].slot);
    PendingCall again;
    EXPECT_EQ(S_OK, Register(again, 0));
    // Releasing any one slot makes room again, and that same slot is handed out.
    EXPECT_EQ(calls[5].slot, again.slot);
    m_table.ReleaseRequest(again.slot);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (i != 5) m_table.ReleaseRequest(calls[i].slot);
    }
}

TEST_F(GoXmlRpcRequestTableTest, TheLastReleaseCancelsThePacketOnlyOfAFailedRequest)
{
    vmtest::TestLogCapture log;
    struct Case {
        const char* name;
        HRESULT outcome;  // given to CompleteRequest; S_FALSE: none (a one-way request)
        bool cancelled;
    };
    const Case cases[] = {
        {"one-way", S_FALSE, false},
        {"timed out", E_FAIL, true},
    };
    for (const Case& c : cases) {
        PendingCall call;
        ASSERT_EQ(S_OK, Register(call, 0));
        CGoXmlRpcOutputPacket* packet = call.slot->GetOutputPacket();
        // The extra reference keeps the packet alive past the slot's last release, as a pool
        // holding a queued packet would.
        packet->AddRef();  // posted to the pool
        // In the one-way case no outcome is given at all.
        if (c.outcome != S_FALSE) m_table.CompleteRequest(m_context.Get(), call.slot, c.outcome, FALSE);
        m_table.ReleaseRequest(call.slot);
        EXPECT_EQ(c.cancelled, packet->IsCancelled()) << c.name;
        packet->Execute();  // the pool runs it after the sender has gone
        // A cancelled packet's execution writes with E_FAIL; an uncancelled one writes with S_OK.
        EXPECT_EQ(c.cancelled ? E_FAIL : S_OK, m_context->GetWrites().back().hr) << c.name;
    }
    log.Take();
}

TEST_F(GoXmlRpcRequestTableTest, AnAnswersErrorBecomesTheStatus)
{
    vmtest::TestLogCapture log;
    PendingCall call;
    ASSERT_EQ(S_OK, Register(call));
    CGoXmlDocument answer;
    MakeAnswer(answer, call.slot->GetRequestId(), E_ACCESSDENIED);

    CGoXmlRpcPendingRequest* delivery = nullptr;
    ASSERT_TRUE(m_table.FindRequest(call.slot->GetRequestId(), &delivery));
    // Given S_OK and an answer whose response holds an error, CompleteRequest returns the error's
    // code and keeps it as the status.
    EXPECT_EQ(E_ACCESSDENIED, m_table.CompleteRequest(m_context.Get(), delivery, S_OK, FALSE, &answer));
    m_table.ReleaseRequest(delivery);
    EXPECT_EQ(E_ACCESSDENIED, call.slot->GetStatus());
    CGoXmlTag* response = nullptr;
    // The answer still reaches the sender's response document even though the call failed.
    EXPECT_EQ(S_OK, CGoXmlRpcClientContext::GetResponse(&call.response, &response));  // the answer is there
    const std::string logged = log.Take();
    EXPECT_NE(std::string::npos,
              logged.find(" SendXmlRpcRequest: Error received from server 0x80070005 - Access denied"));
    EXPECT_NE(std::string::npos, logged.find(" Cookies : -1 "));
    m_table.ReleaseRequest(call.slot);
}

TEST_F(GoXmlRpcRequestTableTest, TheFirstOutcomeStaysAndLaterAnswersAreNotDelivered)
{
    vmtest::TestLogCapture log;
    struct Case {
        const char* name;
        HRESULT first;  // E_ABORT: CancelAll
        bool answerFirst;
        HRESULT status;
        const char* logged;
    };
    // The first case completes with S_OK but with an empty document, which ends as E_FAIL because
    // no XmlRpcResponse is found.
    const Case cases[] = {
        {"answer without response element", S_OK, false, E_FAIL, "XmlRpcResponse is not here......."},
        {"answer", S_OK, true, S_OK, nullptr},
        {"time-out", E_FAIL, false, E_FAIL, "SendXmlRpcRequest: Broken XmlRpc request."},
        {"cancel", E_ABORT, false, XMLRPC_E_REQUEST_CANCELLED, nullptr},
    };
    for (const Case& c : cases) {
        PendingCall call;
        ASSERT_EQ(S_OK, Register(call));
        const LONG id = call.slot->GetRequestId();
        if (c.first == E_ABORT) {
            // CancelAll sets the status to XMLRPC_E_REQUEST_CANCELLED and signals the slot's done
            // event.
            m_table.CancelAll();
            EXPECT_TRUE(call.slot->GetDoneEvent().IsSignalled()) << c.name;
        } else {
            CGoXmlDocument first;
            if (c.answerFirst) MakeAnswer(first, id, 0);
            m_table.CompleteRequest(m_context.Get(), call.slot, c.first, FALSE, &first);
        }
        EXPECT_EQ(c.status, call.slot->GetStatus()) << c.name;
        if (c.logged != nullptr) {
            EXPECT_NE(std::string::npos, log.Take().find(c.logged)) << c.name;
        }

        // A late answer keeps the outcome, is logged, and never reaches the
        // caller's document.
        CGoXmlDocument late;
        MakeAnswer(late, id, E_ACCESSDENIED);
        // The late call returns the status settled first, not the E_ACCESSDENIED the late answer
        // carries.
        EXPECT_EQ(c.status, m_table.CompleteRequest(m_context.Get(), call.slot, S_OK, FALSE, &late)) << c.name;
        EXPECT_EQ(c.status, call.slot->GetStatus()) << c.name;
        EXPECT_NE(std::string::npos, log.Take().find("SendXmlRpcRequest: Broken XmlRpc request.")) << c.name;
        CGoXmlTag* response = nullptr;
        // Only the answer case has a response element, and the late error never adds to it; the
        // other cases have no response element at all.
        if (CGoXmlRpcClientContext::GetResponse(&call.response, &response) == S_OK) {
            EXPECT_EQ(nullptr, response->FindChild("error")) << c.name;
        } else {
            EXPECT_FALSE(c.answerFirst) << c.name;
        }
        m_table.ReleaseRequest(call.slot);
        // A freed slot takes no outcome, so CompleteRequest reports E_FAIL.
        EXPECT_EQ(E_FAIL, m_table.CompleteRequest(m_context.Get(), call.slot, S_OK, FALSE));  // free now
    }
}

TEST_F(GoXmlRpcRequestTableTest, CompletionAfterCancelAllKeepsTheCancelAndRunsTheCallbackOnce)
{
    vmtest::TestLogCapture log;
    CallBackRecord record;
    auto* callback = new AsynchRpcRequestCallBack(new TestCallBack(record));
    PendingCall call;
    ASSERT_EQ(S_OK, Register(call, 1000, callback));
    EXPECT_EQ(2, call.slot->GetUseCount());  // the sender and the call's record
    CGoXmlRpcOutputPacket* packet = call.slot->GetOutputPacket();

    m_table.CancelAll();
    // CancelAll runs the callback at once and reports the cancel as not synchronous.
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, record.result);
    EXPECT_EQ(FALSE, record.synchronous);
    EXPECT_TRUE(packet->IsCancelled());
    EXPECT_EQ(1, call.slot->GetUseCount());  // the finished callback let go of its record

    CGoXmlRpcPendingRequest* delivery = nullptr;
    ASSERT_TRUE(m_table.FindRequest(call.slot->GetRequestId(), &delivery));
    // A delivery after the cancel still finds the slot, since the sender holds it, but only logs
    // and returns the cancel.
    EXPECT_EQ(XMLRPC_E_REQUEST_CANCELLED, m_table.CompleteRequest(m_context.Get(), delivery, S_OK, FALSE));
    EXPECT_NE(std::string::npos, log.Take().find("SendXmlRpcRequest: Broken XmlRpc request."));
    m_table.ReleaseRequest(delivery);
    m_table.ReleaseRequest(call.slot);
    // The callback has already run, so neither the late delivery nor the releases run it again.
    EXPECT_EQ(1, record.calls);
}

TEST_F(GoXmlRpcRequestTableTest, ACallbackWhoseRequestEndsWithoutAnswerHearsFailure)
{
    CallBackRecord record;
    auto* callback = new AsynchRpcRequestCallBack(new TestCallBack(record));
    // The test's own reference keeps the callback object alive after the table is done with it, so
    // that Release can be called at the end.
    callback->AddRef();
    PendingCall call;
    ASSERT_EQ(S_OK, Register(call, 1000, callback));
    callback->SetAsynchRequest(nullptr);  // the call's record lets go of the slot
    EXPECT_EQ(1, call.slot->GetUseCount());
    // With the callback's hold gone, this release is the last use, so the table fails the callback
    // with E_FAIL.
    m_table.ReleaseRequest(call.slot);  // the last use: nobody will answer now
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(E_FAIL, record.result);
    callback->Release();
}

// Delivery, cancel, detach and the senders' releases race; each callback
// still runs (or is abandoned) exactly once, and everything is freed.
TEST_F(GoXmlRpcRequestTableTest, CompleteCancelDetachAndReleaseFromManyThreadsRunEachCallbackOnce)
{
    vmtest::TestLogCapture log;
    vmtest::TestLiveObjects live;
    constexpr int kCalls = 300;
    std::vector<CallBackRecord> records(kCalls);
    std::vector<PendingCall> calls(kCalls);
    std::vector<LONG> ids(kCalls);
    // Held so the detach thread can still reach each request after its sender has released the
    // slot.
    std::vector<CGoRefPtr<AsynchRpcRequest>> requests(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        auto* callback = new AsynchRpcRequestCallBack(new TestCallBack(records[i]));
        ASSERT_EQ(S_OK, Register(calls[i], 1000, callback));
        ids[i] = calls[i].slot->GetRequestId();
        requests[i] = callback->GetAsynchRequest();
    }

    // Every thread spins on go, so all four start their loops as close together as possible.
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // the peer answers everything
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kCalls; ++i) {
            CGoXmlRpcPendingRequest* slot = nullptr;
            // The id may already be gone if the sender released the slot; a miss is skipped.
            if (!m_table.FindRequest(ids[i], &slot)) continue;
            CGoXmlDocument answer;
            MakeAnswer(answer, ids[i], 0);
            m_table.CompleteRequest(m_context.Get(), slot, S_OK, FALSE, &answer);
            m_table.ReleaseRequest(slot);
        }
    });
    threads.emplace_back([&] {  // the caller gives every third call up
        while (!go) std::this_thread::yield();
        // A detached callback may end abandoned instead of run, and the final check counts either.
        for (int i = 0; i < kCalls; i += 3) requests[i]->DetachCallback();
    });
    threads.emplace_back([&] {  // the context closes midway
        while (!go) std::this_thread::yield();
        // Yielding first lets some answers land before the cancel.
        for (int i = 0; i < kCalls / 2; ++i) std::this_thread::yield();
        m_table.CancelAll();
    });
    threads.emplace_back([&] {  // the senders leave
        while (!go) std::this_thread::yield();
        // Going from the last call down, the senders' releases cross the peer's forward scan.
        for (int i = kCalls - 1; i >= 0; --i) m_table.ReleaseRequest(calls[i].slot);
    });
    go = true;
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kCalls; ++i) {
        // For every callback, calls plus abandons is exactly one.
        EXPECT_EQ(1, records[i].calls + records[i].abandons) << i;
    }
    // Dropping the held requests lets go of the last uses of the slots.
    requests.clear();
    for (const PendingCall& call : calls) EXPECT_EQ(0, call.slot->GetUseCount());
    // Two documents per PendingCall are all that may stay live; any other live object was leaked.
    EXPECT_EQ(2 * kCalls, live.Live());  // only the calls' own request and response documents
}

}  // namespace
