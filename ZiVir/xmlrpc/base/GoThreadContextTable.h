// The per-thread context table: each thread's cell holds the cookie of the
// client context whose request the thread is serving, so code that serves a
// request (the caller identity, the value writer's choice of wide text) can
// ask which connection it works for. A cell holds 0 when the thread never
// served a request, the cookie while it serves one and -1 afterwards.
//
// Each thread has a cell of its own: thread ids need not differ in their low
// 16 bits, and a shared cell would name another thread's peer. The table
// exists between a first counted creation and the release that balances it;
// while it does not, there is no cell and nothing is written. A new table
// starts with every cell 0.
#pragma once

#include "platform/WinTypes.h"

// Counts a creation; the first creates the table. 0.
HRESULT GoInitThreadContextTable();
// Counts a release; the one that balances the first creation removes the
// table. 0.
HRESULT GoUninitThreadContextTable();
// The calling thread's cell, or null while the table does not exist. 0.
HRESULT GoGetThreadContextSlot(DWORD** slot);

// While a request is served, the thread's context cell names the context
// (when the table exists); afterwards it holds -1.
class CGoCurrentContextScope {
public:
    explicit CGoCurrentContextScope(LONG cookie)
    {
        GoGetThreadContextSlot(&m_slot);
        if (m_slot != nullptr) *m_slot = static_cast<DWORD>(cookie);
    }
    ~CGoCurrentContextScope()
    {
        if (m_slot != nullptr) *m_slot = static_cast<DWORD>(-1);
    }
    CGoCurrentContextScope(const CGoCurrentContextScope&) = delete;
    CGoCurrentContextScope& operator=(const CGoCurrentContextScope&) = delete;

private:
    DWORD* m_slot = nullptr;
};
