#include "platform/CompletionPort.h"

#include "platform/GoStdMutex.h"
#include "platform/WinError.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <unordered_map>

namespace vmplat {

namespace {

enum class OpKind { kRead, kWrite, kAccept };

struct Operation {
    OpKind kind;
    OVERLAPPED* overlapped;
    char* buffer;
    DWORD size;
    DWORD done;
    int* accepted;
};

struct Descriptor {
    int fd;
    std::uintptr_t key;
    std::deque<Operation> reads;  // reads and accepts, in issue order
    std::deque<Operation> writes;
};

struct Packet {
    DWORD bytes;
    std::uintptr_t key;
    OVERLAPPED* overlapped;
};

// The wake eventfd's epoll data; descriptors are numbered from 1.
constexpr std::uint64_t kWakeId = 0;

}  // namespace

struct CompletionPort::State {
    // Set before the state is shared and never changed after.
    int epollFd = -1;
    int wakeFd = -1;
    CGoStdMutex lock;  // what follows, and every transfer on a descriptor of the port
    std::deque<Packet> packets GUARDED_BY(lock);
    std::map<std::uint64_t, Descriptor> descriptors GUARDED_BY(lock);
    std::uint64_t nextId GUARDED_BY(lock) = 1;
    bool shut GUARDED_BY(lock) = false;

    ~State()
    {
        if (epollFd >= 0) close(epollFd);
        if (wakeFd >= 0) close(wakeFd);
    }

    void WakeLocked() REQUIRES(lock)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wakeFd, &one, sizeof(one));
    }

    void CompleteLocked(const Descriptor& descriptor, const Operation& op, DWORD error) REQUIRES(lock)
    {
        op.overlapped->Internal = error;
        op.overlapped->InternalHigh = op.done;
        packets.push_back({op.done, descriptor.key, op.overlapped});
        WakeLocked();
    }

    // Re-arms the one-shot registration while operations wait. A descriptor
    // with nothing waiting stays disarmed: a hung-up socket would otherwise
    // report its hang-up again on every pass.
    void ArmLocked(std::uint64_t id, const Descriptor& descriptor) REQUIRES(lock)
    {
        if (descriptor.reads.empty() && descriptor.writes.empty()) return;
        std::uint32_t events = EPOLLONESHOT;
        if (!descriptor.reads.empty()) events |= EPOLLIN;
        if (!descriptor.writes.empty()) events |= EPOLLOUT;
        epoll_event event{};
        event.events = events;
        event.data.u64 = id;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, descriptor.fd, &event);
    }

    void AbortAllLocked(Descriptor& descriptor) REQUIRES(lock)
    {
        for (auto* queue : {&descriptor.reads, &descriptor.writes}) {
            for (const Operation& op : *queue) CompleteLocked(descriptor, op, ERROR_OPERATION_ABORTED);
            queue->clear();
        }
    }

    // Moves what the descriptor allows now; the finished operations leave
    // their queues with a packet.
    void ProgressLocked(Descriptor& descriptor) REQUIRES(lock);
};

