/*
 * Handles the server's side of the greeting. GoReadConnectionRequest parses the client's request,
 * settles the traffic method and resets the document. GoAnswerConnectionRequest then records the
 * client's data in the context and appends the response to that emptied document. The manager
 * given to the reader must not be null, since it is used unchecked.
 */
#include "ZiVir/xmlrpc/greeting/GoServerGreeting.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include <vector>

namespace {

// The value ChooseTrafficEncryption returns here when no offered method is acceptable.
constexpr LONG kNoTrafficMethod = -1;

}  // namespace

bool GoReadConnectionRequest(CGoXmlDocument* document, CGoXmlRpcManagerBase* manager, bool pipe,
                             GoConnectionRequest& request)
{
    CGoXmlTag* element = document->FindBodyChild("ClientConnectionRequest");
    if (element == nullptr) return false;
    // A missing "cookies" reads as 0xFFFFFFFF, the same as the field's default.
    GoXmlReadULong(element, "cookies", &request.cookie, static_cast<DWORD>(-1));
    GoXmlReadString(element, "hostName", request.hostName, "");
    GoXmlReadString(element, "version", request.version, "");
    GoXmlReadString(element, "productVersion", request.productVersion, "");
    GoXmlReadDate(element, "Date", &request.date);
    GoXmlReadTime(element, "Time", &request.time);
    GoXmlReadBool(element, "UnicodeSupport", &request.unicode, false);
    request.methodId = 0;
    // An explicit "versionEx" wins even when the manager chooses. A client that sent none reads as
    // method 0 when the manager does not choose.
    if (!manager->GetChooseEncryption() || element->FindChild("versionEx") != nullptr) {
        GoXmlReadLong(element, "versionEx", &request.methodId, 0);
    } else {
        std::vector<LONG> offered;
        CGoTrafficEncryptionManager::ReadMethodList(element, "VersionsEx", offered);
        request.methodId = manager->ChooseTrafficEncryption(offered, pipe);
        if (request.methodId == kNoTrafficMethod)
            GoLogErrorText("Can't choice traffic encryption:", CGoTrafficEncryptionManager::MethodListText(offered));
    }
    // The client's own choice is taken as peers expect, even where the
    // server could speak TLS: said in the log, since the traffic then goes
    // without TLS and without a certificate.
    if (!pipe && manager->IsSSLEnabled() && request.methodId >= 0 && request.methodId != kGoTrafficMethodTls) {
        GoLogWarningText("GoReadConnectionRequest : TLS is allowed but the client's traffic method ", request.methodId,
                         " without TLS is agreed to");
    }
    // Reset only after a successful read, so a document without the element is left as it came.
    document->Reset();
    return true;
}

void GoAnswerConnectionRequest(CGoXmlDocument* document, CGoXmlRpcClientContext* context,
                               const GoConnectionRequest& request)
{
    context->SetPeerHostName(request.hostName);
    context->SetPeerProductVersion(request.productVersion);
    context->SetPeerTime(request.date, request.time);
    context->SetPeerUnicodeSupport(request.unicode);
    // Relies on the reset done by GoReadConnectionRequest. The answer carries this context's own
    // cookie and the method as read, -1 included.
    CGoXmlTag* answer = document->GetBody()->AddChild("ClientConnectionResponse");
    GoXmlWriteULong(answer, "cookies", static_cast<DWORD>(context->GetCookie()));
    GoXmlWriteLong(answer, "versionEx", request.methodId);
}
