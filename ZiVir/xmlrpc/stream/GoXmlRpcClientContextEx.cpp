/*
 * Runs a client context's XML-RPC traffic over one attached connection stream. OpenContext has the
 * manager build a stream and connects it, SetStream and DeactivateBroken swap or drop it under the
 * stream lock, and the read and write calls run document operations on it through
 * RunDocumentOperation. Outgoing documents, both responses and requests, pass through one output
 * queue. PostOutputPacket posts a packet at once when none is out and queues the rest, and
 * SendNextOutputPacket posts the next after each one. m_outputIdle is reset while a packet is out
 * and set when the queue drains or the context closes, for WaitOutputIdle. Close empties the
 * queue, abandoning its packets, and closes the stream.
 */
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcTimeout.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"
#include "ZiVir/xmlrpc/stream/GoCB_ClientReadXmlDocument.h"
#include "ZiVir/xmlrpc/stream/GoCB_ClientStreamConnect.h"
#include "ZiVir/xmlrpc/stream/GoCB_ClientWriteXmlDocument.h"
#include "ZiVir/xmlrpc/stream/GoCB_ContextOpenContext.h"
#include "ZiVir/xmlrpc/stream/GoCB_DoXmlRpcRequest.h"
#include "ZiVir/xmlrpc/stream/GoCB_XmlRpcOutputPacket.h"
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"

namespace {

// The source name given when a caught structured exception is reported.
constexpr const char* kContextExSource = "GoXmlRpcEx";

}  // namespace

CGoXmlRpcClientContextEx::CGoXmlRpcClientContextEx(CGoReactorBase* reactor, CGoXmlRpcContextEventHandler* eventHandler)
    : CGoXmlRpcClientContext(eventHandler), m_reactor(reactor)
{}

CGoXmlRpcClientContextEx::~CGoXmlRpcClientContextEx()
{
    // Each queued packet carries the reference PostOutputPacket added; it is abandoned here
    // instead of written.
    for (CGoXmlRpcOutputPacket* packet : m_queue) packet->Abandon();
}

HRESULT CGoXmlRpcClientContextEx::OpenContext(const CGoConnectionInfo& connectionInfo, CGoCallBackBase* callback)
{
    // An empty address fails before any stream exists, and the callback still hears E_FAIL.
    if (connectionInfo.m_Address.empty()) {
        GoLogErrorText("CGoXmlRpcClientContextEx::OpenContext : connectionInfo.m_Address = NULL");
        if (callback != nullptr) callback->CallBack(E_FAIL, FALSE);
        return E_FAIL;
    }
    // The context takes the record's address, port and version check before the connect, so they
    // stay set even when it fails.
    SetAddress(connectionInfo.m_Address);
    SetPort(connectionInfo.m_Port);
    SetCheckVersion(connectionInfo.m_CheckVersion);
    CGoXmlRpcManagerBase* manager = GetManager();
    // Adopt takes over the reference NewStream returns, and this call gives it back when it
    // returns.
    const auto stream = CGoRefPtr<CGoStream>::Adopt(manager != nullptr ? manager->NewStream(connectionInfo) : nullptr);
    if (!stream) {
        GoLogErrorText("CGoXmlRpcClientContextEx::OpenContext : NewStream failed");
        if (callback != nullptr) callback->CallBack(E_FAIL, FALSE);
        return E_FAIL;
    }
    // The open step is built first and chained as the connect's continuation, so it runs with the
    // connect's result and its document.
    auto* open = new CGoCB_ContextOpenContext(callback, stream.Get(), GetReactor(), this, connectionInfo);
    // An event handler alone also makes the open asynchronous; only with neither is the connect
    // waited for and the open step run here with its result and the synchronous flag.
    if (callback != nullptr || GetEventHandler() != nullptr) {
        return ConnectStream(open->GetDocument(), stream.Get(), connectionInfo, open);
    }
    return open->CallBack(ConnectStream(open->GetDocument(), stream.Get(), connectionInfo, nullptr), TRUE);
}

HRESULT CGoXmlRpcClientContextEx::ConnectStream(CGoXmlDocument* document, CGoStream* stream,
                                                const CGoConnectionInfo& record, CGoCallBackBase* continuation)
{
    // The one continuation serves both modes: asynchronously the stream's connect ends it,
    // synchronously it is called here with Connect's result. The connect is bounded by the
    // read/write time-out.
    auto* connected = new CGoCB_ClientStreamConnect(continuation, stream, GetReactor(), this, document);
    const auto timeout = static_cast<DWORD>(GetReadWriteTimeout());
    if (continuation != nullptr) return stream->Connect(record, timeout, connected);
    return connected->CallBack(stream->Connect(record, timeout, nullptr), TRUE);
}

