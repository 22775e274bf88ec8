/*
 * Runs library threads on std::thread with Windows-style results. Start launches ThreadProc and
 * waits until the new thread has registered. ThreadProc runs the body inside per-thread cells and
 * records the exit code. Waiters and state queries meet under m_stateLock and m_stateCond.
 * CGoThreadEx adds a stop event and a stop with a time limit. Thread-local slots are process-wide
 * indices with generations, each backed by a thread_local array of cells.
 */
#include "ZiVir/rtl/thread/GoThread.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/thread/GoThreadManager.h"
#include "platform/WinError.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

// Windows thread priority -> niceness offset from the process's own.
int NiceOffsetFromPriority(int priority)
{
    if (priority >= 15) return -40;  // time-critical: as high as allowed
    if (priority <= -15) return 40;  // idle: as low as allowed
    // Each priority step is five nice points, inverted: 2 gives -10 and -1 gives 5, while values
    // from 2 up to 14 count as 2.
    return -5 * std::clamp(priority, -2, 2);
}

int ProcessNice()
{
    static const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return base;
}

}  // namespace

DWORD GoGetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

HRESULT GoSetThreadPriority(DWORD threadId, int priority)
{
    // Clamped to the nice range: with a process nice of 0, time-critical asks for -40 and gets
    // -20.
    const int nice = std::clamp(ProcessNice() + NiceOffsetFromPriority(priority), -20, 19);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) != 0)
        return HRESULT_FROM_WIN32(vmplat::SetLastErrorFromErrno(errno));
    return S_OK;
}

// ---- CGoThread ----

CGoThread::CGoThread() = default;

CGoThread::~CGoThread() { WaitAndJoin(); }

