/*
 * Gives the parser an in-memory stream in one of two directions fixed by the constructor: reading
 * a given span, or writing into an owned buffer that grows. m_data and m_capacity describe the
 * span (the whole buffer in write mode), and m_cursor is the read or write position, so in write
 * mode it is also the written length. In read mode PeekBuffered lends the unread rest so the
 * parser can copy runs from it, and SkipBuffered moves the cursor past what was used.
 */
#include "ZiVir/rtl/xml/GoXmlMemStream.h"

#include "ZiVir/rtl/log/GoLogText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

// A null buffer or a non-positive length gives an empty span, so any read of a positive length
// fails.
CGoXmlMemStream::CGoXmlMemStream(const void* buffer, int length, bool owns)
    : m_data(static_cast<const BYTE*>(buffer)),
      m_capacity(buffer != nullptr && length > 0 ? static_cast<size_t>(length) : 0)
{
    if (owns && buffer != nullptr) {
        m_owned.reset(const_cast<BYTE*>(m_data));
    }
}

CGoXmlMemStream::CGoXmlMemStream()
    : m_owned(new BYTE[kInitialCapacity]), m_data(m_owned.get()), m_capacity(kInitialCapacity), m_toWrite(true)
{}

CGoXmlMemStream::~CGoXmlMemStream() = default;

HRESULT CGoXmlMemStream::Read(void* buffer, int length, int* done)
{
    if (m_toWrite) {
        GoLogErrorText("CGoXmlMemStream::Read(): m_toWrite != 0");
        return E_FAIL;
    }
    if (done != nullptr) {
        *done = 0;
    }
    if (length < 0 || (length > 0 && buffer == nullptr)) {
        return E_FAIL;
    }
    // With 10 bytes left, a 16-byte request copies 10, reports 10 and returns E_FAIL.
    const size_t count = std::min(static_cast<size_t>(length), m_capacity - m_cursor);
    if (count > 0) {
        std::memcpy(buffer, m_data + m_cursor, count);
        m_cursor += count;
    }
    if (done != nullptr) {
        *done = static_cast<int>(count);
    }
    return count == static_cast<size_t>(length) ? S_OK : E_FAIL;
}

void CGoXmlMemStream::PeekBuffered(const char** data, int* length)
{
    *data = nullptr;
    *length = 0;
    // Nothing is lent in write mode; the lent length is capped at INT_MAX to fit the int.
    if (!m_toWrite && m_data != nullptr) {
        *data = reinterpret_cast<const char*>(m_data + m_cursor);
        *length = static_cast<int>(std::min(m_capacity - m_cursor, static_cast<size_t>(INT_MAX)));
    }
}

void CGoXmlMemStream::SkipBuffered(int count)
{
    if (!m_toWrite && count > 0) {
        m_cursor += std::min(static_cast<size_t>(count), m_capacity - m_cursor);
    }
}

HRESULT CGoXmlMemStream::Write(const void* data, int length, int* done)
{
    if (done != nullptr) {
        *done = 0;
    }
    if (!m_toWrite) {
        GoLogErrorText("CGoXmlMemStream::Write(): m_toWrite == 0");
        return E_FAIL;
    }
    if (!m_owned || length < 0 || (length > 0 && data == nullptr)) {
        return E_FAIL;
    }
    const auto count = static_cast<size_t>(length);
    if (m_capacity - m_cursor < count) {
        // Capacity 32384 with 32000 written and a 1000-byte write grows to max(33384, 64768) =
        // 64768 bytes.
        const size_t capacity = std::max(m_capacity + count, 2 * m_capacity);
        BYTE* grown = new (std::nothrow) BYTE[capacity];
        if (grown == nullptr) {
            return E_OUTOFMEMORY;
        }
        // Only the written bytes are copied; reset frees the old buffer.
        std::memcpy(grown, m_owned.get(), m_cursor);
        m_owned.reset(grown);
        m_data = grown;
        m_capacity = capacity;
    }
    if (count > 0) {
        std::memcpy(m_owned.get() + m_cursor, data, count);
        m_cursor += count;
    }
    if (done != nullptr) {
        *done = length;
    }
    return S_OK;
}

BYTE* CGoXmlMemStream::TakeBuffer()
{
    m_data = nullptr;
    return m_owned.release();
}
