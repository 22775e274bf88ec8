// Asynchronous calls collected so they can be given up together, for
// example when the object that made them goes away. Cancel records a call
// for the next CancelAll (or, while a CancelAll runs, gives it up at once);
// CancelAll gives every recorded call up: each callback still waiting is
// abandoned, under the set's lock, so an Abandon continuation must not call
// back into the same set.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequest.h"
#include "platform/GoThreadSafety.h"

#include <map>

// Milliseconds a cancel waits for the calls it gave up to let go of their
// slots.
constexpr DWORD kGoAsynchCancelTimeout = 5000;

class AsynchRpcRequestSet {
public:
    AsynchRpcRequestSet() = default;
    // Gives up what is still recorded.
    ~AsynchRpcRequestSet();
    AsynchRpcRequestSet(const AsynchRpcRequestSet&) = delete;
    AsynchRpcRequestSet& operator=(const AsynchRpcRequestSet&) = delete;

    // Records the call (once, with a reference); while a CancelAll runs,
    // gives it up instead and waits for it ("Timeout in canceling request"
    // when it does not let go in time). Null does nothing.
    void Cancel(AsynchRpcRequest* request);
    // Forgets the call. Null does nothing.
    void Remove(AsynchRpcRequest* request);
    // Gives up every recorded call, forgets them and waits for all of them
    // together ("Wait for asynch request completion timeout" when they do
    // not let go in time). A CancelAll that finds another one running
    // returns at once.
    void CancelAll();

private:
    std::map<AsynchRpcRequest*, CGoRefPtr<AsynchRpcRequest>> m_requests GUARDED_BY(m_lock);  // ordered by address
    CGoCriticalSectionEx m_lock;
    CGoAtomicFlag m_cancelling;
};
