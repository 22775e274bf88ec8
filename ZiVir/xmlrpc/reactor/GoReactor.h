// The reactor: one thread that takes the finished operations of every stream
// from one completion port and hands each one's event handler to the
// transaction pool, where its callback runs; the reactor thread itself runs
// no callback. It repeats a read or write that failed in a way that may pass
// (errors 109, 995 and 1236, at most five times, never on a broken stream),
// and it owns the socket event manager, the thread that watches socket
// connects and accepts.
//
// It is reference-counted: its creator, the manager and every stream
// continuation hold it. Stop joins the thread after it has delivered what was
// queued and ended what was pending with 995, so every callback runs once.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "ZiVir/xmlrpc/reactor/GoIOCompletionPort.h"
#include "ZiVir/xmlrpc/reactor/GoReactorBase.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CGoEventHandler;
class CGoSocketEventManager;

// The key of the packet that stops the reactor thread.
constexpr std::uintptr_t kGoReactorStopKey = 0xFFFFFFFFu;
// How often a failed operation is issued again at most.
constexpr LONG kGoMaxOperationRepeats = 5;

class CGoReactor : public CGoThread, public CGoIOCompletionPort, public CGoReactorBase {
public:
    // The port with the concurrency (0: the system's choice) and a socket
    // event manager; nothing runs yet.
    explicit CGoReactor(LONG concurrency);
    // Stops what still runs (a reactor is normally stopped before its last
    // release), then releases the socket event manager.
    ~CGoReactor() override;

    // Starts the socket event manager's thread, then the reactor's.
    HRESULT Start() override;
    // Posts the stop packet and waits up to 10000 ms for the thread; past
    // that it logs and returns, and the destructor joins the thread, which
    // ends once it takes the packet. Must not run on the reactor thread. 1.
    HRESULT Stop() override;
    void StopSocketEventManager();
    bool IsSocketEventManagerStopping() override;

    HRESULT InitEvent(int handle, std::uintptr_t key) override;
    HRESULT AddEvent(CGoSocketEventHandler* handler) override;

    // Test seam: called on the reactor thread with each handler taken from
    // the port, before it is posted; what it throws is the pass's, as from
    // the dispatch itself. Null removes it.
    using DispatchProbe = void (*)(CGoEventHandler* handler);
    static void SetDispatchProbe(DispatchProbe probe);

    // Issues the failed operation again (0) or refuses (E_FAIL): no stream,
    // a broken stream, an error that does not pass, or five repeats done.
    HRESULT RepeatOperation(CGoEventHandler* handler, DWORD error);

private:
    DWORD Run() override { return Work(); }
    DWORD Work();
    // One packet taken from the port; returns the repeat decision when one
    // was made, else the previous result.
    HRESULT Dispatch(BOOL ok, DWORD error, OVERLAPPED* overlapped, bool mayRepeat, HRESULT result);
    // After the stop packet: what is pending ends with 995, and everything
    // queued goes to its callback without repeats.
    void Drain();

    CGoRefPtr<CGoSocketEventManager> m_socketEventManager;
    std::atomic<LONG> m_stop{0};
};
