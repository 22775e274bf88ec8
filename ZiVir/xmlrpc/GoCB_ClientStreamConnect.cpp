/*
 * Runs the client side of a connection greeting as a chain of stream callbacks, each a
 * CGoClientGreetingStep that reads or writes the document it holds. CGoCB_ClientStreamConnect
 * reads the server's greeting once connected. The _Read step checks that greeting, picks traffic
 * encryption or a certificate, rewrites the document as the client's request and writes it. The
 * _Write step reads the answer, and the _Write_Read step checks the cookie and sets the traffic
 * method, handing over to CGoCB_ClientStreamConnect_Done when a TLS handshake must come first.
 * TakeServerGreeting must run before WriteRequest, which sends the method it stored in m_chosen.
 */
#include "ZiVir/xmlrpc/GoCB_ClientStreamConnect.h"

#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/rtl/GoLogger.h"
#include "ZiVir/rtl/GoProfile.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/GoContextTransaction.h"
#include "ZiVir/xmlrpc/GoStream.h"
#include "ZiVir/xmlrpc/GoStreamXmlDocument.h"
#include "ZiVir/xmlrpc/GoTrafficEncryptionManager.h"
#include "ZiVir/xmlrpc/GoXmlReadStringList.h"
#include "ZiVir/xmlrpc/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/PostCloseContextTransaction.h"
#include "ZiVir/xmlrpc/XmlRpcErrorCodes.h"

#include <atomic>
#include <ios>
#include <string>
#include <vector>

namespace {

// Handshake timeout in milliseconds passed to ConnectSSL, kept apart from the context's read/write
// timeout.
constexpr DWORD kClientHandshakeTimeout = 12000;
// The versionEx value for which the answer step runs a TLS handshake before it sets the traffic
// method.
constexpr LONG kTrafficMethodTls = 4;

// Default greeting clock: the local date and time, used when no clock is installed.
void SystemClock(CGoDate* date, CGoTime* time)
{
    date->SetToToday();
    time->SetToNow();
}

// Clock for the request's Date and Time; it is atomic so it can be swapped while greetings are
// running.
std::atomic<GoGreetingClock> g_clock{nullptr};

// Space-prefixed list for the log: {3, 4} gives " 3 4", and an empty list gives "".
std::string IdList(const std::vector<LONG>& ids)
{
    std::string text;
    for (LONG id : ids) text += " " + std::to_string(id);
    return text;
}

// Null when the document has no body or the body lacks the named child.
CGoXmlTag* BodyChild(CGoXmlDocument* document, const char* name)
{
    return document->GetBody() != nullptr ? document->GetBody()->FindChild(name) : nullptr;
}

}  // namespace

// Installs the greeting clock and returns the one it replaces; null restores the system clock.
GoGreetingClock GoSetGreetingClock(GoGreetingClock clock) { return g_clock.exchange(clock); }

// Marks the stream encrypted only when the method is accepted; the log line names whatever method
// the stream reports afterwards, including after a failure.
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

CGoXmlRpcClientContext* CGoClientGreetingStep::Context() const
{
    return static_cast<CGoXmlRpcClientContext*>(GetContext());
}

CGoStream* CGoClientGreetingStep::Stream() const { return static_cast<CGoStream*>(GetStream()); }

// Synchronous: the read finishes here and its result goes to next with TRUE. Otherwise next
// becomes the read's completion callback, and the read's own result is returned.
HRESULT CGoClientGreetingStep::ReadNext(CGoCallBackBase* next, BOOL synchronous)
{
    const auto timeout = static_cast<DWORD>(Context()->GetReadWriteTimeout());
    if (synchronous) return next->CallBack(GoReadXmlDocument(*m_document, Stream(), timeout, nullptr, nullptr), TRUE);
    return GoReadXmlDocument(*m_document, Stream(), timeout, nullptr, next);
}

// Mirrors ReadNext, but writes the document instead of reading it.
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

