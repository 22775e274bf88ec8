/*
 * Runs the transport's manager. Initialize stores settings, enables the response and tick jobs and
 * may start the listener; Shutdown stops the listener, closes all contexts and disables the jobs.
 * SetupClientConnection takes each accepted socket through the greeting and the peer's connection
 * request. It picks or makes a server context by cookie and peer address, then agrees on traffic
 * encryption before activating the context on that socket. Asynchronous closes post one release
 * transaction per context, gated by MarkReleasePosted.
 */
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/GoXmlRpcListener.h"
#include "ZiVir/xmlrpc/blocking/GoXmlRpcSocketClientContext.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItemJob.h"
#include "ZiVir/xmlrpc/blocking/SocketHolder.h"
#include "ZiVir/xmlrpc/blocking/TickTackWorkItemJob.h"
#include "ZiVir/xmlrpc/context/GoContextTransaction.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"
#include "ZiVir/xmlrpc/context/PostReleaseContextTransaction.h"
#include "ZiVir/xmlrpc/greeting/GoServerGreeting.h"
#include "ZiVir/xmlrpc/manager/GoCloseClientContextRequest.h"
#include "ZiVir/xmlrpc/manager/OpenContextTransaction.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "platform/WinError.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// The low 16 bits of m_state keep the flags; the high 16 carry the reason SuspendServer writes.
constexpr DWORD kStateKeptBits = 0x0000FFFFu;
// Every read, write and TLS accept of the server's blocking greeting.
constexpr int kServerGreetingMs = 12000;
constexpr LONG kNotifyNewServerContext = 0;

// Only presence matters; the search runs from the back.
bool PeerOffers(const std::vector<LONG>& peerIds, LONG id)
{
    return std::find(peerIds.rbegin(), peerIds.rend(), id) != peerIds.rend();
}

}  // namespace

CGoXmlRpcManager::CGoXmlRpcManager()
    : m_responseJob(CGoRefPtr<CResponseWorkItemJob>::Adopt(new CResponseWorkItemJob)),
      m_tickTackJob(CGoRefPtr<CTickTackWorkItemJob>::Adopt(new CTickTackWorkItemJob))
{}

CGoXmlRpcManager::~CGoXmlRpcManager()
{
    // The jobs are dropped before the shutdown event is set, so whoever waits on that event wakes
    // only after they are released.
    m_responseJob.Reset();
    m_tickTackJob.Reset();
    if (m_shutdownEvent) m_shutdownEvent->Set();
}

HRESULT CGoXmlRpcManager::Initialize(LONG port, DWORD options, const char* protocolVersion, const char* productVersion,
                                     bool chooseEncryption)
{
    InitializeSettings(options, protocolVersion, productVersion, chooseEncryption);
    m_tickTackJob->Enable();
    m_responseJob->Enable();
    // A port of -1 leaves the manager without a listener.
    return port == -1 ? S_OK : StartListening(port);
}

HRESULT CGoXmlRpcManager::StartListening(LONG port)
{
    std::unique_ptr<CGoXmlRpcListener> old;
    {
        CGoAutoLock lock(&m_listenerLock);
        // The old listener is taken out under the lock but stopped outside it, so a stop that
        // blocks never holds m_listenerLock.
        old = std::move(m_listener);
    }
    if (old) old->StopListening();
    old.reset();
    auto listener = std::make_unique<CGoXmlRpcListener>(this, port);
    const HRESULT hr = listener->StartListening();
    if (hr == S_OK) GoLogMessageText(GoLogCategoryGeneral, "XmlRpc started listening on port '", port, "'.");
    CGoAutoLock lock(&m_listenerLock);
    // The new listener is stored even when its start failed; hr carries that failure to the
    // caller.
    m_listener = std::move(listener);
    return hr;
}

void CGoXmlRpcManager::InitializeSettings(DWORD options, const char* protocolVersion, const char* productVersion,
                                          bool chooseEncryption)
{
    m_state = options;
    m_protocolVersion = protocolVersion != nullptr ? protocolVersion : "";
    m_productVersion = productVersion != nullptr ? productVersion : "";
    m_chooseEncryption = chooseEncryption;
    std::array<char, 1024> name{};
    // One byte is held back so the buffer stays zero-terminated if the name is cut; on failure the
    // host name becomes empty.
    if (gethostname(name.data(), name.size() - 1) != 0) {
        GoLogErrorText("gethostname failed: ", vmplat::Win32ErrorFromErrno(errno));
        name.fill('\0');
    }
    m_hostName = name.data();
}

