// The client context of the stream generation: one connection over a
// connection stream (CGoStream) whose I/O completes on a reactor. It sends
// requests and waits for their answers while it serves the requests the
// peer sends, all documents going out through one ordered queue with at most
// one write in progress; a read loop takes the peer's documents in, one at a
// time, and dispatches each on a pool worker while the next is being read.
//
// A stream is attached with SetStream, which makes the context active, and
// the read loop started with the stream's StartResponseLoop. A failed read
// or write flags the stream broken and reports the break (see
// ConnectionIsBrokenTransaction.h); requests waiting then end at their
// time-outs and new ones fail with XMLRPC_E_CONTEXT_NOT_ACTIVE. Close
// cancels what waits (XMLRPC_E_REQUEST_CANCELLED), drops what is queued and
// closes the stream.
//
// Threads: callers send from their own threads; writes, reads, dispatch and
// the queue's next packet run on pool workers. The stream lock guards the
// stream field, the queue lock the queue and the count of packets being
// written; neither is held during I/O, a wait or a callback, nor together.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/reactor/GoReactorBase.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <deque>

class CGoXmlRpcOutputPacket;

class CGoXmlRpcClientContextEx : public CGoXmlRpcClientContext {
public:
    // Holds the reactor (may be null) with a reference; no stream yet.
    explicit CGoXmlRpcClientContextEx(CGoReactorBase* reactor, CGoXmlRpcContextEventHandler* eventHandler = nullptr);
    ~CGoXmlRpcClientContextEx() override;

    // Opens a new stream of the record's type through the manager and runs
    // the connection greeting on it; once it worked the context takes the
    // stream and its read loop starts. With a callback, or an event handler
    // on the context, the callback hears the greeting's result (E_FAIL with
    // the flag clear for a record without address or a type without
    // stream); otherwise everything runs here and the result is returned.
    HRESULT OpenContext(const CGoConnectionInfo& connectionInfo, CGoCallBackBase* callback) override;
    // The base Close (closing, inactive, pending requests cancelled, state
    // notifications), then the queued packets dropped unwritten and the
    // stream closed; its reference stays until SetStream or destruction. 0.
    HRESULT Close() override;
    // A new connection for the attached stream's record (OpenContext without
    // callback); E_FAIL without stream, and for a server's context, which
    // has nothing to connect to.
    HRESULT Reopen() override;
    // The same stream again changes nothing. The attached stream is closed
    // (null leaves the context inactive); a new stream is held with a
    // reference, gives the context its address and port and makes it
    // active.
    void SetStream(CGoStream* stream) override;
    // Serves the peer's request unless the context is closing or the manager
    // suspended: the object of the request's class answers a two-way
    // request, whose answer is queued ("error" "Unknown interface." without
    // such an object, "Error while processing request" when it fails); a
    // one-way request is answered by nothing. The calling thread's context
    // cell holds the cookie meanwhile, -1 afterwards. The object's result,
    // or the creation's.
    HRESULT ProcessXmlRpcRequest(CGoXmlDocument* request, CGoXmlTag* element) override;
    // Stamps the request, takes its text (leaving the caller's document
    // empty) and queues it. Without callback a two-way request waits for its
    // answer (the response document then holds the whole answer) and
    // returns the request's status: 0, the peer's "error" code, E_FAIL at
    // the time-out or for an answer without "XmlRpcResponse", or
    // XMLRPC_E_REQUEST_CANCELLED when Close cancelled it. One-way requests
    // (time-out 0) and requests with a callback return 0 at once; the
    // callback hears the status. XMLRPC_E_CONTEXT_NOT_ACTIVE (the callback
    // too) while the context is inactive.
    HRESULT SendXmlRpcRequest(CGoXmlDocument* request, CGoXmlDocument* response, int timeout,
                              AsynchRpcRequestCallBack* callback) override;
    // Reads one document (time-out -1: the read/write time-out) and
    // dispatches it (see CGoCB_ClientReadXmlDocument). With a callback it
    // ends on a pool worker; without one here.
    HRESULT ReadXmlDocument(CGoCallBackBase* callback, int timeout) override;
    // As ReadXmlDocument with a callback, on the loop's stream while it is
    // the attached one; else the loop ends (S_FALSE, the callback
    // abandoned).
    HRESULT ReadLoopDocument(CGoStream* stream, CGoCallBackBase* callback) override;

