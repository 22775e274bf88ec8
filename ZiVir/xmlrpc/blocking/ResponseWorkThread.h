// The ring of response work items of one manager, and the choice of the item
// a new socket read job joins: the first four jobs get an item each, later
// jobs the least loaded item with room (the first of equals from the
// current item on), and a new item is made when every item is full. An item
// whose last job leaves is taken out of the ring.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

class CResponseWorkItem;
class CResponseWorkItemJob;
class CSocketReadJobBase;
class CTickTackWorkItemJob;

class CResponseWorkThread {
public:
    CResponseWorkThread() = default;
    // Logs an item left in the ring.
    ~CResponseWorkThread();
    CResponseWorkThread(const CResponseWorkThread&) = delete;
    CResponseWorkThread& operator=(const CResponseWorkThread&) = delete;

    void AddReadJob(CSocketReadJobBase* job, CResponseWorkItemJob* responseJob, CTickTackWorkItemJob* tickTackJob);
    // Takes the job out of its item; an item left empty leaves the ring and
    // stops ticking. A job in no set changes nothing.
    void RemoveReadJob(CSocketReadJobBase* job, CResponseWorkItemJob* responseJob, CTickTackWorkItemJob* tickTackJob);

    // The number of items in the ring.
    LONG GetItemCount();
    // The current item (no use added), null for an empty ring; for checks.
    CResponseWorkItem* GetCurrentItem();

private:
    CResponseWorkItem* FindOrCreateItem(CResponseWorkItemJob* responseJob, CTickTackWorkItemJob* tickTackJob)
        REQUIRES(m_lock);

    CGoCriticalSection m_lock;
    CResponseWorkItem* m_pResponseItem GUARDED_BY(m_lock) = nullptr;  // holds the ring's use of each item
    LONG m_count GUARDED_BY(m_lock) = 0;
};
