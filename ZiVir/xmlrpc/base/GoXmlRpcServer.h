// The interface of an object that serves the requests a peer sends for its
// class. A context creates the object from the request's "iid" through the
// class manager (GoCreateInstance) and hands it the request document and the
// answer document, which already holds Body/"XmlRpcResponse" with the
// request's "reqID" for a two-way request. A failure is answered with an
// "error" element carrying the code.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/WinTypes.h"

class CGoXmlDocument;

// {386DCAD2-B7CB-48AE-B187-88B0A898A805}
inline constexpr GUID IID_CGoXmlRpcServer = {
    0x386DCAD2u, 0xB7CBu, 0x48AEu, {0xB1u, 0x87u, 0x88u, 0xB0u, 0xA8u, 0x98u, 0xA8u, 0x05u}};

class CGoXmlRpcServer : public CGoUnknown {
public:
    virtual HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) = 0;
};

// The object-model plumbing every served class shares: its reference count
// and the one interface it hands out. A served class derives from it and
// writes only ProcessRequest.
class CGoXmlRpcServerImpl : public CGoUnknownImpl, public CGoXmlRpcServer {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry map[] = {
            {&IID_CGoXmlRpcServer, GoInterfaceOffset<CGoXmlRpcServer>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }
};
