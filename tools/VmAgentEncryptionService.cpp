#include "tools/VmAgentEncryptionService.h"

#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcServer.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/manager/GoCloseClientContextRequest.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// {DDE19C8F-9EAF-423B-B58E-CE4211F5FC78}
constexpr GUID kServiceInterfaceId = {0xDDE19C8F, 0x9EAF, 0x423B, {0xB5, 0x8E, 0xCE, 0x42, 0x11, 0xF5, 0xFC, 0x78}};
// While a method's --not-logged-in count lasts, CodeFor returns this. As a LONG it is negative, so
// ProcessRequest writes no members after "hResult".
constexpr LONG kNotLoggedIn = static_cast<LONG>(0x8023011Du);
// Login hands out 0x5000, then 0x5001, and so on; a reset starts again here.
constexpr int kFirstCookie = 0x5000;

// Filled from "--product=id:active:allowed:ct" and written as one "PS" entry: "P", then "S"
// holding Active, AllowedCts and Ct.
struct Product {
    int id;
    bool active;
    int allowed;
    int ct;
};

// Keys are method names, except in `missing`; notLoggedIn holds how many more calls still get
// kNotLoggedIn.
struct Scenario {
    std::string recordPath;
    std::vector<Product> products;
    bool productSettings = true;
    std::map<std::string, LONG> codes;
    std::set<std::string> noCode;
    std::set<std::string> missing;  // "METHOD:MEMBER"
    std::map<std::string, int> notLoggedIn;
    std::set<std::string> noAnswer;
};

Scenario g_scenario;
std::mutex g_lock;  // everything below and the record file
// Notified after each recorded request and on release; WaitForAgentRequests and WaitUntilReleased
// wait on it.
std::condition_variable g_changed;
// Stays true until a reset, so every later no-answer call also returns at once.
bool g_releaseUnanswered = false;
int g_nextCookie = kFirstCookie;
std::vector<std::string> g_requests;
// Stays 0 when the cookie lookup in Record fails.
DWORD g_lastContext = 0;

// Base 0, so "0x80004005" is read as hex and "12" as decimal. Values above 0x7FFFFFFF become
// negative codes through the cast.
LONG ParseCode(const std::string& text) { return static_cast<LONG>(std::strtoul(text.c_str(), nullptr, 0)); }

// "A:B" into its two halves; false without a colon.
bool SplitPair(const std::string& text, std::string& first, std::string& second)
{
    // Only the first colon splits, so "A:B:C" gives "A" and "B:C".
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    first = text.substr(0, colon);
    second = text.substr(colon + 1);
    return true;
}

// Only the children are written, unformatted and concatenated; the element's own tag and its
// "method" attribute are left out. A child that fails to write is skipped.
std::string InnerXml(CGoXmlTag* element)
{
    std::string text;
    for (CGoXmlTag* child = element->GetFirstChild(); child; child = child->GetNextSibling()) {
        BYTE* bytes = nullptr;
        int length = 0;
        if (SUCCEEDED(GoWriteXmlTagToMem(child, &bytes, &length, false))) {
            text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
            delete[] bytes;
        }
    }
    return text;
}

void Record(const std::string& method, CGoXmlTag* call)
{
    const std::string line = method + "\t" + InnerXml(call);
    DWORD cookie = 0;
    GoGetCurrentContextCookie(&cookie);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_requests.push_back(line);
        g_lastContext = cookie;
        if (!g_scenario.recordPath.empty()) {
            // The file is opened in append mode for each line while g_lock is held, so lines from
            // concurrent calls never interleave.
            if (std::FILE* file = std::fopen(g_scenario.recordPath.c_str(), "a")) {
                std::fputs((line + "\n").c_str(), file);
                std::fclose(file);
            }
        }
    }
    g_changed.notify_all();
}

// The server's end of the context goes at once.
void ReleaseContext(DWORD cookie)
{
    // A cookie with no context, 0 included, leaves the pointer null and nothing is closed. `held`
    // releases the filled-in pointer on return.
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return;
    CGoXmlRpcClientContext* context = nullptr;
    manager->GetClientContext(cookie, &context);
    const CGoRefPtr<CGoXmlRpcClientContext> held = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(context);
    if (context != nullptr) manager->CloseServerContext(context, 1);
}

