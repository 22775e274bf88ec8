/*
 * Flags the stream broken first and unconditionally, so even a closing or releasing context, which
 * skips the log and the posted transaction, stops further use of the stream.
 */
#include "ZiVir/xmlrpc/stream/GoReportBrokenStream.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

void GoReportBrokenStream(CGoXmlRpcClientContext* context, CGoStream* stream, HRESULT hr, const char* what)
{
    stream->SetFlags(kGoStreamBroken, true);
    if (!context->IsClosing() && !context->IsReleasePosted()) {
        // One locked copy keeps address and port consistent.
        const CGoConnectionInfo record = stream->GetConnectionInfo();
        GoLogErrorText("ClientContext (Err = ", hr, "): ", static_cast<const void*>(context),
                       " Cookies : ", context->GetCookie(), what, record.m_Address, "' port ", record.m_Port);
        CGoContextTransaction::Post(new CConnectionIsBrokenTransaction(context, stream));
    }
}
