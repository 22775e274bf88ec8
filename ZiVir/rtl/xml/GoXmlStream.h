// The byte stream under the XML reader and writer. Read and Write set the
// done count (a null done pointer is allowed) before anything else; a stream
// that cannot do a direction fails it with E_FAIL. Flush writes out what the
// stream holds and reports to an optional completion callback.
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
    virtual HRESULT Write(const void* data, int length, int* done) = 0;
    // DoFlush, then, when a callback is given, its CallBack with DoFlush's
    // result (synchronous flag 0). Returns DoFlush's result.
    virtual HRESULT Flush(CGoCallBackBase* callback);
    virtual HRESULT DoFlush() = 0;
};
