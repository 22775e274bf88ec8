// Up to 64 socket read jobs whose sockets one poll watches. A job is in the
// waiting set (its socket is polled), in the busy set (its socket is being
// read, not polled) or in no set (index -1); both sets stay dense. While the
// waiting set has jobs the item is "polling" and cycles through the response
// job, which hands each readable socket to its read job; while the item is
// active it cycles through the tick-tack job, which keeps client contexts
// alive and closes idle server contexts.
//
// An item lives by its own use count: the ring of CResponseWorkThread, each
// queue entry and each job that it serves hold a use. Its lock is taken
// inside the work thread's lock, never the other way round, and never while
// a job's lock is held.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <array>
#include <atomic>

class CSocketReadJobBase;
class CWorkItemQueue;

constexpr int kGoWorkItemCapacity = 64;
// A client context hears state 2, code 6 this often.
constexpr DWORD kGoKeepAliveIntervalMs = 120000;
// A server context closed when idle goes after this long without traffic.
constexpr DWORD kGoServerIdleCloseMs = 3600000;

class CResponseWorkItem {
public:
    // Use count 1; the item alone in its ring.
    CResponseWorkItem(CWorkItemQueue* responseJob, CWorkItemQueue* tickTackJob);
    ~CResponseWorkItem();
    CResponseWorkItem(const CResponseWorkItem&) = delete;
    CResponseWorkItem& operator=(const CResponseWorkItem&) = delete;

    LONG AddRef() { return m_uses.fetch_add(1) + 1; }
    // The last release deletes the item.
    LONG Release();

    // Joins the tick-tack passes; StopTicking leaves them, at once.
    void StartTicking();
    void StopTicking();

    // The job joins the waiting set with a reference of the item's and
    // takes a use of the item. True.
    bool AddJob(CSocketReadJobBase* job);
    // Takes the job out of its set, giving back its reference and its use
    // of the item; false (logged) when it is not where its index says.
    bool DelItem(CSocketReadJobBase* job);
    // Waiting to busy; false for a job in no set.
    bool MoveToBusy(CSocketReadJobBase* job);
    // Busy to waiting after a read (a server context closed when idle counts
    // it as activity); false for a job in no set.
    bool RearmReadJob(CSocketReadJobBase* job);
    // Polls the waiting sockets for 1 ms; the first readable one's job goes
    // busy and out, with a reference for the caller. Null when none.
    void HandleResponse(CSocketReadJobBase** job);
    // One pass of the response job: a readable socket's job gets a read;
    // the item goes back into the queue unless it stopped polling.
    void Process(CWorkItemQueue* responseJob);
    // One pass of the tick-tack job over the waiting jobs' contexts; the
    // item goes back into the queue while active (*again).
    void CheckTimeouts(CWorkItemQueue* tickTackJob, bool* again);

    int GetLoad();
    bool HasRoom() { return GetLoad() < kGoWorkItemCapacity; }
    bool IsEmpty() { return GetLoad() == 0; }
    bool IsPolling();
    bool IsActive();

    // The ring of the work thread; changed under its lock.
    CResponseWorkItem* m_next = this;
    CResponseWorkItem* m_previous = this;

private:
    struct Set {
        std::array<CSocketReadJobBase*, kGoWorkItemCapacity> jobs{};
        int count = 0;
    };
    // Appends the job (index = the old count).
    static void Append(Set& set, CSocketReadJobBase* job);
    // Removes entry i: the last entry moves into its place.
    static void RemoveAt(Set& set, int index);
    // Sets polling; true when it was clear (the item must be queued).
    bool StartPollingLocked() REQUIRES(m_lock);

    std::atomic<LONG> m_uses{1};
    CWorkItemQueue* m_tickTackJob;
    CWorkItemQueue* m_responseJob;
    CGoCriticalSection m_lock;
    bool m_active GUARDED_BY(m_lock) = false;
    Set m_busy GUARDED_BY(m_lock);     // m_nCount: jobs whose socket is being read
    Set m_waiting GUARDED_BY(m_lock);  // m_nCountHandle: jobs whose socket is polled
    bool m_polling GUARDED_BY(m_lock) = false;
};
