/*
 * Makes client calls on a remote server through one XML-RPC context. Each call builds a request
 * document named after the server method, writes its arguments under the element CreateRequest
 * returns, sends it and reads the answer tag from the response. Call does this for the one-shot
 * calls. BeginCallObjectMethod and EndCallObjectMethod split it so that a caller can add arguments
 * in between. When CreateRequest yields no element, nothing is sent and S_OK comes back, unless
 * the caller asks to send anyway.
 */
#include "ZiVir/xmlrpc/client/GeneralAPI.h"

#include "ZiVir/rtl/xml/GoXmlAttrValues.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"

template <class Write>
HRESULT CGeneralAPI::Call(const char* method, Write write, CGoXmlDocument& response, CGoXmlTag** answer,
                          bool sendWithoutElement)
{
    *answer = nullptr;
    CGoXmlDocument request;
    CGoXmlTag* element = nullptr;
    // A failure in building the request is returned before anything is sent.
    if (const HRESULT hr = CreateRequest(&request, method, &element); FAILED(hr)) return hr;
    // With no element and no leave to send it bare, the result is S_OK and *answer stays null.
    if (element == nullptr && !sendWithoutElement) return S_OK;
    if (element != nullptr) write(element);
    // The answer is looked up only for exactly S_OK; another success code comes back with *answer
    // null.
    const HRESULT hr = SendXmlRpcRequest(&request, &response, -1);
    if (hr == S_OK) GetResponse(&response, answer);
    return hr;
}

HRESULT CGeneralAPI::CloseClientContext(int state)
{
    CGoXmlDocument request;
    CGoXmlDocument response;
    CGoXmlTag* element = nullptr;
    if (const HRESULT hr = CreateRequest(&request, "CloseClientContext", &element); FAILED(hr)) return hr;
    if (element == nullptr) return S_OK;
    GoXmlWriteInt(element, "state", state);
    // Sent with a timeout of 0, and the response is not read.
    return SendXmlRpcRequest(&request, &response, 0);
}

HRESULT CGeneralAPI::CloseClientContext(int state, CGoCallBackBase* parent)
{
    if (GetContext() == nullptr) return S_OK;  // no request can be made
    // Goes through GoSendCloseClientContext with parent instead of a synchronous request.
    return GoSendCloseClientContext(GetContext(), state, parent);
}

HRESULT CGeneralAPI::CreateInstance(const GUID& classId, DWORD* object)
{
    *object = 0;
    CGoXmlDocument response;
    CGoXmlTag* answer = nullptr;
    const HRESULT hr = Call(
        "CreateInstance", [&](CGoXmlTag* element) { GoXmlWriteGuid(element, "clsid", classId); }, response, &answer,
        false);
    // object stays 0 unless the call returns S_OK; the read default is also 0.
    if (hr == S_OK) GoXmlReadULong(answer, "object", object, 0);
    return hr;
}

HRESULT CGeneralAPI::DeleteObject(DWORD object)
{
    CGoXmlDocument response;
    CGoXmlTag* answer = nullptr;
    Call(
        "DeleteObject", [&](CGoXmlTag* element) { GoXmlWriteULong(element, "object", object); }, response, &answer,
        false);
    return S_OK;
}

HRESULT CGeneralAPI::BeginCallObjectMethod(CGoXmlDocument* request, DWORD object, const char* method,
                                           CGoXmlTag** element)
{
    *element = nullptr;
    CGoXmlTag* call = nullptr;
    if (const HRESULT hr = CreateRequest(request, "CallObjectMethod", &call); FAILED(hr)) return hr;
    if (call == nullptr) return S_OK;
    // The object and the method go as attributes of a CallObjectMethod child, and the method's
    // arguments go under that child.
    CGoXmlTag* target = call->AddChild("CallObjectMethod");
    GoXmlSetAttrULong(target, "object", object);
    GoXmlSetAttrString(target, "method", method);
    *element = target;
    return S_OK;
}

HRESULT CGeneralAPI::EndCallObjectMethod(CGoXmlDocument* request, CGoXmlDocument* response, CGoXmlTag** element,
                                         int timeout)
{
    *element = nullptr;
    const HRESULT hr = SendXmlRpcRequest(request, response, timeout);
    if (hr == S_OK) GetResponse(response, element);
    return hr;
}

HRESULT CGeneralAPI::CheckServerInterface(const GUID& classId, bool* result)
{
    *result = false;
    CGoXmlDocument response;
    CGoXmlTag* answer = nullptr;
    const HRESULT hr = Call(
        "CheckServerInterface", [&](CGoXmlTag* element) { GoXmlWriteGuid(element, "clsid", classId); }, response,
        &answer, false);
    // result stays false unless the answer carries a true result.
    if (hr == S_OK) GoXmlReadBool(answer, "result", result, false);
    return hr;
}

HRESULT CGeneralAPI::GoCreateGuid(GUID* guids, int count)
{
    CGoXmlDocument response;
    CGoXmlTag* answer = nullptr;
    const HRESULT hr = Call(
        "GoCreateGuid", [&](CGoXmlTag* element) { GoXmlWriteInt(element, "count", count); }, response, &answer, true);
    if (hr != S_OK) return hr;
    int answered = 0;
    GoXmlReadInt(answer, "count", &answered, 0);
    CGoXmlTag* list = answer != nullptr ? answer->FindChild("guids") : nullptr;
    int stored = 0;
    // The array holds count entries: what the server sends beyond is dropped.
    for (CGoXmlTag* child = list != nullptr ? list->GetFirstChild() : nullptr; child != nullptr && stored < count;
         child = child->GetNextSibling()) {
        if (!GoXmlNameEquals(child->Name().c_str(), "guid")) continue;
        // Each slot is read from the guid tag itself, with GUID{} as the default.
        GoXmlReadGuid(child, "", &guids[stored++], GUID{});
    }
    return hr;
}

HRESULT CGeneralAPI::SetCurrentLanguage(DWORD languageId)
{
    CGoXmlDocument response;
    CGoXmlTag* answer = nullptr;
    Call(
        "SetCurrentLanguage", [&](CGoXmlTag* element) { GoXmlWriteULong(element, "langid", languageId); }, response,
        &answer, false);
    return S_OK;
}
