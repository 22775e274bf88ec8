/*
 * Runs one reconnect check of a broken client context. It then gives up, reposts itself for the
 * next check, or reports the context back. Each path ends with this run's reference either
 * released or carried into the repost.
 */
#include "ZiVir/xmlrpc/context/ReconnectTransaction.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/context/PostReleaseContextTransaction.h"

int CReconnectTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    context->ReconnectCheckRuns(this);
    const bool closing = context->IsClosing();
    // The count is tested before it grows: runs that see 0 to 3 go on to check, and the fifth run
    // sees 4 and gives up.
    if (closing || m_reconnectCount++ >= kGoReconnectChecks) {
        GoLogMessageText(GoLogCategoryXmlRpc, "Reconnect FAIL! ", context->GetConnectionLogText(), ". ",
                         closing ? "Context closing." : "Retry limit.");
        if (!closing) Post(new CPostReleaseContextTransaction(context));
        Release();
        return 0;
    }
    // A client context only waits for a new connection to be attached, while a server context
    // reopens its own.
    const bool back = context->IsClient() ? context->IsActive() : context->Reopen() == S_OK;
    if (!back) {
        // The post carries this run's reference on to the next.
        if (!context->PostReconnectCheck(this, GoGetXmlRpcDelay(kGoDelayReconnectCheck))) {
            GoLogMessageText(GoLogCategoryXmlRpc, "Reconnect FAIL! ", context->GetConnectionLogText(),
                             ". Context closing.");
            Release();
        }
        return 0;
    }
    GoLogMessageText(GoLogCategoryXmlRpc, "Reconnect OK! ", context->GetConnectionLogText(),
                     ". ReconnectCount =  ", m_reconnectCount);
    Release();
    return 0;
}
