/*
 * Answers questions from request-serving code about one client context, which ContextOf picks from
 * a cookie or from the calling thread's current context and holds only for the length of the call.
 * Most functions first clear their output, then check through the published manager that the
 * transport runs (E_FAIL otherwise), and only then write the default or the context's own value. A
 * missing context is not an error: the output keeps its default and S_OK comes back. The count and
 * find functions go through the manager's context array instead.
 */
#include "ZiVir/xmlrpc/manager/GoContextValueAccess.h"

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/manager/GoPublishedXmlRpcManager.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

namespace {

// The current context, or the cookie's when it is not 0; may be null.
CGoRefPtr<CGoXmlRpcClientContext> ContextOf(DWORD cookie)
{
    CGoXmlRpcClientContext* context = nullptr;
    // Cookie 0 stands for the current context; either look-up gives a pointer with a reference
    // added, or null.
    if (cookie != 0) {
        GoGetClientContext(cookie, &context);
    } else {
        GoGetCurrentClientContext(&context);
    }
    // Adopt takes over the look-up's reference without adding one, so the context is released when
    // the returned pointer goes.
    return CGoRefPtr<CGoXmlRpcClientContext>::Adopt(context);
}

// A missing context is no error, a transport that is not running is.
bool TransportRunning()
{
    // Only whether a manager is published matters; the reference taken for the check is dropped on
    // return.
    CGoRefPtr<CGoXmlRpcManager> manager;
    return SUCCEEDED(GoGetXmlRpcManagerRef(manager));
}

}  // namespace

HRESULT GoGetCurrentContextValueA(LONG* value) { return GoGetContextValueA(0, value); }

HRESULT GoGetContextValueA(DWORD cookie, LONG* value)
{
    *value = 0;
    // With the transport stopped the value stays 0. With the transport running but no context it
    // becomes -1.
    if (!TransportRunning()) return E_FAIL;
    const auto context = ContextOf(cookie);
    *value = context ? context->GetValueA() : -1;
    return S_OK;
}

LONG GoGetCurrentContextValueB()
{
    const auto context = ContextOf(0);
    return context ? context->GetValueB() : 0;
}

HRESULT GoGetContextInt(DWORD key, LONG* value, LONG defaultValue, DWORD cookie)
{
    *value = 0;
    if (!TransportRunning()) return E_FAIL;
    *value = defaultValue;
    CGoContextValue stored;
    // Only a kNumber entry is read, so a text stored under the same key leaves the default in
    // place.
    if (const auto context = ContextOf(cookie);
        context && context->GetContextValue(key, &stored) && stored.m_type == CGoContextValue::kNumber) {
        *value = stored.m_number;
    }
    return S_OK;
}

HRESULT GoSetContextInt(DWORD key, LONG value, DWORD cookie)
{
    if (!TransportRunning()) return E_FAIL;
    // Without a context the set is skipped and S_OK still comes back.
    if (const auto context = ContextOf(cookie)) context->SetContextValue(key, CGoContextValue(value));
    return S_OK;
}

HRESULT GoGetContextString(DWORD key, std::string& value, const char* defaultValue, DWORD cookie)
{
    value.clear();
    if (!TransportRunning()) return E_FAIL;
    value = defaultValue != nullptr ? defaultValue : "";
    CGoContextValue stored;
    if (const auto context = ContextOf(cookie);
        context && context->GetContextValue(key, &stored) && stored.m_type == CGoContextValue::kText) {
        value = stored.m_text;
    }
    return S_OK;
}

HRESULT GoSetContextString(DWORD key, const char* value, DWORD cookie)
{
    if (!TransportRunning()) return E_FAIL;
    if (const auto context = ContextOf(cookie)) context->SetContextValue(key, CGoContextValue(value));
    return S_OK;
}

HRESULT GoQueryCurrentContextSink(DWORD sinkCookie, const GUID& iid, void** out)
{
    *out = nullptr;
    if (!TransportRunning()) return E_FAIL;
    const auto context = ContextOf(0);
    // Without a context *out stays null and the result is S_OK.
    return context ? context->QueryNotifySink(sinkCookie, iid, out) : S_OK;
}

HRESULT GoGetActiveCountOfCurrentAddress(int* count)
{
    *count = 0;
    // The context is checked before the manager. Without a current context this returns S_OK and 0
    // even when the transport is stopped, since the look-up then gives null.
    const auto context = ContextOf(0);
    if (!context) return S_OK;
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    *count = manager->GetActiveCountByAddress(context->GetAddress().c_str());
    return S_OK;
}

HRESULT GoGetActiveCountByUserName(const char* userName, int* count)
{
    *count = 0;
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    return manager->GetActiveCountByUserName(userName, count);
}

HRESULT GoFindActiveContextByUserName(const char* userName, CGoXmlRpcClientContext** context)
{
    *context = nullptr;
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    return manager->FindActiveByUserName(userName, context);
}

std::ostream& GoWriteCallerIdentity(std::ostream& stream)
{
    const auto context = ContextOf(0);
    const std::string user = context ? context->GetUserName() : std::string();
    const std::string address = context ? context->GetAddress() : std::string();
    stream << "(USER:" << (user.empty() ? "SYSTEM" : user) << ")";
    stream << "(REMOTE:";
    if (address.empty()) {
        stream << "LOCAL";
    } else {
        stream << address << ":" << context->GetPort();
    }
    return stream << ")";
}