// True unless a --missing option named "method:member".
bool Wants(const std::string& method, const char* member)
{
    return g_scenario.missing.count(method + ":" + member) == 0;
}

// The not-logged-in count wins over --hresult. With "--not-logged-in=Login:2" and
// "--hresult=Login:5", Login gets kNotLoggedIn twice and then 5 on every call. Without either
// option the code is 0.
LONG CodeFor(const std::string& method)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto pending = g_scenario.notLoggedIn.find(method);
    if (pending != g_scenario.notLoggedIn.end() && pending->second > 0) {
        --pending->second;
        return kNotLoggedIn;
    }
    const auto code = g_scenario.codes.find(method);
    return code != g_scenario.codes.end() ? code->second : 0;
}

// HddControl is always false. With --no-product-settings, Settings holds nothing else; otherwise
// the products follow in the order they were given.
void WriteSettings(CGoXmlTag* answer)
{
    CGoXmlTag* settings = answer->AddChild("Settings");
    GoXmlWriteBool(settings, "HddControl", false);
    if (!g_scenario.productSettings) return;
    CGoXmlTag* list = settings->AddChild("ProductSettings");
    for (const Product& product : g_scenario.products) {
        CGoXmlTag* item = list->AddChild("PS");
        GoXmlWriteInt(item, "P", product.id);
        CGoXmlTag* values = item->AddChild("S");
        GoXmlWriteBool(values, "Active", product.active);
        GoXmlWriteInt(values, "AllowedCts", product.allowed);
        GoXmlWriteInt(values, "Ct", product.ct);
    }
}

// The members of each method's answer after "hResult".
void WriteMembers(const std::string& method, CGoXmlTag* answer)
{
    auto writeInt = [&](const char* member, int value) {
        if (Wants(method, member)) GoXmlWriteInt(answer, member, value);
    };
    if (method == "Login") {
        std::lock_guard<std::mutex> hold(g_lock);
        // Taken under g_lock, so concurrent Logins never share a cookie.
        writeInt("Cookie", g_nextCookie++);
    } else if (method == "GetFileVaultionState") {
        writeInt("FileVaultionState", 0x08);
        writeInt("VaultionState", 0x0C);
    } else if (method == "GetFolderVaultionState") {
        writeInt("FolderVaultionState", 0x08);
        writeInt("FolderState", 2);
        writeInt("VaultionState", 0x0C);
    } else if (method == "GetUserVaultionSettings") {
        if (Wants(method, "Settings")) WriteSettings(answer);
    } else if (method == "IsDeviceInBlackList") {
        if (Wants(method, "InBlackList")) GoXmlWriteBool(answer, "InBlackList", true);
    } else if (method == "GetPasswordTitle") {
        if (Wants(method, "Title")) GoXmlWriteWString(answer, "Title", L"Team title");
        if (Wants(method, "SamePassTitle")) GoXmlWriteBool(answer, "SamePassTitle", true);
    }
}

// The predicate covers spurious wake-ups, and a release that came before this call.
void WaitUntilReleased()
{
    std::unique_lock<std::mutex> hold(g_lock);
    g_changed.wait(hold, [] { return g_releaseUnanswered; });
}

std::string MethodOf(CGoXmlTag* call)
{
    std::string method;
    call->GetAttribute("method", method);
    return method;
}

CGoXmlTag* RequestElement(CGoXmlDocument* request) { return request->FindBodyChild("XmlRpcRequest"); }

class AgentEncryptionService final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        CGoXmlTag* call = RequestElement(request);
        if (call == nullptr) return E_FAIL;
        const std::string method = MethodOf(call);
        // Recording comes before the no-answer wait, so a test can wait for the stuck call to
        // arrive.
        Record(method, call);
        if (g_scenario.noAnswer.count(method) != 0) {
            WaitUntilReleased();
            return E_FAIL;
        }
        CGoXmlTag* answer = response->FindBodyChild("XmlRpcResponse");
        // A request with no response element is still recorded; it just gets no content.
        if (answer == nullptr) return S_OK;  // one-way
        // Called even when "hResult" is missing, so each answered call still uses up one
        // not-logged-in count.
        const LONG code = CodeFor(method);
        if (Wants(method, "hResult")) {
            CGoXmlTag* result = answer->AddChild("hResult");
            // With --no-code, hResult carries only an empty message.
            if (g_scenario.noCode.count(method) == 0) GoXmlWriteLong(result, "code", code);
            GoXmlWriteString(result, "message", "");
        }
        if (code >= 0) WriteMembers(method, answer);
        return S_OK;
    }
};

