// Reads a context's documents from its blocking socket. The manager's
// response work item polls the socket and queues a read when data came; a
// run reads one document, hands it to the input job and, while more data
// follows within the poll time, queues the next read itself; otherwise the
// socket goes back to the polled set. At most one posting is outstanding;
// the idle event is set whenever none is, and Stop waits for it.
//
// Each queued read carries a reference on the job and a use of the work
// item that queued it; the run passes both on to the next read or gives
// them back.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobBase.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <deque>

class CGoSocket;
class CSocketHolder;

class CSocketReadJobTransaction : public CSocketReadJobBase {
public:
    explicit CSocketReadJobTransaction(CGoXmlRpcClientContext* context);
    ~CSocketReadJobTransaction() override;

    // Keeps the holder (a reference added), polls its socket from now on
    // and joins the manager's work items; nothing once closed.
    void SetSocket(CSocketHolder* holder);
    // Lets the socket go (only while it is that one, when named); it is
    // polled no more.
    void InvalidateSocket(const CSocketHolder* only = nullptr);
    // Waits until no run is outstanding, then leaves the work items and
    // drops the queued reads. A later SetSocket starts the job again.
    void Stop();
    // Stop for good, letting the socket go: a socket set later, by a
    // connection attached while its context closes, is refused.
    void Close();
    void QueueRead(CResponseWorkItem* item) override;
    // The holder of the polled socket with a reference added, or null.
    CSocketHolder* GetSocketHolder();
    bool ReadFromSocket(CSocketHolder* holder);

    int Execute() override;
    void Abandon() override;

    bool WaitIdle(DWORD timeoutMs) { return m_idle.Wait(timeoutMs) == WAIT_OBJECT_0; }
    // How long a run waits for the next document's bytes; 100 ms.
    void SetPollTime(DWORD ms) { m_pollTime = ms; }

private:
    // One posting less; idle when none is left. Under the lock.
    void EndPostingLocked() REQUIRES(m_lock);
    // Posts the counted posting with its reference; a refused one ends.
    void Post();
    // What a queued read carries goes back.
    static void DropRead(CSocketReadJobTransaction* job, CResponseWorkItem* item);

    CGoCriticalSection m_lock;
    std::deque<CResponseWorkItem*> m_queue GUARDED_BY(m_lock);  // one entry per queued read
    LONG m_posted GUARDED_BY(m_lock) = 0;
    LONG m_maximumPosted GUARDED_BY(m_lock) = 1;
    bool m_enabled GUARDED_BY(m_lock) = false;
    bool m_closed GUARDED_BY(m_lock) = false;
    DWORD m_pollTime = 100;
    CGoKernelEvent m_idle{true, true};
    CSocketHolder* m_socket GUARDED_BY(m_lock) = nullptr;
};
