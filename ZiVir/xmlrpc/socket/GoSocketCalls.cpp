/*
 * Maps the calling thread's errno to a Winsock code, and turns on TCP_NODELAY, reporting whether
 * setsockopt accepted it.
 */
#include "ZiVir/xmlrpc/socket/GoSocketCalls.h"

#include "platform/WinError.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

DWORD GoLastSocketError() { return vmplat::WSAErrorFromErrno(errno); }

bool GoSetNoDelay(SOCKET socket)
{
    const int on = 1;
    return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}
