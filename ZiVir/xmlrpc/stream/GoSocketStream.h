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

class CGoSocketStream : public CGoStream {
public:
    explicit CGoSocketStream(CGoXmlRpcManagerBase* owner);
    // Closes the socket when it is still open.
    ~CGoSocketStream() override;

    // A name that cannot be resolved gives HRESULT_FROM_WIN32 of the
    // resolver's error; a failing socket call E_FAIL (logged). A callback
    // runs once: at once (flag 1) when no connect was started, else when
    // the connect ended, with HRESULT_FROM_WIN32 of its error (995 when a
    // close ended it).
    HRESULT Connect(const CGoConnectionInfo& record, DWORD timeout, CGoCallBackBase* callback) override;
    // Listens on the record's port with its backlog; with a callback the
    // socket event manager runs it when a peer waits (a failure runs it at
    // once with the flag 1).
    HRESULT Listen(const CGoConnectionInfo& record, CGoCallBackBase* callback) override;
    // E_FAIL.
    HRESULT ListenEx(const CGoConnectionInfo& record, CGoCallBackBase* callback) override;
    // Accepts one peer as a new stream handed out with one reference; with
    // rearm the listening goes on for the next peer. A failure while the
    // reactor is missing or stopping returns 0 and does not re-arm; so does
    // an accept on a stream closed before or during it, which hands out
    // nothing and logs nothing.
    HRESULT Accept(CGoStream** stream, bool rearm) override;
    // A close while an accept, a transfer, a connect or its watch, or the
    // watch for the next peer holds the socket shuts the socket down, which
    // wakes them, and leaves its descriptor open until they no longer use it
    // (see BeginHold); a watch started on a closed stream ends at once with
    // 995.
    HRESULT Close() override;

private:
    // The handler of an FD_CONNECT or FD_ACCEPT watch, which holds the
    // socket until it has been delivered: the socket event manager watches
    // the socket and reads its error by its number.
    class CWatch;

    // Creates the socket of Connect or Listen into m_Socket and the handle;
    // the socket, or -1.
    int CreateSocket(bool overlapped, const char* caller);
    // The FD_ACCEPT watch for the next peer, with the manager's callback.
    HRESULT WatchAccept(CGoCallBackBase* callback);

    int m_Socket GUARDED_BY(m_lock) = -1;
};
