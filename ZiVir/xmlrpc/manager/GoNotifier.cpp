/*
 * Notify stamps a header with the raising thread's context cookie and queues it on the notifier's
 * one delivery job. Posted to the transaction pool, the job pops one header per Execute and passes
 * it to Deliver, which hands it to every subscribed sink under the notifier's lock. The job then
 * deletes the header and posts itself again until the queue is empty. m_running and m_idle record
 * whether a post is outstanding, so the job's destructor can wait for it before freeing what is
 * still queued.
 */
#include "ZiVir/xmlrpc/manager/GoNotifier.h"

#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/context/GoNotifySink.h"
#include "ZiVir/xmlrpc/manager/GoPublishedXmlRpcManager.h"

#include <algorithm>

CGoNotifierTransaction::CGoNotifierTransaction(CGoNotifier* owner)
    : CGoTransaction("CGoNotifierTransaction"), m_owner(owner)
{}

CGoNotifierTransaction::~CGoNotifierTransaction()
{
    {
        // Clearing m_active first stops Queue from posting and makes the next Execute go idle
        // instead of delivering.
        CGoAutoLock lock(&m_lock);
        m_active = false;
    }
    m_idle.Wait(INFINITE);
    CGoAutoLock lock(&m_lock);  // the last delivery has left the lock too
    for (NOTIFYHEADER* header : m_queue) delete header;
    m_queue.clear();
}

void CGoNotifierTransaction::Queue(NOTIFYHEADER* header)
{
    CGoAutoLock lock(&m_lock);
    m_queue.push_back(header);
    // With m_maxRunning at 1 a post happens only when none is outstanding; otherwise the running
    // job takes the new header on a later pass.
    if (m_active && m_running < m_maxRunning) {
        ++m_running;
        m_idle.Reset();
        PostLocked();
    }
}

void CGoNotifierTransaction::PostLocked()
{
    // The pool holds no reference on a job that lives inside its notifier.
    if (FAILED(GoPostTransaction(this))) {
        --m_running;
        m_idle.Set();
    }
}

int CGoNotifierTransaction::Execute()
{
    NOTIFYHEADER* header = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        if (m_active && !m_queue.empty()) {
            header = m_queue.front();
            m_queue.pop_front();
        } else {
            --m_running;
            m_idle.Set();
            return 0;
        }
    }
    // Delivery runs outside the job's lock, so Queue can keep adding headers while sinks are being
    // notified.
    m_owner->Deliver(header);
    delete header;
    CGoAutoLock lock(&m_lock);
    PostLocked();
    return 0;
}

void CGoNotifierTransaction::Abandon()
{
    CGoAutoLock lock(&m_lock);
    --m_running;
    m_idle.Set();
}

CGoNotifier::CGoNotifier() = default;

CGoNotifier::~CGoNotifier() = default;

HRESULT CGoNotifier::Advise(CGoUnknown* object)
{
    CGoAutoLock lock(&m_lock);
    void* sink = nullptr;
    if (object != nullptr && SUCCEEDED(object->QueryInterface(IID_CGoNotifySink, &sink)) && sink != nullptr) {
        // The pointer stored is the sink interface that QueryInterface returned, and Unadvise
        // compares against that same interface; the reference QueryInterface added is dropped
        // right after.
        m_sinks.Add(static_cast<CGoUnknown*>(static_cast<CGoNotifySink*>(sink)));
        static_cast<CGoNotifySink*>(sink)->Release();
    }
    return S_OK;
}

HRESULT CGoNotifier::Unadvise(CGoUnknown* object)
{
    CGoAutoLock lock(&m_lock);
    void* sink = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(IID_CGoNotifySink, &sink)) || sink == nullptr) return S_OK;
    auto* found = static_cast<CGoUnknown*>(static_cast<CGoNotifySink*>(sink));
    found->Release();
    // Only the first matching entry is removed.
    if (const auto at = std::find(m_sinks.begin(), m_sinks.end(), found); at != m_sinks.end()) {
        m_sinks.RemoveAt(static_cast<std::size_t>(at - m_sinks.begin()));
    }
    return S_OK;
}

HRESULT CGoNotifier::Notify(NOTIFYHEADER* header)
{
    DWORD cookie = 0;
    // The cookie stays 0 when the thread serves no context or no manager is published.
    GoGetCurrentContextCookie(&cookie);
    header->sourceContext = cookie;
    m_job.Queue(header);
    return S_OK;
}

void CGoNotifier::Deliver(NOTIFYHEADER* header)
{
    CGoAutoLock lock(&m_lock);
    for (CGoUnknown* sink : m_sinks) {
        if (sink != nullptr) static_cast<CGoNotifySink*>(sink)->Notify(header);
    }
}
