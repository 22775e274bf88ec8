/*
 * Wraps an IPv4 TCP socket in a CGoStream whose descriptor is protected by the base class's hold
 * count. Connect, Accept and each CWatch hold the socket while they use it, and Close then only
 * shuts the socket down, leaving the descriptor open until the last hold ends. Connect and
 * WatchAccept register a CWatch with the owner's reactor, which delivers it once. Accept takes one
 * peer per call and, when asked, registers a fresh watch for the next, so listening goes on as a
 * chain of single watches.
 */
#include "ZiVir/xmlrpc/stream/GoSocketStream.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/reactor/GoReactorBase.h"
#include "ZiVir/xmlrpc/reactor/GoSocketEventHandler.h"
#include "ZiVir/xmlrpc/socket/GoSocketAddress.h"
#include "ZiVir/xmlrpc/socket/GoSocketCalls.h"
#include "ZiVir/xmlrpc/stream/GoCB_ManagerStreamListen.h"
#include "platform/WinError.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

class CGoSocketStream::CWatch : public CGoSocketEventHandler {
public:
    // BeginHold both raises the hold count and yields the handle the watch reports on; a stream
    // already closed gives -1, which WatchAccept checks. The hold is given back once, on delivery
    // or destruction, whichever comes first.
    CWatch(CGoSocketStream* stream, CGoCallBackBase* callback, LONG event)
        : CGoSocketEventHandler(stream->BeginHold(), stream, callback)
    {
        SetEventType(event);
    }
    ~CWatch() override { EndHold(); }
    CWatch(const CWatch&) = delete;
    CWatch& operator=(const CWatch&) = delete;

    // Delivered or cancelled: the socket event manager is done with the
    // socket. A connect on a socket closed meanwhile ends as the closed
    // socket's operations do; an accept's callback finds the close itself,
    // as its accept takes a hold of its own.
    HRESULT OnEvent() override
    {
        // The watch's handle was read when it took its hold; a different current handle, such as
        // -1 after Close, voids the connect's outcome, so it reports 995 instead.
        if ((GetEventType() & kGoFdConnect) != 0 && static_cast<CGoStream*>(GetStream())->GetHandle() != GetHandle()) {
            SetError(ERROR_OPERATION_ABORTED);
        }
        // The hold ends before the base handler's OnEvent runs, so a close started from the
        // callback is not deferred by this watch.
        EndHold();
        return CGoSocketEventHandler::OnEvent();
    }

private:
    void EndHold()
    {
        if (!m_holding) return;
        m_holding = false;
        static_cast<CGoSocketStream*>(GetStream())->EndHold();
    }

    bool m_holding = true;
};

CGoSocketStream::CGoSocketStream(CGoXmlRpcManagerBase* owner) : CGoStream(owner) {}

CGoSocketStream::~CGoSocketStream() { Close(); }

int CGoSocketStream::CreateSocket(bool overlapped, const char* caller)
{
    // SOCK_CLOEXEC keeps the descriptor out of executed child processes; it is non-blocking only
    // for overlapped use, so Listen without a callback gets a blocking socket.
    const int type = SOCK_STREAM | SOCK_CLOEXEC | (overlapped ? SOCK_NONBLOCK : 0);
    const int created = socket(AF_INET, type, IPPROTO_TCP);
    if (created < 0) {
        GoLogErrorText(caller, " : WSASocket failed.( err=", GoLastSocketError(), " )");
        return -1;
    }
    CGoAutoLock lock(&m_lock);
    m_Socket = created;
    SetHandle(created);
    return created;
}

