// One end of one XML-RPC connection: this process's connection to a server,
// or, in a server, one accepted client. The manager creates it and gives it
// a cookie; stubs bind to it and send requests through it; the connection
// code hands it the documents it receives. It owns the pending-request table
// that stamps requests with ids and matches answers to them, the notification
// sinks that hear about state changes, the context's named values and its
// traffic counters.
//
// Each generation of the transport derives its context from this class and
// supplies the connection: opening, sending, delivering answers and serving
// requests. Close, the request table, the sinks and the state fields here
// serve both.
//
// Life: created inactive with cookie -1; the manager assigns the cookie;
// active while a connection is attached; inactive when it breaks; closing
// once Close ran (never cleared: a closing context takes no more work); then
// released by the manager and destroyed by its last reference, which also
// frees its cookie.
//
// A break is handled once: whoever sees the connection fail posts a
// CConnectionIsBrokenTransaction, whose OnConnectionBroken takes the context
// out of the active state in one step; later reports of the same break find
// it inactive and change nothing, and so does a late report of a stream the
// context has replaced since.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoLiveObjectCounters.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/time/GoDate.h"
#include "ZiVir/rtl/time/GoTime.h"
#include "ZiVir/rtl/xml/GoXmlByteCounter.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"
#include "ZiVir/xmlrpc/base/GoContextValue.h"
#include "ZiVir/xmlrpc/context/GoNotifySinkList.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcContextBase.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcContextEventHandler.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcRequestTable.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <map>
#include <string>

class AsynchRpcRequestCallBack;
class CGoBasePacket;
class CGoStream;
class CGoStreamBase;
class CGoTransaction;
class CGoXmlRpcManagerBase;

// The read/write time-out of a context when the process profile's
// "XmlRpcTimeoutReadWrite" holds none.
constexpr int kGoXmlRpcReadWriteTimeout = 12002;

class CGoXmlRpcClientContext : public CGoXmlRpcContextBase {
public:
    // Cookie, peer cookie and port -1, check version on, every other flag
    // off, the read/write time-out from the process profile. The event
    // handler, when given, is held with a reference.
    explicit CGoXmlRpcClientContext(CGoXmlRpcContextEventHandler* eventHandler = nullptr);
    ~CGoXmlRpcClientContext() override;

    // The connection of a generation.
    virtual HRESULT OpenContext(const CGoConnectionInfo& connectionInfo, CGoCallBackBase* callback) = 0;
    // Stores the closing tick, sets closing, clears active, cancels every
    // pending request (XMLRPC_E_REQUEST_CANCELLED), then tells the sinks and
    // the manager's event handler state 2 with code 5 (client) or 3 (server).
    // A generation's Close runs this first. 0.
    virtual HRESULT Close();
    virtual HRESULT Reopen() = 0;
    // Attaches a connection stream; this class has none and ignores it.
    virtual void SetStream(CGoStream* stream);
    // Serves a request of the peer ("XmlRpcRequest" element of the document).
    virtual HRESULT ProcessXmlRpcRequest(CGoXmlDocument* request, CGoXmlTag* element) = 0;
    // Delivers an answer ("XmlRpcResponse" element of the document) to the
    // request waiting under its "reqID"; an answer nobody waits for (late,
    // unknown) is dropped. 0.
    virtual HRESULT ProcessXmlRpcResponse(CGoXmlDocument* response, CGoXmlTag* element);
    // Sends a request; timeout -1 is the process-wide default, -2 no limit,
    // 0 one-way. With a callback the send returns at once and the callback
    // hears the outcome.
    virtual HRESULT SendXmlRpcRequest(CGoXmlDocument* request, CGoXmlDocument* response, int timeout,
                                      AsynchRpcRequestCallBack* callback) = 0;
    // Reads one document from the connection; this class has none: the
    // callback, when given, hears E_FAIL at once, and so does the caller.
    virtual HRESULT ReadXmlDocument(CGoCallBackBase* callback, int timeout);
    // A read loop's next read (the read/write time-out): one document from
    // the stream the loop runs on, and only while that stream is still the
    // context's; once another took its place, or none is attached, the loop
    // ends quietly (the callback abandoned, S_FALSE). This class has no
    // stream: as ReadXmlDocument.
    virtual HRESULT ReadLoopDocument(CGoStream* stream, CGoCallBackBase* callback);

