// The continuation of an output flush: once the write has ended, whatever
// its result, the stream's output position goes back to 0 and its output
// buffer to the default size; then the caller's callback runs.
#pragma once

#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"

class CGoCB_TryFlushOutputBuffer : public CGoCB_StreamOperation {
public:
    CGoCB_TryFlushOutputBuffer(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
};