// The general API as a server offers it: a client's "CloseClientContext"
// ends the connection, as the client expects of its peer.
class AgentGeneralApi final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument*) override
    {
        CGoXmlTag* call = RequestElement(request);
        if (call == nullptr) return E_FAIL;
        const std::string method = MethodOf(call);
        Record(method, call);
        DWORD cookie = 0;
        // Closes the very context the request came in on.
        if (method == "CloseClientContext" && SUCCEEDED(GoGetCurrentContextCookie(&cookie))) ReleaseContext(cookie);
        return S_OK;
    }
};

}  // namespace

// Splits at the first '='; with no '=' the value is empty. It returns false for an unknown name, a
// product without four numbers, and --hresult, --not-logged-in or --missing without a colon.
// "--product=7:1:0x3:2" gives id 7, active, allowed 3 and Ct 2, because %i accepts hex.
bool ParseAgentServiceOption(const std::string& argument)
{
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
    std::string first;
    std::string second;
    if (name == "--record") {
        g_scenario.recordPath = value;
    } else if (name == "--product") {
        Product product{};
        int active = 0;
        if (std::sscanf(value.c_str(), "%d:%d:%i:%i", &product.id, &active, &product.allowed, &product.ct) != 4) {
            return false;
        }
        product.active = active != 0;
        g_scenario.products.push_back(product);
    } else if (name == "--no-product-settings") {
        g_scenario.productSettings = false;
    } else if (name == "--hresult" && SplitPair(value, first, second)) {
        g_scenario.codes[first] = ParseCode(second);
    } else if (name == "--no-code") {
        g_scenario.noCode.insert(value);
    } else if (name == "--missing" && value.find(':') != std::string::npos) {
        g_scenario.missing.insert(value);
    } else if (name == "--not-logged-in" && SplitPair(value, first, second)) {
        // A count that is not a number reads as 0, which never yields kNotLoggedIn.
        g_scenario.notLoggedIn[first] = std::atoi(second.c_str());
    } else if (name == "--no-answer") {
        g_scenario.noAnswer.insert(value);
    } else {
        return false;
    }
    return true;
}

void ResetAgentServiceScenario()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_scenario = Scenario();
    g_requests.clear();
    // Later no-answer calls block again.
    g_releaseUnanswered = false;
    g_nextCookie = kFirstCookie;
    g_lastContext = 0;
}

HRESULT RegisterAgentEncryptionService()
{
    // The table ends with a null entry.
    static const GoClassRegistration classes[] = {
        {&kServiceInterfaceId, &CGoClassFactoryFor<AgentEncryptionService>::Create},
        {nullptr, nullptr},
    };
    return GoRegisterClasses(classes);
}

HRESULT RegisterAgentGeneralApi()
{
    static const GoClassRegistration classes[] = {
        {&IID_CGeneralAPI, &CGoClassFactoryFor<AgentGeneralApi>::Create},
        {nullptr, nullptr},
    };
    return GoRegisterClasses(classes);
}

std::vector<std::string> RecordedAgentRequests()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_requests;
}

// Counts all requests recorded since the last reset, not only new ones. It returns false if the
// timeout passes first.
bool WaitForAgentRequests(std::size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(g_lock);
    return g_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return g_requests.size() >= count; });
}

void DropLastAgentConnection()
{
    DWORD cookie = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        cookie = g_lastContext;
    }
    // The close happens after g_lock is released.
    ReleaseContext(cookie);
}

void ReleaseUnansweredCalls()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_releaseUnanswered = true;
    }
    // Wakes every blocked no-answer call as well as the request waiters.
    g_changed.notify_all();
}
