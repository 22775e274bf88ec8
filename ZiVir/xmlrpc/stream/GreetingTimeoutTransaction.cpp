#include "ZiVir/xmlrpc/stream/GreetingTimeoutTransaction.h"

#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

CGreetingTimeoutTransaction::CGreetingTimeoutTransaction(CGoStream* stream)
    : CGoTransaction("CGreetingTimeoutTransaction"), m_stream(stream)
{}

CGoRefPtr<CGreetingTimeoutTransaction> CGreetingTimeoutTransaction::Start(CGoStream* stream)
{
    CGoRefPtr<CGreetingTimeoutTransaction> timeout(new CGreetingTimeoutTransaction(stream));
    // The post takes the reference the constructor gave; the caller holds
    // the one the pointer added.
    if (FAILED(GoPostTransactionDelayed(timeout.Get(), GoGetXmlRpcDelay(kGoDelayServerGreeting)))) {
        timeout->Release();
        return {};
    }
    return timeout;
}

void CGreetingTimeoutTransaction::End()
{
    m_ended = true;
    // Taken out of the timer's queue, its posted reference is ours to give
    // back; when it is already running, Execute gives it back.
    if (GoCancelDelayedTransaction(this) == S_OK) Release();
}

int CGreetingTimeoutTransaction::Execute()
{
    if (!m_ended.exchange(true)) {
        const CGoConnectionInfo record = m_stream->GetConnectionInfo();
        GoLogWarningText("CGreetingTimeoutTransaction::Execute : the client on [", record.m_Address, ":", record.m_Port,
                         "] did not finish its greeting within ", GoGetXmlRpcDelay(kGoDelayServerGreeting),
                         " ms; connection closed");
        m_stream->Close();
    }
    m_stream.Reset();
    Release();
    return 0;
}