void CGoThread::WaitAndJoin()
{
    if (!m_thread.joinable()) return;
    // Joining the calling thread itself would throw, so a thread that destroys its own object
    // detaches instead.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

HRESULT CGoThread::Start()
{
    // If a previous thread has not ended, Start fails rather than replace it.
    if (m_thread.joinable() && !CloseThreadHandle()) return E_FAIL;
    {
        CGoScopedLock lock(m_stateLock);
        m_started = true;
        m_registered = false;
        m_ended = false;
        m_exitCode = 0;
    }
    try {
        m_thread = std::thread(&CGoThread::ThreadProc, this);
    } catch (const std::system_error& e) {
        CGoScopedLock lock(m_stateLock);
        m_started = false;
        return HRESULT_FROM_WIN32(vmplat::SetLastErrorFromErrno(e.code().value()));
    }
    CGoScopedLock lock(m_stateLock);
    // After this wait m_threadId is set and the thread is registered, so SetPriority can act on it
    // at once.
    m_stateCond.wait(lock.Native(), [this]() REQUIRES(m_stateLock) { return m_registered; });
    return S_OK;
}

HRESULT CGoThread::Stop() { return S_OK; }

HRESULT CGoThread::SetPriority(int priority)
{
    // Under the state lock a thread that has not ended cannot exit, so its
    // id cannot have passed to another thread.
    CGoScopedLock lock(m_stateLock);
    if (!m_started || m_ended) return S_OK;
    return GoSetThreadPriority(m_threadId.load(), priority);
}

DWORD CGoThread::WaitForEnd(DWORD timeoutMs)
{
    CGoScopedLock lock(m_stateLock);
    // A thread never started counts as ended, so waiting on it returns at once; a timeout of 0
    // only checks the state.
    const auto ended = [this]() REQUIRES(m_stateLock) { return !m_started || m_ended; };
    if (timeoutMs == INFINITE) {
        m_stateCond.wait(lock.Native(), ended);
        return WAIT_OBJECT_0;
    }
    return m_stateCond.wait_for(lock.Native(), std::chrono::milliseconds(timeoutMs), ended) ? WAIT_OBJECT_0
                                                                                            : WAIT_TIMEOUT;
}

bool CGoThread::GetExitCode(DWORD* exitCode) const
{
    CGoScopedLock lock(m_stateLock);
    if (!m_started || !m_ended) return false;
    if (exitCode) *exitCode = m_exitCode;
    return true;
}

bool CGoThread::CloseThreadHandle()
{
    if (!m_thread.joinable()) return true;
    {
        CGoScopedLock lock(m_stateLock);
        // A running thread cannot be joined without blocking, so the call reports false instead.
        if (!m_ended) return false;
    }
    WaitAndJoin();
    return true;
}

void CGoThread::MarkEnded(DWORD exitCode)
{
    CGoScopedLock lock(m_stateLock);
    m_exitCode = exitCode;
    m_ended = true;
    m_stateCond.notify_all();
}

void CGoThread::ThreadProc(CGoThread* self)
{
    const DWORD id = GoGetCurrentThreadId();
    self->m_threadId = id;
    // Adding the id gives threads started within the same second different seeds.
    std::srand(static_cast<unsigned>(std::time(nullptr)) + id);
    GoRegisterThread(self);
    {
        CGoScopedLock lock(self->m_stateLock);
        self->m_registered = true;
        self->m_stateCond.notify_all();
    }

    // Stays E_FAIL when the body throws, so an exception ends the thread with a failure code.
    DWORD exitCode = static_cast<DWORD>(E_FAIL);
    try {
        exitCode = self->RunInFrame();
    } catch (const std::exception& e) {
        // Cells that cannot be had, or an exception the body let escape:
        // the thread ends with a failure, the process goes on.
        GoLogErrorText("Thread 0x", std::hex, id, " ended by an exception: ", e.what());
    } catch (...) {
        GoLogErrorText("Thread 0x", std::hex, id, " ended by an unknown exception");
    }
    // Unregistered before being marked ended, so a waiter that sees the end never finds the thread
    // still registered.
    GoUnregisterThread(id);
    self->MarkEnded(exitCode);
}

DWORD CGoThread::RunInFrame()
{
    CGoThreadLocal& valueSlot = GoGetThreadValueSlot();
    // Both cells exist only while the body runs and are freed when this function returns or
    // throws.
    CGoThreadLocalCell valueCell(valueSlot);
    valueSlot.SetValue(m_userData2.load());
    CGoThreadLocal& poolSlot = GoGetAutoreleasePoolSlot();
    CGoThreadLocalCell poolCell(poolSlot);
    // 0 means no pool yet; the body's first pool finds a cell already here, so it does not take
    // ownership of it.
    poolSlot.SetValue(0);

    GoInstallSeTranslator();
    try {
        CGoFaultGuard guard;
        return Run();
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
        return static_cast<DWORD>(E_FAIL);
    } catch (const CGoException& e) {
        // A library exception ends the thread with the exception's own code as the exit code.
        return static_cast<DWORD>(e.GetCode());
    }
}

// ---- CGoThreadEx ----

CGoThreadEx::CGoThreadEx() = default;

CGoThreadEx::~CGoThreadEx()
{
    // A thread that overran the stop time-out still has its stop event set
    // and must end before the object goes.
    if (Stop() != S_OK) WaitForEnd(INFINITE);
}

bool CGoThreadEx::IsRunning()
{
    CGoAutoLock lock(&m_lock);
    return IsRunningLocked();
}

bool CGoThreadEx::IsRunningLocked() { return HasHandle() && WaitForEnd(0) == WAIT_TIMEOUT; }

HRESULT CGoThreadEx::Start()
{
    CGoAutoLock lock(&m_lock);
    if (IsRunningLocked()) return E_FAIL;
    CloseThreadHandle();
    // Each run gets a fresh event, so a stop request left over from an earlier run cannot reach
    // the new thread.
    m_stopEvent = std::make_unique<CGoKernelEvent>(true, false);
    return CGoThread::Start();
}

HRESULT CGoThreadEx::Stop()
{
    CGoAutoLock lock(&m_lock);
    if (!IsRunningLocked()) return S_OK;
    m_stopEvent->Set();
    if (WaitForEnd(GetStopTimeout()) != WAIT_OBJECT_0) {
        // The request stands: the thread stops when it next looks.
        return E_FAIL;
    }
    CloseThreadHandle();
    // Dropped only once the thread has ended and been joined.
    m_stopEvent.reset();
    return S_OK;
}

// ---- thread-local slots ----

namespace {

// Slot indices are reused once freed; each use of an index has a generation
// of its own, so a cell a thread left under an earlier use is never read
// through a new slot.
constexpr DWORD kMaxThreadLocalSlots = 1088;

struct SlotTable {
    CGoStdMutex lock;
    // One flag per index handed out so far; a flag is true while a CGoThreadLocal holds that
    // index.
    std::vector<bool> used GUARDED_BY(lock);
    // Starts at 1 because an empty Cell has generation 0, which then matches no live slot.
    std::uint64_t nextGeneration GUARDED_BY(lock) = 1;
};

SlotTable& Slots()
{
    static SlotTable table;
    return table;
}

struct Cell {
    std::unique_ptr<std::uintptr_t> value;
    std::uint64_t generation = 0;
};

// The calling thread's cells by slot index; whatever is left is freed when
// the thread ends.
struct ThreadCells {
    std::vector<Cell> cells;

    std::uintptr_t* Find(DWORD index, std::uint64_t generation) const
    {
        // An index beyond the vector, an empty cell, or a cell from an earlier use of the index
        // all read as absent.
        if (index >= cells.size() || cells[index].generation != generation) return nullptr;
        return cells[index].value.get();
    }
};
// Destroyed at thread exit, which frees any cells the thread left allocated.
thread_local ThreadCells t_cells;

std::string HexText(DWORD value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

}  // namespace

CGoThreadLocal::CGoThreadLocal()
{
    SlotTable& slots = Slots();
    CGoScopedLock lock(slots.lock);
    // Takes the lowest free index: with flags true, false, true the new slot gets index 1.
    DWORD index = 0;
    while (index < slots.used.size() && slots.used[index]) ++index;
    // With every index taken, the constructor returns without claiming an index or a generation.
    if (index >= kMaxThreadLocalSlots) return;
    if (index == slots.used.size()) slots.used.push_back(true);
    else slots.used[index] = true;
    m_index = index;
    // Every claim gets a new generation, so a reused index does not match cells left from its
    // earlier use.
    m_generation = slots.nextGeneration++;
}

CGoThreadLocal::~CGoThreadLocal()
{
    if (m_index == kOutOfIndexes) return;
    SlotTable& slots = Slots();
    CGoScopedLock lock(slots.lock);
    // Other threads' cells for this index stay allocated until those threads end, but they no
    // longer match.
    slots.used[m_index] = false;
}

void CGoThreadLocal::AllocCell()
{
    if (m_index == kOutOfIndexes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        throw GoThreadLocalException(("TlsSetValue returned FALSE. ErrorCode: 0x" + HexText(GetLastError())).c_str());
    }
    // Grows the thread's array as needed; any earlier cell at this index is replaced by a fresh
    // zero value.
    if (t_cells.cells.size() <= m_index) t_cells.cells.resize(m_index + 1);
    Cell& cell = t_cells.cells[m_index];
    cell.value = std::make_unique<std::uintptr_t>(0);
    cell.generation = m_generation;
}

void CGoThreadLocal::FreeCell()
{
    if (!t_cells.Find(m_index, m_generation)) {
        SetLastError(ERROR_SUCCESS);  // what the system reports for an empty slot
        throw GoThreadLocalException(("TlsGetValue returned NULL. ErrorCode: 0x" + HexText(GetLastError())).c_str());
    }
    t_cells.cells[m_index] = Cell{};
}

bool CGoThreadLocal::HasCell() const { return t_cells.Find(m_index, m_generation) != nullptr; }

bool CGoThreadLocal::SetValue(std::uintptr_t value)
{
    std::uintptr_t* cell = t_cells.Find(m_index, m_generation);
    if (!cell) return false;
    *cell = value;
    return true;
}

std::uintptr_t CGoThreadLocal::GetValue() const
{
    const std::uintptr_t* cell = t_cells.Find(m_index, m_generation);
    return cell ? *cell : 0;
}
CGoThreadLocalCell::CGoThreadLocalCell(CGoThreadLocal& slot) : m_slot(slot) { m_slot.AllocCell(); }

CGoThreadLocalCell::~CGoThreadLocalCell()
{
    // Checked first, so a cell that other code has already freed does not make the destructor
    // throw.
    if (m_slot.HasCell()) m_slot.FreeCell();
}

CGoThreadLocal& GoGetThreadValueSlot()
{
    static CGoThreadLocal slot;
    return slot;
}

CGoThreadLocal& GoGetAutoreleasePoolSlot()
{
    static CGoThreadLocal slot;
    return slot;
}
