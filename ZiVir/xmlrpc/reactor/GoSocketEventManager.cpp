/*
 * Watches connect and accept sockets with one epoll instance plus an eventfd for wake-ups.
 * AddEvent adds a handler's socket as one-shot under the lock, records it as pending and writes
 * the eventfd. After every wait, Run merges the pending entries into the registered map, then
 * Deliver looks up each reported id, unwatches the socket and posts the handler with the socket's
 * error. The stop flag, guarded by the same lock, is checked at the top of each pass. Whatever is
 * still registered or pending is then posted as cancelled, by Run, or by the destructor if the
 * thread never ran.
 */
#include "ZiVir/xmlrpc/reactor/GoSocketEventManager.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/reactor/GoSocketEventHandler.h"
#include "platform/WinError.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The wake eventfd's epoll data; registrations are numbered from 1.
constexpr std::uint64_t kWakeId = 0;
// The longest single wait of the thread.
constexpr int kEpollWaitMs = 500;

}  // namespace

CGoSocketEventManager::CGoSocketEventManager()
    : m_epollFd(epoll_create1(EPOLL_CLOEXEC)), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // If either descriptor could not be made, no wake-up is registered, and AddEvent's later
    // epoll_ctl fails, so each handler is posted with that error.
    if (m_epollFd >= 0 && m_wakeFd >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        // Id 0 marks the wake-up and handler ids start at 1, so Run tells the two apart by the
        // epoll data alone.
        event.data.u64 = kWakeId;
        epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &event);
    }
}

CGoSocketEventManager::~CGoSocketEventManager()
{
    Stop();
    // The thread must be gone before the descriptors close; it sees the flag
    // within one poll interval.
    WaitForEnd(INFINITE);
    CloseThreadHandle();
    // Runs after the join, so no handler can be delivered and cancelled at the same time; a
    // manager whose thread never ran posts its handlers here.
    CancelAllEvents();
    if (m_epollFd >= 0) close(m_epollFd);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

HRESULT CGoSocketEventManager::Start()
{
    {
        CGoAutoLock lock(&m_lock);
        // A stopped manager refuses to start, so no thread comes up after its handlers were
        // cancelled.
        if (m_stop) return E_FAIL;
    }
    return CGoThread::Start();
}

void CGoSocketEventManager::RequestStop()
{
    {
        CGoAutoLock lock(&m_lock);
        m_stop = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
}

HRESULT CGoSocketEventManager::Stop()
{
    RequestStop();
    if (WaitForEnd(kGoThreadStopWaitMs) != WAIT_OBJECT_0) {
        GoLogMessageText(GoLogCategoryGeneral, "CGoSocketEventManager::Stop() : shutdown timeout.");
        return 1;
    }
    CloseThreadHandle();
    return 1;
}

bool CGoSocketEventManager::IsStopping()
{
    CGoAutoLock lock(&m_lock);
    return m_stop;
}

HRESULT CGoSocketEventManager::AddEvent(CGoSocketEventHandler* handler)
{
    if (handler == nullptr) return E_POINTER;
    DWORD error = 0;
    {
        CGoAutoLock lock(&m_lock);
        if (m_stop) {
            // After a stop the socket is not watched; the handler is posted below with the cancel
            // error, outside the lock.
            error = kGoSocketEventCancelled;
        } else {
            // Ids only grow, so a late event for an id that Deliver already removed can never
            // match a newer registration.
            const std::uint64_t id = m_nextId++;
            epoll_event event{};
            // One-shot means the socket reports once. A connect mask waits for writability and any
            // other mask for readability: mask 16 gives EPOLLOUT, mask 8 gives EPOLLIN.
            event.events = EPOLLONESHOT | ((handler->GetEventType() & kGoFdConnect) != 0 ? EPOLLOUT : EPOLLIN);
            event.data.u64 = id;
            // Watched and pending in one step under the lock: the thread
            // merges before it looks up what the wait reported.
            if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, handler->GetHandle(), &event) == 0) {
                m_pending.emplace_back(id, handler);
            } else {
                error = vmplat::Win32ErrorFromErrno(errno);
                GoLogErrorText("CGoSocketEventManager::AddEvent() : WSAEventSelect failed (err=", error, ", ",
                               "event=", handler->GetEventType(), ")");
            }
        }
    }
    // The handler is posted only after the lock is released, so the lock is never held while the
    // handler goes to the pool.
    if (error != 0) {
        handler->SetError(error);
        GoPostEventHandler(handler);
        return E_FAIL;
    }
    // Ends the thread's current wait, so a pass that merges the new entry follows at once rather
    // than at the next timeout.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
    return S_OK;
}

