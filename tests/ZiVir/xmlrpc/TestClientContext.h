// A client context without a connection: the connection slots refuse, and
// the packets it is asked to write are only recorded, so tests see what the
// context would have written and whether it was cancelled.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"

#include <mutex>
#include <vector>

namespace vmtest {

class TestClientContext : public CGoXmlRpcClientContext {
public:
    using CGoXmlRpcClientContext::CGoXmlRpcClientContext;

    static CGoRefPtr<TestClientContext> Create() { return CGoRefPtr<TestClientContext>::Adopt(new TestClientContext); }

    HRESULT OpenContext(const CGoConnectionInfo&, CGoCallBackBase*) override { return E_NOTIMPL; }
    HRESULT Reopen() override { return E_NOTIMPL; }
    HRESULT ProcessXmlRpcRequest(CGoXmlDocument*, CGoXmlTag*) override { return E_NOTIMPL; }
    HRESULT ProcessXmlRpcResponse(CGoXmlDocument*, CGoXmlTag*) override { return E_NOTIMPL; }
    // Sends nothing; a callback hears that, as a context's callbacks do.
    HRESULT SendXmlRpcRequest(CGoXmlDocument*, CGoXmlDocument*, int, AsynchRpcRequestCallBack* callback) override
    {
        if (callback != nullptr) callback->CallBack(E_NOTIMPL, TRUE);
        return E_NOTIMPL;
    }
    HRESULT WriteOutputPacket(CGoXmlRpcOutputPacket& packet, HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_writes.push_back({&packet, hr});
        return hr;
    }

    struct Write {
        const CGoXmlRpcOutputPacket* packet;
        HRESULT hr;
    };
    std::vector<Write> GetWrites()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_writes;
    }

private:
    std::mutex m_lock;
    std::vector<Write> m_writes;
};

}  // namespace vmtest
