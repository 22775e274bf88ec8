// The server half of the connection greeting, the steps that follow the
// server's "XmlRpcServer" (written by the manager's SetupClientConnection):
//
//   greeting written -> read the client's request          (_Write)
//   request          -> find or make the context, answer   (_Read)
//   answer written   -> TLS accept (method 4 only)          (_AcceptSSL)
//   done             -> the context takes the stream        (_Done)
//
// A request the server refuses (no request, other protocol version, no
// common method, no context) gets no answer: the connection is dropped. A
// context made here is closed again on every failure after its creation.
// A listener's greeting clock stops once the client's part has ended (its
// request read, or with TLS its handshake done): a client the clock closed
// gets no answer, and one that was answered is never closed by it.
// A cookie names an existing context only for the peer that opened it;
// anyone else presenting it is served as a new client, since cookies can be
// guessed.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "platform/WinTypes.h"

class CGoStream;
class CGoXmlDocument;
class CGoXmlRpcClientContext;
class CGoXmlRpcManager;

// Milliseconds for each read, write and TLS accept of the server's greeting.
constexpr DWORD kGoServerGreetingTimeout = 12000;

class CGoCB_SetupClientConnection_Write : public CGoCB_StreamOperation {
public:
    // The manager is not held (it outlives its greetings); the document
    // belongs to the caller of the set-up.
    CGoCB_SetupClientConnection_Write(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                      CGoXmlRpcManager* manager, CGoXmlDocument* document);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoXmlRpcManager* m_manager;
    CGoXmlDocument* m_document;
};

class CGoCB_SetupClientConnection_Read : public CGoCB_StreamOperation {
public:
    CGoCB_SetupClientConnection_Read(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                     CGoXmlRpcManager* manager, CGoXmlDocument* document);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    // Reads the request and puts the answer into the document; the context
    // for it (with a reference) and whether it was made here. E_FAIL when
    // the request is refused.
    HRESULT Answer(CGoRefPtr<CGoXmlRpcClientContext>& context, bool& created, LONG& methodId);
    // The context the request's cookie names when this peer opened it, else
    // a new one (created set).
    CGoRefPtr<CGoXmlRpcClientContext> FindOrCreate(DWORD cookie, bool& created);
    CGoStream* Stream() const;

    CGoXmlRpcManager* m_manager;
    CGoXmlDocument* m_document;
};

// The answer's write ended: method 4 starts the TLS accept, the others are
// done.
class CGoCB_SetupClientConnection_AcceptSSL : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoCB_SetupClientConnection_AcceptSSL(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                          CGoXmlRpcClientContext* context, CGoXmlRpcManager* manager, bool created);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoXmlRpcManager* m_manager;
    bool m_created;
};

class CGoCB_SetupClientConnection_Done : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoCB_SetupClientConnection_Done(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                     CGoXmlRpcClientContext* context, CGoXmlRpcManager* manager, bool created);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoXmlRpcManager* m_manager;
    bool m_created;
};