    // The connection broke: logs the break (category XmlRpc) and, unless the
    // context is closing, was already inactive or has another connection
    // than the broken stream by now (DeactivateBroken), makes it inactive,
    // detaches the connection, asks the event handler whether a
    // reconnection may be tried and tells the sinks and the manager's event
    // handler state 2 with code 4 (client) or 2 (server). True when the
    // reconnect checks are to start. Pending requests stay pending: their
    // senders wait for their time-outs.
    bool OnConnectionBroken(const CGoRefCounter* broken = nullptr);
    // Posts the reconnect check's next run after the delay, unless the
    // context is closing (false: the check gives up). Close has a waiting
    // check run at once, so a closing context, and with it its manager, is
    // not kept for the check's delay.
    bool PostReconnectCheck(CGoTransaction* check, int delayMs);
    // The check runs: it no longer waits.
    void ReconnectCheckRuns(CGoTransaction* check);
    // A document received on the connection, to be served in turn; takes
    // over the caller's reference. A generation without input queue drops it.
    virtual void QueueInputPacket(CGoBasePacket* packet);
    // Detaches what a generation keeps of a broken connection (the blocking
    // generation's sockets).
    virtual void Deactivate() {}
    // "<C> ctx=0x..., cookies=0x..., active=1, address=NAME:PORT" ("<S>" for a
    // server context): how the connection's log lines name the context.
    std::string GetConnectionLogText() const;

    // Request and response documents.
    //
    // Appends a new "XmlRpcRequest" to the document's Body (even when one
    // exists) with "iid" (braced GUID text) and "method"; the element gets
    // the parameters. Without Body the element is null. Always 0.
    static HRESULT CreateRequest(CGoXmlDocument* request, const GUID& interfaceId, const char* method,
                                 CGoXmlTag** element);
    // The first "XmlRpcResponse" of Body; XMLRPC_E_NO_RESPONSE without one.
    static HRESULT GetResponse(CGoXmlDocument* response, CGoXmlTag** element);
    // Finds or adds Body's "XmlRpcResponse" and sets its "reqID"; the element
    // (null without Body) goes to *element when asked for. 0.
    static HRESULT CreateResponse(LONG requestId, CGoXmlDocument* response, CGoXmlTag** element);

    CGoXmlRpcRequestTable& GetRequestTable() { return m_requests; }

    // Notification sinks: see CGoNotifySinkList.
    HRESULT RegisterNotifySink(CGoUnknown* sink, DWORD* cookie) { return m_sinks.Register(sink, cookie); }
    HRESULT QueryNotifySink(DWORD cookie, const GUID& iid, void** out) { return m_sinks.Query(cookie, iid, out); }
    HRESULT UnregisterNotifySink(DWORD cookie) { return m_sinks.Unregister(cookie); }
    void NotifySinks(LONG state, LONG code) { m_sinks.Notify(state, code); }
    CGoNotifySinkList& GetNotifySinks() { return m_sinks; }

    // Traffic counting, off at first: the counter is handed out and fed only
    // while it is on; fetching returns and zeroes both counts (zeros when off).
    void SetTrafficCounting(bool on) { m_countTraffic = on; }
    CGoXmlByteCounter* GetByteCounter() { return m_countTraffic ? &m_trafficCounter : nullptr; }
    void AddWritten(ULONGLONG count);
    void AddRead(ULONGLONG count);
    void FetchTrafficCounters(ULONGLONG* written, ULONGLONG* read);

    // Named values: a copy of the value under the key (type kNone when there
    // is none; true when the copy has a type); setting creates or replaces.
    bool GetContextValue(DWORD key, CGoContextValue* value);
    void SetContextValue(DWORD key, const CGoContextValue& value);

