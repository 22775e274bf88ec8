// covers the greeting documents of both sides (GoServerGreeting,
// GoClientGreeting) with a started transport: the first byte chooses the
// side (bit 0: the server reading a client's request) and the kind of
// connection (bit 1: a pipe); the rest is the peer's document. What a side
// writes in answer must read back with its element.
#include "tests/fuzz/FuzzTargets.h"

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/greeting/GoClientGreeting.h"
#include "ZiVir/xmlrpc/greeting/GoServerGreeting.h"
#include "tests/fuzz/FuzzTransport.h"

#include <memory>

namespace {

// Whether the document, written, reads back with the element in its body.
bool ReadsBackWith(const CGoXmlDocument& document, const char* element)
{
    BYTE* buffer = nullptr;
    DWORD length = 0;
    if (FAILED(GoWriteXmlDocumentToMem(document, &buffer, &length, false))) return false;
    const std::unique_ptr<BYTE[]> written(buffer);
    CGoXmlDocument again;
    return SUCCEEDED(GoReadXmlDocumentFromMem(again, written.get(), static_cast<int>(length))) &&
           again.GetBody()->FindChild(element) != nullptr;
}

CGoRefPtr<CGoXmlRpcClientContext> NewContext(CGoXmlRpcManager* manager, bool client)
{
    CGoXmlRpcClientContext* made = nullptr;
    manager->CreateClientContext(&made, client, nullptr);
    return CGoRefPtr<CGoXmlRpcClientContext>::Adopt(made);
}

std::string ServerReads(CGoXmlRpcManager* manager, CGoXmlDocument& document, bool pipe)
{
    GoConnectionRequest request;
    if (!GoReadConnectionRequest(&document, manager, pipe, request)) return {};
    const auto context = NewContext(manager, false);
    if (!context) return "no server context";
    GoAnswerConnectionRequest(&document, context.Get(), request);
    manager->CloseClientContext(context.Get(), false);
    return ReadsBackWith(document, "ClientConnectionResponse") ? "" : "the server's answer does not read back";
}

std::string ClientReads(CGoXmlRpcManager* manager, CGoXmlDocument& document, bool pipe)
{
    const auto context = NewContext(manager, true);
    if (!context) return "no client context";
    LONG chosen = 0;
    std::string finding;
    if (GoTakeServerGreeting(context.Get(), &document, pipe, false, &chosen) == S_OK) {
        GoWriteConnectionRequest(context.Get(), &document, pipe, chosen);
        if (!ReadsBackWith(document, "ClientConnectionRequest")) finding = "the client's request does not read back";
    }
    manager->CloseClientContext(context.Get(), false);
    return finding;
}

}  // namespace

std::string VmFuzzGreeting(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1u << 16) return {};
    CGoXmlRpcManager* manager = VmFuzzTransport();
    CGoXmlDocument document;
    if (FAILED(GoReadXmlDocumentFromMem(document, data + 1, static_cast<int>(size - 1)))) return {};
    const bool pipe = (data[0] & 2) != 0;
    return (data[0] & 1) != 0 ? ServerReads(manager, document, pipe) : ClientReads(manager, document, pipe);
}
