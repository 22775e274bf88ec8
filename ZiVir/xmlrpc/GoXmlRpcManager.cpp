/*
 * Implements the manager's side of the context lifecycle. Contexts live in m_contexts. A state
 * word keeps option flags in its low 16 bits and a suspend reason in its high 16 bits. The event
 * handler is kept under m_lock. A context is closed either at once through a close request or
 * through a posted release transaction, which MarkReleasePosted admits only when it returns true.
 * Opening and creating client contexts answer E_NOTIMPL here.
 */
#include "ZiVir/xmlrpc/GoXmlRpcManager.h"

#include "ZiVir/rtl/GoAutoLock.h"
#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/xmlrpc/BaseMethodEncryption.h"
#include "ZiVir/xmlrpc/GoCloseClientContextRequest.h"
#include "ZiVir/xmlrpc/GoContextTransaction.h"
#include "ZiVir/xmlrpc/GoTrafficEncryptionManager.h"
#include "ZiVir/xmlrpc/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/GoXmlRpcNotifyInfo.h"
#include "ZiVir/xmlrpc/PostReleaseContextTransaction.h"
#include "platform/WinError.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// Bits kept across a suspension. The upper 16 bits hold the suspend reason.
constexpr DWORD kStateKeptBits = 0x0000FFFFu;

bool PeerOffers(const std::vector<LONG>& peerIds, LONG id)
{
    // Only presence matters, so the search direction does not change the result.
    return std::find(peerIds.rbegin(), peerIds.rend(), id) != peerIds.rend();
}

}  // namespace

CGoXmlRpcManager::~CGoXmlRpcManager()
{
    // Setting the event stored by Shutdown lets a waiter learn that the manager is gone.
    if (m_shutdownEvent) m_shutdownEvent->Set();
}

HRESULT CGoXmlRpcManager::Initialize(LONG, DWORD options, const char* protocolVersion, const char* productVersion,
                                     bool chooseEncryption)
{
    // The options become the whole initial state word, and the first argument is ignored.
    m_state = options;
    m_protocolVersion = protocolVersion != nullptr ? protocolVersion : "";
    m_productVersion = productVersion != nullptr ? productVersion : "";
    m_chooseEncryption = chooseEncryption;
    std::array<char, 1024> name{};
    // Passing size()-1 keeps the last byte zero, so the name stays terminated even if gethostname
    // truncates it. A failure leaves an empty host name.
    if (gethostname(name.data(), name.size() - 1) != 0) {
        GoLogErrorText("gethostname failed: ", vmplat::Win32ErrorFromErrno(errno));
        name.fill('\0');
    }
    m_hostName = name.data();
    return S_OK;
}

HRESULT CGoXmlRpcManager::Shutdown(std::shared_ptr<CGoKernelEvent> event)
{
    if (event) {
        // The event is reset before it is stored, so it becomes set only when the manager is
        // destroyed.
        event->Reset();
        CGoAutoLock lock(&m_lock);
        m_shutdownEvent = std::move(event);
    }
    // All contexts are closed first, then the handler is dropped, so closes during shutdown can
    // still notify it.
    m_contexts.CloseAll();
    SetEventHandler(nullptr);
    return S_OK;
}

void CGoXmlRpcManager::GetContextInfoList(CGoPtrVector<CGoClientContextInfo>& list)
{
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
    // A null context or one already closing is left alone.
    if (context == nullptr || context->IsClosing()) return;
    if (!asynchronous) {
        GoSendCloseClientContext(context, 0, nullptr);
        return;
    }
    // The release is posted only when MarkReleasePosted returns true.
    if (context->MarkReleasePosted()) CGoContextTransaction::Post(new CPostReleaseContextTransaction(context));
}

void CGoXmlRpcManager::CloseClientContextByCookie(DWORD cookie)
{
    CGoXmlRpcClientContext* context = nullptr;
    GetClientContext(cookie, &context);
    if (context == nullptr) return;
    CloseClientContext(context, false);
    // Drops the reference that came with the context from GetClientContext.
    context->Release();
}

