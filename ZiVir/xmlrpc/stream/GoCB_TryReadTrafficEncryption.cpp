#include "ZiVir/xmlrpc/stream/GoCB_TryReadTrafficEncryption.h"

CGoCB_TryReadTrafficEncryption::CGoCB_TryReadTrafficEncryption(CGoCB_StreamOperation* parent, CGoStreamBase* stream,
                                                               CGoReactorBase* reactor, DWORD /*timeout*/,
                                                               CGoRawInputSink* encryption)
    : CGoCB_StreamOperation(parent, stream, reactor), m_parentOperation(parent), m_encryption(encryption)
{
    SetName("CGoCB_TryReadTrafficEncryption");
}

HRESULT CGoCB_TryReadTrafficEncryption::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr != S_OK) {
        m_parentOperation->SetRet(-1);
    } else if (GetRet() != 0) {
        // 0: the next raw read has started and will finish the fill; the
        // parent's count is left to it (it may already run on a worker).
        const LONG count = m_encryption->OnRead(GetRet(), this);
        if (count != 0) m_parentOperation->SetRet(count);
        if (count == -1) hr = E_FAIL;
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
