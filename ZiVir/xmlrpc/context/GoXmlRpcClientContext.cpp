/*
 * Implements the half of a context that does not depend on the generation: shutdown, break
 * handling, the reconnect check's bookkeeping, matching answers to pending requests, serving one
 * request with a created server object, and building request and response documents. Close and
 * OnConnectionBroken both end by telling the sinks and then the manager's event handler, with a
 * code chosen by whether the context is a client. m_reconnectLock ties PostReconnectCheck,
 * ReconnectCheckRuns and Close together, so a waiting check is either seen by Close or refused.
 * The stream, read and input-queue methods are stubs that fail or drop. Texts and dates are kept
 * under m_lock; flags and numbers are atomics.
 */
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"

#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/xmlrpc/base/GoBasePacket.h"
#include "ZiVir/xmlrpc/base/GoTickCount.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcServer.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"

#include <cstdint>
#include <ios>

namespace {

// Source name given to structured exceptions reported while answers are delivered.
constexpr const char* kContextSource = "GoXmlRpc";

// Notification codes of a broken and of a closed context.
constexpr LONG kGoNotifyServerBroken = 2;
constexpr LONG kGoNotifyClientBroken = 4;
constexpr LONG kGoNotifyClientClosed = 5;
constexpr LONG kGoNotifyServerClosed = 3;

}  // namespace

// m_timerTick is declared before m_lastActivityTick, so it is already set when m_lastActivityTick
// copies it, and both start at the same tick.
CGoXmlRpcClientContext::CGoXmlRpcClientContext(CGoXmlRpcContextEventHandler* eventHandler)
    : m_timerTick(GoGetTickCount()), m_lastActivityTick(m_timerTick.load()), m_eventHandler(eventHandler)
{
    int timeout = kGoXmlRpcReadWriteTimeout;
    // When the profile has no entry, the default passed here stays in timeout, so the value is
    // always defined.
    GoProfileReadInt("", "XmlRpcTimeoutReadWrite", &timeout, kGoXmlRpcReadWriteTimeout);
    m_readWriteTimeout = timeout;
}

CGoXmlRpcClientContext::~CGoXmlRpcClientContext()
{
    // First, while every field is still there: the array may read them until
    // the slot is free.
    if (CGoXmlRpcManagerBase* manager = GetManager()) manager->ReleaseClientContext(this);
}

HRESULT CGoXmlRpcClientContext::Close()
{
    // The tick is stored before the flag, so any thread that sees closing also finds a closing
    // tick that is not 0.
    m_closingTick = GoGetTickCount();
    m_closing = true;
    {
        // Under the same lock PostReconnectCheck tests IsClosing: a check that was already posted
        // is recorded and is moved up to run now, and any later post sees closing and is refused.
        CGoAutoLock lock(&m_reconnectLock);
        if (m_reconnectCheck != nullptr) GoRescheduleTransaction(m_reconnectCheck, 0);
    }
    m_ContextActive = false;
    // The context is marked inactive first, so RegisterOutgoingRequest refuses new requests; it
    // handles one that slips in after this cancel itself.
    m_requests.CancelAll();
    // A client context reports code 5, a server context code 3.
    const LONG code = m_client.load() ? kGoNotifyClientClosed : kGoNotifyServerClosed;
    NotifySinks(kGoNotifyStateConnection, code);
    if (CGoXmlRpcManagerBase* manager = GetManager()) {
        manager->NotifyEventHandler(this, kGoNotifyStateConnection, code);
    }
    return S_OK;
}

bool CGoXmlRpcClientContext::PostReconnectCheck(CGoTransaction* check, int delayMs)
{
    CGoAutoLock lock(&m_reconnectLock);
    if (IsClosing()) return false;
    // When posting fails, the check is released here and not recorded as waiting, so Close will
    // not reschedule it.
    if (FAILED(GoPostTransactionDelayed(check, delayMs))) {
        check->Release();
        return true;
    }
    m_reconnectCheck = check;
    return true;
}

void CGoXmlRpcClientContext::ReconnectCheckRuns(CGoTransaction* check)
{
    CGoAutoLock lock(&m_reconnectLock);
    // Clears the record only for this same check, so a stale run cannot erase a newer check that
    // was posted since.
    if (m_reconnectCheck == check) m_reconnectCheck = nullptr;
}

bool CGoXmlRpcClientContext::DeactivateBroken(const CGoRefCounter* /*broken*/)
{
    // The exchange lets exactly one of several concurrent reports find the flag set and run
    // Deactivate; the others get false.
    if (!ClearActive()) return false;
    Deactivate();
    return true;
}

