// A folder on an ext4 file system of the test's own, made with 128-byte
// inodes: they leave no room for a birth time, so the file system tells
// none, as ext2 and ext3 do, while it keeps inode numbers and hands a freed
// one out again at once. Other layouts the ext4 driver mounts (ext2, ext4
// without extents) are made when asked for. The image lies in a file of the test's; a holder
// process attaches it to a free loop device that detaches itself once
// nothing uses it, and mounts it in a mount namespace of its own
// (TestMountNamespace.h), so the mount and the device go with that process.
// A test runs its checks there through Inside() or ThreadInside. Once
// detached with nothing left open on it, the file system can be mounted
// again from another loop device (MountAgain), as a stick put back comes
// back as a new block device. It needs root, loop devices and mkfs.ext4:
// elsewhere Ready() is false and Reason() says what is missing, for the test
// to skip with.
#pragma once

#include "tests/support/TestFuseServer.h"
#include "tests/support/TestMountNamespace.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
    // `mountPoint` (an empty folder) in the holder's namespace. With
    // `roomBelow`, the loop device is one that many above the first free
    // one, so that MountAgain finds free ones below it too.
    LoopExt4Folder(std::string image, std::string mountPoint, const LoopFileSystemLayout& layout = kExt4SmallInodes,
                   int roomBelow = 0)
        : m_image(std::move(image)), m_mountPoint(std::move(mountPoint))
    {
        if (::geteuid() != 0) {
            m_reason = "needs root to mount a loop device";
        } else if (!MakeFileSystem(m_image, layout)) {
            m_reason = std::string(layout.program) + " could not make " + layout.what;
        } else {
            m_holder.emplace([this, roomBelow](int ready, int control) { Hold(roomBelow, ready, control); });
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

    // Mounts the file system on its folder again, in the holder's namespace,
    // from the first free loop device numbered above `was` (the loop device
    // it lay on), or the nearest free one below it; devices missing there
    // are added, and stay, unbound once the test is done, as those the
    // kernel adds do. The mount it was on must be gone (detached, nothing
    // open on it), so that no two mounts write the image. "" once mounted,
    // else what stood in the way.
    std::string MountAgain(dev_t was, bool above) const
    {
        if (::major(was) != kLoopMajor) return "the file system was not on a loop device";
        return Inside([&]() -> std::string {
            if (HoldsImage(was, m_image))
                return "the image is still on its loop device: the mount it was on is not gone";
            const int from = static_cast<int>(::minor(was));
            std::string device;
            const int loop = AttachLoop(m_image, device, above ? from + 1 : from - 1, above ? 1 : -1);
            if (loop < 0)
                return std::string("no free loop device ") + (above ? "above " : "below ") + std::to_string(from);
            const int error =
                ::mount(device.c_str(), m_mountPoint.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr) == 0 ? 0 : errno;
            ::close(loop);
            return error == 0 ? std::string() : "cannot mount " + device + ": " + std::strerror(error);
        });
    }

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

    static constexpr unsigned kLoopMajor = 7;

    // A free loop device with the image on it, open, which detaches itself
    // once nothing holds it; -1 when none can be had. Without `first`, the
    // one the kernel gives; with it, the first free one from that number on,
    // `step` apart, adding devices missing there.
    static int AttachLoop(const std::string& image, std::string& device, std::optional<int> first = std::nullopt,
                          int step = 1)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        int loop = -1;
        // Another process may take a free device first.
        for (int attempt = 0; attempt < (first ? 64 : 8) && control >= 0 && backing >= 0 && loop < 0; ++attempt) {
            const int number = first ? *first + attempt * step : ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) break;
            if (first) (void)::ioctl(control, LOOP_CTL_ADD, number);  // EEXIST where it is there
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

    // Whether the loop device still has the image on it (its backing file,
    // as sysfs names it).
    static bool HoldsImage(dev_t loop, const std::string& image)
    {
        char resolved[PATH_MAX];
        if (::realpath(image.c_str(), resolved) == nullptr) return false;
        const std::string backing = "/sys/dev/block/" + std::to_string(::major(loop)) + ":" +
                                    std::to_string(::minor(loop)) + "/loop/backing_file";
        const int fd = ::open(backing.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char name[PATH_MAX + 1] = {};
        const ssize_t n = ::read(fd, name, PATH_MAX);
        ::close(fd);
        return n > 0 && std::string(name, static_cast<std::size_t>(n)) == std::string(resolved) + "\n";
    }

    // In the holder: mounts, says whether it could, and holds the mount
    // until the test closes the control socket.
    void Hold(int roomBelow, int ready, int control)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        char mounted = 0;
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            std::optional<int> first;
            if (roomBelow > 0) {
                const int loops = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
                const int lowest = loops >= 0 ? ::ioctl(loops, LOOP_CTL_GET_FREE) : -1;
                if (loops >= 0) ::close(loops);
                if (lowest >= 0) first = lowest + roomBelow;
            }
            std::string device;
            const int loop = roomBelow > 0 && !first ? -1 : AttachLoop(m_image, device, first);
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

    std::string m_image;
    std::string m_mountPoint;
    std::string m_reason;
    std::optional<FuseServerProcess> m_holder;
};

}  // namespace vmtest
