/*
 * Runs the open attempts of a client context on the transaction pool: each Execute makes one
 * attempt and reposts itself after a failure, and Finish stores the outcome and sets the event
 * WaitResult blocks on.
 */
#include "ZiVir/xmlrpc/manager/OpenContextTransaction.h"

#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"

COpenContextTransaction::COpenContextTransaction(CGoXmlRpcClientContext* context, const CGoConnectionInfo& record)
    : CGoContextTransaction("COpenContextTransaction", context), m_record(record), m_result(XMLRPC_E_OPEN_PENDING)
{}

int COpenContextTransaction::Execute()
{
    // The counter is incremented before the check, so with m_OpenAttempts 2 a failing open runs
    // three times: two attempts, then a run that finishes with the second failure.
    if (m_attempts++ < m_record.m_OpenAttempts) {
        const HRESULT hr = GetClientContext()->OpenContext(m_record, nullptr);
        m_result = hr;
        if (FAILED(hr)) {
            // The next attempt takes this run's reference over.
            const HRESULT posted = GoPostTransactionDelayed(this, GoGetXmlRpcDelay(kGoDelayOpenRetry));
            if (SUCCEEDED(posted)) return 0;
            m_result = posted;
        }
    }
    Finish(m_result.load());
    Release();
    return 0;
}

void COpenContextTransaction::Abandon()
{
    Finish(GO_E_TRANSACTION_MGR_NOT_INITIALIZED);
    Release();
}

HRESULT COpenContextTransaction::Post()
{
    AddRef();
    const HRESULT hr = GoPostTransaction(this);
    if (FAILED(hr)) {
        Release();
        Finish(hr);
    }
    return hr;
}

HRESULT COpenContextTransaction::WaitResult()
{
    m_done.Wait(INFINITE);
    return m_result.load();
}

void COpenContextTransaction::Finish(HRESULT result)
{
    m_result = result;
    m_done.Set();
}
