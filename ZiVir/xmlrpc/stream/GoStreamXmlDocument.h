// Whole documents on a connection stream: GoReadXmlDocument reads the next
// document (it ends right after the root element's last '>', so what follows
// stays in the input buffer for the next read), GoWriteXmlDocument writes
// one unformatted. Documents carry no length: the text itself ends them,
// and with a traffic method each flushed output buffer is one frame, which
// the reader joins again.
//
// With a continuation (a stream operation's callback, whose reactor the
// stream's own continuations take) the call returns once the operation is
// under way and the continuation hears how it ended on a pool worker, or at
// once with the synchronous flag when it failed before any I/O. Without one
// the call returns the whole outcome.
#pragma once

#include "platform/WinTypes.h"

class CGoCallBackBase;
class CGoStream;
class CGoXmlByteCounter;
class CGoXmlDocument;

// Reads into the document, which a failure leaves empty. The fill's result
// when a continuation is given; otherwise the fill's failure, or the
// parse's result. E_FAIL at once without stream (the continuation is not
// called).
HRESULT GoReadXmlDocument(CGoXmlDocument& document, CGoStream* stream, DWORD timeout, CGoXmlByteCounter* counter,
                          CGoCallBackBase* continuation);
// E_FAIL at once without stream (the continuation is not called). With a
// continuation, 0 means the text is buffered and its last write under way.
HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, CGoStream* stream, DWORD timeout, CGoXmlByteCounter* counter,
                           CGoCallBackBase* continuation);