HRESULT CGoXmlRpcManager::Shutdown(std::shared_ptr<CGoKernelEvent> event)
{
    if (event) {
        // The event is reset here, and the destructor sets it once the jobs are gone, so a waiter
        // learns when the manager is fully torn down.
        event->Reset();
        CGoAutoLock lock(&m_lock);
        m_shutdownEvent = std::move(event);
    }
    std::unique_ptr<CGoXmlRpcListener> listener;
    {
        CGoAutoLock lock(&m_listenerLock);
        listener = std::move(m_listener);
    }
    if (listener) listener->StopListening();
    // Contexts are closed once the listener is stopped; CloseAll also makes the array refuse any
    // later context.
    m_contexts.CloseAll();
    m_responseJob->Disable();
    m_tickTackJob->Disable();
    listener.reset();
    SetEventHandler(nullptr);
    return S_OK;
}

void CGoXmlRpcManager::GetContextInfoList(CGoPtrVector<CGoClientContextInfo>& list)
{
    // The list is emptied first, so it ends up holding only the current snapshots.
    list.Clear(true);
    m_contexts.GetContextInfoList(list);
}

void CGoXmlRpcManager::GetSinkInfoList(CGoPtrVector<CGoNotifySinkInfo>& list)
{
    list.Clear(true);
    m_contexts.GetSinkInfoList(list);
}

HRESULT CGoXmlRpcManager::GetClientContext(DWORD cookie, CGoXmlRpcClientContext** context)
{
    m_contexts.GetClientContext(cookie, context);
    return S_OK;
}

void CGoXmlRpcManager::CloseClientContext(CGoXmlRpcClientContext* context, bool asynchronous)
{
    // A null context, or one already closing, is left alone.
    if (context == nullptr || context->IsClosing()) return;
    if (!asynchronous) {
        // A peer that was told ends the connection, which releases the
        // context; one that cannot be told (no connection) never will, so
        // the context is released here instead of holding its slot.
        if (FAILED(GoSendCloseClientContext(context, 0, nullptr))) CloseClientContext(context, true);
        return;
    }
    // MarkReleasePosted decides whether this call posts the release; when it returns false,
    // nothing is posted.
    if (context->MarkReleasePosted()) CGoContextTransaction::Post(new CPostReleaseContextTransaction(context));
}

void CGoXmlRpcManager::CloseClientContextByCookie(DWORD cookie)
{
    CGoXmlRpcClientContext* context = nullptr;
    GetClientContext(cookie, &context);
    if (context == nullptr) return;
    CloseClientContext(context, false);
    // The look-up's reference is dropped only after the close has been sent or its release posted.
    context->Release();
}

void CGoXmlRpcManager::CloseServerContext(CGoXmlRpcClientContext* context, int mode)
{
    // Modes other than 0 and 1 are ignored. Mode 1 releases at once. Mode 0 tells the peer with
    // state 1 and delays the release by the kGoDelayRelease delay.
    if (context == nullptr || (mode != 0 && mode != 1) || !context->MarkReleasePosted()) return;
    auto* release = new CPostReleaseContextTransaction(context);
    if (mode == 1) {
        CGoContextTransaction::Post(release);
    } else {
        // The peer, told to close, gets the time to do it first.
        GoSendCloseClientContext(context, 1, nullptr);
        CGoContextTransaction::PostDelayed(release, GoGetXmlRpcDelay(kGoDelayRelease));
    }
}

int CGoXmlRpcManager::GetActiveCount() { return m_contexts.GetActiveCount(); }

int CGoXmlRpcManager::GetInactiveCount() { return m_contexts.GetInactiveCount(); }

int CGoXmlRpcManager::GetActiveCountByAddress(const char* address)
{
    return m_contexts.GetActiveCountByAddress(address);
}

HRESULT CGoXmlRpcManager::FindActiveByUserName(const char* userName, CGoXmlRpcClientContext** context)
{
    m_contexts.FindActiveByUserName(userName, context);
    return S_OK;
}

