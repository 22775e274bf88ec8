// What the traffic encryption of a blocking socket sees of it: the socket
// handle and its waits. CGoSocket is the whole socket; its traffic
// encryption names it only through this base, so the socket sits on top.
#pragma once

#include "platform/WinTypes.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

class CGoSocketBase {
public:
    virtual ~CGoSocketBase() = default;
    virtual SOCKET GetHandle() const = 0;
    // 0 when data can be read (or is buffered), 10060 on time-out.
    virtual int WaitReadable(DWORD timeoutMs) = 0;
    // 0 when data can be sent, 10060 on time-out.
    virtual int WaitWritable(DWORD timeoutMs) = 0;
};
