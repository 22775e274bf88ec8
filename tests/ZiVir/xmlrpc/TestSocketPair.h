// A listening CGoSocket on a free loopback port and the two ends of one
// connection to it, for tests of the blocking socket.
#pragma once

#include "ZiVir/xmlrpc/socket/GoSocket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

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