HRESULT CGoXmlRpcManager::GetActiveCountByUserName(const char* userName, int* count)
{
    *count = m_contexts.GetActiveCountByUserName(userName);
    return S_OK;
}

HRESULT CGoXmlRpcManager::OpenClientContext(const CGoConnectionInfo& record, DWORD* cookie, CGoCallBackBase*,
                                            CGoXmlRpcContextEventHandler* eventHandler)
{
    // The array never gives out -1 as a cookie, so -1 marks an open that did not succeed.
    if (cookie != nullptr) *cookie = static_cast<DWORD>(-1);
    CGoXmlRpcClientContext* made = nullptr;
    CreateClientContext(&made, true, eventHandler);
    // When no context could be made, the result is still S_OK and the cookie stays -1.
    if (made == nullptr) return S_OK;
    const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(made);
    auto* open = new COpenContextTransaction(made, record);
    open->Post();
    // WaitResult blocks the caller until the open transaction has finished with a result.
    const HRESULT hr = open->WaitResult();
    open->Release();
    if (FAILED(hr)) {
        // A failed open posts the context's release; the local reference goes when context leaves
        // scope.
        CloseClientContext(made, true);
    } else if (cookie != nullptr) {
        *cookie = static_cast<DWORD>(made->GetCookie());
    }
    return hr;
}

HRESULT CGoXmlRpcManager::CreateClientContext(CGoXmlRpcClientContext** context, bool client,
                                              CGoXmlRpcContextEventHandler* eventHandler)
{
    *context = m_contexts.AddClientContext(this, client, new CGoXmlRpcSocketClientContext(eventHandler));
    return *context != nullptr ? S_OK : E_OUTOFMEMORY;
}

CGoRefPtr<CGoXmlRpcClientContext> CGoXmlRpcManager::FindOrCreateServerContext(DWORD cookie, const std::string& peer,
                                                                              bool& created)
{
    CGoXmlRpcClientContext* found = nullptr;
    GetClientContext(cookie, &found);
    auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
    // Only the address the context was opened from takes it over.
    if (context && !context->IsClient() && dynamic_cast<CGoXmlRpcSocketClientContext*>(found) != nullptr &&
        context->GetPeerIdentity() == peer) {
        GoLogMessageText(GoLogCategoryGeneral, "ClientContext : ", static_cast<const void*>(found),
                         " Cookies : ", found->GetCookie(),
                         " SetupClientConnection : Reconnect..........................");
        // A reused context is deactivated here and activated on the new socket later; created
        // stays false, so no new-context notice is sent for it.
        found->Deactivate();
        return context;
    }
    CGoXmlRpcClientContext* made = nullptr;
    CreateClientContext(&made, false, nullptr);
    context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(made);
    if (context) {
        // created tells SetupClientConnection to notify the handler on success and to close the
        // context on failure.
        created = true;
        context->SetPeerIdentity(peer);
    }
    return context;
}

