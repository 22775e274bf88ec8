/*
 * Runs the server side of the connection greeting on an accepted stream as a chain of
 * continuations sharing the parent and one document. The write step, after the server's document
 * is out, refuses while the manager is suspended and otherwise reads the client's request. The
 * read step checks the request, reuses or creates a context, builds the answer, sets the stream's
 * method and writes the answer. For TLS the AcceptSSL step then runs the handshake. The Done step
 * binds the stream to the context and starts its read loop. A context created here is closed on
 * any failure; a reused one is not.
 */
#include "ZiVir/xmlrpc/stream/GoCB_SetupClientConnection.h"

#include "ZiVir/xmlrpc/greeting/GoServerGreeting.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"
#include "ZiVir/xmlrpc/stream/StreamSetupTransaction.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include <string>
#include <vector>

namespace {

// Reads (or writes) the document with the next step as its continuation,
// inline when synchronous.
HRESULT ReadNext(CGoXmlDocument& document, CGoStream* stream, CGoCallBackBase* next, BOOL synchronous)
{
    // Every greeting read and write here uses the fixed server greeting time-out.
    if (synchronous) {
        return next->CallBack(GoReadXmlDocument(document, stream, kGoServerGreetingTimeout, nullptr, nullptr), TRUE);
    }
    return GoReadXmlDocument(document, stream, kGoServerGreetingTimeout, nullptr, next);
}

HRESULT WriteNext(const CGoXmlDocument& document, CGoStream* stream, CGoCallBackBase* next, BOOL synchronous)
{
    if (synchronous) {
        return next->CallBack(GoWriteXmlDocument(document, stream, kGoServerGreetingTimeout, nullptr, nullptr), TRUE);
    }
    return GoWriteXmlDocument(document, stream, kGoServerGreetingTimeout, nullptr, next);
}

// The client's part of the greeting ended: the greeting clock of a
// listener's set-up stops before the client is answered. False when it ran
// out first and closes the connection.
bool EndGreetingClock(CGoCallBackBase* setup)
{
    // A parent that is not a CStreamSetupTransaction has no clock and always counts as in time.
    auto* listened = dynamic_cast<CStreamSetupTransaction*>(setup);
    return listened == nullptr || listened->EndGreeting();
}

}  // namespace

CGoCB_SetupClientConnection_Write::CGoCB_SetupClientConnection_Write(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                                     CGoReactorBase* reactor, CGoXmlRpcManager* manager,
                                                                     CGoXmlDocument* document)
    : CGoCB_StreamOperation(parent, stream, reactor), m_manager(manager), m_document(document)
{
    SetName("CGoCB_SetupClientConnection_Write");
}

