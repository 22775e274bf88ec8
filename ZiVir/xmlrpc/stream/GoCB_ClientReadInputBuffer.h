// The continuation of the input fill that starts a document read: once the
// fill is over, one whole document is parsed from the stream into the
// caller's document, and the caller's callback hears the parse's result, or
// the fill's failure. A failed parse leaves the document empty.
//
// Read with a continuation, the document is first gathered in the stream's
// input buffer: what the peer has sent already is taken at once, and for
// the rest another read goes through the reactor, so a peer that sends half
// a document holds no pool worker while the rest is on its way. The wait
// for the rest has the read's time-out; past it the connection is closed.
// Read without one (the caller's own thread), the parser refills the buffer
// synchronously with the time-out as it needs bytes.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "ZiVir/xmlrpc/stream/GoXmlStreamEx.h"
#include "ZiVir/xmlrpc/traffic/GoXmlDocumentEnd.h"

class CGoStream;
class CGoXmlByteCounter;
class CGoXmlDocument;
class CStreamTimeoutTransaction;

class CGoCB_ClientReadInputBuffer : public CGoCB_StreamOperation {
public:
    // The document and the counter (may be null) stay the caller's.
    CGoCB_ClientReadInputBuffer(CGoCallBackBase* parent, CGoStream* stream, CGoReactorBase* reactor, DWORD timeout,
                                CGoXmlDocument* document, CGoXmlByteCounter* counter);
    ~CGoCB_ClientReadInputBuffer() override;

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    // Takes what came into the buffer. True while a read for more is under
    // way (this callback runs again when it ends; nothing of it may be used
    // after); false once the parser will not wait (*hr S_OK), or with the
    // failure or the peer's end (S_FALSE) in *hr.
    bool Gather(HRESULT* hr);
    // Looks at the unread bytes not looked at yet; whether the parser can
    // have them.
    bool Judge();
    HRESULT Parse();
    // Logs the refusal, closes the stream and gives the freed heap back.
    void RefusePeer();
    void StopClock();

    CGoXmlStreamEx m_adapter;
    CGoXmlDocument* const m_document;
    CGoXmlByteCounter* const m_counter;
    const DWORD m_timeout;
    CGoXmlDocumentEnd m_end;
    CGoRefPtr<CStreamTimeoutTransaction> m_clock;
};
