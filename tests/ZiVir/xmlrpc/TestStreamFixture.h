// What stream tests share: the transaction pool and a started reactor, a
// private pipe folder (VM_PIPE_DIR), a small stream owner standing in for
// the manager (it hands out the reactor and counts the listens and context
// releases it is asked for), a stream callback that records its outcome
// and signals it, and a hold on the accepts' test seam.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "ZiVir/xmlrpc/reactor/GoReactor.h"
#include "ZiVir/xmlrpc/stream/GoPipeStream.h"
#include "tests/support/TestPipeFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace vmtest {

struct StreamCallBackRecord {
    std::atomic<int> calls{0};
    std::atomic<HRESULT> result{S_FALSE};
    std::atomic<LONG> count{-2};
    std::atomic<BOOL> synchronous{-1};
    // Shared with the setter: a test may end the record while Set returns.
    std::shared_ptr<CGoKernelEvent> done = std::make_shared<CGoKernelEvent>(true, false);
};

class RecordingStreamCallBack : public CGoCB_StreamOperation {
public:
    RecordingStreamCallBack(StreamCallBackRecord& record, CGoStreamBase* stream, CGoReactorBase* reactor)
        : CGoCB_StreamOperation(nullptr, stream, reactor), m_record(record)
    {}
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        StreamCallBackRecord& record = m_record;
        const std::shared_ptr<CGoKernelEvent> done = record.done;
        record.result = hr;
        record.count = GetRet();
        record.synchronous = synchronous;
        ++record.calls;
        const HRESULT result = CGoCB_StreamOperation::CallBack(hr, synchronous);
        done->Set();  // after the release: the callback is gone once a test sees it
        return result;
    }

private:
    StreamCallBackRecord& m_record;
};

// Holds a call that took a stream's descriptor (GoSetStreamHoldHook) until
// released; entered tells that one is held. An unordered hold is released
// by ReleaseUnordered, a relaxed store that orders nothing: what the test
// did before it and what the held call does after stay unordered for
// ThreadSanitizer, as between two threads of the program.
class AcceptHold {
public:
    static constexpr DWORD kHoldMs = 10000;

    explicit AcceptHold(bool unordered = false) : m_unordered(unordered)
    {
        s_current = this;
        GoSetStreamHoldHook(&Hook);
    }
    ~AcceptHold()
    {
        GoSetStreamHoldHook(nullptr);
        s_current = nullptr;
    }
    AcceptHold(const AcceptHold&) = delete;
    AcceptHold& operator=(const AcceptHold&) = delete;

    CGoKernelEvent entered{true, false};
    CGoKernelEvent released{true, false};
    void ReleaseUnordered() { m_releasedUnordered.store(true, std::memory_order_relaxed); }

private:
    static void Hook()
    {
        AcceptHold* const current = s_current.load();
        if (current == nullptr) return;
        current->entered.Set();
        if (!current->m_unordered) {
            current->released.Wait(kHoldMs);
            return;
        }
        while (!current->m_releasedUnordered.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    const bool m_unordered;
    std::atomic<bool> m_releasedUnordered{false};
    // Read by the held call's thread.
    static inline std::atomic<AcceptHold*> s_current{nullptr};
};

class TestStreamOwner : public CGoXmlRpcManager {
public:
    explicit TestStreamOwner(CGoReactorBase* reactor) : m_reactor(reactor) {}
    CGoReactorBase* GetReactor() override { return m_reactor; }
    void ReleaseClientContext(CGoXmlRpcClientContext* context) override
    {
        ++releases;
        CGoXmlRpcManager::ReleaseClientContext(context);
    }
    HRESULT Listen(const CGoConnectionInfo& record) override
    {
        ++listens;
        if (!relisten) return S_OK;
        auto stream = CGoRefPtr<CGoPipeStream>::Adopt(new CGoPipeStream(this));
        lastListen = stream;
        return stream->Listen(record, listenCallback);
    }

    std::atomic<int> listens{0};
    std::atomic<int> releases{0};  // asked for by contexts and release transactions
    bool relisten = false;
    CGoCallBackBase* listenCallback = nullptr;
    CGoRefPtr<CGoPipeStream> lastListen;

private:
    CGoReactorBase* m_reactor;
};

class StreamTest : public testing::Test {
protected:
    static constexpr int kWorkers = 4;

    void SetUp() override
    {
        ASSERT_EQ(S_OK, GoStartTransactionSubsystem(kWorkers, kWorkers, 0));
        m_reactor = CGoRefPtr<CGoReactor>::Adopt(new CGoReactor(0));
        ASSERT_EQ(S_OK, m_reactor->Start());
        m_owner = CGoRefPtr<TestStreamOwner>::Adopt(new TestStreamOwner(m_reactor.Get()));
    }
    void TearDown() override
    {
        m_owner.Reset();
        if (m_reactor) m_reactor->Stop();
        m_reactor.Reset();
        GoStopTransactionSubsystem();
    }

    CGoRefPtr<CGoPipeStream> NewStream() { return CGoRefPtr<CGoPipeStream>::Adopt(new CGoPipeStream(m_owner.Get())); }
    static CGoConnectionInfo PipeRecord(const char* name)
    {
        CGoConnectionInfo record;
        record.m_Address = std::string("\\\\.\\pipe\\") + name;
        record.m_StreamType = kGoStreamTypePipe;
        return record;
    }
    // A connected pair: a client stream and the server's accepted stream.
    void Connect(const char* name, CGoRefPtr<CGoPipeStream>& client, CGoRefPtr<CGoPipeStream>& server)
    {
        StreamCallBackRecord listened;
        server = NewStream();
        ASSERT_EQ(S_OK, server->Listen(PipeRecord(name),
                                       new RecordingStreamCallBack(listened, server.Get(), m_reactor.Get())));
        client = NewStream();
        ASSERT_EQ(S_OK, client->Connect(PipeRecord(name), 0, nullptr));
        ASSERT_EQ(WAIT_OBJECT_0, listened.done->Wait(5000));
        ASSERT_EQ(S_OK, listened.result.load());
        CGoStream* accepted = nullptr;
        ASSERT_EQ(S_OK, server->Accept(&accepted, false));
        ASSERT_EQ(server.Get(), accepted);
        accepted->Release();
    }

    vmtest::ScopedPipeFolder m_pipes;
    CGoRefPtr<CGoReactor> m_reactor;
    CGoRefPtr<TestStreamOwner> m_owner;
};

}  // namespace vmtest
