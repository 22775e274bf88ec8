/*
 * Runs the client side of the connection greeting as a chain of continuations. Each step starts
 * the next read or write of the shared greeting document and hands its own result up through the
 * base CallBack. The connect step reads the server's document. The read step checks it and writes
 * the request into the same document. The write step reads the answer. The answer step takes the
 * cookie and then either sets the traffic method at once or starts a TLS handshake, after which
 * the Done step sets it. A synchronously called step runs its I/O without callback and calls the
 * next step inline, so the chain's result comes back as the return value.
 */
#include "ZiVir/xmlrpc/stream/GoCB_ClientStreamConnect.h"

#include "ZiVir/xmlrpc/greeting/GoClientGreeting.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/GoContextTransaction.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/context/PostCloseContextTransaction.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include <atomic>
#include <ios>
#include <string>
#include <vector>

namespace {

// The TLS handshake's time-out is fixed here. It is not the context's read/write time-out, which
// the greeting's document reads and writes use.
constexpr DWORD kClientHandshakeTimeout = 12000;

}  // namespace

// The encrypted flag is turned on only after SetEncryptionMethod succeeds, so a stream whose
// method could not be set stays unframed. The log line runs either way and shows whatever method
// the stream reports afterwards.
HRESULT GoSetStreamTrafficMethod(CGoStream* stream, LONG methodId)
{
    const HRESULT hr = stream->SetEncryptionMethod(methodId);
    if (SUCCEEDED(hr)) stream->SetFlags(kGoStreamEncrypted, true);
    GoLogMessageText(0, "Traffic encryption set ", stream->GetEncryptionMethod());
    return hr;
}

CGoClientGreetingStep::CGoClientGreetingStep(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                             CGoXmlRpcClientContext* context, CGoXmlDocument* document)
    : CGoCB_StreamOperation(parent, stream, reactor), CGo_RefContext(context), m_document(document)
{}

// The casts in Context and Stream rest on every step being built with a client context and a
// CGoStream, as Next passes them on from the first step.
CGoXmlRpcClientContext* CGoClientGreetingStep::Context() const
{
    return static_cast<CGoXmlRpcClientContext*>(GetContext());
}

CGoStream* CGoClientGreetingStep::Stream() const { return static_cast<CGoStream*>(GetStream()); }

// When synchronous, the read runs without continuation and its HRESULT goes straight to next, so
// the return value is the rest of the chain's result. When asynchronous, next is registered with
// the read and the return value only tells whether the read started.
HRESULT CGoClientGreetingStep::ReadNext(CGoCallBackBase* next, BOOL synchronous)
{
    const auto timeout = static_cast<DWORD>(Context()->GetReadWriteTimeout());
    if (synchronous) return next->CallBack(GoReadXmlDocument(*m_document, Stream(), timeout, nullptr, nullptr), TRUE);
    return GoReadXmlDocument(*m_document, Stream(), timeout, nullptr, next);
}

// Same split as ReadNext, for writing the document.
HRESULT CGoClientGreetingStep::WriteNext(CGoCallBackBase* next, BOOL synchronous)
{
    const auto timeout = static_cast<DWORD>(Context()->GetReadWriteTimeout());
    if (synchronous) return next->CallBack(GoWriteXmlDocument(*m_document, Stream(), timeout, nullptr, nullptr), TRUE);
    return GoWriteXmlDocument(*m_document, Stream(), timeout, nullptr, next);
}

CGoCB_ClientStreamConnect::CGoCB_ClientStreamConnect(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                     CGoReactorBase* reactor, CGoXmlRpcClientContext* context,
                                                     CGoXmlDocument* document)
    : CGoClientGreetingStep(parent, stream, reactor, context, document)
{
    SetName("CGoCB_ClientStreamConnect");
}

HRESULT CGoCB_ClientStreamConnect::CallBack(HRESULT hr, BOOL synchronous)
{
    // Only S_OK goes on to the read; any other code, other success codes included, reaches the
    // parent unchanged through the base CallBack.
    if (hr == S_OK) hr = ReadNext(Next<CGoCB_ClientStreamConnect_Read>(), synchronous);
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

CGoCB_ClientStreamConnect_Read::CGoCB_ClientStreamConnect_Read(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                               CGoReactorBase* reactor, CGoXmlRpcClientContext* context,
                                                               CGoXmlDocument* document)
    : CGoClientGreetingStep(parent, stream, reactor, context, document)
{
    SetName("CGoCB_ClientStreamConnect_Read");
}

HRESULT CGoCB_ClientStreamConnect_Read::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr == S_OK) {
        // The greeting travels unframed whatever the stream did before.
        Stream()->SetFlags(kGoStreamEncrypted, false);
        // The stream type decides the pipe handling both in checking the server's document and in
        // the request written back.
        const bool pipe = Stream()->GetConnectionInfo().m_StreamType == kGoStreamTypePipe;
        // GoTakeServerGreeting fills m_chosen, and GoWriteConnectionRequest reads it. Any result
        // other than S_OK ends the greeting with that result, and no request is written.
        hr = GoTakeServerGreeting(Context(), Document(), pipe, false, &m_chosen);
        if (hr == S_OK) {
            // The request is built into the same document that held the server's greeting;
            // WriteNext then sends that document.
            GoWriteConnectionRequest(Context(), Document(), pipe, m_chosen);
            hr = WriteNext(Next<CGoCB_ClientStreamConnect_Write>(), synchronous);
        }
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

CGoCB_ClientStreamConnect_Write::CGoCB_ClientStreamConnect_Write(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                                 CGoReactorBase* reactor,
                                                                 CGoXmlRpcClientContext* context,
                                                                 CGoXmlDocument* document)
    : CGoClientGreetingStep(parent, stream, reactor, context, document)
{
    SetName("CGoCB_ClientStreamConnect_Write");
}

HRESULT CGoCB_ClientStreamConnect_Write::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr == S_OK) hr = ReadNext(Next<CGoCB_ClientStreamConnect_Write_Read>(), synchronous);
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

