// Writes a context's queued documents to its blocking socket, one per run,
// re-posting itself until the queue is empty; at most one posting is
// outstanding, so writes on one socket never overlap. Packets wait while no
// socket is attached; attaching one starts the writing. A failed write puts
// the packet back at the front, lets the socket go and reports the broken
// connection once; the writing resumes with the next socket (at once when
// one was attached during the failed write). A packet's write ends
// (EndWrite) when it is written, or when the job stops or goes and its last
// try fails.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/xmlrpc/context/ClientContextTransaction.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <deque>

class CGoBasePacket;
class CSocketHolder;

class CSocketWriteJobTransaction : public CClientContextTransaction {
public:
    explicit CSocketWriteJobTransaction(CGoXmlRpcClientContext* context);
    // Flush.
    ~CSocketWriteJobTransaction() override;

    // Keeps the holder (a reference added) in place of the old one and
    // enables the job; waiting packets are posted.
    void SetSocket(CSocketHolder* holder);
    // Queues the packet, taking over the caller's reference on it.
    void Push(CGoBasePacket* packet, bool atFront = false);
    // Only while it is that one, when named.
    void ReleaseSocket(const CSocketHolder* only = nullptr);
    // Disables the job and flushes.
    void Stop();
    // Disables the job and lets the socket go without writing: the queued
    // packets come back, for the caller to end outside its locks (EndUnsent).
    std::deque<CGoBasePacket*> StopUnsent();
    // Each packet's write ends as one without a socket does (logged, E_FAIL),
    // and the packet is released.
    void EndUnsent(const std::deque<CGoBasePacket*>& packets);
    // Writes out every queued packet (without a socket each is logged and
    // dropped), then forgets the socket.
    void Flush();
    // The holder with a reference added, or null.
    CSocketHolder* GetSocket();
    bool WriteToSocket(CGoBasePacket* packet);

    int Execute() override;
    void Abandon() override;

    // For checks.
    LONG GetPosted();
    std::size_t GetQueuedCount();

private:
    // Counts a posting when below the maximum; under the lock.
    bool CountPostingLocked() REQUIRES(m_lock);
    // Posts a counted posting with its reference; a refused one is uncounted.
    void Post();
    void EndPosting();
    void LogNoSocket();

    CGoCriticalSection m_lock;
    std::deque<CGoBasePacket*> m_queue GUARDED_BY(m_lock);
    LONG m_posted GUARDED_BY(m_lock) = 0;
    LONG m_maximumPosted GUARDED_BY(m_lock) = 1;
    bool m_enabled GUARDED_BY(m_lock) = false;
    CSocketHolder* m_socket GUARDED_BY(m_lock) = nullptr;
};