namespace {

// 0 when the operation finished, EAGAIN when it must wait, else the errno.
int TryOperation(int fd, Operation& op)
{
    for (;;) {
        if (op.kind == OpKind::kAccept) {
            const int accepted = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (accepted < 0) return errno == EINTR ? EINTR : errno;
            *op.accepted = accepted;
            return 0;
        }
        if (op.kind == OpKind::kRead) {
            const ssize_t n = recv(fd, op.buffer, op.size, MSG_DONTWAIT);
            if (n >= 0) {
                op.done = static_cast<DWORD>(n);
                return 0;
            }
        } else {
            if (op.done == op.size) return 0;
            const ssize_t n = send(fd, op.buffer + op.done, op.size - op.done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) {
                op.done += static_cast<DWORD>(n);
                continue;
            }
        }
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EAGAIN : errno;
    }
}

CGoStdMutex g_registryLock;
struct Association {
    std::weak_ptr<CompletionPort::State> state;
    std::uint64_t id;
};
std::unordered_map<int, Association> g_associations GUARDED_BY(g_registryLock);

CGoStdMutex g_injectorLock;
OverlappedFaultInjector g_injector GUARDED_BY(g_injectorLock);

bool Lookup(int fd, std::shared_ptr<CompletionPort::State>& state, std::uint64_t& id)
{
    CGoScopedLock guard(g_registryLock);
    auto found = g_associations.find(fd);
    if (found == g_associations.end()) return false;
    state = found->second.state.lock();
    id = found->second.id;
    return state != nullptr;
}

DWORD InjectedFault(bool write, DWORD size, DWORD* moveLimit)
{
    CGoScopedLock guard(g_injectorLock);
    *moveLimit = 0;
    return g_injector ? g_injector(write, size, moveLimit) : 0;
}

// Issues an operation: tried at once unless others of its direction wait.
BOOL Issue(int fd, Operation op, DWORD* bytes)
{
    if (bytes != nullptr) *bytes = 0;
    std::shared_ptr<CompletionPort::State> state;
    std::uint64_t id = 0;
    if (op.overlapped == nullptr || !Lookup(fd, state, id)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD moveLimit = 0;
    const DWORD fault = op.kind == OpKind::kAccept ? 0 : InjectedFault(op.kind == OpKind::kWrite, op.size, &moveLimit);

    CGoScopedLock guard(state->lock);
    if (state->shut) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    auto found = state->descriptors.find(id);
    if (found == state->descriptors.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Descriptor& descriptor = found->second;
    std::deque<Operation>& queue = op.kind == OpKind::kWrite ? descriptor.writes : descriptor.reads;
    if (fault != 0) {
        if (op.kind == OpKind::kWrite && moveLimit > 0) {
            Operation partial = op;
            partial.size = std::min(moveLimit, op.size);
            TryOperation(fd, partial);
            op.done = partial.done;
        }
        state->CompleteLocked(descriptor, op, fault);
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    if (queue.empty()) {
        const int err = TryOperation(fd, op);
        if (err == 0) {
            state->CompleteLocked(descriptor, op, ERROR_SUCCESS);
            if (bytes != nullptr) *bytes = op.done;
            return TRUE;
        }
        if (err != EAGAIN) {
            if (op.done == 0) {
                SetLastErrorFromErrno(err);
                return FALSE;
            }
            // Some bytes moved before the failure: the port tells how many.
            state->CompleteLocked(descriptor, op, Win32ErrorFromErrno(err));
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
    }
    queue.push_back(op);
    state->ArmLocked(id, descriptor);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

}  // namespace

void CompletionPort::State::ProgressLocked(Descriptor& descriptor)
{
    for (auto* queue : {&descriptor.reads, &descriptor.writes}) {
        while (!queue->empty()) {
            Operation& op = queue->front();
            const int err = TryOperation(descriptor.fd, op);
            if (err == EAGAIN) break;
            CompleteLocked(descriptor, op, err == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(err));
            queue->pop_front();
        }
    }
}

CompletionPort::CompletionPort() = default;

CompletionPort::~CompletionPort()
{
    if (!m_state) return;
    Shutdown();
    CGoScopedLock registry(g_registryLock);
    CGoScopedLock guard(m_state->lock);
    for (const auto& [id, descriptor] : m_state->descriptors) {
        auto found = g_associations.find(descriptor.fd);
        if (found != g_associations.end() && found->second.id == id) g_associations.erase(found);
    }
}

bool CompletionPort::Create()
{
    auto state = std::make_shared<State>();
    state->epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (state->epollFd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    state->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wakeFd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeId;
    if (epoll_ctl(state->epollFd, EPOLL_CTL_ADD, state->wakeFd, &event) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    m_state = std::move(state);
    return true;
}

bool CompletionPort::Associate(int fd, std::uintptr_t key)
{
    if (!m_state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    CGoScopedLock registry(g_registryLock);
    if (auto found = g_associations.find(fd); found != g_associations.end()) {
        if (!found->second.state.expired()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        g_associations.erase(found);
    }
    CGoScopedLock guard(m_state->lock);
    const std::uint64_t id = m_state->nextId++;
    epoll_event event{};
    event.events = EPOLLONESHOT;
    event.data.u64 = id;
    if (epoll_ctl(m_state->epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    m_state->descriptors.emplace(id, Descriptor{fd, key, {}, {}});
    g_associations[fd] = Association{m_state, id};
    return true;
}

bool CompletionPort::Post(DWORD bytes, std::uintptr_t key, OVERLAPPED* overlapped)
{
    if (!m_state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    CGoScopedLock guard(m_state->lock);
    if (overlapped != nullptr) {
        overlapped->Internal = ERROR_SUCCESS;
        overlapped->InternalHigh = bytes;
    }
    m_state->packets.push_back({bytes, key, overlapped});
    m_state->WakeLocked();
    return true;
}

BOOL CompletionPort::GetStatus(DWORD* bytes, std::uintptr_t* key, OVERLAPPED** overlapped, DWORD timeoutMs)
{
    *bytes = 0;
    *key = 0;
    *overlapped = nullptr;
    if (!m_state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            CGoScopedLock guard(m_state->lock);
            if (!m_state->packets.empty()) {
                const Packet packet = m_state->packets.front();
                m_state->packets.pop_front();
                *bytes = packet.bytes;
                *key = packet.key;
                *overlapped = packet.overlapped;
                if (packet.overlapped != nullptr && packet.overlapped->Internal != ERROR_SUCCESS) {
                    SetLastError(static_cast<DWORD>(packet.overlapped->Internal));
                    return FALSE;
                }
                return TRUE;
            }
        }
        int waitMs = -1;
        if (timeoutMs != INFINITE) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = left > 0 ? static_cast<int>(left) : 0;
        }
        epoll_event events[16];
        const int count = epoll_wait(m_state->epollFd, events, 16, waitMs);
        if (count < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno(errno);
            return FALSE;
        }
        if (count == 0) {
            SetLastError(WAIT_TIMEOUT);
            return FALSE;
        }
        CGoScopedLock guard(m_state->lock);
        for (int i = 0; i < count; ++i) {
            // Copied out: epoll_event is packed, so its field is not aligned
            // for the reference find takes.
            const std::uint64_t id = events[i].data.u64;
            if (id == kWakeId) {
                std::uint64_t value = 0;
                [[maybe_unused]] ssize_t got = read(m_state->wakeFd, &value, sizeof(value));
                continue;
            }
            auto found = m_state->descriptors.find(id);
            if (found == m_state->descriptors.end()) continue;  // closed since the wait returned
            m_state->ProgressLocked(found->second);
            m_state->ArmLocked(found->first, found->second);
        }
    }
}

void CompletionPort::Shutdown()
{
    if (!m_state) return;
    CGoScopedLock guard(m_state->lock);
    m_state->shut = true;
    for (auto& [id, descriptor] : m_state->descriptors) m_state->AbortAllLocked(descriptor);
}

BOOL ReadOverlapped(int fd, void* buffer, DWORD size, DWORD* bytes, OVERLAPPED* overlapped)
{
    return Issue(fd, {OpKind::kRead, overlapped, static_cast<char*>(buffer), size, 0, nullptr}, bytes);
}

BOOL WriteOverlapped(int fd, const void* data, DWORD size, DWORD* bytes, OVERLAPPED* overlapped)
{
    // The buffer is only read: send takes it as const again.
    auto* buffer = const_cast<char*>(static_cast<const char*>(data));
    return Issue(fd, {OpKind::kWrite, overlapped, buffer, size, 0, nullptr}, bytes);
}

BOOL TransferAtOnce(int fd, bool write, void* buffer, DWORD size, DWORD* bytes)
{
    *bytes = 0;
    SetLastError(ERROR_IO_PENDING);
    {
        CGoScopedLock guard(g_injectorLock);
        if (g_injector) return FALSE;
    }
    std::shared_ptr<CompletionPort::State> state;
    std::uint64_t id = 0;
    if (size == 0 || !Lookup(fd, state, id)) return FALSE;
    CGoScopedLock guard(state->lock);
    auto found = state->descriptors.find(id);
    if (state->shut || found == state->descriptors.end()) return FALSE;
    // Bytes must not pass an operation of their direction that waits.
    if (!(write ? found->second.writes : found->second.reads).empty()) return FALSE;
    Operation op{write ? OpKind::kWrite : OpKind::kRead, nullptr, static_cast<char*>(buffer), size, 0, nullptr};
    const int err = TryOperation(fd, op);
    *bytes = op.done;
    return err == 0 ? TRUE : FALSE;
}

BOOL AcceptOverlapped(int listenFd, int* accepted, OVERLAPPED* overlapped)
{
    if (accepted == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Issue(listenFd, {OpKind::kAccept, overlapped, nullptr, 0, 0, accepted}, nullptr);
}

BOOL CancelOverlapped(int fd, OVERLAPPED* overlapped)
{
    std::shared_ptr<CompletionPort::State> state;
    std::uint64_t id = 0;
    if (!Lookup(fd, state, id)) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    CGoScopedLock guard(state->lock);
    auto found = state->descriptors.find(id);
    if (found == state->descriptors.end()) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    Descriptor& descriptor = found->second;
    for (auto* queue : {&descriptor.reads, &descriptor.writes}) {
        for (auto op = queue->begin(); op != queue->end(); ++op) {
            if (op->overlapped != overlapped) continue;
            state->CompleteLocked(descriptor, *op, ERROR_OPERATION_ABORTED);
            queue->erase(op);
            state->ArmLocked(id, descriptor);
            return TRUE;
        }
    }
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
}

void CloseOverlappedHandle(int fd)
{
    if (fd < 0) return;
    std::shared_ptr<CompletionPort::State> state;
    std::uint64_t id = 0;
    {
        CGoScopedLock registry(g_registryLock);
        if (auto found = g_associations.find(fd); found != g_associations.end()) {
            state = found->second.state.lock();
            id = found->second.id;
            g_associations.erase(found);
        }
    }
    if (state) {
        CGoScopedLock guard(state->lock);
        if (auto found = state->descriptors.find(id); found != state->descriptors.end()) {
            state->AbortAllLocked(found->second);
            epoll_ctl(state->epollFd, EPOLL_CTL_DEL, fd, nullptr);
            state->descriptors.erase(found);
        }
    }
    close(fd);
}

BOOL GetOverlappedResult(const OVERLAPPED* overlapped, DWORD* bytes)
{
    if (overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (bytes != nullptr) *bytes = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(overlapped->Internal));
        return FALSE;
    }
    return TRUE;
}

void SetOverlappedFaultInjector(OverlappedFaultInjector injector)
{
    CGoScopedLock guard(g_injectorLock);
    g_injector = std::move(injector);
}

}  // namespace vmplat