    // State. Flags are read and written from any thread.
    bool IsActive() const { return m_ContextActive.load(); }
    void SetActive(bool active) { m_ContextActive = active; }
    bool IsClosing() const { return m_closing.load(); }
    void SetClosing() { m_closing = true; }
    bool IsReleasePosted() const { return m_releasePosted.load(); }
    // Once set, the array has logged the context as closing too long; true
    // when this call set it.
    bool MarkStaleLogged() { return !m_staleLogged.exchange(true); }
    // Sets the flag; true when this call set it (it was clear).
    bool MarkReleasePosted() { return !m_releasePosted.exchange(true); }
    bool IsCloseWhenIdle() const { return m_closeWhenIdle.load(); }
    void SetCloseWhenIdle(bool on) { m_closeWhenIdle = on; }
    bool IsClient() const { return m_client.load(); }
    void SetClient(bool client) { m_client = client; }
    bool GetCheckVersion() const { return m_checkVersion.load(); }
    void SetCheckVersion(bool check) { m_checkVersion = check; }
    bool GetPeerUnicodeSupport() const { return m_peerUnicodeSupport.load(); }
    void SetPeerUnicodeSupport(bool supported) { m_peerUnicodeSupport = supported; }

    LONG GetPeerCookie() const { return m_peerCookie.load(); }
    void SetPeerCookie(LONG cookie) { m_peerCookie = cookie; }
    // Milliseconds for each document read or written on the connection.
    int GetReadWriteTimeout() const { return m_readWriteTimeout.load(); }
    void SetReadWriteTimeout(int timeout) { m_readWriteTimeout = timeout; }
    LONG GetPort() const { return m_port.load(); }
    void SetPort(LONG port) { m_port = port; }
    // The state a refusing peer sends in its greeting.
    LONG GetState() const { return m_state.load(); }
    void SetState(LONG state) { m_state = state; }
    DWORD GetConnectCount() const { return m_connectCount.load(); }
    // Counts one more time the context became active; returns the new count.
    DWORD AddConnect() { return m_connectCount.fetch_add(1) + 1; }

    // Ticks (GoGetTickCount).
    DWORD GetTimerTick() const { return m_timerTick.load(); }
    void SetTimerTick(DWORD tick) { m_timerTick = tick; }
    DWORD GetTimerElapsed() const { return m_timerElapsed.load(); }
    void SetTimerElapsed(DWORD elapsed) { m_timerElapsed = elapsed; }
    DWORD GetLastActivityTick() const { return m_lastActivityTick.load(); }
    void SetLastActivityTick(DWORD tick) { m_lastActivityTick = tick; }
    // 0 until Close.
    DWORD GetClosingTick() const { return m_closingTick.load(); }

    // The two values of the context entry points: -1 and 0 until set.
    LONG GetValueA() const { return m_valueA.load(); }
    void SetValueA(LONG value) { m_valueA = value; }
    LONG GetValueB() const { return m_valueB.load(); }
    void SetValueB(LONG value) { m_valueB = value; }

    // Texts and dates, kept under the context's lock.
    std::string GetAddress() const;
    void SetAddress(const std::string& address);
    std::string GetUserName() const;
    void SetUserName(const std::string& userName);
    // Who opened a server context (see CGoStream::GetPeerIdentity): a
    // reconnect by cookie takes the context over only from the same peer.
    std::string GetPeerIdentity() const;
    void SetPeerIdentity(const std::string& identity);
    std::string GetPeerHostName() const;
    void SetPeerHostName(const std::string& hostName);
    std::string GetPeerProductVersion() const;
    void SetPeerProductVersion(const std::string& version);
    void GetCreationTime(CGoDate* date, CGoTime* time) const;
    void SetCreationTime(const CGoDate& date, const CGoTime& time);
    // The peer's date and time from its greeting; zero until then.
    void GetPeerTime(CGoDate* date, CGoTime* time) const;
    void SetPeerTime(const CGoDate& date, const CGoTime& time);

