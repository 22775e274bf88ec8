/*
 * Carries out a repeat on a pool worker. Execute reissues the handler's read or write through its
 * stream for the rest of the buffer, or completes the handler with the stored error, and then
 * releases itself. Abandon drops the handler instead.
 */
#include "ZiVir/xmlrpc/reactor/GoStreamRepeatOperationTransaction.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"

CGoStreamRepeatOperationTransaction::CGoStreamRepeatOperationTransaction(CGoEventHandler* handler, DWORD error)
    : CGoTransaction("CGoStreamRepeatOperationTransaction"), m_handler(handler), m_error(error)
{}

int CGoStreamRepeatOperationTransaction::Execute()
{
    CGoStreamBase* stream = m_handler->GetStream();
    if (stream == nullptr || stream->IsBroken()) {
        m_handler->SetError(m_error);
        m_handler->OnEvent();
    } else {
        // Only the bytes the failed tries did not move go again.
        const DWORD moved = m_handler->GetBytesMoved();
        // For example, size 100 with 40 bytes moved gives a call on buffer+40 for 60 bytes.
        // Passing the handler marks the call as a repeat.
        auto* buffer = static_cast<BYTE*>(m_handler->GetBuffer()) + moved;
        const DWORD left = m_handler->GetSize() - moved;
        switch (m_handler->GetEventType()) {
        case kGoEventRead:
            stream->Read(buffer, left, m_handler->GetSpareCount(), m_handler->GetTimeout(), m_handler->GetCallBack(),
                         m_handler);
            break;
        case kGoEventWrite:
            stream->Write(buffer, left, m_handler->GetSpareCount(), m_handler->GetTimeout(), m_handler->GetCallBack(),
                          m_handler);
            break;
        default:
            GoLogErrorText("CGoStreamRepeatOperationTransaction::Execute(): unknown event type = ",
                           m_handler->GetEventType());
            m_handler->SetError(m_error);
            m_handler->OnEvent();
            break;
        }
    }
    // Released last: nothing of the transaction is touched after this call.
    Release();
    return 0;
}

void CGoStreamRepeatOperationTransaction::Abandon()
{
    m_handler->Drop();
    Release();
}
