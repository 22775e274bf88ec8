/*
 * A blocking-generation client context: it owns one connection, held in a reference-counted
 * CSocketHolder and served by three pool jobs created with the context (read, write and input
 * processing). Activate attaches a holder and gives it to the read and write jobs. Deactivate and
 * DeactivateBroken take the holder away, stop those jobs and return unsent packets to their
 * owners. Close swaps all three jobs out for good. m_jobLock guards the job pointers and
 * m_attachLock guards the holder; where both are held, m_attachLock is taken first.
 */
#include "ZiVir/xmlrpc/blocking/GoXmlRpcSocketClientContext.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/GoBasePacket.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcTimeout.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/ProcessInputTransaction.h"
#include "ZiVir/xmlrpc/blocking/SocketHolder.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobTransaction.h"
#include "ZiVir/xmlrpc/blocking/SocketWriteJobTransaction.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"
#include "ZiVir/xmlrpc/context/PostCloseContextTransaction.h"
#include "ZiVir/xmlrpc/greeting/GoClientGreeting.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"

#include <deque>
#include <memory>
#include <utility>

namespace {

constexpr const char* kSocketContextSource = "GoXmlRpc";
constexpr LONG kNotifyServerActive = 1;

// Ends a job that Close took out: Stop, then release of the reference the context held. A null job
// means an earlier Close already took it.
template <class Job>
void StopAndRelease(Job* job)
{
    if (job == nullptr) return;
    job->Stop();
    job->Release();
}

}  // namespace

CGoXmlRpcSocketClientContext::CGoXmlRpcSocketClientContext(CGoXmlRpcContextEventHandler* eventHandler)
    : CGoXmlRpcClientContext(eventHandler),
      m_readJob(new CSocketReadJobTransaction(this)),
      m_writeJob(new CSocketWriteJobTransaction(this)),
      m_inputJob(new CProcessInputTransaction(this))
{}

CGoXmlRpcSocketClientContext::~CGoXmlRpcSocketClientContext()
{
    CGoAutoLock lock(&m_attachLock);
    if (m_attached != nullptr) m_attached->Release();
}

// Reads the job pointer under m_jobLock and adds a reference for the caller, who must Release it.
// This way a Close that swaps the pointer out meanwhile cannot destroy a job in use. Returns null
// once Close has run.
template <class Job>
Job* CGoXmlRpcSocketClientContext::Hold(Job* CGoXmlRpcSocketClientContext::*job)
{
    CGoAutoLock lock(&m_jobLock);
    Job* held = this->*job;
    if (held != nullptr) held->AddRef();
    return held;
}

HRESULT CGoXmlRpcSocketClientContext::Close()
{
    CGoXmlRpcClientContext::Close();
    CSocketReadJobTransaction* readJob = nullptr;
    CProcessInputTransaction* inputJob = nullptr;
    CSocketWriteJobTransaction* writeJob = nullptr;
    {
        CGoAutoLock lock(&m_jobLock);
        // The jobs are swapped out under the lock and dealt with outside it. A second Close finds
        // nulls and does nothing, and Hold returns null from then on.
        std::swap(readJob, m_readJob);
        std::swap(inputJob, m_inputJob);
        std::swap(writeJob, m_writeJob);
    }
    if (readJob != nullptr) {
        readJob->Close();
        readJob->Release();
    }
    StopAndRelease(inputJob);
    StopAndRelease(writeJob);
    // The connection goes with the jobs, though the context may live on:
    // its peer hears the end.
    LetAttachedSocketGo();
    return S_OK;
}

void CGoXmlRpcSocketClientContext::Activate(CSocketHolder* holder)
{
    CSocketHolder* previous = nullptr;
    {
        // Under the lock that Close lets the socket go under: a socket
        // attached once the context closes would stay with it.
        CGoAutoLock lock(&m_attachLock);
        // A closing context does not take the holder; the caller's own reference alone decides how
        // long the holder lives.
        if (IsClosing()) return;
        previous = m_attached;
        m_attached = holder;
        // This is the context's own reference; the caller keeps and releases its own, as
        // ConnectAndActivate does.
        holder->AddRef();
        SetActive(true);
        AddConnect();
        // The holder is given to both jobs while m_attachLock is held, so a deactivation cannot
        // run between attaching the holder and handing it to the jobs.
        if (CSocketWriteJobTransaction* writeJob = Hold(&CGoXmlRpcSocketClientContext::m_writeJob)) {
            writeJob->SetSocket(holder);
            writeJob->Release();
        }
        if (CSocketReadJobTransaction* readJob = Hold(&CGoXmlRpcSocketClientContext::m_readJob)) {
            readJob->SetSocket(holder);
            readJob->Release();
        }
    }
    // A holder replaced by this one is released outside the lock, since that Release may be its
    // last.
    if (previous != nullptr) previous->Release();
    CGoSocket* socket = holder->GetSocket();
    // A server-side context keeps an address already set and otherwise takes the peer's; the port
    // always comes from the socket.
    if (!IsClient() && GetAddress().empty()) SetAddress(socket->GetPeerAddress());
    SetPort(socket->GetPort());
    // Only a server-side context announces the new connection, to its sinks and to the manager's
    // event handler.
    if (!IsClient()) {
        NotifySinks(kGoNotifyStateConnection, kNotifyServerActive);
        if (CGoXmlRpcManagerBase* manager = GetManager()) {
            manager->NotifyEventHandler(this, kGoNotifyStateConnection, kNotifyServerActive);
        }
    }
}

