/*
 * A transaction posted after a pause that restarts a pipe stream's wait for a client with the same
 * callback. If the pool abandons it, the callback is abandoned instead. Execute and Abandon each
 * release the transaction, which also drops its reference on the stream.
 */
#include "ZiVir/xmlrpc/PipeAcceptRetryTransaction.h"

#include "ZiVir/rtl/gocallback.h"
#include "ZiVir/xmlrpc/GoPipeStream.h"
#include "ZiVir/xmlrpc/GoXmlRpcDelays.h"

CPipeAcceptRetryTransaction::CPipeAcceptRetryTransaction(CGoPipeStream* stream, CGoCallBackBase* callback)
    : CGoTransaction("CPipeAcceptRetryTransaction"), m_stream(stream), m_callback(callback)
{}

HRESULT CPipeAcceptRetryTransaction::Post(CGoPipeStream* stream, CGoCallBackBase* callback)
{
    auto* retry = new CPipeAcceptRetryTransaction(stream, callback);
    const HRESULT hr = GoPostTransactionDelayed(retry, GoGetXmlRpcDelay(kGoDelayAcceptRetry));
    // If the post fails, the retry is released and the callback hears E_FAIL synchronously, so the
    // wait still ends.
    if (FAILED(hr)) {
        retry->Release();
        callback->CallBack(E_FAIL, TRUE);
    }
    return hr;
}

int CPipeAcceptRetryTransaction::Execute()
{
    m_stream->WaitForClient(m_callback);
    // Released only after the new wait has started on the stream.
    Release();
    return 0;
}

void CPipeAcceptRetryTransaction::Abandon()
{
    m_callback->Abandon();
    Release();
}
