// The plumbing of a FUSE file system of a test's own: a server child process
// that mounts it in a mount namespace of its own, so the mount goes with it
// and nobody else sees it, answers the kernel's requests and a test's
// questions over a control socket, and ends when the test closes that
// socket. Mounting needs root (or CAP_SYS_ADMIN) and /dev/fuse: elsewhere the
// server says it is not ready and the test skips.
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vmtest {

// Reads exactly `size` bytes; false at the end of the input or on an error.
inline bool ReadAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The test's side: forks the server, which runs `serve(ready, control)` and
// writes one byte to `ready` (1 when the file system is ready), and waits for
// that byte. The server ends at the end of its control socket.
class FuseServerProcess {
public:
    explicit FuseServerProcess(const std::function<void(int ready, int control)>& serve)
    {
        int ready[2];
        int control[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_server = ::fork();
        if (m_server == 0) {
            ::close(ready[0]);
            ::close(control[0]);
            serve(ready[1], control[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(control[1]);
        m_control = control[0];
        char answer = 0;
        m_ready = m_server > 0 && ReadAll(ready[0], &answer, 1) && answer == 1;
        ::close(ready[0]);
    }
    ~FuseServerProcess()
    {
        if (m_control >= 0) ::close(m_control);
        if (m_server > 0) ::waitpid(m_server, nullptr, 0);
    }
    FuseServerProcess(const FuseServerProcess&) = delete;
    FuseServerProcess& operator=(const FuseServerProcess&) = delete;

    bool Ready() const { return m_ready; }
    pid_t Server() const { return m_server; }

    // Kills the server and waits until it is gone, its end of the FUSE
    // connection closed with it; true once it is.
    bool Kill()
    {
        if (m_server <= 0 || ::kill(m_server, SIGKILL) != 0 || ::waitpid(m_server, nullptr, 0) != m_server)
            return false;
        m_server = -1;
        return true;
    }

    // Sends the one-byte question and reads the answer's `size` bytes; false
    // when the server is gone.
    bool Ask(char question, void* answer, std::size_t size) const
    {
        return ::send(m_control, &question, 1, MSG_NOSIGNAL) == 1 && ReadAll(m_control, answer, size);
    }

private:
    pid_t m_server = -1;
    int m_control = -1;
    bool m_ready = false;
};

// The server's side, in the server child only.
class FuseServer {
public:
    virtual ~FuseServer() = default;

    // Mounts a file system of `type` on `mountPoint` (an empty folder) and
    // answers until the control socket or the connection ends.
    void Serve(const std::string& mountPoint, const char* type, int ready, int control)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        const std::string options = "fd=" + std::to_string(fuse) +
                                    ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                    ",group_id=" + std::to_string(::getgid());
        if (fuse < 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("vmtest", mountPoint.c_str(), type, MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            const char notReady = 0;
            (void)!::write(ready, &notReady, 1);
            ::close(ready);
            return;
        }
        Mounted(fuse, ready);
        ::close(ready);
        static char request[FUSE_MIN_READ_BUFFER + kMaxWrite];
        for (;;) {
            pollfd waits[2] = {{fuse, POLLIN, 0}, {control, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if ((waits[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(fuse, request, sizeof request);
                if (n >= static_cast<ssize_t>(sizeof(fuse_in_header))) Dispatch(fuse, request);
                continue;  // the kernel's questions first: a test's question waits for their answers
            }
            if (waits[0].revents != 0) break;  // the connection is gone
            if (waits[1].revents != 0) {
                char question = 0;
                if (::read(control, &question, 1) != 1) break;
                AnswerTest(control, question);
            }
        }
        ::close(fuse);
        Unmounted();
    }

protected:
    static constexpr std::uint32_t kMaxWrite = 4096;

    // Once mounted: writes the ready byte (1 at once unless overridden).
    virtual void Mounted(int fuse, int ready)
    {
        (void)fuse;
        const char yes = 1;
        (void)!::write(ready, &yes, 1);
    }
    // One request of the kernel beyond the setup and teardown ones.
    virtual void Answer(int fuse, const fuse_in_header& in, const char* body) = 0;
    // One question of the test; the answer goes to `control`.
    virtual void AnswerTest(int control, char question) = 0;
    // After the connection is closed.
    virtual void Unmounted() {}

    static void Reply(int fuse, const fuse_in_header& in, int error, const void* data = nullptr, std::size_t size = 0)
    {
        std::vector<char> out(sizeof(fuse_out_header) + (error == 0 ? size : 0));
        fuse_out_header header{};
        header.len = static_cast<std::uint32_t>(out.size());
        header.error = -error;
        header.unique = in.unique;
        std::memcpy(out.data(), &header, sizeof header);
        if (error == 0 && size != 0) std::memcpy(out.data() + sizeof header, data, size);
        (void)!::write(fuse, out.data(), out.size());
    }

private:
    void Dispatch(int fuse, const char* request)
    {
        fuse_in_header in{};
        std::memcpy(&in, request, sizeof in);
        const char* body = request + sizeof in;
        switch (in.opcode) {
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: return;  // no answer expected
        case FUSE_INIT: {
            fuse_init_in init{};
            std::memcpy(&init, body, sizeof init);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init.max_readahead;
            out.max_write = kMaxWrite;
            return Reply(fuse, in, 0, &out, sizeof out);
        }
        case FUSE_DESTROY: return Reply(fuse, in, 0);
        default: return Answer(fuse, in, body);
        }
    }
};

}  // namespace vmtest
