// Opens a client context on a pool worker, trying up to the record's
// m_OpenAttempts times, kGoDelayOpenRetry ms (1000) apart, and lets one
// waiter learn the outcome: the first successful open, or the last failure
// once the attempts are used up; with no attempt allowed,
// XMLRPC_E_OPEN_PENDING. A post the pool refuses, and a run the pool drops
// at its stop, end the wait with the pool's code instead of leaving the
// waiter waiting for ever.
//
// The creator holds the waiter's reference (WaitResult, then Release); each
// post holds one of its own.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"
#include "ZiVir/xmlrpc/context/GoContextTransaction.h"

#include <atomic>

class COpenContextTransaction : public CGoContextTransaction {
public:
    // Keeps a copy of the record.
    COpenContextTransaction(CGoXmlRpcClientContext* context, const CGoConnectionInfo& record);

    int Execute() override;
    void Abandon() override;

    // Posts the first attempt; the pool's code when it refuses (the wait is
    // then over with it).
    HRESULT Post();
    // Waits without limit for the outcome.
    HRESULT WaitResult();
    // The attempts made so far.
    LONG GetAttempts() const { return m_attempts.load(); }

private:
    void Finish(HRESULT result);

    const CGoConnectionInfo m_record;
    std::atomic<LONG> m_attempts{0};
    std::atomic<HRESULT> m_result;
    CGoKernelEvent m_done{false, false};
};
