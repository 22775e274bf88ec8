// covers the pipe peer check across two real processes: the helper
// VmPipePeer drops to another user before it connects or listens. Needs
// root (CI runs as root); skipped otherwise.
#include "ZiVir/xmlrpc/stream/GoPipeStream.h"

#include "platform/NamedPipe.h"
#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using vmtest::RecordingStreamCallBack;
using vmtest::StreamCallBackRecord;

// Any uid works here as long as it differs from root and from the guest id, since the second test
// tells its two runs apart by comparing against this value.
constexpr uid_t kOtherUser = 4242;

// The helper, started by fork and exec (the child runs nothing of ours
// before exec), with its standard output on a pipe.
class Peer {
public:
    Peer(uid_t uid, const char* mode, const char* name)
    {
        int out[2];
        // If pipe fails, m_pid and m_out stay -1, so WaitReady fails on the bad descriptor and the
        // destructor has nothing to close or reap.
        if (pipe(out) != 0) return;
        const std::string program = std::string(VM_TOOLS_DIR) + "/VmPipePeer";
        const std::string user = std::to_string(uid);
        m_pid = fork();
        if (m_pid == 0) {
            // In the child, the helper's standard output becomes the pipe's write end; both
            // original ends are closed so only stdout holds it.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(user.c_str()),
                                  const_cast<char*>(mode), const_cast<char*>(name), nullptr};
            execv(program.c_str(), argv);
            // Reached only when execv fails; _exit skips the parent's exit handlers, and Wait then
            // reports 127 instead of the expected 0.
            _exit(127);
        }
        // The parent drops its write end so a helper that exits without writing makes read return
        // 0 rather than block.
        close(out[1]);
        m_out = out[0];
    }
    ~Peer()
    {
        if (m_out >= 0) close(m_out);
        // Reaps the child if no test called Wait, so it is not left as a zombie.
        if (m_pid > 0 && !m_waited) Wait();
    }
    // Reads the helper's "ready" line.
    bool WaitReady()
    {
        char line[16] = {};
        // A single read of at most 15 bytes; the zeroed buffer keeps the text terminated, and only
        // the "ready" prefix is checked.
        return read(m_out, line, sizeof(line) - 1) > 0 && std::string(line).starts_with("ready");
    }
    int Wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_waited = true;
        // A child killed by a signal yields -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_waited = false;
};

class TwoProcessTest : public vmtest::StreamTest {
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, and TearDown repeats the root check so the base
        // TearDown runs only after its SetUp did.
        if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
        StreamTest::SetUp();
        // Other users must reach the sockets; only the owner writes here.
        chmod(m_pipes.Path().c_str(), 0755);
    }
    void TearDown() override
    {
        if (geteuid() == 0) StreamTest::TearDown();
    }
};

TEST_F(TwoProcessTest, AClientRefusesAServerOfAnotherUser)
{
    Peer server(kOtherUser, "listen", "foreign");
    ASSERT_TRUE(server.WaitReady());
    vmtest::TestLogCapture log;
    auto client = NewStream();
    EXPECT_EQ(E_FAIL, client->Connect(PipeRecord("foreign"), 0, nullptr));
    // The refusal must also appear in the captured log, not only as E_FAIL.
    EXPECT_NE(std::string::npos, log.Take().find("CreateFile failed.( err=5 )"));
    EXPECT_EQ(0, server.Wait());
}

TEST_F(TwoProcessTest, AServerRecordsAnotherUserAndRefusesTheGuest)
{
    for (const uid_t user : {kOtherUser, vmplat::GetGuestUserId()}) {
        const bool guest = user != kOtherUser;
        SCOPED_TRACE(guest ? "guest" : "another user");
        // Each run uses its own pipe name so the two runs cannot reach each other's socket.
        const char* name = guest ? "served-guest" : "served-user";
        StreamCallBackRecord listened;
        auto server = NewStream();
        ASSERT_EQ(S_OK, server->Listen(PipeRecord(name),
                                       new RecordingStreamCallBack(listened, server.Get(), m_reactor.Get())));
        // Started only after Listen returned, so the pipe already exists when the helper connects.
        Peer client(user, "connect", name);
        // Waits up to 10000 ms for the callback to report the incoming connection before Accept is
        // tried.
        ASSERT_EQ(WAIT_OBJECT_0, listened.done->Wait(10000));
        vmtest::TestLogCapture log;
        CGoStream* accepted = nullptr;
        if (guest) {
            EXPECT_EQ(E_ACCESSDENIED, server->Accept(&accepted, false));
            EXPECT_NE(std::string::npos, log.Take().find("client refused (guest account"));
        } else {
            ASSERT_EQ(S_OK, server->Accept(&accepted, false));
            EXPECT_EQ(kOtherUser, server->GetPeerUserId());
            // Only a successful Accept hands back a stream, so only this branch releases one.
            accepted->Release();
        }
        server->Close();
        EXPECT_EQ(0, client.Wait());
    }
}

}  // namespace
