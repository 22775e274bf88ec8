// I/O completion ports and overlapped reads, writes and accepts on socket
// descriptors, standing in for CreateIoCompletionPort,
// GetQueuedCompletionStatus, PostQueuedCompletionStatus, ReadFile/WriteFile
// with an OVERLAPPED record, ConnectNamedPipe, CancelIoEx, CloseHandle and
// GetOverlappedResult.
//
// What is kept: an operation on an associated descriptor either fails at once
// (FALSE, no packet), or is pending (FALSE with ERROR_IO_PENDING) or done at
// once (TRUE); in the last two cases exactly one packet reaches the port when
// it ends, carrying the record, whose status and byte words then hold the
// outcome. A write ends when all its bytes are taken. Closing a descriptor or
// cancelling a record ends the pending operations with
// ERROR_OPERATION_ABORTED (995), as on Windows.
//
// Where it differs: a port is one epoll instance with an eventfd that wakes
// it for posted packets. An operation is tried at once on the non-blocking
// descriptor and otherwise waits for one-shot readiness; the thread that
// waits in GetStatus then moves the bytes, so nothing happens without a
// waiter. Only sockets are served (recv, send with MSG_NOSIGNAL, accept4); a
// peer that closed is read as a success of 0 bytes (a Windows pipe fails with
// ERROR_BROKEN_PIPE there). A port that is shut down ends what is pending with
// 995 and fails later operations at once with 995, so nothing waits on a port
// that nobody empties any more.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

// Windows' record: the status (a Win32 error) and the bytes of the finished
// operation; the offsets and the event are kept for the callers' sake only.
struct OVERLAPPED {
    std::uintptr_t Internal = 0;
    std::uintptr_t InternalHigh = 0;
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    void* hEvent = nullptr;
};

namespace vmplat {

class CompletionPort {
public:
    CompletionPort();
    // Ends what is still pending (995) and closes the port.
    ~CompletionPort();
    CompletionPort(const CompletionPort&) = delete;
    CompletionPort& operator=(const CompletionPort&) = delete;

    // False (last error set) when the kernel refuses the epoll instance or
    // the eventfd.
    bool Create();
    bool IsCreated() const { return m_state != nullptr; }

    // Ties the descriptor's operations to this port under the key. False with
    // ERROR_INVALID_PARAMETER when it is tied to a port already, or with the
    // mapped error when the kernel refuses it (a closed descriptor: 6).
    bool Associate(int fd, std::uintptr_t key);
    // Queues a packet; GetStatus returns it as a success.
    bool Post(DWORD bytes, std::uintptr_t key, OVERLAPPED* overlapped);
    // The next packet, waiting up to the time-out (INFINITE: no limit). TRUE
    // for a posted packet or a successful operation; FALSE with the
    // operation's error (overlapped set), or with WAIT_TIMEOUT or another
    // error of the wait itself (overlapped null).
    BOOL GetStatus(DWORD* bytes, std::uintptr_t* key, OVERLAPPED** overlapped, DWORD timeoutMs);
    // Ends every pending operation with 995; later operations on descriptors
    // of this port fail at once with 995. Queued packets stay for GetStatus.
    void Shutdown();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// ReadFile with an OVERLAPPED record on an associated socket: up to size
// bytes, as soon as some are there.
BOOL ReadOverlapped(int fd, void* buffer, DWORD size, DWORD* bytes, OVERLAPPED* overlapped);
// WriteFile with an OVERLAPPED record: ends when all size bytes are sent.
BOOL WriteOverlapped(int fd, const void* data, DWORD size, DWORD* bytes, OVERLAPPED* overlapped);
// ConnectNamedPipe: takes the next connection of an associated listening
// socket; the new descriptor (non-blocking, close-on-exec) is stored in
// *accepted when the operation ends, and is the caller's.
BOOL AcceptOverlapped(int listenFd, int* accepted, OVERLAPPED* overlapped);
// ReadFile/WriteFile without a record, for a caller that would otherwise
// wait for the record's end: moves what the socket holds or takes now and
// never waits, so no packet and no waiter are needed. TRUE with *bytes when
// done (a read: the bytes there, 0 when the peer has closed; a write: all of
// them); FALSE with the bytes moved so far when the rest must go through a
// record (nothing there yet, an error that the record then reports, or
// operations of its direction waiting). While a fault injector is set it
// moves nothing, so that the injected operations take the record's road.
BOOL TransferAtOnce(int fd, bool write, void* buffer, DWORD size, DWORD* bytes);
// CancelIoEx of one record: ends it with 995. FALSE with ERROR_NOT_FOUND
// when it is not pending on the descriptor.
BOOL CancelOverlapped(int fd, OVERLAPPED* overlapped);
// CloseHandle: ends the descriptor's pending operations with 995, unties it
// from its port and closes it.
void CloseOverlappedHandle(int fd);
// The outcome stored in a finished record: TRUE with the bytes, or FALSE with
// its error as the last error.
BOOL GetOverlappedResult(const OVERLAPPED* overlapped, DWORD* bytes);

// Test seam: asked before each read or write is tried; a non-zero Win32 error
// makes the operation end with that error through the port (never at once),
// after moving at most *moveLimit bytes (0 when left alone). An empty
// function removes the injector.
using OverlappedFaultInjector = std::function<DWORD(bool write, DWORD size, DWORD* moveLimit)>;
void SetOverlappedFaultInjector(OverlappedFaultInjector injector);

}  // namespace vmplat
