// The client context whose request the calling thread serves, held for a
// scope (null when the thread serves none or the transport is stopped).
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"

class CGoCurrentClientContext {
public:
    CGoCurrentClientContext();
    CGoCurrentClientContext(const CGoCurrentClientContext&) = delete;
    CGoCurrentClientContext& operator=(const CGoCurrentClientContext&) = delete;

    CGoXmlRpcClientContext* Get() const { return m_context.Get(); }

private:
    CGoRefPtr<CGoXmlRpcClientContext> m_context;
};