HRESULT CGoSocketStream::Connect(const CGoConnectionInfo& record, DWORD timeout, CGoCallBackBase* callback)
{
    SetConnectionInfo(record);
    SetFlags(kGoStreamOverlapped, true);
    HRESULT hr = S_OK;
    CGoEventHandler* waited = nullptr;
    bool started = false;
    in_addr address{};
    const int created = CreateSocket(true, "CGoSocketStream::Connect");
    // The socket stays this stream's until the connect is watched.
    CHandleHold hold(*this);
    // Every failure up to the watch leaves started false, so a callback hears hr directly at the
    // end.
    if (created < 0) {
        hr = E_FAIL;
    } else if (hold.Get() != created) {
        hr = E_FAIL;  // closed meanwhile
    } else {
        if (!GoSetNoDelay(created)) GoLogErrorText("CGoSocketStream::Connect : setsockopt : TCP_NODELAY return error");
        // Resolved before anything is registered; a resolver error becomes the returned HRESULT
        // and no connect starts.
        if (const DWORD error = GoResolveIPv4(record.m_Address.c_str(), &address); error != 0) {
            hr = HRESULT_FROM_WIN32(error);
        } else if (!GoIsDottedText(record.m_Address.c_str())) {
            CGoConnectionInfo resolved = record;
            resolved.m_Address = GoDottedText(address);
            SetConnectionInfo(resolved);
        }
    }
    CGoReactorBase* reactor = SUCCEEDED(hr) ? GetOwnerReactor() : nullptr;
    if (SUCCEEDED(hr) && reactor == nullptr) {
        GoLogErrorText("CGoSocketStream::Connect : pReactor = NULL");
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr) && FAILED(reactor->InitEvent(created, kGoCompletionKeyClient))) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_addr = address;
        remote.sin_port = htons(static_cast<uint16_t>(record.m_Port));
        // From here the watch owns the outcome: each branch below either posts it with an error or
        // hands it to the reactor.
        auto* watch = new CWatch(this, callback, kGoFdConnect);
        // Only a caller with no callback and a non-zero timeout waits; the extra reference keeps
        // the watch alive after delivery until the Release below.
        if (callback == nullptr && timeout != 0) {
            watch->AddRef();
            watch->CreateIOEvent();
            waited = watch;
        }
        started = true;
        bool closed = true;
        DWORD error = 0;
        {
            // Started under the stream lock: a close comes before the
            // connect, which then does not start, or after it, when its
            // shutdown of the held socket ends the connect and wakes the
            // watch.
            CGoAutoLock lock(&m_lock);
            closed = GetHandle() != created;
            // EINPROGRESS is the normal result of a non-blocking connect; only other errors fail
            // it now.
            if (!closed && connect(created, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 &&
                errno != EINPROGRESS) {
                error = GoLastSocketError();
            }
        }
        if (closed) {
            watch->SetError(ERROR_OPERATION_ABORTED);
            GoPostEventHandler(watch);
            hr = E_FAIL;
        } else if (error != 0) {
            GoLogErrorText("CGoSocketStream::Connect : connect failed. err = ", error);
            watch->SetError(error);
            GoPostEventHandler(watch);
            hr = E_FAIL;
        } else {
            // Watched only once the connect runs: an unconnected socket
            // reports itself writable at once.
            hr = reactor->AddEvent(watch);
        }
    }
    // The watch keeps its own hold, so this one ends before the possibly long wait.
    hold.End();
    if (waited != nullptr) {
        // A timed-out wait reports WSAETIMEDOUT; a delivered watch reports its own error, e.g. 995
        // after a close.
        if (waited->WaitCompleteIO(timeout) != WAIT_OBJECT_0) {
            hr = HRESULT_FROM_WIN32(WSAETIMEDOUT);
        } else if (waited->GetError() != 0) {
            hr = HRESULT_FROM_WIN32(waited->GetError());
        }
        waited->Release();
    }
    if (callback != nullptr && !started) return callback->CallBack(hr, TRUE);
    return hr;
}

