// A folder on an ext4 file system of the test's own, made with 128-byte
// inodes: they leave no room for a birth time, so the file system tells
// none, as ext2 and ext3 do, while it keeps inode numbers and hands a freed
// one out again at once. Other layouts the ext4 driver mounts (ext2, ext4
// without extents) are made when asked for. The image lies in a file of the test's; a holder
// process attaches it to a free loop device that detaches itself once
// nothing uses it, and mounts it in a mount namespace of its own
// (TestMountNamespace.h), so the mount and the device go with that process.
// A test runs its checks there through Inside() or ThreadInside. It needs
// root, loop devices and mkfs.ext4: elsewhere Ready() is false and Reason()
// says what is missing, for the test to skip with.
#pragma once

#include "tests/support/TestFuseServer.h"
#include "tests/support/TestMountNamespace.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vmtest {

// How the file system is made: the mkfs program and its options (the image
// follows them), and what the reason for a skip calls it.
struct LoopFileSystemLayout {
    const char* program;
    std::vector<const char*> options;
    const char* what;
};

// ext4 with inodes too small for a birth time.
inline const LoopFileSystemLayout kExt4SmallInodes{"mkfs.ext4", {"-I", "128"}, "ext4 with 128-byte inodes"};

class LoopExt4Folder {
public:
    // Makes the file system in `image` (a new file's path) and mounts it on
    // `mountPoint` (an empty folder) in the holder's namespace.
    LoopExt4Folder(std::string image, std::string mountPoint, const LoopFileSystemLayout& layout = kExt4SmallInodes)
        : m_mountPoint(std::move(mountPoint))
    {
        if (::geteuid() != 0) {
            m_reason = "needs root to mount a loop device";
        } else if (!MakeFileSystem(image, layout)) {
            m_reason = std::string(layout.program) + " could not make " + layout.what;
        } else {
            m_holder.emplace([this, image](int ready, int control) { Hold(image, ready, control); });
            if (!m_holder->Ready()) m_reason = "no loop device could be attached and mounted here";
        }
    }

    bool Ready() const { return m_reason.empty(); }
    // Why the file system is not there.
    const std::string& Reason() const { return m_reason; }
    // The mounted folder, as Inside() reaches it.
    const std::string& Folder() const { return m_mountPoint; }

    std::string Inside(const std::function<std::string()>& checks) const
    {
        return InsideMountsOf(m_holder->Server(), checks);
    }

    class ThreadInside : public ThreadInMountsOf {
    public:
        explicit ThreadInside(const LoopExt4Folder& folder) : ThreadInMountsOf(folder.m_holder->Server()) {}
    };

private:
    static bool MakeFileSystem(const std::string& image, const LoopFileSystemLayout& layout)
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, 32 << 20) == 0;
        if (fd >= 0) ::close(fd);
        if (!sized) return false;
        // Built before the fork: the child only execs.
        std::vector<std::string> programs;
        for (const char* folder : {"", "/usr/sbin/", "/sbin/"})
            programs.push_back(folder + std::string(layout.program));
        std::vector<std::vector<const char*>> commands;
        for (const std::string& program : programs) {
            std::vector<const char*> argv{program.c_str(), "-q", "-F"};
            argv.insert(argv.end(), layout.options.begin(), layout.options.end());
            argv.push_back(image.c_str());
            argv.push_back(nullptr);
            commands.push_back(std::move(argv));
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            for (const std::vector<const char*>& argv : commands)
                ::execvp(argv.front(), const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A free loop device with the image on it, open, which detaches itself
    // once nothing holds it; -1 when none can be had.
    static int AttachLoop(const std::string& image, std::string& device)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        int loop = -1;
        // Another process may take the free device first.
        for (int attempt = 0; attempt < 8 && control >= 0 && backing >= 0 && loop < 0; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) break;
            device = "/dev/loop" + std::to_string(number);
            loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
            loop_config config{};
            config.fd = static_cast<std::uint32_t>(backing);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (loop >= 0 && ::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
                ::close(loop);
                loop = -1;
            }
        }
        if (backing >= 0) ::close(backing);
        if (control >= 0) ::close(control);
        return loop;
    }

    // In the holder: mounts, says whether it could, and holds the mount
    // until the test closes the control socket.
    void Hold(const std::string& image, int ready, int control)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        char mounted = 0;
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            std::string device;
            const int loop = AttachLoop(image, device);
            mounted =
                loop >= 0 && ::mount(device.c_str(), m_mountPoint.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr) == 0;
            if (loop >= 0) ::close(loop);
        }
        (void)!::write(ready, &mounted, 1);
        ::close(ready);
        for (char question = 0; mounted != 0;) {
            const ssize_t n = ::read(control, &question, 1);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    }

    std::string m_mountPoint;
    std::string m_reason;
    std::optional<FuseServerProcess> m_holder;
};

}  // namespace vmtest
