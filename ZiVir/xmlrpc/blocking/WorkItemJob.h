// The shape both work-item jobs share: a self-reposting transaction over a
// queue of work items, one item per pass, with a count of outstanding
// postings below a maximum and an idle event that is set whenever no posting
// is outstanding. Each posting carries a reference on the job.
//
// Once disabled, the next pass drains the queue and ends its posting; a
// posting the pool drops at its stop ends the same way, so neither Disable
// nor the destructor waits for a run that cannot come.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/blocking/WorkItemQueue.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <deque>

class CWorkItemJob : public CGoTransaction, public CWorkItemQueue {
public:
    // addDelayMs: how long a posting that AddItem starts waits (0 at once).
    CWorkItemJob(const char* name, int addDelayMs);
    // Releases the uses of the items still queued.
    ~CWorkItemJob() override;

    void Enable();
    // Stops the passes; a posting waiting for its delay runs at once.
    void Disable();
    bool IsRunning();

    void AddItem(CResponseWorkItem* item) override;
    void PostNow() override;

    int Execute() override;
    void Abandon() override;

    // For checks: outstanding postings, and whether none is.
    LONG GetPostings();
    bool WaitIdle(DWORD timeoutMs) { return m_idle.Wait(timeoutMs) == WAIT_OBJECT_0; }
    std::size_t GetQueuedCount();

protected:
    // One pass over the item (the job holds a use of it for the call);
    // returns the delay in ms before the next posting.
    virtual int Pass(CResponseWorkItem* item) = 0;

    CGoCriticalSection m_lock;
    LONG m_maximumPostings GUARDED_BY(m_lock) = 1;

private:
    // Hands one posting with its reference to the pool; false when refused.
    bool Post(int delayMs);
    // One posting less; the idle event is set when none is left.
    void EndPosting();

    std::deque<CResponseWorkItem*> m_queue GUARDED_BY(m_lock);
    LONG m_postings GUARDED_BY(m_lock) = 0;
    bool m_running GUARDED_BY(m_lock) = false;
    CGoKernelEvent m_idle{true, true};
    const int m_addDelayMs;
};
