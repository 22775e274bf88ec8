#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"

#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/xmlrpc/context/ReconnectTransaction.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

int CConnectionIsBrokenTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    if (context->OnConnectionBroken()) Post(new CReconnectTransaction(context));
    Release();
    return 0;
}

void GoReportBrokenStream(CGoXmlRpcClientContext* context, CGoStream* stream, HRESULT hr, const char* what)
{
    stream->SetFlags(kGoStreamBroken, true);
    if (!context->IsClosing() && !context->IsReleasePosted()) {
        const CGoConnectionInfo record = stream->GetConnectionInfo();
        GoLogErrorText("ClientContext (Err = ", hr, "): ", static_cast<const void*>(context),
                       " Cookies : ", context->GetCookie(), what, record.m_Address, "' port ", record.m_Port);
        CGoContextTransaction::Post(new CConnectionIsBrokenTransaction(context));
    }
}