bool CGoXmlRpcClientContext::OnConnectionBroken(const CGoRefCounter* broken)
{
    if (IsClosing()) {
        GoLogMessageText(GoLogCategoryXmlRpc, "ConnectionIsBroken: ", GetConnectionLogText(), ". ",
                         "Context closing, reconnection cancelled.");
        return false;
    }
    // A late report (the context already inactive, or on another connection)
    // changes nothing and says nothing.
    if (!DeactivateBroken(broken)) return false;
    GoLogMessageText(GoLogCategoryXmlRpc, "ConnectionIsBroken: ", GetConnectionLogText(), ". ", "Reconnect...");
    // A handler that refuses reconnection ends the handling here, so neither the sinks nor the
    // manager hear about the break.
    if (CGoXmlRpcContextEventHandler* handler = GetEventHandler(); handler != nullptr && !handler->CanReconnect(this)) {
        return false;
    }
    const LONG code = IsClient() ? kGoNotifyClientBroken : kGoNotifyServerBroken;
    NotifySinks(kGoNotifyStateConnection, code);
    if (CGoXmlRpcManagerBase* manager = GetManager()) {
        manager->NotifyEventHandler(this, kGoNotifyStateConnection, code);
    }
    return true;
}

std::string CGoXmlRpcClientContext::GetConnectionLogText() const
{
    // std::hex covers only the address and the cookie; std::dec switches back before the active
    // flag and the port.
    return go_detail::JoinLogPieces(IsClient() ? "<C>" : "<S>", " ctx=0x", std::hex,
                                    reinterpret_cast<std::uintptr_t>(this), ", cookies=0x",
                                    static_cast<DWORD>(GetCookie()), std::dec, ", active=", IsActive() ? 1 : 0,
                                    ", address=", GetAddress(), ":", GetPort());
}

HRESULT CGoXmlRpcClientContext::ProcessXmlRpcResponse(CGoXmlDocument* response, CGoXmlTag* element)
{
    try {
        CGoFaultGuard guard;
        LONG requestId = 0;
        // An answer without "reqID", or whose id is no longer in the table, is dropped and still
        // reports S_OK.
        if (!GoXmlGetAttrLong(element, "reqID", &requestId, 0)) return S_OK;
        CGoXmlRpcRequestTable& table = GetRequestTable();
        CGoXmlRpcPendingRequest* slot = nullptr;
        if (!table.FindRequest(requestId, &slot)) return S_OK;
        table.CompleteRequest(this, slot, S_OK, FALSE, response);
        // The done event is set before ReleaseRequest, while the slot is still held.
        slot->GetDoneEvent().Set();
        table.ReleaseRequest(slot);
    } catch (CGoStructuredException& e) {
        // A structured exception is reported with this source and line and is not passed on; the
        // result stays S_OK.
        e.Report(kContextSource, __LINE__);
    }
    return S_OK;
}

HRESULT CGoXmlRpcClientContext::AnswerRequest(CGoXmlDocument* request, CGoXmlTag* element, CGoXmlDocument& response,
                                              LONG* timeout)
{
    LONG requestId = 0;
    GUID classId{};
    *timeout = 0;
    GoXmlGetAttrLong(element, "reqID", &requestId, 0);
    GoXmlGetAttrGuid(element, "iid", &classId, GUID{});
    GoXmlGetAttrLong(element, "timeout", timeout, 0);
    CGoXmlTag* answer = nullptr;
    // Only a two-way request gets a response element; a one-way request's document is left to the
    // server object alone.
    if (*timeout != 0) CreateResponse(requestId, &response, &answer);

    void* object = nullptr;
    const HRESULT created = GoCreateInstance(classId, IID_CGoXmlRpcServer, &object);
    const auto server = CGoRefPtr<CGoXmlRpcServer>::Adopt(static_cast<CGoXmlRpcServer*>(object));
    // Without a server object, hr is the creation's failure code, which is returned unchanged.
    const HRESULT hr = server ? server->ProcessRequest(request, &response) : created;
    if (*timeout == 0) return hr;
    if (!server) {
        GoXmlWriteError(answer, "error", created, "Unknown interface.", 0);
    } else if (FAILED(hr)) {
        // The server's partial output is discarded: the document is reset and its response element
        // created anew with the same "reqID" before the error goes in.
        response.Reset();
        CreateResponse(requestId, &response, &answer);
        GoXmlWriteError(answer, "error", hr, "Error while processing request", 0);
    }
    return hr;
}

