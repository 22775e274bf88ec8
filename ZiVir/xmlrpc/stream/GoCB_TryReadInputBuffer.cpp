/*
 * Completes an input fill: the stream's input length becomes the kept bytes plus this read's
 * count, and the result goes on through the base CallBack.
 */
#include "ZiVir/xmlrpc/stream/GoCB_TryReadInputBuffer.h"

#include "ZiVir/rtl/log/GoLogText.h"

CGoCB_TryReadInputBuffer::CGoCB_TryReadInputBuffer(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                   CGoReactorBase* reactor, DWORD timeout, DWORD kept)
    : CGoCB_StreamOperation(parent, stream, reactor), m_timeout(timeout), m_kept(kept)
{
    SetName("CGoCB_TryReadInputBuffer");
}

HRESULT CGoCB_TryReadInputBuffer::CallBack(HRESULT hr, BOOL synchronous)
{
    if (CGoStreamBase* stream = GetStream()) {
        // A failed traffic read reports -1: the buffer then holds nothing.
        stream->SetInputLength(m_kept + (GetRet() > 0 ? static_cast<DWORD>(GetRet()) : 0));
        // Zero bytes with S_OK means the peer closed, reported as S_FALSE: with kept 10 and a
        // return of 0, the length is 10 and the caller sees S_FALSE.
        if (GetRet() == 0 && hr == S_OK) hr = S_FALSE;
    } else {
        GoLogWarningText("CGoCB_TryReadInputBuffer::CallBack() : m_pStream = NULL");
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
