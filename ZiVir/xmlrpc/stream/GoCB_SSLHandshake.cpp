/*
 * Ends one read or write of a TLS handshake. A read's byte count is fed into the handshake sink,
 * and then the sink's ContinueHandshake is always called with this step and the resulting
 * progress; its result is what this step returns.
 */
#include "ZiVir/xmlrpc/stream/GoCB_SSLHandshake.h"

#include "ZiVir/rtl/log/GoLogText.h"

CGoCB_SSLHandshake::CGoCB_SSLHandshake(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                       CGoSSLHandshakeSink* encryption, DWORD timeout, bool server, Step step,
                                       int progress)
    : CGoCB_StreamOperation(parent, stream, reactor),
      m_encryption(encryption),
      m_timeout(timeout),
      m_server(server),
      m_step(step),
      m_progress(progress)
{
    // The name tells the server side from the client side and a read from a write.
    SetName(server ? (step == kRead ? "CGoCB_AcceptSSL_Read" : "CGoCB_AcceptSSL_WritePending")
                   : (step == kRead ? "CGoCB_ConnectSSL_Read" : "CGoCB_ConnectSSL_WritePending"));
}

HRESULT CGoCB_SSLHandshake::CallBack(HRESULT hr, BOOL synchronous)
{
    // A write step passes on the progress stored when it started; a read step replaces it with
    // what FeedHandshakeBytes returns for the bytes read.
    int progress = m_progress;
    if (SUCCEEDED(hr) && m_step == kRead) {
        // A read that succeeded with 0 or fewer bytes fails the handshake.
        if (GetRet() <= 0) {
            GoLogErrorText(
                m_server ? "CGoCB_AcceptSSL_Read::CallBack : m_nRet=" : "CGoCB_ConnectSSL_Read::CallBack : m_nRet=",
                GetRet());
            hr = E_FAIL;
        } else {
            progress = m_encryption->FeedHandshakeBytes(GetRet());
        }
    }
    // Any failure, of the I/O or of the byte count, reaches ContinueHandshake as progress -1.
    if (FAILED(hr)) progress = -1;
    return m_encryption->ContinueHandshake(this, m_server, m_timeout, progress, synchronous);
}
