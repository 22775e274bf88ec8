/*
 * Sets the response job's number of concurrent postings to one more than the ring's item count
 * while it is below the limit, and runs each pass as one CResponseWorkItem::Process.
 */
#include "ZiVir/xmlrpc/blocking/ResponseWorkItemJob.h"

#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"

void CResponseWorkItemJob::SetItemCount(LONG itemCount, int loadChange)
{
    bool changed = false;
    {
        CGoAutoLock lock(&m_lock);
        // E.g. 3 items give 4 postings; the pool's load moves by loadChange only when the postings
        // change.
        if (m_maximumPostings < kGoResponsePostingLimit) {
            m_maximumPostings = itemCount + 1;
            changed = true;
        }
    }
    CGoTransactionMgr* pool = nullptr;
    if (changed && SUCCEEDED(GoGetTransactionMgr(&pool)) && pool != nullptr) pool->AddLoad(loadChange);
}

LONG CResponseWorkItemJob::GetMaximumPostings()
{
    CGoAutoLock lock(&m_lock);
    return m_maximumPostings;
}

int CResponseWorkItemJob::Pass(CResponseWorkItem* item)
{
    item->Process(this);
    return kGoResponsePassDelayMs;
}