int CGoSocketEventManager::GetEventError(const WSANETWORKEVENTS& events, LONG eventBit)
{
    // Finds the index whose bit equals eventBit. kGoFdConnect (16) is bit 4, giving iErrorCode[4];
    // kGoFdAccept (8) gives iErrorCode[3]. A value with two bits set, or none in the first ten,
    // matches no index.
    for (int index = 0; index < 10; ++index) {
        if (eventBit == (1L << index)) return events.iErrorCode[index];
    }
    return -1;
}

void CGoSocketEventManager::MergePendingEvents()
{
    CGoAutoLock lock(&m_lock);
    for (const auto& [id, handler] : m_pending) m_registered.emplace(id, handler);
    m_pending.clear();
}

void CGoSocketEventManager::Deliver(std::uint64_t id)
{
    CGoSocketEventHandler* handler = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        auto found = m_registered.find(id);
        // A miss is an id already delivered or cancelled, so the event is dropped.
        if (found == m_registered.end()) return;
        handler = found->second;
        m_registered.erase(found);
        // Removed from epoll under the lock, so the same socket number can later be added again
        // without EEXIST.
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, handler->GetHandle(), nullptr);
    }
    WSANETWORKEVENTS events;
    const LONG mask = handler->GetEventType();
    // The record is filled as if every bit of the mask occurred; only the socket's pending error
    // decides the outcome.
    events.lNetworkEvents = mask;
    int socketError = 0;
    socklen_t length = sizeof(socketError);
    // SO_ERROR holds the cause of a failed connect, and reading it clears it. If there is no
    // error, or getsockopt fails, every entry stays 0.
    if (getsockopt(handler->GetHandle(), SOL_SOCKET, SO_ERROR, &socketError, &length) == 0 && socketError != 0) {
        // Every bit in the mask gets the same converted error; with mask 16 and a refused connect,
        // entry 4 gets the converted code.
        for (int index = 0; index < 10; ++index) {
            if ((mask & (1L << index)) != 0) {
                events.iErrorCode[index] = static_cast<int>(vmplat::Win32ErrorFromErrno(socketError));
            }
        }
    }
    // The connect bit is chosen when present, otherwise the accept bit. Its entry is 0 unless
    // SO_ERROR was set, and a negative value also becomes 0.
    const int error = GetEventError(events, (mask & kGoFdConnect) != 0 ? kGoFdConnect : kGoFdAccept);
    handler->SetError(error > 0 ? static_cast<DWORD>(error) : 0);
    GoPostEventHandler(handler);
}

DWORD CGoSocketEventManager::Run()
{
    for (;;) {
        // The flag is looked at after the wake-ups of the last pass were
        // drained: a stop that came while that pass ran is seen here, and
        // one that comes later finds its wake-up still in the eventfd.
        {
            CGoAutoLock lock(&m_lock);
            if (m_stop) break;
        }
        epoll_event events[16];
        // The 500 ms limit bounds how long a stop can go unseen. At most 16 events are taken per
        // pass, and the rest are reported by the next wait.
        const int count = epoll_wait(m_epollFd, events, 16, kEpollWaitMs);
        if (count < 0 && errno != EINTR) {
            GoLogErrorText("CGoSocketEventManager::Work: WaitForSingleObject failed, ret = ", errno);
        }
        MergePendingEvents();
        AfterWait();
        for (int i = 0; i < count; ++i) {
            // Reading the eventfd resets its counter to zero, so it stops reporting; the value
            // carries no other meaning.
            if (events[i].data.u64 == kWakeId) {
                std::uint64_t value = 0;
                [[maybe_unused]] ssize_t got = read(m_wakeFd, &value, sizeof(value));
                continue;
            }
            Deliver(events[i].data.u64);
        }
    }
    // The flag is already set, so AddEvent registers nothing more; every handler left is posted
    // with error 32 before the thread ends.
    CancelAllEvents();
    return 0;
}

void CGoSocketEventManager::CancelAllEvents()
{
    CGoAutoLock lock(&m_lock);
    // Pending entries are folded in first, so a handler registered after the last wait is
    // cancelled too.
    for (const auto& [id, handler] : m_pending) m_registered.emplace(id, handler);
    m_pending.clear();
    for (const auto& [id, handler] : m_registered) {
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, handler->GetHandle(), nullptr);
        handler->SetError(kGoSocketEventCancelled);
        GoPostEventHandler(handler);
    }
    m_registered.clear();
}