bool CGoXmlRpcClientContext::RefusesRequests() const
{
    if (IsClosing()) return true;
    CGoXmlRpcManagerBase* manager = GetManager();
    // Refuses only while the XMLRPC_SUSPENDED bit of the manager's state is set; a context without
    // a manager refuses only when closing.
    return manager != nullptr && (manager->GetState() & XMLRPC_SUSPENDED) != 0;
}

void CGoXmlRpcClientContext::SetStream(CGoStream*) {}

// Takes over the caller's reference and drops it, so the packet is never served.
void CGoXmlRpcClientContext::QueueInputPacket(CGoBasePacket* packet) { packet->Release(); }

HRESULT CGoXmlRpcClientContext::ReadXmlDocument(CGoCallBackBase* callback, int)
{
    if (callback != nullptr) callback->CallBack(E_FAIL, TRUE);
    return E_FAIL;
}

HRESULT CGoXmlRpcClientContext::ReadLoopDocument(CGoStream*, CGoCallBackBase* callback)
{
    // The stream is ignored here; -1 is passed as the time-out.
    return ReadXmlDocument(callback, -1);
}

HRESULT CGoXmlRpcClientContext::CreateRequest(CGoXmlDocument* request, const GUID& interfaceId, const char* method,
                                              CGoXmlTag** element)
{
    if (element != nullptr) *element = nullptr;
    CGoXmlTag* body = request != nullptr ? request->GetBody() : nullptr;
    // Both the missing Body and a failed AddChild still return S_OK; the caller only sees a null
    // element.
    if (body == nullptr) return S_OK;
    CGoXmlTag* call = body->AddChild("XmlRpcRequest");
    if (call == nullptr) return S_OK;
    GoXmlSetAttrGuid(call, "iid", interfaceId);
    GoXmlSetAttrString(call, "method", method);
    if (element != nullptr) *element = call;
    return S_OK;
}

HRESULT CGoXmlRpcClientContext::GetResponse(CGoXmlDocument* response, CGoXmlTag** element)
{
    if (element != nullptr) *element = nullptr;
    CGoXmlTag* body = response != nullptr ? response->GetBody() : nullptr;
    CGoXmlTag* answer = body != nullptr ? body->FindChild("XmlRpcResponse") : nullptr;
    if (answer == nullptr) return XMLRPC_E_NO_RESPONSE;
    if (element != nullptr) *element = answer;
    return S_OK;
}

HRESULT CGoXmlRpcClientContext::CreateResponse(LONG requestId, CGoXmlDocument* response, CGoXmlTag** element)
{
    if (element != nullptr) *element = nullptr;
    CGoXmlTag* body = response != nullptr ? response->GetBody() : nullptr;
    if (body == nullptr) return S_OK;
    CGoXmlTag* answer = body->FindChild("XmlRpcResponse");
    // An existing response element is reused, so a second call only overwrites its "reqID".
    if (answer == nullptr) answer = body->AddChild("XmlRpcResponse");
    if (answer == nullptr) return S_OK;
    GoXmlSetAttrLong(answer, "reqID", requestId);
    if (element != nullptr) *element = answer;
    return S_OK;
}

void CGoXmlRpcClientContext::AddWritten(ULONGLONG count)
{
    // Counting is checked on every call, so while it is off, bytes are not counted.
    if (m_countTraffic) m_trafficCounter.AddWritten(count);
}

void CGoXmlRpcClientContext::AddRead(ULONGLONG count)
{
    if (m_countTraffic) m_trafficCounter.AddRead(count);
}

void CGoXmlRpcClientContext::FetchTrafficCounters(ULONGLONG* written, ULONGLONG* read)
{
    ULONGLONG w = 0;
    ULONGLONG r = 0;
    // While counting is off, the counter is neither read nor reset, and both outputs get 0.
    if (m_countTraffic) m_trafficCounter.FetchAndReset(&w, &r);
    if (written != nullptr) *written = w;
    if (read != nullptr) *read = r;
}

bool CGoXmlRpcClientContext::GetContextValue(DWORD key, CGoContextValue* value)
{
    if (value == nullptr) return false;
    // Set before the lock, so a missing key leaves kNone and the call returns false.
    value->m_type = CGoContextValue::kNone;
    CGoAutoLock lock(&m_lock);
    if (auto found = m_values.find(key); found != m_values.end()) *value = found->second;
    return value->m_type != CGoContextValue::kNone;
}

