/*
 * Reads or writes one XML document over a stream. It runs synchronously when no continuation is
 * given, and otherwise a continuation hears the result later. Reading hands the parsing to a
 * CGoCB_ClientReadInputBuffer that receives the stream's input buffer. Writing runs the parser's
 * writer through a CGoXmlStreamEx adapter and turns each caught exception into an HRESULT.
 */
#include "ZiVir/xmlrpc/GoStreamXmlDocument.h"

#include "ZiVir/rtl/GoException.h"
#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/xmlrpc/GoCB_ClientReadInputBuffer.h"
#include "ZiVir/xmlrpc/GoStream.h"
#include "ZiVir/xmlrpc/GoXmlStreamEx.h"

#include <new>

namespace {

constexpr const char* kSourceName = "GoXmlRpcEx";

}  // namespace

HRESULT GoReadXmlDocument(CGoXmlDocument& document, CGoStream* stream, DWORD timeout, CGoXmlByteCounter* counter,
                          CGoCallBackBase* continuation)
{
    if (stream == nullptr) return E_FAIL;
    // The parse object takes the continuation, the continuation's reactor, the target document and
    // the byte counter. With a continuation, the stream's read completes into it later.
    auto* parse = new CGoCB_ClientReadInputBuffer(continuation, stream, CGoCB_StreamOperation::ReactorOf(continuation),
                                                  timeout, &document, counter);
    if (continuation != nullptr) return stream->ReadInputBuffer(timeout, parse);
    // Without a continuation the read runs at once, and its result goes straight to the parse
    // callback, marked synchronous (TRUE). The callback's result is what the caller gets.
    return parse->CallBack(stream->ReadInputBuffer(timeout, nullptr), TRUE);
}

HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, CGoStream* stream, DWORD timeout, CGoXmlByteCounter* counter,
                           CGoCallBackBase* continuation)
{
    if (stream == nullptr) return E_FAIL;
    CGoXmlStreamEx adapter(stream, timeout, true);
    HRESULT hr = S_OK;
    try {
        CGoFaultGuard guard;
        CGoXmlParser writer;
        hr = writer.WriteXmlDocument(document, &adapter, false, counter, continuation);
    } catch (const CGoException& e) {
        GoLogErrorText("Exception occured in GoWriteXmlDocument(pStream): ", e.GetMessage());
        // A CGoException keeps its own code as the result, after logging its message.
        hr = e.GetCode();
    } catch (CGoStructuredException& e) {
        // A structured exception is reported with the source name and this line, and the write
        // counts as failed with E_FAIL.
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in the write becomes E_OUTOFMEMORY.
        hr = E_OUTOFMEMORY;
    }
    // The writer gives up before its last write when the text cannot go out;
    // the continuation is told here, since nothing else will.
    if (FAILED(hr) && continuation != nullptr && !adapter.WasFlushed()) continuation->CallBack(hr, TRUE);
    return hr;
}