void CGoXmlRpcSocketClientContext::Deactivate()
{
    if (IsClosing()) return;
    std::deque<CGoBasePacket*> unsent;
    CGoRefPtr<CSocketWriteJobTransaction> writeJob;
    CSocketHolder* released = nullptr;
    {
        CGoAutoLock lock(&m_attachLock);
        SetActive(false);
        std::swap(released, m_attached);
        writeJob = DetachJobs(unsent);
    }
    // The owners of packets that were never sent hear of it outside the lock, and then the holder
    // is released.
    if (writeJob) writeJob->EndUnsent(unsent);
    if (released != nullptr) released->Release();
}

// Called with m_attachLock held. The write job stops and gives up its unsent packets; the read job
// loses its socket and stops. The write job comes back with the reference Hold gave, adopted by
// the smart pointer, so the caller can finish the unsent packets after leaving the lock.
CGoRefPtr<CSocketWriteJobTransaction> CGoXmlRpcSocketClientContext::DetachJobs(std::deque<CGoBasePacket*>& unsent)
{
    auto writeJob = CGoRefPtr<CSocketWriteJobTransaction>::Adopt(Hold(&CGoXmlRpcSocketClientContext::m_writeJob));
    if (writeJob) unsent = writeJob->StopUnsent();
    if (CSocketReadJobTransaction* readJob = Hold(&CGoXmlRpcSocketClientContext::m_readJob)) {
        readJob->InvalidateSocket();
        readJob->Stop();
        readJob->Release();
    }
    return writeJob;
}

void CGoXmlRpcSocketClientContext::LetAttachedSocketGo()
{
    CSocketHolder* released = nullptr;
    {
        CGoAutoLock lock(&m_attachLock);
        std::swap(released, m_attached);
    }
    if (released != nullptr) released->Release();
}

CSocketHolder* CGoXmlRpcSocketClientContext::GetAttachedSocket()
{
    CGoAutoLock lock(&m_attachLock);
    if (m_attached != nullptr) m_attached->AddRef();
    return m_attached;
}

// Deactivates only for the holder that failed: broken names that holder, and null means whichever
// one is attached. Returns true only when this call cleared the active state and took the holder.
bool CGoXmlRpcSocketClientContext::DeactivateBroken(const CGoRefCounter* broken)
{
    std::deque<CGoBasePacket*> unsent;
    CGoRefPtr<CSocketWriteJobTransaction> writeJob;
    CSocketHolder* released = nullptr;
    {
        CGoAutoLock lock(&m_attachLock);
        // A report about a holder that has already been replaced, for example by a reconnect, is
        // ignored, and the newer connection stays.
        if (broken != nullptr && broken != m_attached) return false;
        // When ClearActive returns false, nothing is detached and false is returned.
        if (!ClearActive()) return false;
        std::swap(released, m_attached);
        // A closing context's jobs are its Close's to stop.
        if (!IsClosing()) writeJob = DetachJobs(unsent);
    }
    // The dropped packets' owners hear it outside the lock.
    if (writeJob) writeJob->EndUnsent(unsent);
    if (released != nullptr) released->Release();
    return true;
}

// Takes over the caller's reference on the packet: the write job receives it, or, when the context
// is closing or Close has run, the packet is released and dropped. QueueInputPacket follows the
// same rule for the input job.
void CGoXmlRpcSocketClientContext::QueueOutputPacket(CGoBasePacket* packet)
{
    CSocketWriteJobTransaction* writeJob = IsClosing() ? nullptr : Hold(&CGoXmlRpcSocketClientContext::m_writeJob);
    if (writeJob == nullptr) {
        packet->Release();
        return;
    }
    writeJob->Push(packet);
    writeJob->Release();
}

