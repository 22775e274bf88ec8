// A file on a FUSE file system of the test's own, held open for writing by
// another process, whose server counts the attribute requests the kernel
// sends it about the file: whatever asks the file's file system about it
// shows in the count. A stalled network or FUSE mount would hold such a
// request for as long as it stalls; this one answers at once, so a test sees
// the question without hanging.
//
// The server is a child process with a mount namespace of its own, so the
// mount goes with it and nobody else sees it; the holder is its child. The
// test reaches the file through /proc/<server>/root. Mounting needs root (or
// CAP_SYS_ADMIN) and /dev/fuse: elsewhere Ready() is false.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace vmtest {

class FuseHeldFile {
public:
    // Mounts the file system on `mountPoint` (an empty folder) in the
    // server's namespace; the file in it is named "held".
    explicit FuseHeldFile(const std::string& mountPoint) : m_mountPoint(mountPoint)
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
            Serve(ready[1], control[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(control[1]);
        m_control = control[0];
        char held = 0;
        m_ready = m_server > 0 && ReadAll(ready[0], &held, 1) && held == 1;
        ::close(ready[0]);
    }
    ~FuseHeldFile()
    {
        if (m_control >= 0) ::close(m_control);  // the server ends at the end of its control socket
        if (m_server > 0) ::waitpid(m_server, nullptr, 0);
    }
    FuseHeldFile(const FuseHeldFile&) = delete;
    FuseHeldFile& operator=(const FuseHeldFile&) = delete;

    // Whether the file system is mounted and the file held for writing.
    bool Ready() const { return m_ready; }
    // The file's path as this process reaches it.
    std::string Path() const { return "/proc/" + std::to_string(m_server) + "/root" + m_mountPoint + "/held"; }

    // The attribute requests about the file so far; every request before
    // this call has been answered. UINT32_MAX when the server is gone.
    std::uint32_t AttributeRequests() const
    {
        const char ask = 'c';
        std::uint32_t count = 0;
        if (::send(m_control, &ask, 1, MSG_NOSIGNAL) != 1 || !ReadAll(m_control, &count, sizeof count))
            return UINT32_MAX;
        return count;
    }

private:
    static constexpr std::uint64_t kRoot = FUSE_ROOT_ID;
    static constexpr std::uint64_t kHeld = 2;

    static bool ReadAll(int fd, void* data, std::size_t size)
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

    static fuse_attr AttributesOf(std::uint64_t node)
    {
        fuse_attr attr{};
        attr.ino = node;
        attr.mode = node == kRoot ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        attr.nlink = node == kRoot ? 2 : 1;
        attr.uid = ::getuid();
        attr.gid = ::getgid();
        attr.blksize = 4096;
        return attr;
    }

    static void Reply(int fuse, const fuse_in_header& in, int error, const void* data = nullptr, std::size_t size = 0)
    {
        char out[sizeof(fuse_out_header) + 256];
        fuse_out_header header{};
        header.len = static_cast<std::uint32_t>(sizeof header + (error == 0 ? size : 0));
        header.error = -error;
        header.unique = in.unique;
        std::memcpy(out, &header, sizeof header);
        if (error == 0 && size != 0) std::memcpy(out + sizeof header, data, size);
        (void)!::write(fuse, out, header.len);
    }

    // One request of the kernel; the count of attribute requests about the
    // held file goes up before the answer.
    static void Answer(int fuse, const char* request, std::uint32_t& count)
    {
        fuse_in_header in{};
        std::memcpy(&in, request, sizeof in);
        const char* body = request + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            std::memcpy(&init, body, sizeof init);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init.max_readahead;
            out.max_write = 4096;
            Reply(fuse, in, 0, &out, sizeof out);
            return;
        }
        case FUSE_LOOKUP: {
            if (in.nodeid != kRoot || std::strcmp(body, "held") != 0) return Reply(fuse, in, ENOENT);
            fuse_entry_out out{};
            out.nodeid = kHeld;
            out.generation = 1;
            out.attr = AttributesOf(kHeld);
            return Reply(fuse, in, 0, &out, sizeof out);
        }
        case FUSE_GETATTR: {
            if (in.nodeid == kHeld) ++count;
            fuse_attr_out out{};
            out.attr = AttributesOf(in.nodeid);  // never cached: every look asks again
            return Reply(fuse, in, 0, &out, sizeof out);
        }
        case FUSE_OPEN: {
            fuse_open_out out{};
            out.fh = 1;
            return Reply(fuse, in, 0, &out, sizeof out);
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE:
        case FUSE_DESTROY: return Reply(fuse, in, 0);
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: return;  // no answer expected
        default: return Reply(fuse, in, ENOSYS);
        }
    }

    void Serve(int ready, int control) const
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const char notHeld = 0;
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        const std::string options = "fd=" + std::to_string(fuse) +
                                    ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                    ",group_id=" + std::to_string(::getgid());
        if (fuse < 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("vmtest", m_mountPoint.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            (void)!::write(ready, &notHeld, 1);
            return;
        }
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Only the server keeps the connection: when it closes it, every
            // request still open fails, the holder's last ones included.
            ::close(fuse);
            const char held = ::open((m_mountPoint + "/held").c_str(), O_WRONLY | O_CLOEXEC) >= 0 ? 1 : 0;
            (void)!::write(ready, &held, 1);
            for (;;) ::pause();
        }
        ::close(ready);
        static char request[FUSE_MIN_READ_BUFFER + 4096];
        std::uint32_t count = 0;
        for (;;) {
            pollfd waits[2] = {{fuse, POLLIN, 0}, {control, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if ((waits[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(fuse, request, sizeof request);
                if (n >= static_cast<ssize_t>(sizeof(fuse_in_header))) Answer(fuse, request, count);
                continue;  // the kernel's questions first: a test's question waits for their answers
            }
            if (waits[0].revents != 0) break;  // the connection is gone
            if (waits[1].revents != 0) {
                char ask = 0;
                if (::read(control, &ask, 1) != 1) break;
                (void)!::send(control, &count, sizeof count, MSG_NOSIGNAL);
            }
        }
        // Closing the connection first: a holder that is killed still
        // waits for the answer to the flush of its descriptor.
        ::close(fuse);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }

    std::string m_mountPoint;
    pid_t m_server = -1;
    int m_control = -1;
    bool m_ready = false;
};

}  // namespace vmtest
