// A one-to-many event channel: objects subscribe as notification sinks, and
// every notification handed to the notifier reaches every sink, one
// notification at a time and in the order given, on the transaction pool.
// The notifier stamps each notification with the cookie of the context whose
// request the raising thread serves.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/base/GoUnknownPtrVector.h"
#include "ZiVir/xmlrpc/context/GoNotifyHeader.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <deque>

class CGoNotifier;
class CGoUnknown;

// The notifier's delivery job, owned by it and posted again for every
// further notification; at most one delivery runs at a time.
class CGoNotifierTransaction : public CGoTransaction {
public:
    explicit CGoNotifierTransaction(CGoNotifier* owner);
    // Stops delivering, waits for a delivery under way to end and deletes
    // what is still queued.
    ~CGoNotifierTransaction() override;
    CGoNotifierTransaction(const CGoNotifierTransaction&) = delete;
    CGoNotifierTransaction& operator=(const CGoNotifierTransaction&) = delete;

    // Takes the header and has it delivered.
    void Queue(NOTIFYHEADER* header);
    // Delivers the first queued header and posts itself again; with none
    // left it goes idle. 0.
    int Execute() override;
    // The pool dropped the job at its stop: idle, what is queued stays.
    void Abandon() override;

private:
    // Posts the job (under the lock, running already counted); a refused
    // post leaves it idle.
    void PostLocked() REQUIRES(m_lock);

    CGoCriticalSection m_lock;
    std::deque<NOTIFYHEADER*> m_queue GUARDED_BY(m_lock);
    CGoKernelEvent m_idle{true, true};
    CGoNotifier* m_owner;
    LONG m_running GUARDED_BY(m_lock) = 0;
    const LONG m_maxRunning = 1;
    bool m_active GUARDED_BY(m_lock) = true;
};

class CGoNotifier : public CGoRefCounter {
public:
    CGoNotifier();
    ~CGoNotifier() override;

    // Subscribes the object when it offers the sink interface. 0.
    virtual HRESULT Advise(CGoUnknown* object);
    // Unsubscribes the object; nothing when it is not subscribed. 0.
    virtual HRESULT Unadvise(CGoUnknown* object);
    // Stamps the header with the current context's cookie and queues it;
    // the notifier owns it from here. 0.
    virtual HRESULT Notify(NOTIFYHEADER* header);

    // Every sink's notification, in the order of the sinks.
    void Deliver(NOTIFYHEADER* header);

private:
    CGoCriticalSection m_lock;
    CGoUnknownPtrVector m_sinks GUARDED_BY(m_lock);
    CGoNotifierTransaction m_job{this};
};
