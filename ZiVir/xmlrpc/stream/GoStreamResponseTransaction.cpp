/*
 * Runs one read-loop step: starts the next read unless stream or context is done, then releases
 * itself.
 */
#include "ZiVir/xmlrpc/stream/GoStreamResponseTransaction.h"

int CGoStreamResponseTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    if (!m_stream->IsBroken() && !context->IsClosing()) m_stream->StartResponseLoop(context, m_reactor.Get());
    Release();
    return 0;
}
