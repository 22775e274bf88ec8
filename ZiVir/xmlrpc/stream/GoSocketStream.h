// A connection stream over a TCP socket (IPv4). Connect starts a
// non-blocking connect that the reactor's socket event manager finishes:
// with a callback it returns at once and the callback hears the outcome,
// without one it waits up to the time-out. A listening stream hands out a
// new stream for each accepted peer.
//
// Where it differs: ListenEx needs AcceptEx, which this system lacks: it
// fails. A connect that fails at once completes its handler at once rather
// than leaving it registered until the reactor stops.
#pragma once

#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "platform/GoThreadSafety.h"

#include <vector>

class CGoSocketStream : public CGoStream {
public:
    explicit CGoSocketStream(CGoXmlRpcManagerBase* owner);
    // Closes the socket when it is still open.
    ~CGoSocketStream() override;

    // A name that cannot be resolved gives HRESULT_FROM_WIN32 of the
    // resolver's error; a failing socket call E_FAIL (logged). A callback
    // runs once: at once (flag 1) when no connect was started, else when
    // the connect ended, with HRESULT_FROM_WIN32 of its error.
    HRESULT Connect(const CGoConnectionInfo& record, DWORD timeout, CGoCallBackBase* callback) override;
    // Listens on the record's port with its backlog; with a callback the
    // socket event manager runs it when a peer waits (a failure runs it at
    // once with the flag 1).
    HRESULT Listen(const CGoConnectionInfo& record, CGoCallBackBase* callback) override;
    // E_FAIL.
    HRESULT ListenEx(const CGoConnectionInfo& record, CGoCallBackBase* callback) override;
    // Accepts one peer as a new stream handed out with one reference; with
    // rearm the listening goes on for the next peer. A failure while the
    // reactor is missing or stopping returns 0 and does not re-arm.
    HRESULT Accept(CGoStream** stream, bool rearm) override;
    // A close while an accept runs on the listening socket shuts the socket
    // down, which wakes the accept, and leaves its descriptor open until the
    // accept returned: closed at once, its number could be given to another
    // descriptor, which the accept would then work on.
    HRESULT Close() override;

private:
    // Creates the socket of Connect or Listen into m_Socket and the handle;
    // the socket, or -1.
    int CreateSocket(bool overlapped, const char* caller);
    // The socket of Connect or Listen; -1 once closed, which another thread
    // may do at any time.
    int GetSocket();
    // The FD_ACCEPT watch for the next peer, with the manager's callback.
    HRESULT WatchAccept(CGoCallBackBase* callback);
    // An accept's hold on the listening socket: its descriptor (-1 once
    // closed) stays open until the hold ends; the last hold to end closes
    // the descriptors Close left open.
    int BeginAccept();
    void EndAccept();

    int m_Socket GUARDED_BY(m_lock) = -1;
    int m_accepting GUARDED_BY(m_lock) = 0;
    std::vector<int> m_closeAfterAccept GUARDED_BY(m_lock);
};

// Test seam: runs in Accept between taking the listening descriptor and
// accepting on it, so a test can close the stream there; null (the
// default) runs nothing.
using GoSocketAcceptHook = void (*)();
void GoSetSocketAcceptHook(GoSocketAcceptHook hook);
