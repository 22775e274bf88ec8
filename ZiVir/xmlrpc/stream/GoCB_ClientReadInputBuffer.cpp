#include "ZiVir/xmlrpc/stream/GoCB_ClientReadInputBuffer.h"

#include "ZiVir/rtl/GoException.h"
#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

#include <malloc.h>
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"

CGoCB_ClientReadInputBuffer::CGoCB_ClientReadInputBuffer(CGoCallBackBase* parent, CGoStream* stream,
                                                         CGoReactorBase* reactor, DWORD timeout,
                                                         CGoXmlDocument* document, CGoXmlByteCounter* counter)
    : CGoCB_StreamOperation(parent, stream, reactor),
      m_adapter(stream, timeout, false),
      m_document(document),
      m_counter(counter)
{
    SetName("CGoCB_ClientReadInputBuffer");
}

HRESULT CGoCB_ClientReadInputBuffer::CallBack(HRESULT hr, BOOL synchronous)
{
    if (hr == S_OK) {
        try {
            CGoXmlParser parser;
            parser.SetReadLimits(GoXmlRpcReadLimits());
            hr = parser.ReadXmlDocument(*m_document, &m_adapter, m_counter);
            if (FAILED(hr) && parser.PassedALimit()) RefusePeer();
        } catch (const CGoException& e) {
            GoLogErrorText("CGoCB_ClientReadInputBuffer::CallBack: ", e.GetMessage());
            hr = e.GetCode();
        }
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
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