void CGoXmlRpcClientContext::SetContextValue(DWORD key, const CGoContextValue& value)
{
    CGoAutoLock lock(&m_lock);
    m_values[key] = value;
}

std::string CGoXmlRpcClientContext::GetAddress() const
{
    CGoAutoLock lock(&m_lock);
    // Returned by copy under the lock, so a concurrent setter cannot tear the text the caller
    // receives.
    return m_address;
}

void CGoXmlRpcClientContext::SetAddress(const std::string& address)
{
    CGoAutoLock lock(&m_lock);
    m_address = address;
}

std::string CGoXmlRpcClientContext::GetPeerIdentity() const
{
    CGoAutoLock lock(&m_lock);
    return m_peerIdentity;
}

void CGoXmlRpcClientContext::SetPeerIdentity(const std::string& identity)
{
    CGoAutoLock lock(&m_lock);
    m_peerIdentity = identity;
}

std::string CGoXmlRpcClientContext::GetUserName() const
{
    CGoAutoLock lock(&m_lock);
    return m_userName;
}

void CGoXmlRpcClientContext::SetUserName(const std::string& userName)
{
    CGoAutoLock lock(&m_lock);
    m_userName = userName;
}

std::string CGoXmlRpcClientContext::GetPeerHostName() const
{
    CGoAutoLock lock(&m_lock);
    return m_peerHostName;
}

void CGoXmlRpcClientContext::SetPeerHostName(const std::string& hostName)
{
    CGoAutoLock lock(&m_lock);
    m_peerHostName = hostName;
}

std::string CGoXmlRpcClientContext::GetPeerProductVersion() const
{
    CGoAutoLock lock(&m_lock);
    return m_peerProductVersion;
}

void CGoXmlRpcClientContext::SetPeerProductVersion(const std::string& version)
{
    CGoAutoLock lock(&m_lock);
    m_peerProductVersion = version;
}

void CGoXmlRpcClientContext::GetCreationTime(CGoDate* date, CGoTime* time) const
{
    CGoAutoLock lock(&m_lock);
    // Date and time are read under one lock, so they always come from the same setter call.
    if (date != nullptr) *date = m_creationDate;
    if (time != nullptr) *time = m_creationTime;
}

void CGoXmlRpcClientContext::SetCreationTime(const CGoDate& date, const CGoTime& time)
{
    CGoAutoLock lock(&m_lock);
    m_creationDate = date;
    m_creationTime = time;
}

void CGoXmlRpcClientContext::GetPeerTime(CGoDate* date, CGoTime* time) const
{
    CGoAutoLock lock(&m_lock);
    if (date != nullptr) *date = m_peerDate;
    if (time != nullptr) *time = m_peerTime;
}

void CGoXmlRpcClientContext::SetPeerTime(const CGoDate& date, const CGoTime& time)
{
    CGoAutoLock lock(&m_lock);
    m_peerDate = date;
    m_peerTime = time;
}

void CGoXmlRpcClientContext::SetManager(CGoXmlRpcManagerBase* manager) { m_manager = manager; }

HRESULT CGoXmlRpcClientContext::RegisterOutgoingRequest(const char* caller, CGoXmlDocument* request,
                                                        CGoXmlDocument* response, int stampedTimeout,
                                                        AsynchRpcRequestCallBack* callback,
                                                        CGoXmlRpcPendingRequest*& slot)
{
    slot = nullptr;
    // An inactive context refuses the request before it reaches the table; the callback hears the
    // refusal with FALSE.
    if (!IsActive()) {
        GoLogErrorText(caller, "() : m_ContextActive = false");
        if (callback != nullptr) callback->CallBack(XMLRPC_E_CONTEXT_NOT_ACTIVE, FALSE);
        return XMLRPC_E_CONTEXT_NOT_ACTIVE;
    }
    const HRESULT hr = m_requests.RegisterRequest(this, &slot, request, response, callback, stampedTimeout);
    if (FAILED(hr)) {
        // A table failure reaches the callback with TRUE, and the caller then gets the same code.
        if (callback != nullptr) callback->CallBack(hr, TRUE);
        return hr;
    }
    // Close may have cancelled the table between the active check and the registration; this
    // request would then never be answered, so it is completed as cancelled and its done event
    // set, while hr stays a success.
    if (IsClosing()) {
        m_requests.CompleteRequest(this, slot, XMLRPC_E_REQUEST_CANCELLED, FALSE);
        slot->GetDoneEvent().Set();
    }
    return hr;
}
