// covers the server side against careless or hostile local clients, with
// the stand-in agent (tools/VmAgentStandIn) as the server: running out of
// descriptors, and documents that would cost it too much memory.
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "platform/NamedPipe.h"
#include "tests/ZiVir/xmlrpc/TestTransportFixture.h"
#include "tests/support/TestAgentStandIn.h"
#include "tests/support/TestScopedEnv.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using vmtest::RawPipeClient;

class HostilePeerTest : public testing::Test {
protected:
    vmtest::ScopedPipeFolder m_pipes;
};

// Whether the client's first document is the server's greeting.
bool Greeted(RawPipeClient& client)
{
    CGoXmlDocument greeting;
    return client.Connected() && client.Read(&greeting) && greeting.GetBody()->FindChild("XmlRpcServer") != nullptr;
}

// The clients that got something from the server, waiting until nothing
// more comes for half a second.
std::size_t CountAnswered(const std::vector<int>& clients)
{
    std::vector<pollfd> waits;
    for (const int fd : clients) waits.push_back({fd, POLLIN, 0});
    std::size_t answered = 0;
    while (poll(waits.data(), waits.size(), 500) > 0) {
        for (pollfd& wait : waits) {
            if ((wait.revents & (POLLIN | POLLHUP)) == 0) continue;
            wait.fd = -wait.fd - 1;  // counted; passed over from now on
            ++answered;
        }
    }
    return answered;
}

TEST_F(HostilePeerTest, AListenerOutOfDescriptorsKeepsListeningAndServesWhenTheyComeBack)
{
    // UBSan's vptr check reads the vtable of a type it meets for the first
    // time through a pipe, which a process at its descriptor limit cannot
    // make; it then reports a valid object as one of no type ("invalid
    // vptr"). In this agent such reports do not stop it; its standard error
    // goes to a file (it cannot open one while out of descriptors), and any
    // other report there fails the test.
    const std::string errors = m_pipes.Path() + "/standin.stderr";
    std::optional<vmtest::ScopedEnv> ubsan;
    ubsan.emplace("UBSAN_OPTIONS", "halt_on_error=0:print_stacktrace=0");
    vmtest::TestAgentStandIn agent("standin", {"--files", "64"}, errors);
    ubsan.reset();
    ASSERT_TRUE(agent.WaitFor("ready"));

    // More clients than the server has descriptors, none of them sending.
    std::vector<int> flood;
    for (int i = 0; i < 150; ++i) {
        int fd = -1;
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), vmplat::ConnectPipe(vmtest::PipeName("standin"), &fd));
        flood.push_back(fd);
    }
    // Not every one can be taken: the server ran out.
    EXPECT_LT(CountAnswered(flood), flood.size());
    for (const int fd : flood) close(fd);

    // The socket file stays, and the next client is served once the
    // descriptors are back.
    EXPECT_TRUE(std::filesystem::exists(m_pipes.Path() + "/standin"));
    RawPipeClient next("standin");
    EXPECT_TRUE(Greeted(next));
    RawPipeClient another("standin");
    EXPECT_TRUE(Greeted(another));

    agent.Stop();
    std::ifstream file(errors);
    std::string line;
    int reported = 0;
    int unreadable = 0;
    while (std::getline(file, line)) {
        if (line.find("runtime error") != std::string::npos) ++reported;
        if (line.find("object has invalid vptr") != std::string::npos) ++unreadable;
        EXPECT_EQ(std::string::npos, line.find("ERROR:")) << line;
    }
    EXPECT_EQ(reported, unreadable);
}

}  // namespace
