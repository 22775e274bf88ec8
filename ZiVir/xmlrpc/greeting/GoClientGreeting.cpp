/*
 * Handles the client's side of the greeting. GoTakeServerGreeting reads the server's first
 * document into the context and decides whether to go on, choosing a traffic method or switching
 * the certificate. GoWriteConnectionRequest then fills a document with the request, passing on the
 * method chosen. The date and time the request carries come from a clock that tests swap through
 * GoSetGreetingClock.
 */
#include "ZiVir/xmlrpc/greeting/GoClientGreeting.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/GoXmlReadStringList.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include <atomic>
#include <ios>
#include <string>
#include <vector>

namespace {

// The clock used while no test clock is set.
void SystemClock(CGoDate* date, CGoTime* time)
{
    date->SetToToday();
    time->SetToNow();
}

// Atomic, so a greeting reads either the old or the new clock pointer in one step while a test
// swaps it.
std::atomic<GoGreetingClock> g_clock{nullptr};

// Takes the hash list kept for the role read from the profile entry "Client" (empty by default)
// under the server's "SSLHashes"; without that element the list stays empty. Only when the
// registry wants a change and manages to load a certificate by those hashes is the new hash saved
// and the registry reinitialised.
void ChangeCertificate(CGoXmlTag* server)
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

}  // namespace

GoGreetingClock GoSetGreetingClock(GoGreetingClock clock) { return g_clock.exchange(clock); }

HRESULT GoTakeServerGreeting(CGoXmlRpcClientContext* context, CGoXmlDocument* document, bool pipe, bool blocking,
                             LONG* chosen)
{
    *chosen = 0;
    // The manager may be null; each use below checks it, and *chosen stays 0 unless the manager
    // chooses.
    CGoXmlRpcManagerBase* manager = context->GetManager();
    // Without "XmlRpcServer" the body is a refusal or a bare state: the state is stored either
    // way, and a nonzero "error" code ends the greeting with that code; the blocking generation's
    // log leaves the state out.
    CGoXmlTag* server = document->FindBodyChild("XmlRpcServer");
    if (server == nullptr) {
        DWORD state = 0;
        GoXmlReadULong(document->GetBody(), "state", &state, 0);
        context->SetState(static_cast<LONG>(state));
        LONG code = 0;
        std::string message;
        DWORD cookies = 0;
        GoXmlReadError(document->GetBody(), "error", &code, message, &cookies);
        if (code != 0) {
            if (blocking) {
                GoLogErrorText("XmlRpc connection error: 0x", std::uppercase, std::hex, static_cast<DWORD>(code), " ",
                               message);
            } else {
                GoLogErrorText("XmlRpc connection error: 0x", std::uppercase, std::hex, static_cast<DWORD>(code), " ",
                               message, ", server state = 0x", state);
            }
            return code;
        }
        // An empty "error" is a greeting without server data: go on.
    } else {
        std::string text;
        GoXmlReadString(server, "HostName", text, "");
        context->SetPeerHostName(text);
        std::string version;
        GoXmlReadString(server, "Version", version, "");
        GoXmlReadString(server, "ProductVersion", text, "");
        context->SetPeerProductVersion(text);
        bool unicode = false;
        GoXmlReadBool(server, "UnicodeSupport", &unicode, false);
        context->SetPeerUnicodeSupport(unicode);
        // Without a manager the own version is empty, so with version checking on a server
        // "Version" of "3" is refused while an empty one passes; a document without "XmlRpcServer"
        // skips this check entirely.
        const std::string own = manager != nullptr ? manager->GetProtocolVersion() : std::string();
        if (context->GetCheckVersion() && version != own) {
            GoLogErrorText(blocking ? "Incompatable" : "Incompatible", " server version. Server version '", version,
                           "' Client version '", own, "'.");
            return XMLRPC_E_INCOMPATIBLE_VERSION;
        }
    }
    // When the manager chooses, the method comes from the server's "VersionsEx" list, and -1
    // (nothing in common) ends the greeting with E_FAIL. Otherwise a socket greeting whose server
    // sets "SSL" may switch certificates.
    if (manager != nullptr && manager->GetChooseEncryption()) {
        std::vector<LONG> offered;
        CGoTrafficEncryptionManager::ReadMethodList(server, "VersionsEx", offered);
        *chosen = manager->ChooseTrafficEncryption(offered, pipe);
        if (*chosen == -1) {
            GoLogErrorText("Can't choice traffic encryption:", CGoTrafficEncryptionManager::MethodListText(offered));
            return E_FAIL;
        }
    } else if (!pipe && server != nullptr) {
        bool ssl = false;
        GoXmlReadBool(server, "SSL", &ssl, false);
        if (ssl) ChangeCertificate(server);
    }
    return S_OK;
}

void GoWriteConnectionRequest(CGoXmlRpcClientContext* context, CGoXmlDocument* document, bool pipe, LONG chosen)
{
    CGoXmlRpcManagerBase* manager = context->GetManager();
    CGoDate date;
    CGoTime time;
    // Loaded once, so the date and the time come from the same clock even if a test swaps it
    // meanwhile.
    GoGreetingClock clock = g_clock.load();
    (clock != nullptr ? clock : SystemClock)(&date, &time);

    // The document is emptied first, so whatever it held, such as the server's greeting, is gone
    // before the request is built.
    document->Reset();
    CGoXmlTag* request = document->GetBody()->AddChild("ClientConnectionRequest");
    // The context's peer cookie, not its own, goes into "cookies".
    GoXmlWriteULong(request, "cookies", static_cast<DWORD>(context->GetPeerCookie()));
    // Without a manager the host name and both versions are written empty.
    GoXmlWriteString(request, "hostName", manager != nullptr ? manager->GetHostName().c_str() : "");
    GoXmlWriteString(request, "version", manager != nullptr ? manager->GetProtocolVersion().c_str() : "");
    GoXmlWriteString(request, "productVersion", manager != nullptr ? manager->GetProductVersion().c_str() : "");
    GoXmlWriteDate(request, "Date", date);
    GoXmlWriteTime(request, "Time", time);
    GoXmlWriteBool(request, "UnicodeSupport", true);
    CGoTrafficEncryptionManager& registry = GoGetTrafficEncryptionManager();
    // With the manager choosing, only the chosen method is sent, with no method list and no
    // certificate hash. Otherwise the full method list goes out and, on a socket with TLS set up,
    // the current certificate hash.
    if (manager != nullptr && manager->GetChooseEncryption()) {
        GoXmlWriteLong(request, "versionEx", chosen);
        return;
    }
    registry.WriteMethodList(request, "VersionsEx");
    if (!pipe && registry.IsSSLInitialized()) {
        GoXmlWriteString(request, "SSLHash", registry.GetCertificateHash().c_str());
    }
}