HRESULT CGoCB_SetupClientConnection_Write::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr == S_OK) {
        // The check comes after the server's document was written: a suspended manager fails the
        // greeting before the client's request is read.
        if ((m_manager->GetState() & XMLRPC_SUSPENDED) != 0) {
            GoLogWarningText(
                "CGoCB_SetupClientConnection_Write::CallBack() : refuse connection (state = XMLRPC_SUSPENDED)");
            hr = E_FAIL;
        } else {
            auto* next =
                new CGoCB_SetupClientConnection_Read(GetParent(), GetStream(), GetReactor(), m_manager, m_document);
            // The request is read into the same document that was just written out.
            hr = ReadNext(*m_document, static_cast<CGoStream*>(GetStream()), next, synchronous);
        }
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

CGoCB_SetupClientConnection_Read::CGoCB_SetupClientConnection_Read(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                                   CGoReactorBase* reactor, CGoXmlRpcManager* manager,
                                                                   CGoXmlDocument* document)
    : CGoCB_StreamOperation(parent, stream, reactor), m_manager(manager), m_document(document)
{
    SetName("CGoCB_SetupClientConnection_Read");
}

CGoStream* CGoCB_SetupClientConnection_Read::Stream() const { return static_cast<CGoStream*>(GetStream()); }

HRESULT CGoCB_SetupClientConnection_Read::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr != S_OK) return CGoCB_StreamOperation::CallBack(hr, synchronous);
    CGoRefPtr<CGoXmlRpcClientContext> context;
    bool created = false;
    LONG methodId = 0;
    // Answer fills context, created and methodId; created becomes true only when a new context was
    // made here.
    hr = Answer(context, created, methodId);
    // A TLS client's part goes on with its handshake.
    if (SUCCEEDED(hr) && methodId != kGoTrafficMethodTls && !EndGreetingClock(GetParent())) hr = E_FAIL;
    // On success Answer always leaves context set, so IsClosing is only asked of a real context. A
    // closing context fails the greeting too, but only a context made here is closed.
    if (FAILED(hr) || context->IsClosing()) {
        if (created) m_manager->CloseClientContext(context.Get(), true);
        // Every failure reaches the parent as E_FAIL, and the original code is dropped.
        return CGoCB_StreamOperation::CallBack(E_FAIL, synchronous);
    }
    CGoCallBackBase* next = nullptr;
    // For TLS the handshake starts only after the answer has been written, by the AcceptSSL step
    // that the write continues into.
    if (methodId == kGoTrafficMethodTls) {
        next = new CGoCB_SetupClientConnection_AcceptSSL(GetParent(), GetStream(), GetReactor(), context.Get(),
                                                         m_manager, created);
    } else {
        next = new CGoCB_SetupClientConnection_Done(GetParent(), GetStream(), GetReactor(), context.Get(), m_manager,
                                                    created);
    }
    // Answer already set the stream's method, but the encrypted flag is turned on only in Done, so
    // the answer travels unframed.
    hr = WriteNext(*m_document, Stream(), next, synchronous);
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

HRESULT CGoCB_SetupClientConnection_Read::Answer(CGoRefPtr<CGoXmlRpcClientContext>& context, bool& created,
                                                 LONG& methodId)
{
    GoConnectionRequest request;
    const bool pipe = Stream()->GetConnectionInfo().m_StreamType == kGoStreamTypePipe;
    // When GoReadConnectionRequest fails, Answer ends before the document is reset or any context
    // is looked up.
    if (!GoReadConnectionRequest(m_document, m_manager, pipe, request)) return E_FAIL;
    methodId = request.methodId;
    const std::string& version = request.version;
    // The document is cleared so it can take the answer; version refers to the request's copy, not
    // to the document.
    m_document->Reset();

    // Method and version are checked before any context is looked up, so no context is created for
    // a client that is refused.
    if (methodId == kGoNoTrafficMethod) {
        GoLogWarningText("SetupClientConnection: Encryption is incompatable.");
        return E_FAIL;
    }
    if (version != m_manager->GetProtocolVersion()) {
        GoLogWarningText("SetupClientConnection_Read: XmlRpc version is incompatable.");
        return E_FAIL;
    }
    context = FindOrCreate(request.cookie, created);
    if (!context) {
        GoLogWarningText("SetupClientConnection_Read: Can't create Client context.");
        return E_FAIL;
    }
    // The answer is built before the method is set. If setting it fails, CallBack closes a created
    // context, because created is already true.
    GoAnswerConnectionRequest(m_document, context.Get(), request);
    if (FAILED(Stream()->SetEncryptionMethod(methodId))) {
        GoLogErrorText("Can't set traffic encryption ( ", methodId, " )");
        return E_FAIL;
    }
    return S_OK;
}

// A cookie naming an existing server-side context whose peer identity equals this stream's
// non-empty identity reuses that context, and created stays false. Otherwise a new context is made
// and given this identity. An empty identity never reuses a context.
CGoRefPtr<CGoXmlRpcClientContext> CGoCB_SetupClientConnection_Read::FindOrCreate(DWORD cookie, bool& created)
{
    const std::string peer = Stream()->GetPeerIdentity();
    CGoXmlRpcClientContext* found = nullptr;
    m_manager->GetClientContext(cookie, &found);
    // Adopt takes the pointer without adding a reference; reassigning context below releases a
    // found context that did not match.
    auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
    if (context && !context->IsClient() && !peer.empty() && context->GetPeerIdentity() == peer) {
        GoLogMessageText(0, "ClientContext : ", static_cast<const void*>(context.Get()),
                         " Cookies : ", context->GetCookie(),
                         " SetupClientConnection : Reconnect..........................");
        return context;
    }
    CGoXmlRpcClientContext* made = nullptr;
    // A failed creation leaves context empty and created false, which Answer reports as "Can't
    // create Client context".
    m_manager->CreateClientContext(&made, false, nullptr);
    context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(made);
    if (context) {
        created = true;
        context->SetPeerIdentity(peer);
    }
    return context;
}

