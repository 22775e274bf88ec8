// The byte stream under the XML reader or writer for one document on a
// connection stream. A reading adapter takes bytes from the stream's input
// buffer (lending the reader the ones it holds), which refills itself
// synchronously with the adapter's time-out; a writing one puts bytes into
// the output buffer, each full buffer going out at once, and its Flush sends
// the rest as one write (one frame with a traffic method), with a callback
// when asked. An adapter works one way
// only; the other way fails with E_FAIL and a log line. It does not hold the
// stream: its owner does.
#pragma once

#include "ZiVir/rtl/xml/GoXmlStream.h"
#include "platform/WinTypes.h"

class CGoCallBackBase;
class CGoStream;

class CGoXmlStreamEx : public CGoXmlStream {
public:
    CGoXmlStreamEx(CGoStream* stream, DWORD timeout, bool toWrite)
        : m_stream(stream), m_toWrite(toWrite), m_timeout(timeout)
    {}

    HRESULT Read(void* buffer, int length, int* done) override;
    // The unread bytes of the stream's input buffer.
    void PeekBuffered(const char** data, int* length) override;
    void SkipBuffered(int count) override;
    HRESULT Write(const void* data, int length, int* done) override;
    // The callback, when given, must be a stream operation's (see
    // CGoStream::FlushOutputBuffer): it hears the write's end.
    HRESULT Flush(CGoCallBackBase* callback) override;
    HRESULT DoFlush() override { return Flush(nullptr); }

    // Whether a Flush was asked for: from then on a callback given to it
    // hears the outcome.
    bool WasFlushed() const { return m_flushed; }

private:
    CGoStream* const m_stream;
    const bool m_toWrite;
    const DWORD m_timeout;
    bool m_flushed = false;
};