CGoCB_ClientStreamConnect_Write_Read::CGoCB_ClientStreamConnect_Write_Read(CGoCallBackBase* parent,
                                                                           CGoStreamBase* stream,
                                                                           CGoReactorBase* reactor,
                                                                           CGoXmlRpcClientContext* context,
                                                                           CGoXmlDocument* document)
    : CGoClientGreetingStep(parent, stream, reactor, context, document)
{
    SetName("CGoCB_ClientStreamConnect_Write_Read");
}

HRESULT CGoCB_ClientStreamConnect_Write_Read::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr != S_OK) return CGoCB_StreamOperation::CallBack(hr, synchronous);
    CGoXmlRpcClientContext* context = Context();
    CGoXmlTag* body = Document()->GetBody();
    CGoXmlTag* answer = Document()->FindBodyChild("ClientConnectionResponse");
    // The error check comes first: a body with an "error" child counts as a refusal even if it
    // also holds a ClientConnectionResponse.
    if (body != nullptr && body->FindChild("error") != nullptr) {
        LONG code = 0;
        std::string message;
        DWORD cookies = 0;
        GoXmlReadError(body, "error", &code, message, &cookies);
        // A refusal that carries no code is still a refusal.
        hr = code != 0 ? code : E_FAIL;
    } else if (answer == nullptr) {
        // Neither a refusal nor an answer: the server did not take us.
        hr = E_FAIL;
    } else {
        DWORD cookie = 0;
        LONG method = 0;
        // Missing fields read as 0. An answer without "versionEx" gives method 0, which goes to
        // GoSetStreamTrafficMethod like any other method that is not TLS.
        GoXmlReadULong(answer, "cookies", &cookie, 0);
        GoXmlReadLong(answer, "versionEx", &method, 0);
        // A refused cookie notifies the sinks and the manager, posts the context's close as a
        // transaction, and fails the greeting; the context keeps its old peer cookie.
        if (!AcceptsCookie(static_cast<LONG>(cookie))) {
            context->NotifySinks(1, 0);
            if (CGoXmlRpcManagerBase* manager = context->GetManager()) manager->NotifyEventHandler(context, 1, 0);
            CGoContextTransaction::Post(new CPostCloseContextTransaction(context));
            hr = E_FAIL;
        } else {
            // The cookie is stored before the method is set, so it stays even when setting the
            // method then fails.
            context->SetPeerCookie(static_cast<LONG>(cookie));
            // For TLS the method is set only after the handshake, by the Done step. That step
            // takes this step's parent, so the handshake's end reaches the parent through Done.
            if (method == kGoTrafficMethodTls) {
                auto* done =
                    new CGoCB_ClientStreamConnect_Done(GetParent(), GetStream(), GetReactor(), context, method);
                if (synchronous) {
                    hr = done->CallBack(Stream()->ConnectSSL(kClientHandshakeTimeout, nullptr), TRUE);
                } else {
                    hr = Stream()->ConnectSSL(kClientHandshakeTimeout, done);
                }
            } else if (FAILED(GoSetStreamTrafficMethod(Stream(), method))) {
                hr = E_FAIL;
            }
        }
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

// With a known cookie of -1 (none yet), any answer is accepted. With a known 5 and an answered 5,
// it is accepted. With a known 5 and an answered 7, it is accepted only if the event handler's
// OnPeerCookieChanged returns S_OK; with no handler it is refused.
bool CGoCB_ClientStreamConnect_Write_Read::AcceptsCookie(LONG cookie)
{
    CGoXmlRpcClientContext* context = Context();
    const LONG known = context->GetPeerCookie();
    if (known == -1 || known == cookie) return true;
    CGoXmlRpcContextEventHandler* handler = context->GetEventHandler();
    return handler != nullptr && handler->OnPeerCookieChanged(context) == S_OK;
}

CGoCB_ClientStreamConnect_Done::CGoCB_ClientStreamConnect_Done(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                               CGoReactorBase* reactor, CGoXmlRpcClientContext* context,
                                                               LONG methodId)
    : CGoCB_StreamOperation(parent, stream, reactor), CGo_RefContext(context), m_methodId(methodId)
{
    SetName("CGoCB_ClientStreamConnect_Done");
}

HRESULT CGoCB_ClientStreamConnect_Done::CallBack(HRESULT hr, BOOL synchronous)
{
    // Runs once the handshake ends. A failed handshake's hr passes through unchanged, and the
    // method is not set.
    if (hr == S_OK && FAILED(GoSetStreamTrafficMethod(static_cast<CGoStream*>(GetStream()), m_methodId))) hr = E_FAIL;
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
