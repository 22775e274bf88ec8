// What a response work item sees of a socket read job: the socket it polls,
// the job's place in the item's sets and the item that serves it, and the
// read it queues when the socket has data. The read job itself sits above
// the work items and calls into them.
#pragma once

#include "ZiVir/xmlrpc/context/ClientContextTransaction.h"

#include <atomic>

class CResponseWorkItem;

class CSocketReadJobBase : public CClientContextTransaction {
public:
    using CClientContextTransaction::CClientContextTransaction;

    // Queues one read; the caller has added one reference to the job and one
    // use of item, the work item that saw the data, for the call, which the
    // job takes over. The item comes as an argument because the job may
    // leave it meanwhile: its own pointer is null then.
    virtual void QueueRead(CResponseWorkItem* item) = 0;

    // The polled socket, -1 when none. Changed only under the job's lock and
    // read by the work item's pass.
    int GetSocketHandle() const { return m_socketHandle.load(); }
    // The job's index in the work item's busy or waiting set, -1 in none;
    // changed only under the item's lock, and looked at without it by the
    // work thread's first check when a job is removed.
    int GetEventIndex() const { return m_eventIndex.load(); }
    void SetEventIndex(int index) { m_eventIndex = index; }
    // The item that serves the job, holding one use of it; null in none.
    CResponseWorkItem* GetWorkItem() const { return m_workItem.load(); }
    // Returns the item it replaces (its use now the caller's).
    CResponseWorkItem* ExchangeWorkItem(CResponseWorkItem* item) { return m_workItem.exchange(item); }

protected:
    void SetSocketHandle(int handle) { m_socketHandle = handle; }

private:
    std::atomic<int> m_socketHandle{-1};
    std::atomic<int> m_eventIndex{-1};
    std::atomic<CResponseWorkItem*> m_workItem{nullptr};
};
