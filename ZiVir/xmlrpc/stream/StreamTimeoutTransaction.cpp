#include "ZiVir/xmlrpc/stream/StreamTimeoutTransaction.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

CStreamTimeoutTransaction::CStreamTimeoutTransaction(CGoStream* stream, int delayMs, const char* missed)
    : CGoTransaction("CStreamTimeoutTransaction"), m_stream(stream), m_delayMs(delayMs), m_missed(missed)
{}

CGoRefPtr<CStreamTimeoutTransaction> CStreamTimeoutTransaction::Start(CGoStream* stream, int delayMs,
                                                                      const char* missed)
{
    CGoRefPtr<CStreamTimeoutTransaction> timeout(new CStreamTimeoutTransaction(stream, delayMs, missed));
    // The post takes the reference the constructor gave; the caller holds
    // the one the pointer added.
    if (FAILED(GoPostTransactionDelayed(timeout.Get(), delayMs))) {
        timeout->Release();
        return {};
    }
    return timeout;
}

CGoRefPtr<CStreamTimeoutTransaction> CStreamTimeoutTransaction::StartGreeting(CGoStream* stream)
{
    return Start(stream, GoGetXmlRpcDelay(kGoDelayServerGreeting), "finish its greeting");
}

bool CStreamTimeoutTransaction::End()
{
    const bool inTime = !m_ended.exchange(true);
    // Taken out of the timer's queue, its posted reference is ours to give
    // back; when it is already running, Execute gives it back.
    if (GoCancelDelayedTransaction(this) == S_OK) Release();
    return inTime;
}

int CStreamTimeoutTransaction::Execute()
{
    if (!m_ended.exchange(true)) {
        const CGoConnectionInfo record = m_stream->GetConnectionInfo();
        GoLogWarningText("CStreamTimeoutTransaction::Execute : the peer on [", record.m_Address, ":", record.m_Port,
                         "] did not ", m_missed, " within ", m_delayMs, " ms; connection closed");
        m_stream->Close();
    }
    m_stream.Reset();
    Release();
    return 0;
}
