// The byte stream under the XML reader and writer. Read and Write set the
// done count (a null done pointer is allowed) before anything else; a stream
// that cannot do a direction fails it with E_FAIL. Flush writes out what the
// stream holds and reports to an optional completion callback.
//
// A stream that holds read bytes in memory may lend them to the reader
// (PeekBuffered), which then takes runs of them instead of one Read per byte
// and gives back, with SkipBuffered, only the bytes it used: a document's
// reader still leaves the bytes after the document unread.
#pragma once

#include "platform/WinTypes.h"

class CGoCallBackBase;

class CGoXmlStream {
public:
    CGoXmlStream() = default;
    CGoXmlStream(const CGoXmlStream&) = delete;
    CGoXmlStream& operator=(const CGoXmlStream&) = delete;
    virtual ~CGoXmlStream() = default;

    virtual HRESULT Read(void* buffer, int length, int* done) = 0;
    // The bytes the next Read would give that the stream holds already:
    // *length of them at *data (none by default, and none in the writing
    // direction). They stay valid until the next call on the stream.
    virtual void PeekBuffered(const char** data, int* length);
    // Takes count of the bytes PeekBuffered lent, as a Read of them would.
    virtual void SkipBuffered(int count);
    virtual HRESULT Write(const void* data, int length, int* done) = 0;
    // DoFlush, then, when a callback is given, its CallBack with DoFlush's
    // result (synchronous flag 0). Returns DoFlush's result.
    virtual HRESULT Flush(CGoCallBackBase* callback);
    virtual HRESULT DoFlush() = 0;
};
