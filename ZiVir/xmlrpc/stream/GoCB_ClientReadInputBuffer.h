// The continuation of the input fill that starts a document read: once the
// fill is over, one whole document is parsed from the stream into the
// caller's document (further input is read synchronously, with the fill's
// time-out, as the parser needs it); then the caller's callback hears the
// parse's result, or the fill's failure. A failed parse leaves the document
// empty.
#pragma once

#include "ZiVir/xmlrpc/stream/GoCB_StreamOperation.h"
#include "ZiVir/xmlrpc/stream/GoXmlStreamEx.h"

class CGoStream;
class CGoXmlByteCounter;
class CGoXmlDocument;

class CGoCB_ClientReadInputBuffer : public CGoCB_StreamOperation {
public:
    // The document and the counter (may be null) stay the caller's.
    CGoCB_ClientReadInputBuffer(CGoCallBackBase* parent, CGoStream* stream, CGoReactorBase* reactor, DWORD timeout,
                                CGoXmlDocument* document, CGoXmlByteCounter* counter);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    // Logs the refusal, closes the stream and gives the freed heap back.
    void RefusePeer();

    CGoXmlStreamEx m_adapter;
    CGoXmlDocument* const m_document;
    CGoXmlByteCounter* const m_counter;
};
