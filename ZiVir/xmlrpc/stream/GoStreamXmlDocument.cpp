#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"

#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/xmlrpc/stream/GoCB_ClientReadInputBuffer.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/GoXmlStreamEx.h"

HRESULT GoReadXmlDocument(CGoXmlDocument& document, CGoStream* stream, DWORD timeout, CGoXmlByteCounter* counter,
                          CGoCallBackBase* continuation)
{
    if (stream == nullptr) return E_FAIL;
    auto* parse = new CGoCB_ClientReadInputBuffer(continuation, stream, CGoCB_StreamOperation::ReactorOf(continuation),
                                                  timeout, &document, counter);
    if (continuation != nullptr) return stream->ReadInputBuffer(timeout, parse);
    return parse->CallBack(stream->ReadInputBuffer(timeout, nullptr), TRUE);
}

HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, CGoStream* stream, DWORD timeout, CGoXmlByteCounter* counter,
                           CGoCallBackBase* continuation)
{
    if (stream == nullptr) return E_FAIL;
    CGoXmlStreamEx adapter(stream, timeout, true);
    // The writer reports its own exceptions and faults and returns their code.
    CGoXmlParser writer;
    const HRESULT hr = writer.WriteXmlDocument(document, &adapter, false, counter, continuation);
    // It gives up before its last write when the text cannot go out; the
    // continuation is told here, since nothing else will.
    if (FAILED(hr) && continuation != nullptr && !adapter.WasFlushed()) continuation->CallBack(hr, TRUE);
    return hr;
}
