// The process-wide owner of the client contexts: it keeps them in its
// context array, numbered by cookie, hands them out and takes them out of
// service, answers questions about them (counts, snapshots), tells its
// optional event handler about every state change of a context, and holds
// what both sides of a connection greeting need: the protocol and product
// versions, the host name, the state word and the choice of traffic method.
//
// A context holds a reference on its manager and the array one on each
// context, so a manager lives until Shutdown has closed its contexts and the
// last of them is gone; its destructor then sets the event Shutdown was
// given. Each generation of the transport derives its manager from this
// class and adds the connections: opening contexts, streams, listening.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkThread.h"
#include "ZiVir/xmlrpc/context/GoNotifySinkInfo.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcEventHandler.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/manager/GoClientContextArray.h"
#include "ZiVir/xmlrpc/manager/GoClientContextInfo.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CGoCallBackBase;
class CGoStream;
class CGoXmlRpcContextEventHandler;
class CGoXmlDocument;
class CGoXmlRpcListener;
class CResponseWorkItemJob;
class CTickTackWorkItemJob;

// The id ChooseTrafficEncryption gives when the peer's methods and ours
// leave no choice: the connection is refused.
constexpr LONG kGoNoTrafficMethod = -1;

class CGoXmlRpcManager : public CGoXmlRpcManagerBase {
public:
    // The response and tick-tack jobs exist, not running.
    CGoXmlRpcManager();
    // Sets the shutdown event, when Shutdown was given one.
    ~CGoXmlRpcManager() override;

    // The settings (InitializeSettings), then the blocking generation's
    // socket polling starts and, unless the port is -1, the listening.
    // 0, or the listener's error.
    virtual HRESULT Initialize(LONG port, DWORD options, const char* protocolVersion, const char* productVersion,
                               bool chooseEncryption);
    // A new listener on the port in place of the old one. Its result.
    virtual HRESULT StartListening(LONG port);
    // Keeps the event (reset) to set when the manager is destroyed, stops
    // the listener, closes every context and empties the array, stops the
    // socket polling and lets the event handler go. 0.
    virtual HRESULT Shutdown(std::shared_ptr<CGoKernelEvent> event);

    // Empty the list, then append one record per context or per sink.
    virtual void GetContextInfoList(CGoPtrVector<CGoClientContextInfo>& list);
    virtual void GetSinkInfoList(CGoPtrVector<CGoNotifySinkInfo>& list);
    // The live context of the cookie with a reference added, or null. 0.
    virtual HRESULT GetClientContext(DWORD cookie, CGoXmlRpcClientContext** context);
    // Nothing for a closing context. Asynchronous: posts its release, once
    // (the release-posted flag). Synchronous: tells the peer, one-way, that
    // the context closes (through the general API); the context stays open
    // until the peer ends the connection. A context that cannot tell its
    // peer (no connection) has its release posted as the asynchronous close.
    void CloseClientContext(CGoXmlRpcClientContext* context, bool asynchronous) override;
    // The server's end of a context. Mode 1 posts its release at once; mode
    // 0 tells the peer one-way ("CloseClientContext" state 1) and posts the
    // release after kGoDelayRelease ms, so the peer can close first; each
    // only when its release has not been posted yet. Other modes do nothing.
    virtual void CloseServerContext(CGoXmlRpcClientContext* context, int mode);
    // The synchronous close of the context with that cookie; nothing when no
    // live context has it.
    void CloseClientContextByCookie(DWORD cookie);
    virtual int GetActiveCount();
    virtual int GetInactiveCount();
    virtual int GetActiveCountByAddress(const char* address);
    // The first active context with exactly that user name (a reference
    // added), or null. 0.
    virtual HRESULT FindActiveByUserName(const char* userName, CGoXmlRpcClientContext** context);
    virtual HRESULT GetActiveCountByUserName(const char* userName, int* count);
    // Opens a blocking client context on the record (on a pool worker, the
    // record's attempts, waited for): *cookie gets -1, then the new
    // context's cookie once it is open; a context that did not open is
    // closed. The open's result; 0 with cookie -1 when no context was made.
    virtual HRESULT OpenClientContext(const CGoConnectionInfo& record, DWORD* cookie, CGoCallBackBase* callback,
                                      CGoXmlRpcContextEventHandler* eventHandler);
    // A new context in the array (client flag, the event handler) with a
    // reference for the caller, or null; the generation's context class,
    // here the blocking one.
    virtual HRESULT CreateClientContext(CGoXmlRpcClientContext** context, bool client,
                                        CGoXmlRpcContextEventHandler* eventHandler);
    // The connection set-up of a generation that serves streams: 1 here.
    virtual HRESULT SetupClientConnection(CGoXmlDocument* document, CGoStream* stream, CGoCallBackBase* callback);
    // The server half of the blocking greeting on an accepted socket: the
    // greeting, then (unless the server is suspended) the client's request,
    // the answer and the socket attached to a new context or, for a
    // reconnect from the same address, to the context of its cookie. A
    // refused client gets no answer; its connection is dropped.
    HRESULT SetupClientConnection(std::unique_ptr<CGoSocket> socket) override;
    void AddReadJob(CSocketReadJobBase* job) override;
    void RemoveReadJob(CSocketReadJobBase* job) override;
    // The number of response work items.
    int GetStatisticsValue();

