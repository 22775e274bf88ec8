/*
 * Keeps one manager's ring of response work items under one lock. Adding a read job picks or makes
 * an item and adds the job to it. Removing one takes the job out and unlinks an item left empty.
 * Each change in the ring's size goes to the response job's posting count.
 */
#include "ZiVir/xmlrpc/blocking/ResponseWorkThread.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItemJob.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobBase.h"
#include "ZiVir/xmlrpc/blocking/TickTackWorkItemJob.h"

namespace {

// Below this many items every new job gets an item of its own.
constexpr LONG kSpreadItems = 4;

}  // namespace

CResponseWorkThread::~CResponseWorkThread()
{
    if (m_pResponseItem != nullptr) GoLogErrorText("~CResponseWorkThread() => m_pResponseItem != 0");
}

void CResponseWorkThread::AddReadJob(CSocketReadJobBase* job, CResponseWorkItemJob* responseJob,
                                     CTickTackWorkItemJob* tickTackJob)
{
    // The thread's lock is held around the item's own lock, the order the item requires.
    CGoAutoLock lock(&m_lock);
    FindOrCreateItem(responseJob, tickTackJob)->AddJob(job);
}

CResponseWorkItem* CResponseWorkThread::FindOrCreateItem(CResponseWorkItemJob* responseJob,
                                                         CTickTackWorkItemJob* tickTackJob)
{
    // With fewer than kSpreadItems items a new item is always made, so the first four jobs each
    // get one of their own.
    if (m_pResponseItem != nullptr && m_count >= kSpreadItems) {
        CResponseWorkItem* best = nullptr;
        // Starting at capacity means a full item (load 64) is never picked; e.g. loads 3, 1, 1
        // pick the first item with load 1 met from the current item on.
        int bestLoad = kGoWorkItemCapacity;
        CResponseWorkItem* item = m_pResponseItem;
        do {
            const int load = item->GetLoad();
            if (load < bestLoad) {
                best = item;
                bestLoad = load;
            }
            item = item->m_next;
        } while (item != m_pResponseItem);
        // With no item that has room, control falls through and a new item is made.
        if (best != nullptr) return best;
    }
    auto* item = new CResponseWorkItem(responseJob, tickTackJob);
    // The new item's constructor use becomes the ring's use, given back when the item leaves the
    // ring.
    item->StartTicking();
    if (m_pResponseItem == nullptr) {
        m_pResponseItem = item;
    } else {
        // The new item is linked right after the current item; the current item does not change.
        item->m_previous = m_pResponseItem;
        item->m_next = m_pResponseItem->m_next;
        m_pResponseItem->m_next->m_previous = item;
        m_pResponseItem->m_next = item;
    }
    responseJob->SetItemCount(++m_count, +1);
    return item;
}

void CResponseWorkThread::RemoveReadJob(CSocketReadJobBase* job, CResponseWorkItemJob* responseJob,
                                        CTickTackWorkItemJob*)
{
    CGoAutoLock lock(&m_lock);
    CResponseWorkItem* item = job->GetWorkItem();
    // A job in no set holds nothing of an item: nothing to give back.
    if (item == nullptr || job->GetEventIndex() == -1) return;
    // An item still serving other jobs stays in the ring.
    if (!item->DelItem(job) || !item->IsEmpty()) return;
    // A lone item must be the current one; removing it empties the ring.
    if (item->m_next == item) {
        if (item != m_pResponseItem) {
            GoLogErrorText("pItemCurrent == m_pResponseItem!..");
            return;
        }
        m_pResponseItem = nullptr;
    } else {
        item->m_previous->m_next = item->m_next;
        item->m_next->m_previous = item->m_previous;
        // Moving the current pointer on keeps it pointing at an item still in the ring.
        if (item == m_pResponseItem) m_pResponseItem = item->m_next;
        item->m_next = item->m_previous = item;
    }
    // Ticking stops before the ring's use is released; the item may live on through its queue
    // entries.
    item->StopTicking();
    item->Release();
    responseJob->SetItemCount(--m_count, -1);
}

LONG CResponseWorkThread::GetItemCount()
{
    CGoAutoLock lock(&m_lock);
    return m_count;
}

CResponseWorkItem* CResponseWorkThread::GetCurrentItem()
{
    CGoAutoLock lock(&m_lock);
    return m_pResponseItem;
}
