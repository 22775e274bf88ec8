/*
 * Once a flush's write ends, whatever its result, the stream's output is reset to position 0 at
 * its default buffer size.
 */
#include "ZiVir/xmlrpc/stream/GoCB_TryFlushOutputBuffer.h"

#include "ZiVir/rtl/log/GoLogText.h"

CGoCB_TryFlushOutputBuffer::CGoCB_TryFlushOutputBuffer(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                       CGoReactorBase* reactor)
    : CGoCB_StreamOperation(parent, stream, reactor)
{
    SetName("CGoCB_TryFlushOutputBuffer");
}

HRESULT CGoCB_TryFlushOutputBuffer::CallBack(HRESULT hr, BOOL synchronous)
{
    if (CGoStreamBase* stream = GetStream()) {
        stream->SetOutputPosition(0);
        stream->RestoreOutputBufferSize();
    } else {
        GoLogWarningText("CGoCB_TryFlushOutputBuffer::CallBack() : m_pStream = NULL");
    }
    // A missing stream is only logged, and hr still reaches the caller's callback unchanged.
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
