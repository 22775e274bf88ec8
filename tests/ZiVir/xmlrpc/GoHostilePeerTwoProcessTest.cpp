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

#include <cstdlib>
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

// The stand-in agent held to 64 descriptors. UBSan's vptr check reads the
// vtable and type information of a type it meets for the first time
// through pipes, which a process at its descriptor limit cannot make; it
// then reports valid objects as of no type ("invalid vptr") or of some
// other type, and each report leaks the type names it demangled. In this
// agent the vptr check's reports do not stop it and go, with its standard
// error, to a file (it cannot open one while out of descriptors); the
// demangled names are known to the leak check by a full stack only.
class StarvedAgent {
public:
    explicit StarvedAgent(const std::string& folder)
        : m_errors(folder + "/standin.stderr"), m_suppressions(folder + "/standin.supp")
    {
        std::ofstream(m_suppressions) << "leak:__sanitizer::DemangleCXXABI\n";
        const char* inherited = std::getenv("ASAN_OPTIONS");
        const std::string asan = (inherited != nullptr ? std::string(inherited) + ":" : "") + "fast_unwind_on_malloc=0";
        const std::string lsan = "suppressions=" + m_suppressions + ":print_suppressions=0";
        vmtest::ScopedEnv ubsanFor("UBSAN_OPTIONS", "halt_on_error=0:print_stacktrace=0");
        vmtest::ScopedEnv asanFor("ASAN_OPTIONS", asan.c_str());
        vmtest::ScopedEnv lsanFor("LSAN_OPTIONS", lsan.c_str());
        m_agent.emplace("standin", std::vector<std::string>{"--files", "64"}, m_errors);
    }
    vmtest::TestAgentStandIn& Agent() { return *m_agent; }
    // Stops the agent; a sanitizer report other than the vptr check's fails
    // the test.
    void StopAndCheckReports()
    {
        m_agent->Stop();
        std::ifstream file(m_errors);
        std::string line;
        std::string text;
        int reported = 0;
        int vptrChecks = 0;
        bool other = false;
        while (std::getline(file, line)) {
            text += line + "\n";
            if (line.find("runtime error") != std::string::npos) ++reported;
            if (line.find("which does not point to an object of type") != std::string::npos) ++vptrChecks;
            if (line.find("ERROR:") != std::string::npos) other = true;
        }
        EXPECT_FALSE(other) << text;
        EXPECT_EQ(reported, vptrChecks) << text;
    }

private:
    const std::string m_errors;
    const std::string m_suppressions;
    std::optional<vmtest::TestAgentStandIn> m_agent;
};

TEST_F(HostilePeerTest, AListenerOutOfDescriptorsKeepsListeningAndServesWhenTheyComeBack)
{
    StarvedAgent starved(m_pipes.Path());
    vmtest::TestAgentStandIn& agent = starved.Agent();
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

    starved.StopAndCheckReports();
}

}  // namespace