void CGoXmlRpcSocketClientContext::QueueInputPacket(CGoBasePacket* packet)
{
    CProcessInputTransaction* inputJob = IsClosing() ? nullptr : Hold(&CGoXmlRpcSocketClientContext::m_inputJob);
    if (inputJob == nullptr) {
        packet->Release();
        return;
    }
    inputJob->Push(packet);
    inputJob->Release();
}

// Registers a pending request, queues its document for the write job and, unless the stamped
// time-out is 0, waits for the answer. For example, a time-out of 5000 waits up to 5000 ms, a
// negative stamped one waits INFINITE, and 0 returns the registration's result at once.
HRESULT CGoXmlRpcSocketClientContext::SendXmlRpcRequest(CGoXmlDocument* request, CGoXmlDocument* response, int timeout,
                                                        AsynchRpcRequestCallBack* callback)
{
    const int stamped = GoStampedXmlRpcTimeout(timeout);
    if (callback != nullptr) GoLogWarningText("CGoXmlRpcClientContext::SendXmlRpcRequest with callback");
    CGoXmlRpcPendingRequest* slot = nullptr;
    HRESULT hr = RegisterOutgoingRequest("CGoXmlRpcClientContext::SendXmlRpcRequest", request, response, stamped,
                                         callback, slot);
    if (FAILED(hr)) return hr;
    CGoXmlRpcRequestTable& table = GetRequestTable();
    // The document is written from a packet of the write job's; a one-way
    // asynchronous request's owner goes with it, so the request completes
    // when that write ends.
    auto* packet = new CGoBasePacket(slot->GetOutputPacket()->GetOwner());
    // Swap moves the request's document into the packet without copying it; the slot's output
    // packet is left holding the packet's former document.
    packet->GetDocument().Swap(slot->GetOutputPacket()->GetDocument());
    QueueOutputPacket(packet);
    if (stamped != 0) {
        // The done event comes with the answer and with Close's cancel.
        if (slot->GetDoneEvent().Wait(GoXmlRpcWaitTime(stamped)) != WAIT_OBJECT_0) {
            GoLogErrorText("ClientContext : ", static_cast<const void*>(this), " Cookies : ", GetCookie(),
                           " SendXmlRpcRequest: timeout...... ", stamped);
            // On a time-out the request is completed here with E_FAIL, and the connection that
            // held the answer back is then reported as broken.
            table.CompleteRequest(this, slot, E_FAIL, FALSE);
            // About the connection the context has now; with none attached
            // there is nothing to break (one attached later is not the one
            // that kept the answer).
            if (CSocketHolder* attached = GetAttachedSocket()) {
                // The holder goes with the report, so DeactivateBroken can tell whether it is
                // still the one attached.
                CGoContextTransaction::Post(new CConnectionIsBrokenTransaction(this, attached));
                attached->Release();
            }
        }
        hr = slot->GetStatus();
    }
    table.ReleaseRequest(slot);
    return hr;
}

HRESULT CGoXmlRpcSocketClientContext::ProcessXmlRpcRequest(CGoXmlDocument* request, CGoXmlTag* element)
{
    if (RefusesRequests()) return S_OK;
    CGoCurrentContextScope current(GetCookie());
    HRESULT hr = S_OK;
    try {
        // The guard lets a processor fault inside the answer surface as CGoStructuredException,
        // which is caught below and turned into E_FAIL.
        CGoFaultGuard guard;
        auto packet = CGoRefPtr<CGoBasePacket>::Adopt(new CGoBasePacket);
        LONG timeout = 0;
        hr = AnswerRequest(request, element, packet->GetDocument(), &timeout);
        // AnswerRequest reports the request's time-out; 0 marks a one-way request, and a one-way
        // request gets no answer packet.
        if (timeout != 0) {
            // QueueOutputPacket consumes one reference and the smart pointer drops its own at
            // scope end, so one more reference is taken here.
            packet->AddRef();
            QueueOutputPacket(packet.Get());
        }
    } catch (CGoStructuredException& e) {
        e.Report(kSocketContextSource, __LINE__);
        hr = E_FAIL;
    }
    return hr;
}

HRESULT CGoXmlRpcSocketClientContext::OpenContext(const CGoConnectionInfo& connectionInfo, CGoCallBackBase* callback)
{
    SetAddress(connectionInfo.m_Address);
    SetPort(connectionInfo.m_Port);
    SetCheckVersion(connectionInfo.m_CheckVersion);
    const int saved = GetReadWriteTimeout();
    // A time-out in the connection info applies to this open only; 0 keeps the context's own, and
    // the saved value is restored afterwards.
    if (connectionInfo.m_Timeout != 0) SetReadWriteTimeout(connectionInfo.m_Timeout);
    const HRESULT hr = ConnectAndActivate();
    if (connectionInfo.m_Timeout != 0) SetReadWriteTimeout(saved);
    // The open is synchronous; a callback given anyway hears its result.
    if (callback != nullptr) callback->CallBack(hr, TRUE);
    return hr;
}

