// A file on a FUSE file system of the test's own, held open for writing by
// another process, whose server counts the attribute requests the kernel
// sends it about the file: whatever asks the file's file system about it
// shows in the count. A stalled network or FUSE mount would hold such a
// request for as long as it stalls; this one answers at once, so a test sees
// the question without hanging.
//
// The mount is the server's own (tests/support/TestFuseServer.h); the holder
// is the server's child. The test reaches the file through
// /proc/<server>/root. Where nothing can be mounted Ready() is false.
#pragma once

#include "tests/support/TestFuseServer.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <signal.h>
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
    explicit FuseHeldFile(const std::string& mountPoint) : m_mountPoint(mountPoint) {}

    // Whether the file system is mounted and the file held for writing.
    bool Ready() const { return m_process.Ready(); }
    // The file's path as this process reaches it.
    std::string Path() const
    {
        return "/proc/" + std::to_string(m_process.Server()) + "/root" + m_mountPoint + "/held";
    }

    // The attribute requests about the file so far; every request before
    // this call has been answered. UINT32_MAX when the server is gone.
    std::uint32_t AttributeRequests() const
    {
        std::uint32_t count = 0;
        return m_process.Ask('c', &count, sizeof count) ? count : UINT32_MAX;
    }

private:
    class Server : public FuseServer {
    public:
        explicit Server(const std::string& mountPoint) : m_mountPoint(mountPoint) {}

    protected:
        // The holder says whether the file is held: its open is answered by
        // the server, so it runs beside it.
        void Mounted(int fuse, int ready) override
        {
            m_holder = ::fork();
            if (m_holder == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // Only the server keeps the connection: when it closes it,
                // every request still open fails, the holder's last ones
                // included.
                ::close(fuse);
                const char held = ::open((m_mountPoint + "/held").c_str(), O_WRONLY | O_CLOEXEC) >= 0 ? 1 : 0;
                (void)!::write(ready, &held, 1);
                for (;;) ::pause();
            }
        }

        // The count of attribute requests about the held file goes up before
        // the answer.
        void Answer(int fuse, const fuse_in_header& in, const char* body) override
        {
            switch (in.opcode) {
            case FUSE_LOOKUP: {
                if (in.nodeid != kRoot || std::strcmp(body, "held") != 0) return Reply(fuse, in, ENOENT);
                fuse_entry_out out{};
                out.nodeid = kHeld;
                out.generation = 1;
                out.attr = AttributesOf(kHeld);
                return Reply(fuse, in, 0, &out, sizeof out);
            }
            case FUSE_GETATTR: {
                if (in.nodeid == kHeld) ++m_count;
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
            case FUSE_RELEASE: return Reply(fuse, in, 0);
            default: return Reply(fuse, in, ENOSYS);
            }
        }

        void AnswerTest(int control, char) override { (void)!::send(control, &m_count, sizeof m_count, MSG_NOSIGNAL); }

        // The connection is closed first: a holder that is killed still
        // waits for the answer to the flush of its descriptor.
        void Unmounted() override
        {
            if (m_holder <= 0) return;  // never kill(-1): that is every process
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
        }

    private:
        static constexpr std::uint64_t kRoot = FUSE_ROOT_ID;
        static constexpr std::uint64_t kHeld = 2;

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

        std::string m_mountPoint;
        pid_t m_holder = -1;
        std::uint32_t m_count = 0;
    };

    std::string m_mountPoint;
    FuseServerProcess m_process{
        [this](int ready, int control) { Server(m_mountPoint).Serve(m_mountPoint, "fuse", ready, control); }};
};

}  // namespace vmtest
