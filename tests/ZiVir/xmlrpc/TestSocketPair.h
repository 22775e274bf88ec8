// A listening CGoSocket on a free loopback port and the two ends of one
// connection to it, for tests of the blocking socket; listeners that take
// the lowest free descriptors.
#pragma once

#include "ZiVir/xmlrpc/socket/GoSocket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

namespace vmtest {

constexpr DWORD kSocketWaitMs = 10000;

// The local port a socket is bound to.
inline int LocalPort(SOCKET socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

// Starts a server (start(port) -> its result) on a port nobody holds and
// returns that port, or 0. A port the system has just given out and taken
// back can be taken by another program before the server binds it; the
// server's own bind decides, and a start that fails is tried again on
// another port. Only S_OK is a start: a taken port comes back from the
// blocking listener as the socket's own error (10048), which is positive.
inline int StartOnFreePort(const std::function<HRESULT(int port)>& start)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        int port = 0;
        {
            CGoSocket probe;
            if (probe.Listen(0) != 0) return 0;
            port = LocalPort(probe.GetHandle());
        }
        if (start(port) == S_OK) return port;
    }
    return 0;
}

// The socket a descriptor number names, by its inode; 0 where the number is
// closed. Other threads may take a number the moment it is freed, so a test
// that a socket went asks whether the number still names it, not whether
// the number is free.
inline ino_t SocketAt(int number)
{
    struct stat info {};
    return ::fstat(number, &info) == 0 ? info.st_ino : 0;
}

// Listening sockets on the lowest free descriptors, up to the first whose
// number is the given one or above: where that number is free, the last of
// them takes it.
inline std::vector<std::unique_ptr<CGoSocket>> ListenersUpTo(int number)
{
    std::vector<std::unique_ptr<CGoSocket>> listeners;
    do {
        listeners.push_back(std::make_unique<CGoSocket>());
    } while (listeners.back()->Listen(0) == 0 && listeners.back()->GetHandle() < number);
    return listeners;
}

class SocketPairTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, m_listener.Listen(0));
        m_port = LocalPort(m_listener.GetHandle());
        ASSERT_NE(0, m_port);
    }

    // Connects a new client and accepts its server end.
    void ConnectPair(std::unique_ptr<CGoSocket>& client, std::unique_ptr<CGoSocket>& server)
    {
        client = std::make_unique<CGoSocket>();
        ASSERT_EQ(0, client->Connect("127.0.0.1", m_port, kSocketWaitMs));
        CGoSocket* accepted = nullptr;
        ASSERT_EQ(0, m_listener.Accept(&accepted, kSocketWaitMs));
        server.reset(accepted);
    }

    CGoSocket m_listener;
    int m_port = 0;
};

}  // namespace vmtest