bool CGoXmlRpcClientContextEx::WaitOutputIdle(DWORD timeoutMs) { return m_outputIdle.Wait(timeoutMs) == WAIT_OBJECT_0; }

HRESULT CGoXmlRpcClientContextEx::Close()
{
    // The base close runs before the queue is dropped, as PostOutputPacket relies on.
    const HRESULT hr = CGoXmlRpcClientContext::Close();
    std::deque<CGoXmlRpcOutputPacket*> dropped;
    {
        CGoAutoLock lock(&m_queueLock);
        // The queue is swapped out under the lock and its packets abandoned outside it, so their
        // completions run without the queue lock.
        dropped.swap(m_queue);
    }
    for (CGoXmlRpcOutputPacket* packet : dropped) packet->Abandon();
    // Waiters in WaitOutputIdle are released even when a packet was still out.
    m_outputIdle.Set();
    CGoStream* stream = nullptr;
    // GetStream added a reference, which is given back after the close.
    if (SUCCEEDED(GetStream(&stream))) {
        stream->Close();
        stream->Release();
    }
    return hr;
}

HRESULT CGoXmlRpcClientContextEx::Reopen()
{
    // A server's context has no endpoint of its own: its record names the
    // pipe it listens on, and a connection there would reach itself. Its
    // client comes back through the listener, by cookie.
    if (!IsClient()) return E_FAIL;
    CGoStream* stream = nullptr;
    if (FAILED(GetStream(&stream))) return E_FAIL;
    // The record is copied before the reference goes; a synchronous OpenContext (no callback) then
    // connects a new stream from it.
    const CGoConnectionInfo record = stream->GetConnectionInfo();
    stream->Release();
    return OpenContext(record, nullptr);
}

void CGoXmlRpcClientContextEx::SetStream(CGoStream* stream)
{
    CGoRefPtr<CGoStream> previous;  // given back after the lock
    CGoAutoLock lock(&m_streamLock);
    // Setting the attached stream again changes nothing and does not close it.
    if (stream == m_stream.Get()) return;
    // A replaced stream is done with: its read loop ends, and its peer, if
    // still there, is not left waiting on it.
    if (m_stream) m_stream->Close();
    // Locals are destroyed in reverse order of declaration, so previous outlives the lock guard.
    previous = std::move(m_stream);
    m_stream = stream;
    if (stream != nullptr) {
        const CGoConnectionInfo record = stream->GetConnectionInfo();
        SetAddress(record.m_Address);
        SetPort(record.m_Port);
    }
    // The active flag follows whether a stream is attached.
    SetActive(stream != nullptr);
}

bool CGoXmlRpcClientContextEx::DeactivateBroken(const CGoRefCounter* broken)
{
    CGoRefPtr<CGoStream> released;  // given back after the lock
    CGoAutoLock lock(&m_streamLock);
    // A null argument deactivates whatever is attached; a stream that is no longer the attached
    // one changes nothing and gives false.
    if (broken != nullptr && broken != m_stream.Get()) return false;
    // When ClearActive reports nothing cleared, the call gives false and the stream stays.
    if (!ClearActive()) return false;
    // A client keeps its stream, for Reopen to read the record from; a server's stream is closed
    // and detached.
    if (!IsClient() && m_stream) {
        m_stream->Close();
        released = std::move(m_stream);
    }
    return true;
}

HRESULT CGoXmlRpcClientContextEx::GetStream(CGoStream** stream)
{
    CGoAutoLock lock(&m_streamLock);
    *stream = m_stream.Get();
    if (*stream == nullptr) return E_FAIL;
    (*stream)->AddRef();
    return S_OK;
}

HRESULT CGoXmlRpcClientContextEx::ProcessXmlRpcRequest(CGoXmlDocument* request, CGoXmlTag* element)
{
    // A refused request still reports S_OK, and no response is produced.
    if (RefusesRequests()) return S_OK;
    // The scope marks the context's cookie as current while the request is answered.
    CGoCurrentContextScope current(GetCookie());
    // done owns the response document that ServeRequest fills.
    auto* done = new CGoCB_DoXmlRpcRequest(nullptr, this);
    return ServeRequest(request, element, done, done->GetResponse());
}

HRESULT CGoXmlRpcClientContextEx::ServeRequest(CGoXmlDocument* request, CGoXmlTag* element, CGoCallBackBase* done,
                                               CGoXmlDocument& response)
{
    HRESULT hr = S_OK;
    bool handedOver = false;
    try {
        CGoFaultGuard guard;
        LONG timeout = 0;
        hr = AnswerRequest(request, element, response, &timeout);
        // A time-out of 0 from AnswerRequest means no response packet: done finishes at once with
        // the result.
        if (timeout == 0) {
            handedOver = true;
            done->CallBack(hr, FALSE);
            return hr;
        }
        // From here the packet gives done its completion.
        auto* packet = new CGoXmlRpcOutputPacket(done, this, &response, timeout);
        handedOver = true;
        PostOutputPacket(packet);
        // PostOutputPacket took its own reference, and this gives back the one from new.
        packet->Release();
    } catch (CGoStructuredException& e) {
        // A fault before the hand-over leaves hr as it was and done to be abandoned below.
        e.Report(kContextExSource, __LINE__);
    }
    if (!handedOver) done->Abandon();
    return hr;
}

