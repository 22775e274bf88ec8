// The thread that watches the sockets of registered socket event handlers
// (connects and accepts, which do not complete through the port) and posts
// each handler once its event has occurred, with the event's error. The
// reactor owns it and stops it at shut-down; a handler still waiting then is
// posted with error 32 (ERROR_SHARING_VIOLATION, as the design has it), so
// every callback runs once.
//
// Where it differs: one epoll instance with an eventfd for wake-ups waits on
// all sockets at once, without the design's polling of one event object
// after another every 100 or 500 ms. The wait still ends every 500 ms, so
// the stop flag is seen even if its wake-up were lost.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <map>
#include <vector>

class CGoSocketEventHandler;

// The error of a cancelled registration.
constexpr DWORD kGoSocketEventCancelled = 32;
// How long a stop of the transport's threads waits for a thread to end
// before it logs and goes on.
constexpr DWORD kGoThreadStopWaitMs = 10000;

// Which network events occurred and the error of each (WSANETWORKEVENTS):
// entry i belongs to the event bit 1 << i (FD_READ ... FD_ADDRESS_LIST_CHANGE).
struct WSANETWORKEVENTS {
    LONG lNetworkEvents = 0;
    int iErrorCode[10] = {};
};

class CGoSocketEventManager : public CGoThread, public CGoRefCounter {
public:
    // Not started.
    CGoSocketEventManager();
    // Stops the thread when it runs; handlers still registered are posted
    // with error 32.
    ~CGoSocketEventManager() override;

    // Starts the thread; E_FAIL once stopped (a stopped manager stays
    // stopped).
    HRESULT Start() override;
    // Sets the stop flag, wakes the thread and waits up to 10000 ms for it
    // to end; past that it logs and returns, and the thread ends at its
    // next look at the flag (joined then by the destructor). 1.
    HRESULT Stop() override;
    bool IsStopping();

    // Watches the handler's socket (its handle) for its event mask. When the
    // socket cannot be watched the failure is logged, stored in the handler,
    // the handler posted and E_FAIL returned; after a stop the handler is
    // posted with error 32. The handler's reference travels with it. The
    // socket's number must stay open until the handler is posted (a
    // stream's watch holds it), as it is read and unwatched by its number.
    HRESULT AddEvent(CGoSocketEventHandler* handler);

    // The error the record holds for the event bit; -1 for a value that is
    // not one event bit.
    static int GetEventError(const WSANETWORKEVENTS& events, LONG eventBit);

protected:
    // Sets the stop flag and wakes the thread; does not wait.
    void RequestStop();
    // Called on the thread after each wait, before what the wait reported
    // (the wake-ups included) is handled. Tests hold the loop here.
    virtual void AfterWait() {}

private:
    DWORD Run() override;
    void MergePendingEvents();
    // Under the lock: every registered or pending handler is posted with
    // error 32 and forgotten.
    void CancelAllEvents();
    // The handler's socket has an event: posts it with the event's error.
    void Deliver(std::uint64_t id);

    CGoCriticalSection m_lock;
    std::map<std::uint64_t, CGoSocketEventHandler*> m_registered GUARDED_BY(m_lock);
    std::vector<std::pair<std::uint64_t, CGoSocketEventHandler*>> m_pending GUARDED_BY(m_lock);
    std::uint64_t m_nextId GUARDED_BY(m_lock) = 1;
    bool m_stop GUARDED_BY(m_lock) = false;
    int m_epollFd = -1;
    int m_wakeFd = -1;
};