HRESULT CGoXmlRpcSocketClientContext::Reopen() { return ConnectAndActivate(); }

HRESULT CGoXmlRpcSocketClientContext::ConnectAndActivate()
{
    CGoSocket* socket = nullptr;
    const HRESULT hr = Connect(GetAddress(), GetPort(), &socket);
    if (hr != S_OK) return hr;
    // The holder starts with one reference, released right after Activate. Activate keeps a
    // reference of its own, and if the context is closing, this release is the last one.
    auto* holder = new CSocketHolder(socket);
    SetAddress(socket->GetPeerAddress());
    Activate(holder);
    holder->Release();
    return S_OK;
}

// Runs the client side of the greeting on a fresh socket in clear: read the server's greeting,
// answer with a connection request naming the chosen traffic method, read the answer, then set the
// encryption it names. Any early return destroys the socket through the unique_ptr; only on
// success is the socket handed to the caller.
HRESULT CGoXmlRpcSocketClientContext::Connect(const std::string& address, LONG port, CGoSocket** out)
{
    *out = nullptr;
    SetPeerHostName("");
    auto socket = std::make_unique<CGoSocket>();
    socket->EnableEncryption(0);
    HRESULT hr = socket->Connect(address.c_str(), port, static_cast<DWORD>(GetReadWriteTimeout()));
    if (hr != 0) return hr;
    const int timeout = GetReadWriteTimeout();
    CGoXmlDocument document;
    hr = GoReadXmlDocument(document, socket.get(), timeout, nullptr);
    if (hr != S_OK) return hr;
    LONG chosen = 0;
    hr = GoTakeServerGreeting(this, &document, false, true, &chosen);
    if (hr != S_OK) return hr;
    // The connection request is written into the same document the greeting was read into, and
    // sent in its place.
    GoWriteConnectionRequest(this, &document, false, chosen);
    hr = GoWriteXmlDocument(document, socket.get(), timeout, nullptr);
    if (hr != S_OK) return hr;
    document.Reset();
    hr = GoReadXmlDocument(document, socket.get(), timeout, nullptr);
    if (hr != S_OK) return hr;

    CGoXmlTag* body = document.GetBody();
    if (body != nullptr && body->FindChild("error") != nullptr) {
        LONG code = 0;
        std::string message;
        DWORD cookies = 0;
        GoXmlReadError(body, "error", &code, message, &cookies);
        // A refusal that carries no code is still a refusal.
        return code != 0 ? code : E_FAIL;
    }
    CGoXmlTag* answer = body != nullptr ? body->FindChild("ClientConnectionResponse") : nullptr;
    if (answer == nullptr) return E_FAIL;  // the server did not take us
    DWORD cookie = 0;
    LONG method = 0;
    GoXmlReadULong(answer, "cookies", &cookie, 0);
    GoXmlReadLong(answer, "versionEx", &method, 0);
    if (method == kGoTrafficMethodTls) {
        // Agreed on TLS: going on in clear would be a silent downgrade.
        if (socket->ConnectSSL() != 1) return E_FAIL;
        // TLS is switched on only if the method is accepted after the TLS handshake. Any other
        // method is switched on when accepted, and a refused method leaves traffic in clear.
        if (socket->SetEncryptionMethod(kGoTrafficMethodTls) == 0) socket->EnableEncryption(1);
    } else if (socket->SetEncryptionMethod(method) == 0) {
        socket->EnableEncryption(1);
    }
    GoLogMessageText(GoLogCategoryGeneral, "Traffic encryption set ", socket->GetEncryptionMethod());

    // -1 means no cookie is known yet, as on a first connect. A known cookie that differs, say 5
    // kept and 9 answered, makes sinks and the manager hear state 1 with value 0; a close is then
    // posted and the connect fails.
    const LONG known = GetPeerCookie();
    if (known != -1 && known != static_cast<LONG>(cookie)) {
        NotifySinks(1, 0);
        if (CGoXmlRpcManagerBase* manager = GetManager()) manager->NotifyEventHandler(this, 1, 0);
        CGoContextTransaction::Post(new CPostCloseContextTransaction(this));
        return E_FAIL;
    }
    SetPeerCookie(static_cast<LONG>(cookie));
    *out = socket.release();
    return S_OK;
}