    // The default cookie binds stubs given cookie 0; 0 until set, and again
    // once its context is released.
    void SetDefaultCookie(DWORD cookie) { m_defaultCookie = cookie; }
    DWORD GetDefaultCookie() const { return m_defaultCookie.load(); }
    HRESULT GetDefaultClientContext(CGoXmlRpcClientContext** context);

    // The state word. Suspending the server keeps the reason in the high 16
    // bits. 0.
    DWORD GetState() const override { return m_state.load(); }
    HRESULT ResumeServer();
    HRESULT SuspendServer(WORD reason);
    HRESULT SuspendListening();
    HRESULT ResumeListening();

    // Installs the event handler (null removes it), held with a reference.
    void SetEventHandler(CGoXmlRpcEventHandler* handler);
    // Hands the handler a new XMLRPCNOTIFYINFO (type 16, the context with a
    // reference, state and code) and returns its result; 0 without handler.
    HRESULT NotifyEventHandler(CGoXmlRpcContextBase* context, LONG state, LONG code) override;
    // The handler's signal with the value (OnSignalSet with the flag, else
    // OnSignalCleared); E_FAIL without handler.
    HRESULT SignalEventHandler(DWORD value, bool set);

    // The method for a peer that offers the ids: see GoChooseTrafficMethod,
    // with the methods the traffic-encryption registry offers.
    LONG ChooseTrafficEncryption(const std::vector<LONG>& peerIds, bool pipe) override;
    bool IsSSLEnabled() const override { return m_sslEnabled; }
    bool IsSSLFallbackEnabled() const { return m_sslFallback; }
    // Whether method 4 may be used on sockets (the greeting then offers the
    // certificate hashes), and whether a client without it may use another.
    void SetSSLOptions(bool allowed, bool fallback)
    {
        m_sslEnabled = allowed;
        m_sslFallback = fallback;
    }

    std::string GetProtocolVersion() const override { return m_protocolVersion; }
    std::string GetProductVersion() const override { return m_productVersion; }
    std::string GetHostName() const override { return m_hostName; }
    bool GetChooseEncryption() const override { return m_chooseEncryption; }

    void ReleaseClientContext(CGoXmlRpcClientContext* context) override;
    CGoClientContextArray& GetContextArray() { return m_contexts; }

protected:
    // State word, versions, choose flag and host name (empty, with a logged
    // error, when gethostname fails).
    void InitializeSettings(DWORD options, const char* protocolVersion, const char* productVersion,
                            bool chooseEncryption);
    // The server's first document: "XmlRpcServer" with the greeting, host
    // name, versions, Unicode support, the own methods and, on a socket,
    // "SSL" with the certificate hashes when TLS is allowed.
    void WriteServerGreeting(CGoXmlDocument* document, bool pipe);

private:
    // The reconnecting client's context (same address) or a new one.
    CGoRefPtr<CGoXmlRpcClientContext> FindOrCreateServerContext(DWORD cookie, const std::string& peer, bool& created);

    std::atomic<DWORD> m_state{0};
    // Set by Initialize before the manager is published.
    std::string m_protocolVersion;
    std::string m_productVersion;
    std::string m_hostName;
    bool m_chooseEncryption = false;
    bool m_sslEnabled = false;
    bool m_sslFallback = false;
    CGoClientContextArray m_contexts;
    std::atomic<DWORD> m_defaultCookie{0};
    CGoCriticalSection m_lock;
    CGoRefPtr<CGoXmlRpcEventHandler> m_eventHandler GUARDED_BY(m_lock);
    std::shared_ptr<CGoKernelEvent> m_shutdownEvent GUARDED_BY(m_lock);
    CGoCriticalSection m_listenerLock;
    std::unique_ptr<CGoXmlRpcListener> m_listener GUARDED_BY(m_listenerLock);
    CGoRefPtr<CResponseWorkItemJob> m_responseJob;
    CGoRefPtr<CTickTackWorkItemJob> m_tickTackJob;
    CResponseWorkThread m_workThread;
};

// The traffic method two peers agree on: the highest of our ids (ascending)
// that the peer offers, TLS (4) first where it may be used. TLS is skipped
// on a pipe or when not enabled; when it is enabled and the peer does not
// offer it, the connection is refused (kGoNoTrafficMethod) unless the
// fallback lets the other methods be tried. 0 when nothing else is common.
LONG GoChooseTrafficMethod(const std::vector<LONG>& ownIds, const std::vector<LONG>& peerIds, bool pipe,
                           bool sslEnabled, bool sslFallback);
