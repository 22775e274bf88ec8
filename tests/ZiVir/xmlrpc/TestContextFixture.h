// What client context tests share, on top of the stream tests' pool, reactor
// and owner: stream contexts made by the owner's context array and attached
// to connected pipes, helpers for a raw peer at the other end (it reads and
// writes whole documents itself), an event handler on the owner that
// records every state notification and lets a test wait for one, and a way
// to let the pool finish what was posted.
#pragma once

#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"
#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/CountingGuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vmtest {

class NotificationRecorder : public CGoXmlRpcEventHandler {
public:
    void OnSignalSet(DWORD) override {}
    void OnSignalCleared(DWORD) override {}
    HRESULT OnNotify(XMLRPCNOTIFYINFO* info) override
    {
        const std::unique_ptr<XMLRPCNOTIFYINFO> owned(info);
        std::function<void(LONG, LONG)> hook;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_received.emplace_back(info->state, info->code);
            hook = onNotify;
        }
        m_changed.notify_all();
        if (hook) hook(info->state, info->code);
        return S_OK;
    }

    // Whether the notification came within 5 s.
    bool WaitFor(LONG state, LONG code)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(5), [&] { return CountLocked(state, code) > 0; });
    }
    int Count(LONG state, LONG code)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return CountLocked(state, code);
    }

    // Runs after each notification is recorded, on the notifying thread; set
    // it before the notifications it is for.
    std::function<void(LONG, LONG)> onNotify;

private:
    int CountLocked(LONG state, LONG code)
    {
        int count = 0;
        for (const auto& [s, c] : m_received) count += s == state && c == code ? 1 : 0;
        return count;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<LONG, LONG>> m_received;
};

class ContextTest : public StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        m_events = CGoRefPtr<NotificationRecorder>::Adopt(new NotificationRecorder);
        m_owner->SetEventHandler(m_events.Get());
        m_defaultTimeout = GoGetDefaultXmlRpcTimeout();
        for (int delay = 0; delay < kGoXmlRpcDelayCount; ++delay) {
            m_delays.push_back(GoGetXmlRpcDelay(static_cast<GoXmlRpcDelay>(delay)));
        }
    }
    void TearDown() override
    {
        if (m_owner) m_owner->Shutdown(nullptr);
        SetDefaultXmlRpcTimeout(m_defaultTimeout);
        for (int delay = 0; delay < kGoXmlRpcDelayCount; ++delay) {
            GoSetXmlRpcDelay(static_cast<GoXmlRpcDelay>(delay), m_delays[delay]);
        }
        StreamTest::TearDown();
    }

    CGoRefPtr<CGoXmlRpcClientContextEx> NewContext(bool client = true)
    {
        CGoXmlRpcClientContextEx* context = nullptr;
        EXPECT_EQ(S_OK, m_owner->GetContextArray().CreateClientContextEx(m_owner.Get(), client, &context,
                                                                         m_reactor.Get(), nullptr));
        return CGoRefPtr<CGoXmlRpcClientContextEx>::Adopt(context);
    }
    // The context takes the stream; its read loop runs unless told not to.
    void Attach(CGoXmlRpcClientContextEx* context, CGoPipeStream* stream, bool readLoop = true)
    {
        context->SetStream(stream);
        if (readLoop) stream->StartResponseLoop(context, m_reactor.Get());
    }
    // A new pipe: a context on its client end, the raw peer's stream on the
    // other.
    void Open(const char* name, CGoRefPtr<CGoXmlRpcClientContextEx>& context, CGoRefPtr<CGoPipeStream>& peer,
              bool client = true)
    {
        CGoRefPtr<CGoPipeStream> mine;
        Connect(name, mine, peer);
        context = NewContext(client);
        Attach(context.Get(), mine.Get());
    }

    // A new pipe with a context on each end.
    void OpenPair(const char* name, CGoRefPtr<CGoXmlRpcClientContextEx>& client,
                  CGoRefPtr<CGoXmlRpcClientContextEx>& server)
    {
        CGoRefPtr<CGoPipeStream> clientEnd;
        CGoRefPtr<CGoPipeStream> serverEnd;
        Connect(name, clientEnd, serverEnd);
        client = NewContext(true);
        server = NewContext(false);
        Attach(client.Get(), clientEnd.Get());
        Attach(server.Get(), serverEnd.Get());
    }

    // Returns once every worker has finished what it took before this call.
    static void DrainPool()
    {
        // The barriers are counted objects too: the drain ends once they
        // are gone.
        struct Barrier : CGoTransaction {
            Barrier(std::shared_ptr<std::latch> all, std::shared_ptr<std::latch> gone)
                : m_all(std::move(all)), m_gone(std::move(gone))
            {}
            int Execute() override
            {
                const std::shared_ptr<std::latch> gone = m_gone;
                m_all->arrive_and_wait();
                Release();
                gone->count_down();
                return 0;
            }
            std::shared_ptr<std::latch> m_all;
            std::shared_ptr<std::latch> m_gone;
        };
        auto all = std::make_shared<std::latch>(kWorkers + 1);
        auto gone = std::make_shared<std::latch>(kWorkers);
        for (int i = 0; i < kWorkers; ++i) ASSERT_EQ(S_OK, GoPostTransaction(new Barrier(all, gone)));
        all->arrive_and_wait();
        gone->wait();
    }

public:
    // The raw peer's side.
    static void MakeRequest(CGoXmlDocument& request, const char* method, const GUID& classId = CountingGuid())
    {
        CGoXmlTag* call = nullptr;
        CGoXmlRpcClientContext::CreateRequest(&request, classId, method, &call);
    }
    static CGoXmlTag* RequestOf(const CGoXmlDocument& document)
    {
        return document.GetBody() != nullptr ? document.GetBody()->FindChild("XmlRpcRequest") : nullptr;
    }
    static LONG Attribute(CGoXmlTag* element, const char* name)
    {
        LONG value = -99;
        GoXmlGetAttrLong(element, name, &value, -99);
        return value;
    }
    static std::string Method(const CGoXmlDocument& request)
    {
        std::string method;
        GoXmlGetAttrString(RequestOf(request), "method", method, "");
        return method;
    }
    // An answer to the request id carrying the text as "Echo".
    static void MakeAnswer(CGoXmlDocument& answer, LONG requestId, const char* text)
    {
        CGoXmlTag* response = nullptr;
        CGoXmlRpcClientContext::CreateResponse(requestId, &answer, &response);
        GoXmlWriteString(response, "Echo", text);
    }
    static std::string Echo(const CGoXmlDocument& answer)
    {
        CGoXmlTag* response = nullptr;
        std::string text;
        if (SUCCEEDED(CGoXmlRpcClientContext::GetResponse(const_cast<CGoXmlDocument*>(&answer), &response))) {
            GoXmlReadString(response, "Echo", text, "");
        }
        return text;
    }
    static void PeerRead(CGoPipeStream* peer, CGoXmlDocument& document)
    {
        ASSERT_EQ(S_OK, GoReadXmlDocument(document, peer, 5000, nullptr, nullptr));
    }
    static void PeerWrite(CGoPipeStream* peer, const CGoXmlDocument& document)
    {
        ASSERT_EQ(S_OK, GoWriteXmlDocument(document, peer, 5000, nullptr, nullptr));
    }

protected:
    CGoRefPtr<NotificationRecorder> m_events;

private:
    int m_defaultTimeout = 0;
    std::vector<int> m_delays;
};

}  // namespace vmtest
