#include "ZiVir/xmlrpc/blocking/WorkItemJob.h"

#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"

#include <utility>

CWorkItemJob::CWorkItemJob(const char* name, int addDelayMs) : CGoTransaction(name), m_addDelayMs(addDelayMs) {}

CWorkItemJob::~CWorkItemJob()
{
    for (CResponseWorkItem* item : m_queue) item->Release();
}

void CWorkItemJob::Enable()
{
    CGoAutoLock lock(&m_lock);
    m_running = true;
}

void CWorkItemJob::Disable()
{
    {
        CGoAutoLock lock(&m_lock);
        m_running = false;
    }
    // A pass waiting for its delay drains now rather than after it.
    GoRescheduleTransaction(this, 0);
}

bool CWorkItemJob::IsRunning()
{
    CGoAutoLock lock(&m_lock);
    return m_running;
}

void CWorkItemJob::AddItem(CResponseWorkItem* item)
{
    bool post = false;
    {
        CGoAutoLock lock(&m_lock);
        m_queue.push_back(item);
        if (m_postings < m_maximumPostings) {
            m_idle.Reset();
            ++m_postings;
            post = true;
        }
    }
    if (post && !Post(m_addDelayMs)) EndPosting();
}

void CWorkItemJob::PostNow()
{
    {
        CGoAutoLock lock(&m_lock);
        m_idle.Reset();
        ++m_postings;
    }
    if (!Post(0)) EndPosting();
}

int CWorkItemJob::Execute()
{
    CResponseWorkItem* item = nullptr;
    std::deque<CResponseWorkItem*> drained;
    bool stop = false;
    {
        CGoAutoLock lock(&m_lock);
        if (!m_queue.empty()) {
            item = m_queue.front();
            m_queue.pop_front();
        }
        if (item == nullptr || !m_running) {
            stop = true;
            if (!m_running) drained.swap(m_queue);
            // The posting ends under the lock that found the queue empty or
            // drained it: an item added after this sees no posting and posts
            // one itself, rather than waiting in the queue of a job gone idle.
            if (m_postings > 0) --m_postings;
        }
    }
    if (stop) {
        if (item != nullptr) item->Release();
        for (CResponseWorkItem* rest : drained) rest->Release();
        // Idle once the queue's uses are given back, unless a new item has
        // posted meanwhile.
        CGoAutoLock lock(&m_lock);
        if (m_postings == 0) m_idle.Set();
    } else {
        const int delayMs = Pass(item);
        item->Release();
        if (!Post(delayMs)) EndPosting();
    }
    Release();
    return 0;
}

void CWorkItemJob::Abandon()
{
    EndPosting();
    Release();
}

LONG CWorkItemJob::GetPostings()
{
    CGoAutoLock lock(&m_lock);
    return m_postings;
}

std::size_t CWorkItemJob::GetQueuedCount()
{
    CGoAutoLock lock(&m_lock);
    return m_queue.size();
}

bool CWorkItemJob::Post(int delayMs)
{
    AddRef();
    const HRESULT hr = delayMs > 0 ? GoPostTransactionDelayed(this, delayMs) : GoPostTransaction(this);
    if (SUCCEEDED(hr)) return true;
    Release();
    return false;
}

void CWorkItemJob::EndPosting()
{
    CGoAutoLock lock(&m_lock);
    if (m_postings > 0) --m_postings;
    // Under the lock: a posting counted meanwhile has reset the event first.
    if (m_postings == 0) m_idle.Set();
}
