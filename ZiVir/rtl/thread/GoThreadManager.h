// The process-wide thread manager: the library's running threads by thread
// id. It is started and stopped in counted pairs (by the transaction pool).
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoMap.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

class CGoThread;

class CGoThreadManager {
public:
    CGoThreadManager() = default;
    CGoThreadManager(const CGoThreadManager&) = delete;
    CGoThreadManager& operator=(const CGoThreadManager&) = delete;

    // Adds id -> thread; an id already present keeps its entry.
    void Register(CGoThread* thread);
    void Unregister(DWORD threadId);
    // Null, then the registered thread; true when found.
    bool Lookup(DWORD threadId, CGoThread** thread);
    // Empties the vector and appends every registered thread in id order.
    // The vector is made non-owning: the threads are not the caller's.
    void GetThreads(CGoPtrVector<CGoThread>& threads);

private:
    CGoCriticalSection m_lock;
    CGoMap<DWORD, CGoThread*> m_threads GUARDED_BY(m_lock);  // not owned
};

// Counts a start; the first creates the manager. 0.
HRESULT GoInitThreadManager();
// Counts a stop; the one that balances the first start deletes the manager.
// A stop without a start does nothing. 0.
HRESULT GoShutdownThreadManager();
// The manager or null. 0.
HRESULT GoGetThreadManager(CGoThreadManager** manager);
// With a manager: the calling thread's CGoThread, or null when the library
// did not start it. Without a manager the out value is left alone. 0.
HRESULT GoGetCurrentThread(CGoThread** thread);

// The thread procedure's registration with the current manager, if any.
void GoRegisterThread(CGoThread* thread);
void GoUnregisterThread(DWORD threadId);
