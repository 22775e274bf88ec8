#include "ZiVir/xmlrpc/stream/GoPipeStream.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"
#include "ZiVir/xmlrpc/reactor/GoReactorBase.h"
#include "ZiVir/xmlrpc/stream/CreateMyDACL.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// A pipe name may have this many instances, as the design creates them.
constexpr int kPipeInstances = 255;

// An instance's next wait for a client, started after a pause: an instance
// that could not take a client (no descriptor left, no buffer space) tries
// again on its own socket, so the listening socket and its file stay while
// the shortage lasts.
class CAcceptRetryTransaction : public CGoTransaction {
public:
    CAcceptRetryTransaction(CGoPipeStream* stream, CGoCallBackBase* callback)
        : CGoTransaction("CAcceptRetryTransaction"), m_stream(stream), m_callback(callback)
    {}
    int Execute() override
    {
        m_stream->WaitForClient(m_callback);
        Release();
        return 0;
    }
    // The pool stopped first: the wait is given up with the retry.
    void Abandon() override
    {
        m_callback->Abandon();
        Release();
    }

private:
    CGoRefPtr<CGoPipeStream> m_stream;
    CGoCallBackBase* m_callback;
};

}  // namespace

CGoPipeStream::CGoPipeStream(CGoXmlRpcManagerBase* owner) : CGoStream(owner) {}

CGoPipeStream::~CGoPipeStream() { Close(); }

HRESULT CGoPipeStream::Connect(const CGoConnectionInfo& record, DWORD, CGoCallBackBase* callback)
{
    SetConnectionInfo(record);
    SetFlags(kGoStreamOverlapped, true);
    int fd = -1;
    HRESULT hr = S_OK;
    if (const DWORD error = vmplat::ConnectPipe(record.m_Address, &fd); error != ERROR_SUCCESS) {
        GoLogErrorText("CGoPipeStream::Connect : CreateFile failed.( err=", error, " )");
        hr = E_FAIL;
    } else {
        SetHandle(fd);
        CGoReactorBase* reactor = GetOwnerReactor();
        if (reactor == nullptr) {
            GoLogErrorText("CGoPipeStream::Connect : pReactor = NULL");
            hr = E_FAIL;
        } else if (FAILED(reactor->InitEvent(fd, kGoCompletionKeyClient))) {
            hr = E_FAIL;
        }
    }
    return callback != nullptr ? callback->CallBack(hr, TRUE) : hr;
}

