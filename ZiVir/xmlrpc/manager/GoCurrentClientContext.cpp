#include "ZiVir/xmlrpc/manager/GoCurrentClientContext.h"

#include "ZiVir/xmlrpc/manager/GoPublishedXmlRpcManager.h"

// Takes the current context once, at construction; Adopt keeps the look-up's reference, which is
// released when the object leaves scope.
CGoCurrentClientContext::CGoCurrentClientContext()
{
    CGoXmlRpcClientContext* context = nullptr;
    GoGetCurrentClientContext(&context);
    m_context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(context);
}
