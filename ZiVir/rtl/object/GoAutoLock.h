// Holds a critical section for the extent of a scope.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "platform/GoThreadSafety.h"

class SCOPED_CAPABILITY CGoAutoLock {
public:
    explicit CGoAutoLock(CGoCriticalSection* section) ACQUIRE(section) : m_section(section) { m_section->Enter(); }
    ~CGoAutoLock() RELEASE() { m_section->Leave(); }
    CGoAutoLock(const CGoAutoLock&) = delete;
    CGoAutoLock& operator=(const CGoAutoLock&) = delete;

private:
    CGoCriticalSection* m_section;
};