HRESULT CGoSocketStream::Listen(const CGoConnectionInfo& record, CGoCallBackBase* callback)
{
    SetConnectionInfo(record);
    SetFlags(kGoStreamOverlapped, callback != nullptr);
    // Each failure also closes the stream; e.g. a port already in use fails at bind and leaves the
    // stream closed and broken.
    const auto fail = [&] {
        Close();
        if (callback != nullptr) callback->CallBack(E_FAIL, TRUE);
        return E_FAIL;
    };
    const int created = CreateSocket(callback != nullptr, "CGoSocketStream::Listen");
    if (created < 0) return fail();
    // A port whose last connections wait in TIME_WAIT can be listened on
    // again at once, as on the original platform.
    const int on = 1;
    setsockopt(created, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(record.m_Port));
    if (bind(created, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        GoLogErrorText("CGoSocketStream::Listen : bind failed.( err=", GoLastSocketError(), " )");
        return fail();
    }
    if (listen(created, record.m_Backlog) != 0) {
        GoLogErrorText("CGoSocketStream::Listen : listen failed.( err=", GoLastSocketError(),
                       " ), Backlog = ", record.m_Backlog);
        return fail();
    }
    GoLogMessageText(GoLogCategoryWinsock, "Socket started listening on port ", record.m_Port,
                     ", Backlog = ", record.m_Backlog, " ...");
    if (callback == nullptr) return S_OK;
    return WatchAccept(callback);
}

HRESULT CGoSocketStream::WatchAccept(CGoCallBackBase* callback)
{
    // A missing reactor runs the callback at once with E_FAIL, as Listen's failures do, but leaves
    // the socket open.
    CGoReactorBase* reactor = GetOwnerReactor();
    if (reactor == nullptr) {
        GoLogErrorText("CGoSocketStream::Listen : pReactor = NULL");
        callback->CallBack(E_FAIL, TRUE);
        return E_FAIL;
    }
    auto* watch = new CWatch(this, callback, kGoFdAccept);
    if (watch->GetHandle() < 0) {
        // Closed: nothing to watch, and the watch ends as the closed
        // socket's operations do.
        watch->SetError(ERROR_OPERATION_ABORTED);
        GoPostEventHandler(watch);
        return S_OK;
    }
    return reactor->AddEvent(watch);
}

HRESULT CGoSocketStream::ListenEx(const CGoConnectionInfo&, CGoCallBackBase* callback)
{
    GoLogErrorText("CGoSocketStream::ListenEx : AcceptEx is not available");
    if (callback != nullptr) callback->CallBack(E_FAIL, TRUE);
    return E_FAIL;
}

HRESULT CGoSocketStream::Accept(CGoStream** stream, bool rearm)
{
    if (stream != nullptr) *stream = nullptr;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The hold keeps Close from freeing the descriptor while accept4 runs; a close shuts it down
    // instead, which makes accept4 fail.
    const int listening = BeginHold();
    if (listening < 0) {
        // Closed: nothing to accept, and nothing to listen for.
        EndHold();
        return S_OK;
    }
    const int accepted = accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The error is read before EndHold, which may close descriptors and change errno.
    const DWORD error = accepted < 0 ? GoLastSocketError() : 0;
    EndHold();
    CGoReactorBase* reactor = GetOwnerReactor();
    if (accepted < 0) {
        // A close during the accept ended it: no failure, and nothing to
        // listen for.
        if (reactor == nullptr || reactor->IsSocketEventManagerStopping() || IsBroken()) return S_OK;
        GoLogErrorText("CGoSocketStream::Accept : accept failed.( err=", error, " )");
    } else {
        auto* created = new CGoSocketStream(GetOwner());
        created->SetHandle(accepted);
        // The listener's record is copied, then address and port are replaced with the peer's, so
        // its other fields, such as the backlog, carry over.
        CGoConnectionInfo record = GetConnectionInfo();
        record.m_Address = GoDottedText(peer.sin_addr);
        record.m_Port = ntohs(peer.sin_port);
        created->SetConnectionInfo(record);
        if (!GoSetNoDelay(accepted)) {
            GoLogErrorText("CGoSocketStream::Accept : setsockopt : return error: ", GoLastSocketError());
        }
        created->SetFlags(kGoStreamOverlapped, true);
        if (reactor != nullptr) reactor->InitEvent(accepted, kGoCompletionKeyListener);
        if (stream != nullptr) {
            *stream = created;
        } else {
            created->Release();
        }
    }
    // A broken stream, e.g. one closed meanwhile, is not re-armed even when asked.
    if (!rearm || IsBroken()) return S_OK;
    auto* manager = dynamic_cast<CGoXmlRpcManager*>(GetOwner());
    if (manager == nullptr || reactor == nullptr) return E_FAIL;
    return WatchAccept(new CGoCB_ManagerStreamListen(nullptr, this, reactor, manager));
}

HRESULT CGoSocketStream::Close()
{
    // The stream lock is held across the base close, so m_Socket is cleared together with the
    // handle, matching CreateSocket.
    CGoAutoLock lock(&m_lock);
    CGoStream::Close();
    m_Socket = -1;
    return S_OK;
}
