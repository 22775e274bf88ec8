/*
 * Each method holds m_lock for its whole body, so a fetch returns both counters from the same
 * moment and no add falls between the read and the reset.
 */
#include "ZiVir/rtl/xml/GoXmlByteCounter.h"

#include "ZiVir/rtl/object/GoAutoLock.h"

void CGoXmlByteCounter::AddWritten(ULONGLONG count)
{
    CGoAutoLock lock(&m_lock);
    m_written += count;
}

void CGoXmlByteCounter::AddRead(ULONGLONG count)
{
    CGoAutoLock lock(&m_lock);
    m_read += count;
}

void CGoXmlByteCounter::FetchAndReset(ULONGLONG* written, ULONGLONG* read)
{
    CGoAutoLock lock(&m_lock);
    if (written != nullptr) {
        *written = m_written;
    }
    if (read != nullptr) {
        *read = m_read;
    }
    m_written = 0;
    m_read = 0;
}
