/*
 * Implements the completion side of an outstanding stream operation. OnEvent turns the record's
 * status and byte words into a result, reports it to the callback and the wait event, then drops
 * the operation's reference. Execute, Abandon and Drop decide how a posted or stranded handler
 * reaches that end, and each releases its own references.
 */
#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "platform/WinError.h"

CGoEventHandler::CGoEventHandler(int handle, CGoStreamBase* stream, CGoCallBackBase* callback)
    : CGoTransaction("CGoEventHandler"), m_callback(callback), m_Handle(handle), m_pStream(stream)
{
    if (stream == nullptr) GoLogWarningText("CGoEventHandler() : pStream = NULL");
}

CGoEventHandler::~CGoEventHandler() = default;

void CGoEventHandler::SetOperation(void* buffer, DWORD size, DWORD timeout)
{
    m_buffer = buffer;
    m_size = size;
    m_timeout = timeout;
}

void CGoEventHandler::ResetOverlapped()
{
    // Adds the bytes the interrupted try moved to the running total before the byte word is
    // cleared. For example, 300 of 1000 bytes moved leaves m_moved at 300; the repeat reports the
    // other 700 in InternalHigh, so OnEvent reports 1000.
    m_moved += static_cast<DWORD>(InternalHigh);
    Internal = 0;
    InternalHigh = 0;
    Offset = 0;
    OffsetHigh = 0;
}

void CGoEventHandler::CreateIOEvent() { m_waitEvent = std::make_unique<CGoKernelEvent>(true, false); }

DWORD CGoEventHandler::WaitCompleteIO(DWORD timeoutMs)
{
    const DWORD result = m_waitEvent ? m_waitEvent->Wait(timeoutMs) : WAIT_FAILED;
    if (result != WAIT_OBJECT_0) {
        GoLogMessageText(GoLogCategoryGeneral, "CGoEventHandler::WaitCompleteIO(m_Handle=", m_Handle,
                         ", m_lEvent=", m_lEvent, ", dwMilliseconds =", timeoutMs,
                         ") : WaitForSingleObject = ", result);
    }
    return result;
}

HRESULT CGoEventHandler::OnEvent()
{
    // A stored error wins. Only a read or write without one asks the completion record for its
    // outcome, and the byte count then comes from that record instead of InternalHigh.
    HRESULT hr = m_error != 0 ? HRESULT_FROM_WIN32(m_error) : S_OK;
    DWORD bytes = static_cast<DWORD>(InternalHigh);
    if (!m_pStream) {
        GoLogErrorText("CGoEventHandler::OnEvent : m_pStream = NULL");
        hr = E_FAIL;
    } else if (hr == S_OK && (m_lEvent == kGoEventRead || m_lEvent == kGoEventWrite) &&
               !vmplat::GetOverlappedResult(this, &bytes)) {
        GoLogErrorText("CGoEventHandler::OnEvent() : GetOverlappedResult failed.( err=", GetLastError(), " )");
        hr = E_FAIL;
    }
    m_bytesTransferred = m_moved + bytes;
    if (m_callback != nullptr) {
        // Only a stream-operation callback can carry the count; any other callback gets just the
        // result.
        if (auto* operation = dynamic_cast<CGoCB_StreamOperation*>(m_callback)) {
            operation->SetRet(static_cast<LONG>(m_bytesTransferred));
        }
        m_callback->CallBack(hr, FALSE);
    }
    if (m_waitEvent) m_waitEvent->Set();
    Release();
    return S_OK;
}

int CGoEventHandler::Execute()
{
    OnEvent();
    Release();
    return 0;
}

void CGoEventHandler::Abandon()
{
    if (m_callback == nullptr) {
        // The operation has ended: with no callback to run, its outcome costs
        // nothing to report here, so a synchronous caller hears the truth
        // (a write that went out is not a failure because the pool stops).
        Execute();
        return;
    }
    AddRef();  // Drop may end the operation's reference last
    Drop();
    // One Release balances the AddRef above and the other ends the post's reference; Drop has
    // already dropped the operation's reference.
    Release();
    Release();
}

void CGoEventHandler::Drop()
{
    if (m_callback != nullptr) m_callback->Abandon();
    // A waiter must not take an operation that never ended for a success.
    if (m_error == 0) m_error = ERROR_OPERATION_ABORTED;
    if (m_waitEvent) m_waitEvent->Set();
    Release();
}

void GoPostEventHandler(CGoEventHandler* handler)
{
    if (handler == nullptr) return;
    handler->AddRef();
    if (FAILED(GoPostTransaction(handler))) {
        GoLogErrorText("GoPostEventHandler : the transaction pool is not running");
        handler->Abandon();
    }
}