HRESULT CGoXmlRpcManager::SetupClientConnection(std::unique_ptr<CGoSocket> accepted)
{
    // The holder owns the socket from here, and the raw pointer is used only while the holder
    // lives.
    const auto holder = CGoRefPtr<CSocketHolder>::Adopt(new CSocketHolder(accepted.release()));
    CGoSocket* socket = holder->GetSocket();
    // Greeting and request travel unencrypted; encryption is switched on only after the answer has
    // been written.
    socket->EnableEncryption(0);
    CGoXmlDocument document;
    WriteServerGreeting(&document, false);
    HRESULT hr = GoWriteXmlDocument(document, socket, kServerGreetingMs, nullptr);
    // A suspended server greets and drops the connection.
    if ((GetState() & XMLRPC_SUSPENDED) != 0) return S_OK;
    if (hr == S_OK) {
        document.Reset();
        hr = GoReadXmlDocument(document, socket, kServerGreetingMs, nullptr);
    }
    if (hr == S_OK) {
        // hr stays E_FAIL until every check has passed and the answer is built.
        hr = E_FAIL;
        CGoRefPtr<CGoXmlRpcClientContext> context;
        bool created = false;
        GoConnectionRequest request;
        if (GoReadConnectionRequest(&document, this, false, request)) {
            // kGoNoTrafficMethod means the two ends found no encryption method to agree on.
            if (request.methodId == kGoNoTrafficMethod) {
                GoLogWarningText("SetupClientConnection: Encryption is incompatable.");
            } else if (request.version != GetProtocolVersion()) {
                GoLogWarningText("SetupClientConnection: XmlRpc version is incompatable.");
            } else if (context = FindOrCreateServerContext(request.cookie, socket->GetPeerAddress(), created);
                       !context) {
                GoLogWarningText("SetupClientConnection: Can't create Client context.");
            } else {
                GoAnswerConnectionRequest(&document, context.Get(), request);
                hr = S_OK;
                // A nonzero return from SetEncryptionMethod fails the connection even though the
                // answer is already built.
                if (socket->SetEncryptionMethod(request.methodId) != 0) {
                    GoLogErrorText("Can't set traffic encryption ( ", request.methodId, " )");
                    hr = E_FAIL;
                }
            }
        }
        // The answer is sent only if the context has not started closing meanwhile. Any failure in
        // this chain closes a newly created context but leaves a reused one as it is.
        if (hr == S_OK && !context->IsClosing() &&
            GoWriteXmlDocument(document, socket, kServerGreetingMs, nullptr) == S_OK &&
            // Agreed on TLS: a failed handshake fails the connection here too.
            (request.methodId != kGoTrafficMethodTls || socket->AcceptSSL() == 1)) {
            // Method 0 means plain traffic, so encryption stays off.
            if (request.methodId != 0) socket->EnableEncryption(1);
            GoLogMessageText(GoLogCategoryGeneral, "Traffic encryption set ", request.methodId);
            // Every context reaching here passed the socket-context test or was made as a socket
            // context, so the cast holds.
            static_cast<CGoXmlRpcSocketClientContext*>(context.Get())->Activate(holder.Get());
            if (created) NotifyEventHandler(context.Get(), kGoNotifyStateConnection, kNotifyNewServerContext);
        } else {
            if (created) CloseClientContext(context.Get(), true);
            hr = E_FAIL;
        }
    }
    if (hr != S_OK) {
        GoLogErrorText("SetupClientConnection [", socket->GetPeerAddress(), ":", socket->GetPort(),
                       "] failed with error: 0x", std::uppercase, std::hex, static_cast<DWORD>(hr),
                       " : CGoXmlRpcManager::SetupClientConnection()");
    }
    return hr;
}

void CGoXmlRpcManager::AddReadJob(CSocketReadJobBase* job)
{
    m_workThread.AddReadJob(job, m_responseJob.Get(), m_tickTackJob.Get());
}

void CGoXmlRpcManager::RemoveReadJob(CSocketReadJobBase* job)
{
    m_workThread.RemoveReadJob(job, m_responseJob.Get(), m_tickTackJob.Get());
}

int CGoXmlRpcManager::GetStatisticsValue() { return m_workThread.GetItemCount(); }

void CGoXmlRpcManager::WriteServerGreeting(CGoXmlDocument* document, bool pipe)
{
    CGoXmlTag* server = document->GetBody()->AddChild("XmlRpcServer");
    GoXmlWriteString(server, "Greeting", "Quillmere XmlRpc Server");
    GoXmlWriteString(server, "HostName", GetHostName().c_str());
    GoXmlWriteString(server, "Version", GetProtocolVersion().c_str());
    GoXmlWriteString(server, "ProductVersion", GetProductVersion().c_str());
    GoXmlWriteBool(server, "UnicodeSupport", true);
    CGoTrafficEncryptionManager& registry = GoGetTrafficEncryptionManager();
    registry.WriteMethodList(server, "VersionsEx");
    // For a pipe the greeting leaves out the SSL fields.
    if (pipe) return;
    GoXmlWriteBool(server, "SSL", IsSSLEnabled());
    if (IsSSLEnabled()) registry.WriteSSLHashes(server);
}

// The stream variant is not served by this manager and answers S_FALSE.
HRESULT CGoXmlRpcManager::SetupClientConnection(CGoXmlDocument*, CGoStream*, CGoCallBackBase*) { return S_FALSE; }

HRESULT CGoXmlRpcManager::GetDefaultClientContext(CGoXmlRpcClientContext** context)
{
    // While m_defaultCookie is 0 it names no context, and the look-up yields null.
    return GetClientContext(m_defaultCookie.load(), context);
}

