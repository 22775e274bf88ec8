/*
 * Runs the server greeting of one accepted stream through the stream owner's SetupClientConnection
 * and acts as that set-up's own callback. The greeting clock is stopped on every way out: in
 * CallBack before the answer and in the destructor.
 */
#include "ZiVir/xmlrpc/stream/StreamSetupTransaction.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

#include <ios>

CStreamSetupTransaction::CStreamSetupTransaction(CGoStream* stream)
    : CGoTransaction("CStreamSetupTransaction"), m_stream(stream)
{
    // The callback base gets its own name as well, since both bases carry one.
    CGoCallBackBase::SetName("CStreamSetupTransaction");
}

// A set-up given up without its callback stops the clock here.
CStreamSetupTransaction::~CStreamSetupTransaction() { EndGreeting(); }

int CStreamSetupTransaction::Execute()
{
    // An owner that is not the manager fails the set-up at once through the base CallBack.
    if (auto* manager = dynamic_cast<CGoXmlRpcManager*>(m_stream->GetOwner())) {
        manager->SetupClientConnection(&m_document, m_stream.Get(), this);
    } else {
        CGoCallBackBase::CallBack(E_FAIL, FALSE);
    }
    return 0;
}

void CStreamSetupTransaction::StartGreetingClock()
{
    m_greetingClock = CStreamTimeoutTransaction::StartGreeting(m_stream.Get());
}

bool CStreamSetupTransaction::EndGreeting()
{
    // Once reset, later calls find no clock and return true, so the destructor's call after
    // CallBack is harmless.
    const bool inTime = !m_greetingClock || m_greetingClock->End();
    m_greetingClock.Reset();
    return inTime;
}

HRESULT CStreamSetupTransaction::CallBack(HRESULT hr, BOOL synchronous)
{
    // Stopped before anything else, so the clock cannot close the stream while the answer goes
    // out.
    EndGreeting();
    if (FAILED(hr)) {
        const CGoConnectionInfo record = m_stream->GetConnectionInfo();
        GoLogErrorText("SetupClientConnection [", record.m_Address, ":", record.m_Port, "] failed with error: 0x",
                       std::hex, static_cast<DWORD>(hr), " : CStreamSetupTransaction::CallBack()");
    }
    return CGoCallBackBase::CallBack(hr, synchronous);
}