CGoCB_SetupClientConnection_AcceptSSL::CGoCB_SetupClientConnection_AcceptSSL(CGoCallBackBase* parent,
                                                                             CGoStreamBase* stream,
                                                                             CGoReactorBase* reactor,
                                                                             CGoXmlRpcClientContext* context,
                                                                             CGoXmlRpcManager* manager, bool created)
    : CGoCB_StreamOperation(parent, stream, reactor), CGo_RefContext(context), m_manager(manager), m_created(created)
{
    SetName("CGoCB_SetupClientConnection_AcceptSSL");
}

HRESULT CGoCB_SetupClientConnection_AcceptSSL::CallBack(HRESULT hr, BOOL synchronous)
{
    auto* context = static_cast<CGoXmlRpcClientContext*>(GetContext());
    auto* next =
        new CGoCB_SetupClientConnection_Done(GetParent(), GetStream(), GetReactor(), context, m_manager, m_created);
    auto* stream = static_cast<CGoStream*>(GetStream());
    // A failed answer write goes straight to Done, which closes a created context and passes the
    // failure on.
    if (hr != S_OK) {
        hr = next->CallBack(hr, synchronous);
    } else if (synchronous) {
        // The handshake runs without callback, and Done gets its result inline.
        hr = next->CallBack(stream->AcceptSSL(kGoServerGreetingTimeout, nullptr), TRUE);
    } else {
        // Done is the handshake's continuation; hr here only tells whether the handshake started.
        hr = stream->AcceptSSL(kGoServerGreetingTimeout, next);
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

CGoCB_SetupClientConnection_Done::CGoCB_SetupClientConnection_Done(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                                   CGoReactorBase* reactor,
                                                                   CGoXmlRpcClientContext* context,
                                                                   CGoXmlRpcManager* manager, bool created)
    : CGoCB_StreamOperation(parent, stream, reactor), CGo_RefContext(context), m_manager(manager), m_created(created)
{
    SetName("CGoCB_SetupClientConnection_Done");
}

HRESULT CGoCB_SetupClientConnection_Done::CallBack(HRESULT hr, BOOL synchronous)
{
    auto* context = static_cast<CGoXmlRpcClientContext*>(GetContext());
    auto* stream = static_cast<CGoStream*>(GetStream());
    // A set-up whose greeting clock already ran out fails here; for TLS this is the first check,
    // made after the handshake.
    if (hr == S_OK && !EndGreetingClock(GetParent())) hr = E_FAIL;
    if (hr != S_OK) {
        if (m_created) m_manager->CloseClientContext(context, true);
        return CGoCB_StreamOperation::CallBack(hr, synchronous);
    }
    // The stream is bound before the closing check, so a context that is closing still holds the
    // stream that gets closed here.
    context->SetStream(stream);
    // A context closed while its answer was on its way had no stream to
    // close then: its connection ends here, or its client would wait on it.
    if (context->IsClosing()) {
        stream->Close();
        return CGoCB_StreamOperation::CallBack(hr, synchronous);
    }
    // Method 0 leaves the framing off; any other method turns it on now that the unframed answer
    // has gone out.
    if (stream->GetEncryptionMethod() != 0) stream->SetFlags(kGoStreamEncrypted, true);
    GoLogMessageText(0, "Traffic encryption set ", stream->GetEncryptionMethod());
    // The read loop runs on the manager's reactor, not on this step's.
    stream->StartResponseLoop(context, m_manager->GetReactor());
    // Only a newly created context is announced to the manager's event handler; a reused one is
    // not.
    if (m_created) m_manager->NotifyEventHandler(context, 2, 0);
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