HRESULT CGoPipeStream::Listen(const CGoConnectionInfo& record, CGoCallBackBase* callback)
{
    SetConnectionInfo(record);
    SetFlags(kGoStreamOverlapped, callback != nullptr);
    GoPipeSecurity security;
    if (!CreateMyDACL(&security)) GoLogWarningText("CGoPipeStream::Listen : failed CreateMyDACL : ", E_FAIL);
    std::shared_ptr<vmplat::PipeListener> listener;
    if (vmplat::PipeListener::Open(record.m_Address, security.mode, kPipeInstances, listener) != ERROR_SUCCESS) {
        GoLogErrorText("CGoPipeStream::Listen : CreatePipe failed");
        if (callback != nullptr) callback->CallBack(E_FAIL, TRUE);
        return E_FAIL;
    }
    {
        CGoAutoLock lock(&m_lock);
        m_listener = listener;
    }
    if (callback != nullptr) return WaitForClient(callback);

    // A blocking wait for the client, which a close wakes through its own
    // event: the socket is the name's, shared by all instances, so a close
    // cannot shut it down to wake this one.
    const int fd = fcntl(listener->GetFd(), F_DUPFD_CLOEXEC, 0);
    const int wake = fd >= 0 ? eventfd(0, EFD_CLOEXEC) : -1;
    if (wake < 0) {
        GoLogErrorText("CGoPipeStream::Listen : CreatePipe failed");
        if (fd >= 0) close(fd);
        Close();
        return E_FAIL;
    }
    {
        CGoAutoLock lock(&m_lock);
        m_listenWake = wake;
        if (IsBroken()) {
            close(fd);
        } else {
            SetHandle(fd);
        }
    }
    CHandleHold hold(*this);
    const int listening = hold.Get();
    pollfd waits[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
    int accepted = -1;
    while (listening >= 0 && !IsBroken()) {
        if (poll(waits, 2, -1) < 0 && errno != EINTR) break;
        if (IsBroken()) break;
        // Another instance may have taken the client.
        accepted = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    }
    hold.End();
    {
        CGoAutoLock lock(&m_lock);
        m_listenWake = -1;
    }
    close(wake);
    if (accepted < 0) {
        // A deliberate close ends the wait without a failure.
        if (!IsBroken()) GoLogErrorText("CGoPipeStream::Listen : ConnectNamedPipe failed");
        Close();
        return E_FAIL;
    }
    return TakeAcceptedConnection(accepted);
}

HRESULT CGoPipeStream::WaitForClient(CGoCallBackBase* callback)
{
    if (GetHandle() < 0) {
        const HRESULT hr = OpenInstance();
        if (hr == HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES)) {
            GoLogWarningText("CGoPipeStream::Listen : no descriptor left for the next client, waiting to listen again");
            return WaitForClientLater(callback);
        }
        if (FAILED(hr)) {
            callback->CallBack(E_FAIL, TRUE);
            return E_FAIL;
        }
    }
    // The instance's descriptor stays its own until the wait is under way.
    CHandleHold hold(*this);
    const int fd = hold.Get();
    auto* handler = new CGoEventHandler(fd, this, callback);
    handler->SetEventType(kGoEventWaitForClient);
    bool closed = true;
    BOOL started = FALSE;
    DWORD error = ERROR_SUCCESS;
    {
        // Started under the stream lock, and the hold ended there: a close
        // comes before the wait, which then does not start (a client queued
        // on the name stays there for another instance), or after it, when
        // its closing of the descriptor ends the wait in the port's order
        // before it looks at the accepted descriptor.
        CGoAutoLock lock(&m_lock);
        closed = fd < 0 || GetHandle() != fd;
        if (!closed) {
            started = vmplat::AcceptOverlapped(fd, &m_acceptedFd, handler);
            error = started ? ERROR_SUCCESS : GetLastError();
        }
        hold.End();
    }
    if (closed) {
        // The wait ends as the closed descriptor's would have.
        handler->SetError(ERROR_OPERATION_ABORTED);
        GoPostEventHandler(handler);
        return E_FAIL;
    }
    if (!started && error != ERROR_IO_PENDING) {
        GoLogErrorText("CGoPipeStream::Listen : ConnectNamedPipe failed");
        handler->SetError(error);
        GoPostEventHandler(handler);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CGoPipeStream::WaitForClientLater(CGoCallBackBase* callback)
{
    auto* retry = new CAcceptRetryTransaction(this, callback);
    const HRESULT hr = GoPostTransactionDelayed(retry, GoGetXmlRpcDelay(kGoDelayAcceptRetry));
    if (FAILED(hr)) {
        retry->Release();
        callback->CallBack(E_FAIL, TRUE);
    }
    return hr;
}

HRESULT CGoPipeStream::OpenInstance()
{
    std::shared_ptr<vmplat::PipeListener> listener;
    {
        CGoAutoLock lock(&m_lock);
        listener = m_listener;
    }
    if (!listener || IsBroken()) return E_FAIL;
    // Each instance waits on a descriptor of its own, since the instance
    // becomes the client's connection when one comes.
    const int fd = fcntl(listener->GetFd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        const DWORD error = vmplat::Win32ErrorFromErrno(errno);
        if (error == ERROR_TOO_MANY_OPEN_FILES) return HRESULT_FROM_WIN32(error);
        GoLogErrorText("CGoPipeStream::Listen : CreatePipe failed");
        Close();
        return E_FAIL;
    }
    // Tied to the reactor before the stream has it: once it has, a close
    // may end it, and its number could go to another descriptor.
    CGoReactorBase* reactor = GetOwnerReactor();
    if (reactor == nullptr || FAILED(reactor->InitEvent(fd, kGoCompletionKeyListener))) {
        if (reactor == nullptr) GoLogErrorText("CGoPipeStream::Listen : pReactor = NULL");
        vmplat::CloseOverlappedHandle(fd);
        Close();
        return E_FAIL;
    }
    CGoAutoLock lock(&m_lock);
    if (IsBroken()) {
        vmplat::CloseOverlappedHandle(fd);
        return E_FAIL;
    }
    SetHandle(fd);
    return S_OK;
}

std::string CGoPipeStream::GetPeerIdentity() const
{
    const uid_t uid = m_peerUid.load();
    return uid == static_cast<uid_t>(-1) ? std::string() : "uid " + std::to_string(uid);
}

HRESULT CGoPipeStream::ListenEx(const CGoConnectionInfo&, CGoCallBackBase*) { return E_FAIL; }

HRESULT CGoPipeStream::TakeAcceptedConnection(int accepted)
{
    vmplat::PeerCredentials client;
    if (!vmplat::GetPeerCredentials(accepted, &client) || !vmplat::IsAcceptablePipeClient(client.uid)) {
        GoLogWarningText("CGoPipeStream::Accept : client refused (guest account, uid=", client.uid, ")");
        close(accepted);
        Close();
        return E_ACCESSDENIED;
    }
    {
        CGoAutoLock lock(&m_lock);
        // Closed while it waited: a closed instance carries no connection.
        if (IsBroken()) {
            close(accepted);
            return E_FAIL;
        }
        m_peerUid = client.uid;
        const int listening = GetHandle();
        SetHandle(accepted);
        vmplat::CloseOverlappedHandle(listening);
    }
    if ((GetFlags() & kGoStreamOverlapped) != 0) {
        CGoReactorBase* reactor = GetOwnerReactor();
        if (reactor == nullptr || FAILED(reactor->InitEvent(accepted, kGoCompletionKeyListener))) {
            Close();
            return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT CGoPipeStream::Accept(CGoStream** stream, bool rearm)
{
    if (stream != nullptr) *stream = nullptr;
    int accepted = -1;
    {
        CGoAutoLock lock(&m_lock);
        accepted = m_acceptedFd;
        m_acceptedFd = -1;
    }
    if (accepted < 0) return E_FAIL;
    if (rearm && !IsBroken()) {
        if (CGoXmlRpcManagerBase* owner = GetOwner()) owner->Listen(GetConnectionInfo());
    }
    const HRESULT hr = TakeAcceptedConnection(accepted);
    if (FAILED(hr)) return hr;
    AddRef();
    if (stream != nullptr) {
        *stream = this;
    } else {
        Release();
    }
    return S_OK;
}

void CGoPipeStream::WakeHolders(int handle)
{
    // An instance's listening socket is the name's, shared by all
    // instances: a blocking listen is woken through its own event instead.
    int listening = 0;
    socklen_t length = sizeof listening;
    if (getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0) return;
    CGoStream::WakeHolders(handle);
}

HRESULT CGoPipeStream::Close()
{
    CGoAutoLock lock(&m_lock);
    CGoStream::Close();
    if (m_listenWake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_listenWake, &one, sizeof one);
    }
    // After the close the port no longer writes the accepted descriptor.
    if (m_acceptedFd >= 0) {
        close(m_acceptedFd);
        m_acceptedFd = -1;
    }
    m_listener.reset();
    return S_OK;
}