    // Connects the stream and runs the client half of the greeting into the
    // document, under the continuation when given, else here (the
    // greeting's result).
    HRESULT ConnectStream(CGoXmlDocument* document, CGoStream* stream, const CGoConnectionInfo& record,
                          CGoCallBackBase* continuation);
    // Waits until nothing is queued or being written (at most the time-out);
    // true when that came.
    bool WaitOutputIdle(DWORD timeoutMs);

    // Writes one document (time-out -1: the read/write time-out); a failure
    // breaks the connection. With a callback it ends on a pool worker;
    // without one here. E_FAIL without stream or on a broken one.
    HRESULT WriteXmlDocument(CGoXmlDocument* document, CGoCallBackBase* callback, int timeout);
    // The attached stream with a reference added; E_FAIL and null without.
    HRESULT GetStream(CGoStream** stream);
    CGoReactorBase* GetReactor() const { return m_reactor.Get(); }

    // Hands the packet to the pool when no write is in progress, else queues
    // it (with a reference of the queue's) behind the others.
    void PostOutputPacket(CGoXmlRpcOutputPacket* packet);
    // A write is over: the next queued packet goes; nothing once closing.
    void SendNextOutputPacket() override;
    // Writes a posted packet's document with the packet's time-out when it
    // has one, else the read/write time-out; a cancelled packet (hr E_FAIL)
    // is only reported. The packet's owner hears the outcome.
    HRESULT WriteOutputPacket(CGoXmlRpcOutputPacket& packet, HRESULT hr) override;

    // Packets being written (0 or 1) and waiting.
    LONG GetOutputPacketTransactionCount();
    std::size_t GetQueuedPacketCount();

protected:
    // Only while the broken stream (when named) is the attached one, in one
    // step under the stream lock with the change of active, so a stream
    // attached meanwhile (the client came back) is never taken for the
    // broken one. A server's context then lets go of its broken stream (its
    // descriptor and buffers) at once: its client comes back through the
    // listener with a new stream, never on this one, so the reconnect checks
    // need only the context. A client's context keeps its stream, flagged
    // broken, whose record a Reopen connects to again.
    bool DeactivateBroken(const CGoRefCounter* broken) override;

private:
    // Counts one write less (logging a count that is not 1) and, with no
    // write left, takes the next waiting packet as the one being written.
    CGoXmlRpcOutputPacket* TakeNextPacket();
    // Hands a packet taken for writing to the pool; one the pool refuses is
    // dropped and the next taken in its place.
    void Post(CGoXmlRpcOutputPacket* packet);
    // The shape of a document read or write: the read/write time-out for
    // -1, the stream held for the call, the continuation made (and run at
    // once on a broken stream, or here when there is no callback). With a
    // loop's stream, only while that is the attached one (else S_FALSE,
    // the callback abandoned).
    template <class Continuation, class Operation>
    HRESULT RunDocumentOperation(CGoCallBackBase* callback, int timeout, Operation operation,
                                 const CGoStream* loopStream = nullptr);
    // Serves a request whose answer (for a two-way one) goes out through
    // done, which this call completes or hands over.
    HRESULT ServeRequest(CGoXmlDocument* request, CGoXmlTag* element, CGoCallBackBase* done, CGoXmlDocument& response);

    CGoRefPtr<CGoReactorBase> m_reactor;
    CGoCriticalSection m_streamLock;
    CGoRefPtr<CGoStream> m_stream GUARDED_BY(m_streamLock);
    CGoCriticalSection m_queueLock;
    std::deque<CGoXmlRpcOutputPacket*> m_queue GUARDED_BY(m_queueLock);
    LONG m_OutputPacketTransactionCount GUARDED_BY(m_queueLock) = 0;
    CGoKernelEvent m_outputIdle{true, true};  // set while nothing is queued or written
};
