// What the streams, client contexts and context transactions a manager owns
// see of it: the reactor on which streams complete and another pipe instance
// when one has taken a client; where a context reports its state changes, is
// closed and taken out of service, and finds out whether the server is
// suspended.
// CGoXmlRpcManager is the whole manager; it owns contexts and streams by
// value and through its context array, so they name it only through this
// base, and the manager sits on top of them.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"
#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CGoReactorBase;
class CGoStream;
class CGoXmlRpcClientContext;
class CGoXmlRpcContextBase;
class CSocketReadJobBase;

// The state a context's notification to the event handler and its sinks
// tells of its connection.
constexpr LONG kGoNotifyStateConnection = 2;

// Bits of the manager's state word; the high 16 bits hold the reason of the
// last suspension.
constexpr DWORD XMLRPC_SUSPENDED = 1;           // no request served, no connection set up
constexpr DWORD XMLRPC_LISTENER_SUSPENDED = 2;  // no new connection accepted

class CGoXmlRpcManagerBase : public CGoRefCounter {
public:
    CGoXmlRpcManagerBase() = default;
    ~CGoXmlRpcManagerBase() override = default;

    // The reactor on which the streams' I/O completes (none here), and
    // another pipe instance for the record once one has taken a client
    // (E_NOTIMPL here).
    virtual CGoReactorBase* GetReactor() { return nullptr; }
    virtual HRESULT Listen(const CGoConnectionInfo&) { return E_NOTIMPL; }
    // A new, unconnected stream of the record's type with one reference, or
    // null when the manager makes none of that type.
    virtual CGoStream* NewStream(const CGoConnectionInfo&) { return nullptr; }

    // What a connection greeting tells the peer and how it picks the traffic
    // method (the highest both offer; kGoNoTrafficMethod refuses).
    virtual std::string GetProtocolVersion() const { return {}; }
    virtual std::string GetProductVersion() const { return {}; }
    virtual std::string GetHostName() const { return {}; }
    virtual bool GetChooseEncryption() const { return false; }
    virtual LONG ChooseTrafficEncryption(const std::vector<LONG>&, bool) { return 0; }
    // Whether TLS (method 4) may be used on socket connections.
    virtual bool IsSSLEnabled() const { return false; }

    // Tells the event handler, when one is installed, that the context's
    // state changed (kGoNotifyStateConnection and others); its result, or 0
    // without handler.
    virtual HRESULT NotifyEventHandler(CGoXmlRpcContextBase* context, LONG state, LONG code) = 0;
    // Takes the context out of service: the first call closes it and drops
    // the manager's reference; the call from its destructor frees its cookie.
    virtual void ReleaseClientContext(CGoXmlRpcClientContext* context) = 0;
    // Ends the use of a context that is not closing: asynchronously by
    // posting its release (once), synchronously by telling the peer.
    virtual void CloseClientContext(CGoXmlRpcClientContext* context, bool asynchronous) = 0;
    // The state word (XMLRPC_SUSPENDED, XMLRPC_LISTENER_SUSPENDED).
    virtual DWORD GetState() const = 0;
    // A socket read job joins the polled sockets once its socket is attached
    // and leaves them when it stops; a manager that polls none ignores it.
    virtual void AddReadJob(CSocketReadJobBase*) {}
    virtual void RemoveReadJob(CSocketReadJobBase*) {}
    // The server half of the greeting on an accepted blocking socket, which
    // the call owns; a manager that serves none closes it.
    virtual HRESULT SetupClientConnection(std::unique_ptr<CGoSocket>) { return E_NOTIMPL; }
};