    // The owning manager, held with a reference; set right after creation.
    // The destructor takes the context out of the manager's array.
    CGoXmlRpcManagerBase* GetManager() const { return m_manager.Get(); }
    void SetManager(CGoXmlRpcManagerBase* manager);
    CGoXmlRpcContextEventHandler* GetEventHandler() const { return m_eventHandler.Get(); }

protected:
    // Makes the context inactive for a break and detaches the connection
    // (Deactivate); false when it was inactive already. Each generation
    // checks, in the same step as it makes the context inactive, that the
    // broken connection (a stream, or a socket's holder, when named) is
    // still the attached one: a late report of a connection the context has
    // since replaced changes nothing.
    virtual bool DeactivateBroken(const CGoRefCounter* broken);
    // Clears active; true when it was set.
    bool ClearActive() { return m_ContextActive.exchange(false); }
    // Serves a request with the object of its class: a two-way request's
    // answer goes into response ("error" "Unknown interface." without such
    // an object, "Error while processing request" when it fails); *timeout
    // gets the request's "timeout" (0: one-way). The object's result, or the
    // creation's.
    static HRESULT AnswerRequest(CGoXmlDocument* request, CGoXmlTag* element, CGoXmlDocument& response, LONG* timeout);
    // Closing, or the manager's server suspended: requests are not served.
    bool RefusesRequests() const;
    // Takes a request about to be sent into the request table: an inactive
    // context refuses it (logged under caller) and a request registered
    // after Close's cancel is cancelled at once, or it would wait for ever.
    // A refusal has already been told to the callback.
    HRESULT RegisterOutgoingRequest(const char* caller, CGoXmlDocument* request, CGoXmlDocument* response,
                                    int stampedTimeout, AsynchRpcRequestCallBack* callback,
                                    CGoXmlRpcPendingRequest*& slot);

private:
    CGoLiveObjectCount m_liveCount;
    mutable CGoCriticalSection m_lock;
    std::map<DWORD, CGoContextValue> m_values GUARDED_BY(m_lock);
    std::atomic<bool> m_ContextActive{false};
    CGoXmlByteCounter m_trafficCounter;
    std::atomic<bool> m_countTraffic{false};
    CGoRefPtr<CGoXmlRpcManagerBase> m_manager;
    std::atomic<bool> m_releasePosted{false};
    std::atomic<bool> m_staleLogged{false};
    std::atomic<bool> m_closeWhenIdle{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_readWriteTimeout{kGoXmlRpcReadWriteTimeout};
    CGoDate m_creationDate GUARDED_BY(m_lock);
    CGoTime m_creationTime GUARDED_BY(m_lock);
    std::string m_peerHostName GUARDED_BY(m_lock);
    std::string m_peerIdentity GUARDED_BY(m_lock);
    std::string m_peerProductVersion GUARDED_BY(m_lock);
    std::atomic<bool> m_peerUnicodeSupport{false};
    std::atomic<LONG> m_state{0};
    std::atomic<bool> m_client{false};
    std::atomic<LONG> m_peerCookie{-1};
    CGoDate m_peerDate GUARDED_BY(m_lock);
    CGoTime m_peerTime GUARDED_BY(m_lock);
    std::string m_address GUARDED_BY(m_lock);
    std::atomic<LONG> m_port{-1};
    std::atomic<bool> m_checkVersion{true};
    std::atomic<DWORD> m_connectCount{0};
    std::atomic<DWORD> m_timerTick;
    std::atomic<DWORD> m_timerElapsed{0};
    std::atomic<DWORD> m_lastActivityTick;
    std::atomic<DWORD> m_closingTick{0};
    std::string m_userName GUARDED_BY(m_lock);
    std::atomic<LONG> m_valueA{-1};
    std::atomic<LONG> m_valueB{0};
    CGoXmlRpcRequestTable m_requests;
    CGoNotifySinkList m_sinks{this};
    CGoRefPtr<CGoXmlRpcContextEventHandler> m_eventHandler;
    // The waiting check, against Close: posted delayed, not yet run.
    CGoCriticalSection m_reconnectLock;
    CGoTransaction* m_reconnectCheck GUARDED_BY(m_reconnectLock) = nullptr;
};
