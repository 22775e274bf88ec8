// The continuation of an input fill: once the read has ended, the stream's
// input buffer holds the bytes read (after those it kept), and a successful read of nothing (the
// peer closed) becomes S_FALSE; then the caller's callback runs.
#pragma once

#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"

class CGoCB_TryReadInputBuffer : public CGoCB_StreamOperation {
public:
    // kept: the unread bytes before the ones this read brings (a document
    // being gathered); the buffer then holds both.
    CGoCB_TryReadInputBuffer(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor, DWORD timeout,
                             DWORD kept = 0);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
    DWORD GetTimeout() const { return m_timeout; }

private:
    const DWORD m_timeout;
    const DWORD m_kept;
};
