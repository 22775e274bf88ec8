// Traffic counters of one connection, fed by the XML reader and writer from
// several threads; each update and the fetch-and-reset hold the lock.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

class CGoXmlByteCounter {
public:
    CGoXmlByteCounter() = default;
    CGoXmlByteCounter(const CGoXmlByteCounter&) = delete;
    CGoXmlByteCounter& operator=(const CGoXmlByteCounter&) = delete;

    void AddWritten(ULONGLONG count);
    void AddRead(ULONGLONG count);
    // Returns both counters and sets them to 0 in one step.
    void FetchAndReset(ULONGLONG* written, ULONGLONG* read);

private:
    CGoCriticalSection m_lock;
    ULONGLONG m_written GUARDED_BY(m_lock) = 0;
    ULONGLONG m_read GUARDED_BY(m_lock) = 0;
};