HRESULT CGoXmlRpcClientContextEx::SendXmlRpcRequest(CGoXmlDocument* request, CGoXmlDocument* response, int timeout,
                                                    AsynchRpcRequestCallBack* callback)
{
    // The time-out is stamped before it reaches the request table; 0 sends without waiting.
    const int stamped = GoStampedXmlRpcTimeoutEx(timeout);
    CGoXmlRpcPendingRequest* slot = nullptr;
    HRESULT hr = RegisterOutgoingRequest("CGoXmlRpcClientContextEx::SendXmlRpcRequest", request, response, stamped,
                                         callback, slot);
    if (FAILED(hr)) return hr;
    CGoXmlRpcRequestTable& table = GetRequestTable();
    // The request's packet goes through the same queue as responses, so documents leave one at a
    // time.
    PostOutputPacket(slot->GetOutputPacket());
    if (stamped != 0 && callback == nullptr) {
        // A synchronous caller waits on the slot's done event; a wait that ends any other way
        // completes the request with E_FAIL itself.
        const DWORD waited = slot->GetDoneEvent().Wait(GoXmlRpcWaitTime(stamped));
        if (waited != WAIT_OBJECT_0) {
            table.CompleteRequest(this, slot, E_FAIL, FALSE);
            GoLogErrorText("CGoXmlRpcClientContextEx::SendXmlRpcRequest() : WaitForSingleObject(", stamped,
                           ") = ", waited);
        }
        hr = slot->GetStatus();
    }
    // The slot from RegisterOutgoingRequest is released on each path after a successful
    // registration.
    table.ReleaseRequest(slot);
    return hr;
}

template <class Continuation, class Operation>
HRESULT CGoXmlRpcClientContextEx::RunDocumentOperation(CGoCallBackBase* callback, int timeout, Operation operation,
                                                       const CGoStream* loopStream)
{
    // -1 takes the context's read/write time-out.
    if (timeout == -1) timeout = GetReadWriteTimeout();
    CGoStream* stream = nullptr;
    const HRESULT attached = GetStream(&stream);
    // Adopt takes over GetStream's reference, so the stream stays while the operation starts.
    const auto held = CGoRefPtr<CGoStream>::Adopt(stream);
    if (loopStream != nullptr && stream != loopStream) {
        // The loop's stream was replaced: the loop of the new one reads it.
        callback->Abandon();
        return S_FALSE;
    }
    // No stream attached: the callback hears E_FAIL at once with the synchronous flag.
    if (FAILED(attached)) {
        if (callback != nullptr) callback->CallBack(E_FAIL, TRUE);
        return E_FAIL;
    }
    // The continuation wraps the caller's callback: in synchronous mode it gets the operation's
    // result below, in asynchronous mode the operation ends it.
    auto* continuation = new Continuation(callback, stream, GetReactor(), this);
    // A broken stream fails through the continuation before any I/O.
    if (stream->IsBroken()) {
        continuation->CallBack(E_FAIL, TRUE);
        return E_FAIL;
    }
    // The continuation is passed on only when a callback was given, which makes the operation
    // asynchronous.
    const HRESULT hr =
        operation(*continuation, stream, static_cast<DWORD>(timeout), callback != nullptr ? continuation : nullptr);
    if (callback == nullptr) continuation->CallBack(hr, TRUE);
    return hr;
}

HRESULT CGoXmlRpcClientContextEx::ReadXmlDocument(CGoCallBackBase* callback, int timeout)
{
    return RunDocumentOperation<CGoCB_ClientReadXmlDocument>(
        callback, timeout,
        [this](CGoCB_ClientReadXmlDocument& read, CGoStream* stream, DWORD wait, CGoCallBackBase* continuation) {
            return GoReadXmlDocument(read.GetDocument(), stream, wait, GetByteCounter(), continuation);
        });
}

HRESULT CGoXmlRpcClientContextEx::ReadLoopDocument(CGoStream* stream, CGoCallBackBase* callback)
{
    // The read loop's read: as ReadXmlDocument with the default time-out, but given up with
    // S_FALSE once stream is no longer the attached one.
    return RunDocumentOperation<CGoCB_ClientReadXmlDocument>(
        callback, -1,
        [this](CGoCB_ClientReadXmlDocument& read, CGoStream* attached, DWORD wait, CGoCallBackBase* continuation) {
            return GoReadXmlDocument(read.GetDocument(), attached, wait, GetByteCounter(), continuation);
        },
        stream);
}

