/*
 * Calls are keyed by address, each held with a reference under a critical section, and an atomic
 * flag marks a running CancelAll. Cancel adds entries, Remove takes them out, and CancelAll
 * detaches every entry under the lock, then waits outside it.
 */
#include "ZiVir/xmlrpc/context/AsynchRpcRequestSet.h"

#include "ZiVir/rtl/log/GoLogText.h"

#include <chrono>
#include <vector>

namespace {

class SCOPED_CAPABILITY CExLock {
public:
    explicit CExLock(CGoCriticalSectionEx& section) ACQUIRE(section) : m_section(section) { m_section.Enter(); }
    ~CExLock() RELEASE() { m_section.Leave(); }
    CExLock(const CExLock&) = delete;
    CExLock& operator=(const CExLock&) = delete;

private:
    CGoCriticalSectionEx& m_section;
};

// Waits for every event within one shared time-out; false on time-out.
bool WaitForAll(const std::vector<CGoRefPtr<CGoEvent>>& events, DWORD timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers all events: with 5000 ms and a first wait lasting 3000, the second gets
    // about 2000, and past the deadline each remaining wait polls with 0.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const CGoRefPtr<CGoEvent>& event : events) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (event->Wait(left > 0 ? static_cast<DWORD>(left) : 0) != WAIT_OBJECT_0) return false;
    }
    return true;
}

}  // namespace

AsynchRpcRequestSet::~AsynchRpcRequestSet() { CancelAll(); }

void AsynchRpcRequestSet::Cancel(AsynchRpcRequest* request)
{
    if (request == nullptr) return;
    // A call recorded now could miss the running CancelAll's sweep, so it is given up at once
    // instead.
    if (m_cancelling.IsSet()) {
        CGoRefPtr<CGoEvent> event(request->GetCompletionEvent());
        if (request->DetachCallback() && event && event->Wait(kGoAsynchCancelTimeout) != WAIT_OBJECT_0) {
            GoLogErrorText("Timeout in canceling request");
        }
        return;
    }
    CExLock lock(m_lock);
    if (!m_requests.contains(request)) m_requests.emplace(request, CGoRefPtr<AsynchRpcRequest>(request));
}

void AsynchRpcRequestSet::Remove(AsynchRpcRequest* request)
{
    if (request == nullptr) return;
    // The reference is moved out and dropped only after the lock is left, so a record's
    // destructor, which releases its slot, never runs under the set's lock.
    CGoRefPtr<AsynchRpcRequest> removed;  // released after the lock
    CExLock lock(m_lock);
    if (auto found = m_requests.find(request); found != m_requests.end()) {
        removed = std::move(found->second);
        m_requests.erase(found);
    }
}

void AsynchRpcRequestSet::CancelAll()
{
    // TrySet fails while another CancelAll holds the flag; this one then returns without waiting.
    if (!m_cancelling.TrySet()) return;
    std::vector<CGoRefPtr<CGoEvent>> events;
    {
        CExLock lock(m_lock);
        for (auto& [address, request] : m_requests) {
            CGoRefPtr<CGoEvent> event(request->GetCompletionEvent());
            // A call that had let go of its slot before has nothing to wait for.
            if (request->DetachCallback() && event) events.push_back(event);
        }
        m_requests.clear();
    }
    if (!events.empty() && !WaitForAll(events, kGoAsynchCancelTimeout)) {
        GoLogErrorText("Wait for asynch request completion timeout");
    }
    // Clearing the flag lets Cancel record calls again.
    m_cancelling.Clear();
}
