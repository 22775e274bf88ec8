// The manager of the stream generation: client contexts over connection
// streams whose I/O completes on one reactor. It opens contexts to a pipe
// (or socket) endpoint and runs the client greeting, listens on endpoints
// and runs the server greeting for every client that comes, and makes the
// streams for a connection record.
//
// The manager holds the reactor; the listening stream holds the manager (as
// its owner) until Shutdown closes it, and every context holds the manager
// until it is gone, so the manager's last reference goes once Shutdown has
// closed everything and the closed streams have ended their pending I/O.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/reactor/GoReactor.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <memory>

class CGoXmlRpcManagerEx : public CGoXmlRpcManager {
public:
    // Holds the reactor with a reference.
    explicit CGoXmlRpcManagerEx(CGoReactor* reactor);
    ~CGoXmlRpcManagerEx() override;

    // Writes what the contexts have queued (at most kGoShutdownFlushMs in
    // all), closes the listening stream, then the base Shutdown (every
    // context closed), then stops the reactor's socket event manager. 0.
    HRESULT Shutdown(std::shared_ptr<CGoKernelEvent> event) override;
    // The settings only: this generation neither polls sockets nor listens
    // here (see Listen). 0.
    HRESULT Initialize(LONG port, DWORD options, const char* protocolVersion, const char* productVersion,
                       bool chooseEncryption) override;

    // E_FAIL while the server is suspended (the cookie untouched). Otherwise
    // *cookie is -1 and a new client context opens on the record; once it
    // is open *cookie gets its cookie. Without callback and event handler
    // all of it runs here and the opening's result is returned; a context
    // that did not open is released.
    HRESULT OpenClientContext(const CGoConnectionInfo& record, DWORD* cookie, CGoCallBackBase* callback,
                              CGoXmlRpcContextEventHandler* eventHandler) override;
    // A new stream context on the reactor, registered with a cookie.
    HRESULT CreateClientContext(CGoXmlRpcClientContext** context, bool client,
                                CGoXmlRpcContextEventHandler* eventHandler) override;
    // A pipe stream for StreamType 1, a socket stream for 0; null for other
    // types.
    CGoStream* NewStream(const CGoConnectionInfo& record) override;
    // Port -1 does nothing (0). Otherwise a new stream listens on the record
    // and the next client that comes starts the server greeting; E_FAIL
    // without a stream for the record or once shut down.
    HRESULT Listen(const CGoConnectionInfo& record) override;
    // The server greeting on an accepted stream. A suspended server writes
    // the refusal ("error" 0x8000000A "Server in suspended state" and the
    // state word, 1000 ms) and reads nothing: E_FAIL, which the callback
    // hears too. Otherwise "XmlRpcServer" is written and the greeting goes
    // on under the callback, or here when there is none (its result).
    HRESULT SetupClientConnection(CGoXmlDocument* document, CGoStream* stream, CGoCallBackBase* callback) override;
    // The server's end of a context (see CloseServerContext).
    void DisconnectClientContext(CGoXmlRpcClientContext* context, int mode) { CloseServerContext(context, mode); }

    CGoReactorBase* GetReactor() override { return m_reactor.Get(); }

private:
    // Waits, within one time budget, until every live context has written
    // what it has queued.
    void FlushContexts();

    CGoRefPtr<CGoReactor> m_reactor;
    CGoCriticalSection m_listenLock;
    CGoRefPtr<CGoStream> m_listening GUARDED_BY(m_listenLock);  // the stream waiting for the next client
    bool m_shutDown GUARDED_BY(m_listenLock) = false;
};

// The time Shutdown gives the contexts to write what they have queued.
constexpr DWORD kGoShutdownFlushMs = 1000;
