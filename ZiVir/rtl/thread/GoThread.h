// The library's thread base and its thread-local slots.
//
// Every thread the library starts runs through CGoThread's thread procedure,
// which gives it the same frame: a random seed of its own, its cells of the
// two library slots, the fault translator, and one place where the body's
// exceptions become the thread's exit code. The thread is registered with the
// thread manager (when one exists) before Run begins and unregistered when it
// ends, however it ends.
//
// A subclass must stop and wait for its thread in its own destructor (a
// CGoThreadEx subclass calls Stop): once a base destructor runs, the
// subclass's Run and members are gone. The base destructors stop and wait
// only as a last resort, for a thread already inside Run.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>

// The calling thread's id (the kernel's thread id; unique among live threads).
DWORD GoGetCurrentThreadId();

// Applies a Windows thread priority (-15 idle ... 0 normal ... 15
// time-critical) to the thread as its niceness relative to the process's
// own. The Win32 error as an HRESULT when refused (raising it needs a right
// most users lack).
HRESULT GoSetThreadPriority(DWORD threadId, int priority);

class CGoThread {
public:
    CGoThread();
    // Waits for a thread that still runs, so no thread outlives the object it
    // runs on. An object must not be destroyed by its own thread.
    virtual ~CGoThread();
    CGoThread(const CGoThread&) = delete;
    CGoThread& operator=(const CGoThread&) = delete;

    // Starts the thread and returns once it is registered and about to run.
    // E_FAIL while a previous thread of this object still runs; the Win32
    // error as an HRESULT when no thread can be created.
    virtual HRESULT Start();
    // 0; subclasses override it to end their loop.
    virtual HRESULT Stop();
    // The thread body; its result is the thread's exit code.
    virtual DWORD Run() = 0;

    // A Windows thread priority (-15 idle ... 0 normal ... 15 time-critical)
    // applied as the thread's niceness relative to the process's own. 0 when
    // there is no running thread; the Win32 error as an HRESULT when refused.
    HRESULT SetPriority(int priority);

    DWORD GetThreadId() const { return m_threadId.load(); }
    // True from Start until the ended thread is joined (CloseThreadHandle or
    // a restart).
    bool HasHandle() const { return m_thread.joinable(); }
    // WAIT_OBJECT_0 when the thread has ended (or none was started) within
    // the time-out, else WAIT_TIMEOUT.
    DWORD WaitForEnd(DWORD timeoutMs);
    // The exit code once the thread has ended; false while it runs or when
    // none was started.
    bool GetExitCode(DWORD* exitCode) const;

protected:
    // Joins an ended thread and clears the handle; false while it still runs.
    bool CloseThreadHandle();

    // Two values kept for subclasses; the thread procedure publishes the
    // second in the thread-value slot.
    std::atomic<DWORD> m_userData1{0};
    std::atomic<DWORD> m_userData2{0};

private:
    static void ThreadProc(CGoThread* self);
    DWORD RunInFrame();
    void MarkEnded(DWORD exitCode);
    void WaitAndJoin();

    std::thread m_thread;
    std::atomic<DWORD> m_threadId{0};
    mutable CGoStdMutex m_stateLock;
    std::condition_variable m_stateCond;
    bool m_started GUARDED_BY(m_stateLock) = false;
    bool m_registered GUARDED_BY(m_stateLock) = false;
    bool m_ended GUARDED_BY(m_stateLock) = false;
    DWORD m_exitCode GUARDED_BY(m_stateLock) = 0;
};

// A thread with a stop event and a bounded stop. Run watches the stop event
// (GetStopEvent) and returns once it is set.
class CGoThreadEx : public CGoThread {
public:
    CGoThreadEx();
    // Stops the thread; when it does not end within the stop time-out, keeps
    // the stop event set and waits for it without limit.
    ~CGoThreadEx() override;

    bool IsRunning();
    // E_FAIL when running; otherwise a fresh stop event and CGoThread::Start.
    HRESULT Start() override;
    // When running: sets the stop event and waits up to GetStopTimeout ms;
    // 0 when the thread ended (handle and event cleared), E_FAIL when it
    // still runs (both kept). 0 when not running.
    HRESULT Stop() override;
    virtual DWORD GetStopTimeout() { return 15000; }

protected:
    // The stop event of the current run; valid from Start while the thread
    // runs. Unchecked: the run reads it without the lock, which is safe as
    // Start sets it before the thread starts and Stop clears it only once the
    // thread has ended.
    CGoKernelEvent& GetStopEvent() NO_THREAD_SAFETY_ANALYSIS { return *m_stopEvent; }

private:
    bool IsRunningLocked() REQUIRES(m_lock);

    CGoCriticalSection m_lock;
    std::unique_ptr<CGoKernelEvent> m_stopEvent GUARDED_BY(m_lock);  // manual reset
};

// One thread-local slot. Each thread that uses it owns a cell of one
// pointer-sized value (so a cell can hold a pointer, as the autorelease pool
// needs); cells left allocated are freed when their thread ends. A slot
// destroyed while threads still hold cells leaves those cells unreachable.
class CGoThreadLocal {
public:
    static constexpr DWORD kOutOfIndexes = 0xFFFFFFFFu;

    CGoThreadLocal();
    ~CGoThreadLocal();
    CGoThreadLocal(const CGoThreadLocal&) = delete;
    CGoThreadLocal& operator=(const CGoThreadLocal&) = delete;

    DWORD GetIndex() const { return m_index; }
    // Gives the calling thread a cell holding 0 (a previous cell is freed).
    // Throws GoThreadLocalException when the slot has no index.
    void AllocCell();
    // Frees the calling thread's cell; throws GoThreadLocalException when it
    // has none.
    void FreeCell();
    bool HasCell() const;
    // Stores the value in the calling thread's cell; false without a cell.
    bool SetValue(std::uintptr_t value);
    // The calling thread's value; 0 without a cell.
    std::uintptr_t GetValue() const;

private:
    DWORD m_index = kOutOfIndexes;
    std::uint64_t m_generation = 0;
};

// Holds the calling thread's cell of one slot for the extent of a scope.
class CGoThreadLocalCell {
public:
    explicit CGoThreadLocalCell(CGoThreadLocal& slot);
    ~CGoThreadLocalCell();
    CGoThreadLocalCell(const CGoThreadLocalCell&) = delete;
    CGoThreadLocalCell& operator=(const CGoThreadLocalCell&) = delete;

private:
    CGoThreadLocal& m_slot;
};

// The library's two slots: the running thread's published value, and the
// thread's current autorelease pool.
CGoThreadLocal& GoGetThreadValueSlot();
CGoThreadLocal& GoGetAutoreleasePoolSlot();
