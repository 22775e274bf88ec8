// A reference-counted event shared by whoever waits for one outcome (the
// completion of an asynchronous request and the code that cancels it).
// Auto-reset: one Set releases exactly one wait. Created only through
// CGoRefPtr<CGoEvent>::Create, unnamed and not signalled.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRef.h"
#include "platform/WinTypes.h"

class CGoEvent : public virtual CGoRef {
public:
    CGoEvent() = default;
    CGoEvent(const CGoEvent&) = delete;
    CGoEvent& operator=(const CGoEvent&) = delete;

    BOOL Set() { return m_event.Set(); }
    BOOL Reset() { return m_event.Reset(); }
    // WAIT_OBJECT_0 when signalled within the time-out, else WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs) { return m_event.Wait(timeoutMs); }

private:
    CGoKernelEvent m_event{false, false};
};
