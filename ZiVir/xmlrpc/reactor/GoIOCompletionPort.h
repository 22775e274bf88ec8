// One I/O completion port (see platform/CompletionPort.h for how it is made
// on Linux): descriptors are tied to it, and their finished operations and
// posted packets are taken from it one at a time.
#pragma once

#include "platform/CompletionPort.h"
#include "platform/WinTypes.h"

#include <cstdint>

class CGoIOCompletionPort {
public:
    // -1 creates no port; any other concurrency creates one (the value is not
    // used: one thread waits). A failure is logged and leaves no port.
    explicit CGoIOCompletionPort(LONG concurrency);
    virtual ~CGoIOCompletionPort();
    CGoIOCompletionPort(const CGoIOCompletionPort&) = delete;
    CGoIOCompletionPort& operator=(const CGoIOCompletionPort&) = delete;

    bool Create(LONG concurrency);
    bool HasPort() const { return m_port.IsCreated(); }
    // False (last error set) when the descriptor cannot be tied to the port.
    bool AssociateDevice(int handle, std::uintptr_t key);
    BOOL GetStatus(DWORD* bytes, std::uintptr_t* key, OVERLAPPED** overlapped, DWORD timeoutMs);
    BOOL PostStatus(DWORD bytes, std::uintptr_t key, OVERLAPPED* overlapped);

protected:
    // Ends what is pending with 995 and fails later operations at once.
    void ShutdownPort() { m_port.Shutdown(); }

private:
    vmplat::CompletionPort m_port;
};
