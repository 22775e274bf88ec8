/*
 * Adapts a CGoStream to the XML reader and writer interface in one direction, fixed at
 * construction. Reads, peeks and skips work on the stream's input buffer and writes on its output
 * buffer, each with the adapter's time-out. Flush hands the rest of the output to the stream.
 */
#include "ZiVir/xmlrpc/stream/GoXmlStreamEx.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

#include <algorithm>
#include <climits>

HRESULT CGoXmlStreamEx::Read(void* buffer, int length, int* done)
{
    int local = 0;
    // done may be null; the count then goes to a local. A negative length asks for nothing (count
    // 0).
    if (done == nullptr) done = &local;
    *done = 0;
    if (m_toWrite) {
        GoLogErrorText("CGoXmlStreamEx::Read(): m_toWrite != 0");
        return E_FAIL;
    }
    DWORD count = length > 0 ? static_cast<DWORD>(length) : 0;
    const HRESULT hr = m_stream->ReadFromInputBuffer(buffer, &count, m_timeout);
    *done = static_cast<int>(count);
    return hr;
}

void CGoXmlStreamEx::PeekBuffered(const char** data, int* length)
{
    *data = nullptr;
    *length = 0;
    if (m_toWrite) return;
    DWORD count = 0;
    const BYTE* bytes = m_stream->PeekInput(&count);
    *data = reinterpret_cast<const char*>(bytes);
    *length = static_cast<int>(std::min<DWORD>(count, INT_MAX));
}

void CGoXmlStreamEx::SkipBuffered(int count)
{
    if (!m_toWrite && count > 0) m_stream->SkipInput(static_cast<DWORD>(count));
}

HRESULT CGoXmlStreamEx::Write(const void* data, int length, int* done)
{
    int local = 0;
    if (done == nullptr) done = &local;
    *done = 0;
    if (!m_toWrite) {
        GoLogErrorText("CGoXmlStreamEx::Write(): m_toWrite == 0");
        return E_FAIL;
    }
    DWORD count = length > 0 ? static_cast<DWORD>(length) : 0;
    const HRESULT hr = m_stream->WriteToOutputBuffer(data, &count, m_timeout);
    *done = static_cast<int>(count);
    return hr;
}

HRESULT CGoXmlStreamEx::Flush(CGoCallBackBase* callback)
{
    // Set before the flush runs, so it stays true even when FlushOutputBuffer fails.
    m_flushed = true;
    return m_stream->FlushOutputBuffer(m_timeout, nullptr, callback);
}
