#include "ZiVir/xmlrpc/stream/GoCB_ClientReadInputBuffer.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/StreamTimeoutTransaction.h"

#include <malloc.h>

#include <climits>

CGoCB_ClientReadInputBuffer::CGoCB_ClientReadInputBuffer(CGoCallBackBase* parent, CGoStream* stream,
                                                         CGoReactorBase* reactor, DWORD timeout,
                                                         CGoXmlDocument* document, CGoXmlByteCounter* counter)
    : CGoCB_StreamOperation(parent, stream, reactor),
      m_adapter(stream, timeout, false),
      m_document(document),
      m_counter(counter),
      m_timeout(timeout)
{
    SetName("CGoCB_ClientReadInputBuffer");
}

// Given up (the pool stopped) while a read for more was under way.
CGoCB_ClientReadInputBuffer::~CGoCB_ClientReadInputBuffer() { StopClock(); }

HRESULT CGoCB_ClientReadInputBuffer::CallBack(HRESULT hr, BOOL synchronous)
{
    StopClock();
    // Without a parent the read is the caller's own and may wait.
    if (GetParent() != nullptr) {
        // A read for more holds this callback: it runs again then.
        if (hr == S_OK && Gather(&hr)) return S_OK;
        // The peer closed in the middle of a document.
        if (hr == S_FALSE && m_end.Started()) hr = E_FAIL;
    }
    if (hr == S_OK) hr = Parse();
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

bool CGoCB_ClientReadInputBuffer::Judge()
{
    auto* stream = static_cast<CGoStream*>(GetStream());
    DWORD unread = 0;
    const BYTE* bytes = stream->PeekInput(&unread);
    const std::size_t seen = m_end.Taken();
    if (unread > seen) m_end.Feed(reinterpret_cast<const char*>(bytes) + seen, unread - seen);
    // A document that passes a limit is the parser's to refuse, before more
    // of it is gathered.
    return m_end.Decided() || unread >= kGoMaxDocumentBytes || m_end.Nodes() > kGoMaxDocumentNodes;
}

bool CGoCB_ClientReadInputBuffer::Gather(HRESULT* hr)
{
    auto* stream = static_cast<CGoStream*>(GetStream());
    for (;;) {
        if (Judge()) return false;
        DWORD got = 0;
        *hr = stream->TakeWaitingInput(&got);
        if (*hr != S_OK) return false;
        if (got == 0) break;
    }
    // Only a document that has begun has a time-out: between documents a
    // connection may wait as long as it likes.
    if (m_end.Started() && m_timeout != 0 && m_timeout <= static_cast<DWORD>(INT_MAX)) {
        m_clock =
            CStreamTimeoutTransaction::Start(stream, static_cast<int>(m_timeout), "send the rest of its document");
    }
    // The read's continuation holds this callback (a reference) until it
    // ends; this callback may run again before the call returns.
    CGoRefPtr<CGoStream> held(stream);
    held->ReadMoreInput(m_timeout, this);
    return true;
}

HRESULT CGoCB_ClientReadInputBuffer::Parse()
{
    HRESULT hr = S_OK;
    try {
        CGoXmlParser parser;
        parser.SetReadLimits(GoXmlRpcReadLimits());
        hr = parser.ReadXmlDocument(*m_document, &m_adapter, m_counter);
        if (FAILED(hr) && parser.PassedALimit()) RefusePeer();
    } catch (const CGoException& e) {
        GoLogErrorText("CGoCB_ClientReadInputBuffer::CallBack: ", e.GetMessage());
        hr = e.GetCode();
    }
    // A gathered large document gave the buffer its size.
    static_cast<CGoStream*>(GetStream())->RestoreInputBufferSize();
    return hr;
}

void CGoCB_ClientReadInputBuffer::StopClock()
{
    if (m_clock) m_clock->End();
    m_clock.Reset();
}

void CGoCB_ClientReadInputBuffer::RefusePeer()
{
    auto* stream = static_cast<CGoStream*>(GetStream());
    const CGoConnectionInfo record = stream->GetConnectionInfo();
    GoLogErrorText("CGoCB_ClientReadInputBuffer::CallBack : a document from [", record.m_Address, ":", record.m_Port,
                   "] passes the transport's limits; connection closed");
    stream->Close();
    // What the document held is given back to the system at once, not kept
    // in this worker's heap.
    malloc_trim(0);
}