HRESULT CGoXmlRpcManager::ResumeServer()
{
    // Clears the suspended flag and the whole high half while keeping the other low flags. For
    // example, a reason of 3 in the high half (0x0003) becomes 0x0000.
    m_state &= ~(XMLRPC_SUSPENDED | ~kStateKeptBits);
    return S_OK;
}

HRESULT CGoXmlRpcManager::SuspendServer(WORD reason)
{
    DWORD state = m_state.load();
    // The compare-exchange loop writes the reason into the high half and sets the suspended flag
    // in one atomic step, even when other flags change concurrently. For example, reason 2 gives a
    // high half of 0x0002.
    while (!m_state.compare_exchange_weak(
        state, (state & kStateKeptBits) | XMLRPC_SUSPENDED | (static_cast<DWORD>(reason) << 16))) {
    }
    return S_OK;
}

HRESULT CGoXmlRpcManager::SuspendListening()
{
    m_state |= XMLRPC_LISTENER_SUSPENDED;
    return S_OK;
}

HRESULT CGoXmlRpcManager::ResumeListening()
{
    m_state &= ~XMLRPC_LISTENER_SUSPENDED;
    return S_OK;
}

void CGoXmlRpcManager::SetEventHandler(CGoXmlRpcEventHandler* handler)
{
    CGoAutoLock lock(&m_lock);
    m_eventHandler = handler;
}

HRESULT CGoXmlRpcManager::NotifyEventHandler(CGoXmlRpcContextBase* context, LONG state, LONG code)
{
    CGoRefPtr<CGoXmlRpcEventHandler> handler;
    {
        CGoAutoLock lock(&m_lock);
        // The handler is copied with a reference under the lock and called outside it, so a
        // concurrent SetEventHandler(nullptr) cannot free it during the call.
        handler = m_eventHandler;
    }
    if (!handler) return S_OK;
    return handler->OnNotify(new XMLRPCNOTIFYINFO(context, state, code));
}

HRESULT CGoXmlRpcManager::SignalEventHandler(DWORD value, bool set)
{
    CGoRefPtr<CGoXmlRpcEventHandler> handler;
    {
        CGoAutoLock lock(&m_lock);
        handler = m_eventHandler;
    }
    // Having no handler is an error here, unlike in NotifyEventHandler.
    if (!handler) return E_FAIL;
    if (set) {
        handler->OnSignalSet(value);
    } else {
        handler->OnSignalCleared(value);
    }
    return S_OK;
}

LONG CGoXmlRpcManager::ChooseTrafficEncryption(const std::vector<LONG>& peerIds, bool pipe)
{
    return GoChooseTrafficMethod(GoGetTrafficEncryptionManager().GetMethodIds(), peerIds, pipe, m_sslEnabled,
                                 m_sslFallback);
}

void CGoXmlRpcManager::ReleaseClientContext(CGoXmlRpcClientContext* context)
{
    DWORD cookie = static_cast<DWORD>(context->GetCookie());
    // The default cookie is cleared only while it still names this context.
    m_defaultCookie.compare_exchange_strong(cookie, 0);
    m_contexts.ReleaseClientContext(context);
}

LONG GoChooseTrafficMethod(const std::vector<LONG>& ownIds, const std::vector<LONG>& peerIds, bool pipe,
                           bool sslEnabled, bool sslFallback)
{
    // Own methods are tried from last to first, so later ones are preferred, and the first one the
    // peer also offers wins.
    for (auto own = ownIds.rbegin(); own != ownIds.rend(); ++own) {
        if (*own != kGoTrafficMethodTls) {
            if (PeerOffers(peerIds, *own)) return *own;
            continue;
        }
        // TLS is skipped over a pipe or when SSL is off.
        if (pipe || !sslEnabled) continue;
        if (PeerOffers(peerIds, kGoTrafficMethodTls)) return kGoTrafficMethodTls;
        // For example, with own {1, TLS} and peer {1}, TLS is checked first and is missing at the
        // peer. Without fallback the result is kGoNoTrafficMethod; with fallback the loop goes on
        // and returns 1.
        if (!sslFallback) return kGoNoTrafficMethod;
    }
    // No method in common gives kGoTrafficMethodNone.
    return kGoTrafficMethodNone;
}
