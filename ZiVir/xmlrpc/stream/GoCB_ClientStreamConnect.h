// The client half of the connection greeting, one continuation per step of
// the chain that runs from the stream's connect to the end of the greeting:
//
//   connected        -> read the server's "XmlRpcServer"   (ClientStreamConnect)
//   server document  -> check it, write the request        (_Read)
//   request written  -> read the server's answer           (_Write)
//   answer           -> take the cookie, set the method    (_Write_Read)
//   TLS handshake    -> method 4 on                        (_Done)
//
// Every step shares the parent of the first (the open's completion) and the
// greeting document the open owns; each starts the next I/O and ends with
// the base CallBack, so the open's completion runs once, with the result of
// the last step. A step called synchronously runs the next I/O without
// callback and its continuation inline; the whole chain then returns the
// greeting's result. The greeting documents travel unframed.
#pragma once

#include "ZiVir/rtl/time/GoDate.h"
#include "ZiVir/rtl/time/GoTime.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/greeting/GoClientGreeting.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "platform/WinTypes.h"

class CGoStream;
class CGoXmlDocument;
class CGoXmlTag;
class CGoXmlRpcClientContext;

// What every step holds: the context (with a reference) and the greeting
// document (owned by the open's completion).
class CGoClientGreetingStep : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoClientGreetingStep(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                          CGoXmlRpcClientContext* context, CGoXmlDocument* document);

protected:
    CGoXmlRpcClientContext* Context() const;
    CGoStream* Stream() const;
    CGoXmlDocument* Document() const { return m_document; }
    // Makes the next step (same parent, stream, reactor, context, document).
    template <class Step>
    Step* Next() const
    {
        return new Step(GetParent(), GetStream(), GetReactor(), Context(), m_document);
    }
    // Reads or writes the greeting document with the next step as its
    // continuation (inline when synchronous); the I/O's result, or the
    // chain's when synchronous.
    HRESULT ReadNext(CGoCallBackBase* next, BOOL synchronous);
    HRESULT WriteNext(CGoCallBackBase* next, BOOL synchronous);

private:
    CGoXmlDocument* m_document;
};

class CGoCB_ClientStreamConnect : public CGoClientGreetingStep {
public:
    CGoCB_ClientStreamConnect(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                              CGoXmlRpcClientContext* context, CGoXmlDocument* document);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
};

class CGoCB_ClientStreamConnect_Read : public CGoClientGreetingStep {
public:
    CGoCB_ClientStreamConnect_Read(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                   CGoXmlRpcClientContext* context, CGoXmlDocument* document);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    // Takes the server's document in; 0 to go on, else the greeting's end.
    HRESULT TakeServerGreeting(bool pipe);
    // Replaces the document by the "ClientConnectionRequest".
    void WriteRequest(bool pipe);
    void ChangeCertificate(CGoXmlTag* server);

    LONG m_chosen = 0;  // the method asked for when the client chooses
};

class CGoCB_ClientStreamConnect_Write : public CGoClientGreetingStep {
public:
    CGoCB_ClientStreamConnect_Write(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                    CGoXmlRpcClientContext* context, CGoXmlDocument* document);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
};

class CGoCB_ClientStreamConnect_Write_Read : public CGoClientGreetingStep {
public:
    CGoCB_ClientStreamConnect_Write_Read(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                         CGoXmlRpcClientContext* context, CGoXmlDocument* document);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    // Whether the answered cookie may replace the context's peer cookie.
    bool AcceptsCookie(LONG cookie);
};

class CGoCB_ClientStreamConnect_Done : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoCB_ClientStreamConnect_Done(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                   CGoXmlRpcClientContext* context, LONG methodId);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    LONG m_methodId;
};

// Sets the traffic method on a stream whose greeting is over and, when that
// worked, turns the framing on; logs the method. The setting's result.
HRESULT GoSetStreamTrafficMethod(CGoStream* stream, LONG methodId);