HRESULT CGoXmlRpcClientContextEx::WriteXmlDocument(CGoXmlDocument* document, CGoCallBackBase* callback, int timeout)
{
    return RunDocumentOperation<CGoCB_ClientWriteXmlDocument>(
        callback, timeout,
        [this, document](CGoCB_ClientWriteXmlDocument&, CGoStream* stream, DWORD wait, CGoCallBackBase* continuation) {
            return GoWriteXmlDocument(*document, stream, wait, GetByteCounter(), continuation);
        });
}

void CGoXmlRpcClientContextEx::PostOutputPacket(CGoXmlRpcOutputPacket* packet)
{
    CGoXmlRpcOutputPacket* post = nullptr;
    bool drop = false;
    {
        CGoAutoLock lock(&m_queueLock);
        // The reference added here goes with the packet: the pool's post takes it, the queue holds
        // it, or Abandon gives it up.
        packet->AddRef();
        if (IsClosing()) {
            // Close has dropped the queue (or is about to, under this lock,
            // after it set the flag): nothing more goes out.
            drop = true;
        } else if (m_OutputPacketTransactionCount == 0) {
            m_OutputPacketTransactionCount = 1;
            // Reset while a packet is out, so WaitOutputIdle waits for the queue to drain.
            m_outputIdle.Reset();
            post = packet;
        } else {
            m_queue.push_back(packet);
        }
    }
    // Abandoning and posting run after the lock is left, so a packet's completion can take it
    // again.
    if (drop) {
        packet->Abandon();
    } else {
        // post is null when the packet was queued, and Post then does nothing.
        Post(post);
    }
}

void CGoXmlRpcClientContextEx::SendNextOutputPacket()
{
    // A closing context posts nothing more; Close drops the queue.
    if (IsClosing()) return;
    Post(TakeNextPacket());
}

CGoXmlRpcOutputPacket* CGoXmlRpcClientContextEx::TakeNextPacket()
{
    CGoAutoLock lock(&m_queueLock);
    // Ends the packet that was out; a count other than 1 means no packet was out and is logged.
    if (m_OutputPacketTransactionCount == 1) {
        m_OutputPacketTransactionCount = 0;
    } else {
        GoLogErrorText("CGoXmlRpcClientContextEx::SendNextOutputPacket[m_OutputPacketTransactionCount=",
                       m_OutputPacketTransactionCount, "] failed");
    }
    if (m_OutputPacketTransactionCount != 0) {
        GoLogErrorText("CGoXmlRpcClientContextEx::SendNextOutputPacket[m_OutputPacketTransactionCount=",
                       m_OutputPacketTransactionCount, "] failed");
        return nullptr;
    }
    // An empty queue leaves the count at 0 and sets idle, so the next PostOutputPacket posts at
    // once.
    if (m_queue.empty()) {
        m_outputIdle.Set();
        return nullptr;
    }
    CGoXmlRpcOutputPacket* next = m_queue.front();
    m_queue.pop_front();
    m_OutputPacketTransactionCount = 1;
    return next;
}

void CGoXmlRpcClientContextEx::Post(CGoXmlRpcOutputPacket* packet)
{
    // The post hands the packet's reference to the pool; a packet the pool
    // refuses is never written, and the queue moves on as after a write.
    while (packet != nullptr && FAILED(GoPostTransaction(packet))) {
        packet->Abandon();
        // A refused packet ends its turn, so the next queued one is tried until one posts or the
        // queue is empty.
        packet = TakeNextPacket();
    }
}

HRESULT CGoXmlRpcClientContextEx::WriteOutputPacket(CGoXmlRpcOutputPacket& packet, HRESULT hr)
{
    // written ends the packet however the write goes, including a failure from before it.
    auto* written = new CGoCB_XmlRpcOutputPacket(&packet);
    if (FAILED(hr)) {
        written->CallBack(hr, FALSE);
        return hr;
    }
    // A one-way request (0) or one without limit (-1) still needs a bound
    // for its writes: the buffer must not be reused while a write of it
    // waits.
    const int timeout = packet.GetTimeout() > 0 ? packet.GetTimeout() : -1;
    return WriteXmlDocument(&packet.GetDocument(), written, timeout);
}

LONG CGoXmlRpcClientContextEx::GetOutputPacketTransactionCount()
{
    CGoAutoLock lock(&m_queueLock);
    // Read under the queue lock, a value that is consistent at the time of the call.
    return m_OutputPacketTransactionCount;
}

std::size_t CGoXmlRpcClientContextEx::GetQueuedPacketCount()
{
    // Read under the queue lock, like the count above.
    CGoAutoLock lock(&m_queueLock);
    return m_queue.size();
}
