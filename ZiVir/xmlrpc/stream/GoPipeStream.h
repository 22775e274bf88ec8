// A connection stream over a local pipe ("\\.\pipe\NAME", a Unix-domain
// socket: see platform/NamedPipe.h). A client connects to a pipe that a
// server running as root or as the same user listens on; a server listens on
// a name, and each listening stream is one pipe instance that waits for one
// client and then carries that client's connection. Accept hands out the
// instance itself and, when asked, has the owner listen again, so a new
// instance waits for the next client. The server records each client's user
// id and refuses the guest account.
#pragma once

#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "platform/GoThreadSafety.h"
#include "platform/NamedPipe.h"

#include <sys/types.h>

#include <memory>

class CGoEventHandler;

class CGoPipeStream : public CGoStream {
public:
    explicit CGoPipeStream(CGoXmlRpcManagerBase* owner);
    // Closes what is still open.
    ~CGoPipeStream() override;

    // Opens the pipe named by the record's Address (the time-out is not
    // used: there is no wait for a busy pipe) and ties it to the owner's
    // reactor. E_FAIL (logged "CreateFile failed.( err=N )") when the pipe
    // is missing (2), busy (231), refused (5) or misnamed (123, 206), or
    // when no reactor takes it. A callback runs at once with the result and
    // the flag 1, and its result is returned.
    HRESULT Connect(const CGoConnectionInfo& record, DWORD timeout, CGoCallBackBase* callback) override;
    // Opens an instance of the record's pipe name. With a callback it waits
    // for a client through the reactor and the callback hears when one
    // came (or the failure; a failure to start the wait also runs it at once
    // with the flag 1). Without one it waits here and carries the client's
    // connection on return; a close from another thread ends that wait at
    // once (E_FAIL, nothing logged), and the closed stream takes no client.
    HRESULT Listen(const CGoConnectionInfo& record, CGoCallBackBase* callback) override;
    // Not for pipes: E_FAIL.
    HRESULT ListenEx(const CGoConnectionInfo& record, CGoCallBackBase* callback) override;
    // After the wait for a client ended: with rearm the owner listens again
    // for the record; the instance itself is handed out with a reference,
    // carrying the client's connection. The guest account is refused
    // (logged; E_ACCESSDENIED, the instance closed, nothing handed out); a
    // failed wait hands out nothing (E_FAIL) and re-arms nothing: the
    // instance can wait again (WaitForClientLater).
    HRESULT Accept(CGoStream** stream, bool rearm) override;
    HRESULT Close() override;

    // The instance's wait for a client through the reactor, on a descriptor
    // of its own; the callback hears when one came, or the failure (at once
    // with the flag 1 when the wait cannot start). A closed instance's wait
    // ends with 995 and takes no client. Out of descriptors, the instance
    // logs it and tries again after a pause, keeping the listener.
    HRESULT WaitForClient(CGoCallBackBase* callback);
    // The same after kGoDelayAcceptRetry.
    HRESULT WaitForClientLater(CGoCallBackBase* callback);

    // The client's user id on a server's stream; -1 before a client came.
    uid_t GetPeerUserId() const { return m_peerUid.load(); }
    // "uid N" for the client's user; empty before a client came.
    std::string GetPeerIdentity() const override;

private:
    // The instance's own descriptor of the listening socket, tied to the
    // reactor. 0; HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES) with nothing
    // changed when no descriptor is left; other failures (logged) close it.
    HRESULT OpenInstance();
    // Takes the accepted connection as this stream's descriptor. 0, or the
    // failure (the instance then closed).
    HRESULT TakeAcceptedConnection(int accepted);

    // Leaves the name's listening socket alone (see Listen).
    void WakeHolders(int handle) override REQUIRES(m_lock);

    std::shared_ptr<vmplat::PipeListener> m_listener GUARDED_BY(m_lock);
    int m_listenWake GUARDED_BY(m_lock) = -1;  // a blocking listen's wake, set by Close
    // Written by the completion port when a client came, after a wait
    // started under the lock; Close looks at it once the port is done.
    int m_acceptedFd GUARDED_BY(m_lock) = -1;
    std::atomic<uid_t> m_peerUid{static_cast<uid_t>(-1)};
};