void CGoXmlRpcManager::CloseServerContext(CGoXmlRpcClientContext* context, int mode)
{
    // Modes other than 0 and 1 do nothing.
    if (context == nullptr || (mode != 0 && mode != 1) || !context->MarkReleasePosted()) return;
    auto* release = new CPostReleaseContextTransaction(context);
    // Mode 1 releases at once. Mode 0 first sends the close request with 1, then delays the
    // release by kGoDelayRelease.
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

HRESULT CGoXmlRpcManager::OpenClientContext(const CGoConnectionInfo&, DWORD* cookie, CGoCallBackBase*,
                                            CGoXmlRpcContextEventHandler*)
{
    // The cookie becomes 0xFFFFFFFF.
    if (cookie != nullptr) *cookie = static_cast<DWORD>(-1);
    return E_NOTIMPL;
}

HRESULT CGoXmlRpcManager::CreateClientContext(CGoXmlRpcClientContext** context, bool, CGoXmlRpcContextEventHandler*)
{
    *context = nullptr;
    return E_NOTIMPL;
}

HRESULT CGoXmlRpcManager::SetupClientConnection(CGoXmlDocument*, CGoStream*, CGoCallBackBase*) { return S_FALSE; }

HRESULT CGoXmlRpcManager::GetDefaultClientContext(CGoXmlRpcClientContext** context)
{
    return GetClientContext(m_defaultCookie.load(), context);
}

HRESULT CGoXmlRpcManager::ResumeServer()
{
    // Clears the suspended flag and the whole high half in one atomic AND. For example, a reason
    // of 7 stored as 0x00070000 is removed together with the flag.
    m_state &= ~(XMLRPC_SUSPENDED | ~kStateKeptBits);
    return S_OK;
}

HRESULT CGoXmlRpcManager::SuspendServer(WORD reason)
{
    DWORD state = m_state.load();
    // Compare-and-swap loop: it keeps the low 16 bits, sets XMLRPC_SUSPENDED and puts the reason
    // in bits 16 to 31. It retries while another thread changes the word. A reason of 3 adds
    // 0x00030000.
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
        // The handler is copied with a reference under the lock, so the call runs unlocked and
        // survives a concurrent SetEventHandler(nullptr).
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
    // E_FAIL when no handler is installed. Otherwise set selects OnSignalSet and clear selects
    // OnSignalCleared, and the result is S_OK.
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
    // The own list comes from the registry in ascending order.
    return GoChooseTrafficMethod(GoGetTrafficEncryptionManager().GetMethodIds(), peerIds, pipe, m_sslEnabled,
                                 m_sslFallback);
}

void CGoXmlRpcManager::ReleaseClientContext(CGoXmlRpcClientContext* context)
{
    DWORD cookie = static_cast<DWORD>(context->GetCookie());
    // The default cookie becomes 0 only if it names the context being released.
    m_defaultCookie.compare_exchange_strong(cookie, 0);
    m_contexts.ReleaseClientContext(context);
}

// Walks its own ids from last to first and returns the first one the peer also offers. TLS is
// skipped on a pipe or with SSL disabled. If the peer lacks TLS and fallback is off, the result is
// kGoNoTrafficMethod. Own {1,2,3} with peer {1,3} gives 3. Own {1,2,3,4} with peer {1,2} and SSL
// enabled gives kGoNoTrafficMethod without fallback and 2 with it. No common id gives
// kGoTrafficMethodNone.
LONG GoChooseTrafficMethod(const std::vector<LONG>& ownIds, const std::vector<LONG>& peerIds, bool pipe,
                           bool sslEnabled, bool sslFallback)
{
    for (auto own = ownIds.rbegin(); own != ownIds.rend(); ++own) {
        if (*own != kGoTrafficMethodTls) {
            if (PeerOffers(peerIds, *own)) return *own;
            continue;
        }
        if (pipe || !sslEnabled) continue;
        if (PeerOffers(peerIds, kGoTrafficMethodTls)) return kGoTrafficMethodTls;
        if (!sslFallback) return kGoNoTrafficMethod;
    }
    return kGoTrafficMethodNone;
}