// First step: after a good connect it reads the greeting; any failure goes straight to the base
// CallBack.
HRESULT CGoCB_ClientStreamConnect::CallBack(HRESULT hr, BOOL synchronous)
{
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
        // Pipes skip the SSL certificate check and the SSLHash entry below. If the greeting is
        // refused, nothing is written, because the request replaces the greeting in the document
        // only after it has been taken.
        const bool pipe = Stream()->GetConnectionInfo().m_StreamType == kGoStreamTypePipe;
        hr = TakeServerGreeting(pipe);
        if (hr == S_OK) {
            WriteRequest(pipe);
            hr = WriteNext(Next<CGoCB_ClientStreamConnect_Write>(), synchronous);
        }
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

// Reads the greeting into the context. Without an XmlRpcServer child the body is a status: its
// state goes to the context and a nonzero error code is returned. With the child, the peer's name,
// product version and Unicode support are stored. If version checking is on, the server's Version
// must equal the manager's protocol version: "1.0" against "1.1" gives
// XMLRPC_E_INCOMPATIBLE_VERSION. With no manager, the client's own version is "".
HRESULT CGoCB_ClientStreamConnect_Read::TakeServerGreeting(bool pipe)
{
    CGoXmlRpcClientContext* context = Context();
    CGoXmlRpcManagerBase* manager = context->GetManager();
    CGoXmlTag* server = BodyChild(Document(), "XmlRpcServer");
    if (server == nullptr) {
        DWORD state = 0;
        GoXmlReadULong(Document()->GetBody(), "state", &state, 0);
        context->SetState(static_cast<LONG>(state));
        LONG code = 0;
        std::string message;
        DWORD cookies = 0;
        GoXmlReadError(Document()->GetBody(), "error", &code, message, &cookies);
        if (code != 0) {
            GoLogErrorText("XmlRpc connection error: 0x", std::uppercase, std::hex, static_cast<DWORD>(code), " ",
                           message, ", server state = 0x", state);
            // The server's error code becomes the HRESULT of the chain.
            return code;
        }
        // An empty "error" is a greeting without server data: go on.
    } else {
        std::string text;
        // text is reused for ProductVersion below.
        GoXmlReadString(server, "HostName", text, "");
        context->SetPeerHostName(text);
        std::string version;
        GoXmlReadString(server, "Version", version, "");
        GoXmlReadString(server, "ProductVersion", text, "");
        context->SetPeerProductVersion(text);
        bool unicode = false;
        GoXmlReadBool(server, "UnicodeSupport", &unicode, false);
        context->SetPeerUnicodeSupport(unicode);
        const std::string own = manager != nullptr ? manager->GetProtocolVersion() : std::string();
        if (context->GetCheckVersion() && version != own) {
            GoLogErrorText("Incompatible server version. Server version '", version, "' Client version '", own, "'.");
            return XMLRPC_E_INCOMPATIBLE_VERSION;
        }
    }
    if (manager != nullptr && manager->GetChooseEncryption()) {
        std::vector<LONG> offered;
        CGoTrafficEncryptionManager::ReadMethodList(server, "VersionsEx", offered);
        // m_chosen is what WriteRequest sends as versionEx; -1 means none of the offered methods
        // suits.
        m_chosen = manager->ChooseTrafficEncryption(offered, pipe);
        if (m_chosen == -1) {
            GoLogErrorText("Can't choice traffic encryption:", IdList(offered));
            return E_FAIL;
        }
    } else if (!pipe && server != nullptr) {
        // An absent "SSL" entry reads as false, so no certificate change happens.
        bool ssl = false;
        GoXmlReadBool(server, "SSL", &ssl, false);
        if (ssl) ChangeCertificate(server);
    }
    return S_OK;
}

// Reads this client's role from the profile's "Client" entry, then the hashes listed for that role
// under SSLHashes. If SSLHashes is missing, the list stays empty and is still handed to the
// registry. Only when the registry asks for a change and a certificate with one of those hashes
// loads is the new hash saved and the registry reinitialised.
void CGoCB_ClientStreamConnect_Read::ChangeCertificate(CGoXmlTag* server)
{
    std::string role;
    GoProfileReadString("", "Client", role, "");
    std::vector<std::string> hashes;
    if (CGoXmlTag* lists = server->FindChild("SSLHashes")) {
        GoXmlReadStringList(lists, role.c_str(), "hash", hashes);
    }
    CGoTrafficEncryptionManager& registry = GoGetTrafficEncryptionManager();
    if (registry.NeedsCertificateChange(hashes) && registry.LoadCertificateByHash(hashes)) {
        registry.SaveCertificateHash(registry.GetCertificateHash());
        registry.Reinit();
    }
}

// Replaces the greeting with a ClientConnectionRequest. The peer cookie is written unsigned, so -1
// goes out as 4294967295, and UnicodeSupport is always true. When the manager chooses encryption,
// only the chosen method follows. Otherwise the registry's full method list is written, plus the
// local certificate hash on non-pipe streams whose SSL is initialised.
void CGoCB_ClientStreamConnect_Read::WriteRequest(bool pipe)
{
    CGoXmlRpcClientContext* context = Context();
    CGoXmlRpcManagerBase* manager = context->GetManager();
    CGoDate date;
    CGoTime time;
    // Loaded once, so Date and Time both come from the same clock.
    GoGreetingClock clock = g_clock.load();
    (clock != nullptr ? clock : SystemClock)(&date, &time);

    // The document still held the server's greeting until this point.
    Document()->Reset();
    CGoXmlTag* request = Document()->GetBody()->AddChild("ClientConnectionRequest");
    GoXmlWriteULong(request, "cookies", static_cast<DWORD>(context->GetPeerCookie()));
    GoXmlWriteString(request, "hostName", manager != nullptr ? manager->GetHostName().c_str() : "");
    GoXmlWriteString(request, "version", manager != nullptr ? manager->GetProtocolVersion().c_str() : "");
    GoXmlWriteString(request, "productVersion", manager != nullptr ? manager->GetProductVersion().c_str() : "");
    GoXmlWriteDate(request, "Date", date);
    GoXmlWriteTime(request, "Time", time);
    GoXmlWriteBool(request, "UnicodeSupport", true);
    CGoTrafficEncryptionManager& registry = GoGetTrafficEncryptionManager();
    if (manager != nullptr && manager->GetChooseEncryption()) {
        GoXmlWriteLong(request, "versionEx", m_chosen);
        return;
    }
    registry.WriteMethodList(request, "VersionsEx");
    if (!pipe && registry.IsSSLInitialized()) {
        GoXmlWriteString(request, "SSLHash", registry.GetCertificateHash().c_str());
    }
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

// Checks the server's answer. An error child wins over an answer, and its code (or E_FAIL when the
// code is 0) becomes the result. Otherwise the answer's cookie and versionEx are read, each 0 when
// absent. A refused cookie notifies the sinks and the manager's handler, posts a close of the
// context and fails. An accepted cookie is stored; method kTrafficMethodTls then runs the
// handshake and lets the Done step set it, while any other method, 0 included, is set at once.
HRESULT CGoCB_ClientStreamConnect_Write_Read::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr != S_OK) return CGoCB_StreamOperation::CallBack(hr, synchronous);
    CGoXmlRpcClientContext* context = Context();
    CGoXmlTag* body = Document()->GetBody();
    CGoXmlTag* answer = BodyChild(Document(), "ClientConnectionResponse");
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
        GoXmlReadULong(answer, "cookies", &cookie, 0);
        GoXmlReadLong(answer, "versionEx", &method, 0);
        if (!AcceptsCookie(static_cast<LONG>(cookie))) {
            context->NotifySinks(1, 0);
            if (CGoXmlRpcManagerBase* manager = context->GetManager()) manager->NotifyEventHandler(context, 1, 0);
            CGoContextTransaction::Post(new CPostCloseContextTransaction(context));
            hr = E_FAIL;
        } else {
            context->SetPeerCookie(static_cast<LONG>(cookie));
            if (method == kTrafficMethodTls) {
                // Done is built with this step's parent, not with this step, and keeps the method
                // to set once the handshake ends.
                auto* done =
                    new CGoCB_ClientStreamConnect_Done(GetParent(), GetStream(), GetReactor(), context, method);
                if (synchronous) {
                    // Synchronous: the handshake finishes here and its result passes through Done.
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

// A stored cookie of -1 means none was stored yet, so any cookie is accepted, and the same cookie
// is accepted too. A different one, such as 7 when 5 is stored, is accepted only if the event
// handler's OnPeerCookieChanged returns S_OK; without a handler it is refused.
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

// After a successful handshake, sets the traffic method; a handshake failure is passed on
// unchanged.
HRESULT CGoCB_ClientStreamConnect_Done::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr == S_OK && FAILED(GoSetStreamTrafficMethod(static_cast<CGoStream*>(GetStream()), m_methodId))) hr = E_FAIL;
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
