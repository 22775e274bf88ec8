// The client context of the blocking generation: one connection over one
// blocking TCP socket (CGoSocket), served by three jobs on the transaction
// pool: the write job writes queued documents one at a time, the read job
// reads a document whenever the manager's response work item sees data,
// and the input job serves each received document.
//
// OpenContext and Reopen connect and run the client greeting here, on the
// caller's thread; a server's context gets its socket from the manager's
// connection set-up. Activate attaches a socket to the jobs, Deactivate
// detaches it (a broken connection), Close stops the jobs for good.
//
// A send waits for its answer, its time-out or Close, whichever comes first:
// Close wakes it at once with XMLRPC_E_REQUEST_CANCELLED. With a callback
// the send is still synchronous and the callback hears the outcome once.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <deque>
#include <string>

class CGoBasePacket;
class CGoSocket;
class CProcessInputTransaction;
class CSocketHolder;
class CSocketReadJobTransaction;
class CSocketWriteJobTransaction;

class CGoXmlRpcSocketClientContext : public CGoXmlRpcClientContext {
public:
    // Creates the three jobs; nothing is attached yet.
    // Each job holds the context until Close lets the jobs go.
    explicit CGoXmlRpcSocketClientContext(CGoXmlRpcContextEventHandler* eventHandler = nullptr);
    ~CGoXmlRpcSocketClientContext() override;

    // Takes address, port and the version check from the record, connects
    // and greets (the record's time-out, when not 0, for the greeting) and
    // attaches the socket. The greeting's result; a callback hears it too.
    HRESULT OpenContext(const CGoConnectionInfo& connectionInfo, CGoCallBackBase* callback) override;
    // The base Close, then the read, input and write jobs stopped and let
    // go, and the attached socket with them (closed once nothing uses it,
    // though the context may be held on).
    HRESULT Close() override;
    // Connects and greets again at the stored address and port.
    HRESULT Reopen() override;
    HRESULT ProcessXmlRpcRequest(CGoXmlDocument* request, CGoXmlTag* element) override;
    HRESULT SendXmlRpcRequest(CGoXmlDocument* request, CGoXmlDocument* response, int timeout,
                              AsynchRpcRequestCallBack* callback) override;
    void QueueInputPacket(CGoBasePacket* packet) override;
    // The context and its jobs let the socket go (closed once nothing uses
    // it): the write job drops what it queued, and the packets' owners hear
    // it outside the attach lock.
    void Deactivate() override;
    // The holder of the attached socket with a reference added, or null.
    CSocketHolder* GetAttachedSocket();

    // Makes the context active on the socket (nothing once closing); a
    // server context takes the peer's address when it has none and tells
    // its sinks and the manager's handler state 2, code 1.
    void Activate(CSocketHolder* holder);
    // Queues the packet on the write job, taking over the caller's
    // reference; dropped once closing.
    void QueueOutputPacket(CGoBasePacket* packet);
    // The client greeting on a new socket to address and port; *socket gets
    // the connected socket (the caller's) when it returns 0.
    HRESULT Connect(const std::string& address, LONG port, CGoSocket** socket);

private:
    // The job with a reference added, or null once closed.
    template <class Job>
    Job* Hold(Job* CGoXmlRpcSocketClientContext::*job);
    // Connect, then Activate on the socket.
    HRESULT ConnectAndActivate();
    // Under the attach lock: the write job disabled without its socket,
    // its queued packets handed back unwritten in unsent for its EndUnsent
    // outside the lock (the job is returned with a reference, or null), and
    // the read job stopped without its socket.
    CGoRefPtr<CSocketWriteJobTransaction> DetachJobs(std::deque<CGoBasePacket*>& unsent) REQUIRES(m_attachLock);
    void LetAttachedSocketGo();
    // Only while the broken socket's holder (when named) is the attached
    // one, in one step with the change of active and the jobs letting it
    // go, so a socket attached meanwhile is never taken for it; the dropped
    // packets' owners hear it after that step.
    bool DeactivateBroken(const CGoRefCounter* broken) override;

    CGoCriticalSection m_jobLock;
    CSocketReadJobTransaction* m_readJob GUARDED_BY(m_jobLock) = nullptr;
    CSocketWriteJobTransaction* m_writeJob GUARDED_BY(m_jobLock) = nullptr;
    CProcessInputTransaction* m_inputJob GUARDED_BY(m_jobLock) = nullptr;
    // Orders attaching a socket with a break's check of it; held over the
    // jobs' changes, never over a notification.
    CGoCriticalSection m_attachLock;
    CSocketHolder* m_attached GUARDED_BY(m_attachLock) = nullptr;  // with a reference
};
