// A folder on a file system of the test's own, by default ext4 made with
// 128-byte inodes: they leave no room for a birth time, so the file system
// tells none, as ext2 and ext3 do, while it keeps inode numbers and hands a
// freed one out again at once. Other layouts the ext4 driver mounts (ext2,
// ext4 without extents) are made when asked for, and so is exFAT, which a
// FUSE driver program serves. The image lies in a file of the test's; a
// holder process attaches it to a free loop device that detaches itself
// once nothing uses it, and mounts it in a mount namespace of its own
// (TestMountNamespace.h), so the mount and the device go with that process.
// A FUSE driver runs in the foreground as the holder's child: it ends as its
// file system goes, or is killed as the holder ends, so that neither a
// driver nor a loop device outlives the folder. A test runs its checks there
// through Inside() or ThreadInside. Once detached with nothing left open on
// it, the file system can be mounted again from another loop device, or the
// same one once it is free (MountAgain), as a stick put back comes back as a
// new block device; no other test's file system takes a number the holder
// attached while it lives. It needs root, loop devices and the layout's
// programs: elsewhere Ready() is false and Reason() says what is missing,
// for the test to skip with.
#pragma once

#include "tests/support/TestFuseServer.h"
#include "tests/support/TestMountNamespace.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/loop.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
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
    // The FUSE driver program that mounts it, run as `driver -d device
    // folder`: "-d" keeps it in the foreground, the child of whoever started
    // it. Without one, the file system is one of the ext family, made by
    // mke2fs (as mkfs.ext*) and mounted by the kernel's ext4 driver.
    const char* fuseDriver = nullptr;
    // The program that gives the file system a volume serial number of its
    // own once it is made, run as `tool -I 0xSERIAL image`, where the maker
    // draws it from the clock: mkfs.exfat gives images made within moments
    // of each other the same serial now and then, and another stick must
    // not be taken for the one whose serial it happened to get.
    const char* serialTool = nullptr;
};

// ext4 with inodes too small for a birth time.
inline const LoopFileSystemLayout kExt4SmallInodes{"mkfs.ext4", {"-I", "128"}, "ext4 with 128-byte inodes"};
// exFAT, as sticks come from the shop, served by the FUSE driver program.
inline const LoopFileSystemLayout kExfatOverFuse{"mkfs.exfat", {}, "exFAT over FUSE", "mount.exfat-fuse", "tune.exfat"};

// Where a file system mounted again lies against the loop device it was on:
// on the first free device numbered above it, the nearest free one below,
// or on that device itself once it is free again.
enum class LoopNumber { Above, Below, Same };

class LoopExt4Folder {
public:
    // Makes the file system in `image` (a new file's path) and mounts it on
    // `mountPoint` (an empty folder) in the holder's namespace. With
    // `roomBelow`, the loop device is one that many above the first free
    // one, so that MountAgain finds free ones below it too.
    LoopExt4Folder(std::string image, std::string mountPoint, const LoopFileSystemLayout& layout = kExt4SmallInodes,
                   int roomBelow = 0)
        : m_image(std::move(image)), m_mountPoint(std::move(mountPoint)), m_layout(layout)
    {
        int requests[2];
        if (::geteuid() != 0) {
            m_reason = "needs root to mount a loop device";
        } else if (!MakeFileSystem(m_image, m_layout)) {
            m_reason = std::string(layout.program) + " could not make " + layout.what;
        } else if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, requests) != 0) {
            m_reason = "no socket to ask the holder with";
        } else {
            const int testEnd = requests[0];
            const int holderEnd = requests[1];
            m_holder.emplace([this, roomBelow, testEnd, holderEnd](int ready, int control) {
                ::close(testEnd);
                Hold(roomBelow, ready, control, holderEnd);
            });
            ::close(holderEnd);
            m_requests = testEnd;
            if (!m_holder->Ready())
                m_reason =
                    layout.fuseDriver == nullptr
                        ? "no loop device could be attached and mounted here"
                        : std::string("no loop device could be attached here and mounted by ") + layout.fuseDriver;
        }
    }
    ~LoopExt4Folder()
    {
        if (m_requests >= 0) ::close(m_requests);
    }
    LoopExt4Folder(const LoopExt4Folder&) = delete;
    LoopExt4Folder& operator=(const LoopExt4Folder&) = delete;

    bool Ready() const { return m_reason.empty(); }
    // Why the file system is not there.
    const std::string& Reason() const { return m_reason; }
    // The mounted folder, as Inside() reaches it.
    const std::string& Folder() const { return m_mountPoint; }
    const LoopFileSystemLayout& Layout() const { return m_layout; }

    std::string Inside(const std::function<std::string()>& checks) const
    {
        return InsideMountsOf(m_holder->Server(), checks);
    }

    class ThreadInside : public ThreadInMountsOf {
    public:
        explicit ThreadInside(const LoopExt4Folder& folder) : ThreadInMountsOf(folder.m_holder->Server()) {}
    };

    // Mounts the file system, or the one in `image` (of the same layout, see
    // MakeImage), on its folder again, in the holder's namespace, from a loop
    // device `where` against `was` (the loop device it lay on); devices
    // missing there are added, and stay, unbound once the test is done, as
    // those the kernel adds do. The mount it was on must be gone (detached,
    // nothing open on it), so that no two mounts write one image: the image
    // must leave `was`, or for the same number `was` must be free, within
    // kWait. `layout`, where given, is the other image's, when it is of
    // another kind: one of the layouts defined at namespace scope, which the
    // holder, a fork of the test, has at the same place. "" once mounted,
    // else what stood in the way.
    std::string MountAgain(dev_t was, LoopNumber where, const std::string& image = std::string(),
                           const LoopFileSystemLayout* layout = nullptr) const
    {
        if (::major(was) != kLoopMajor) return "the file system was not on a loop device";
        return Ask({Asked::MountAgain, where, static_cast<int>(::minor(was)), layout}, image.empty() ? m_image : image);
    }

    // The FUSE driver that serves the folder now is killed, as a driver
    // that crashed: its mount stays, every call that reaches the driver
    // fails (ENOTCONN), and the kernel answers for a while from what the
    // driver told it (a second, as the exFAT driver leaves its entries and
    // attributes). "" once the driver has ended, else why not.
    std::string KillDriver() const { return Ask({Asked::KillDriver, LoopNumber::Same, 0, nullptr}, std::string()); }

    // Makes another file system of the layout in `image` (a new file's
    // path) holding copies of what the folder `contentsFolder` holds, its
    // folders and files by the same names, without mounting it anywhere the
    // caller sees. It has an identity of its own (UUID, volume serial), as
    // another stick has. mke2fs copies the folder itself; an exFAT file
    // system is mounted for the copy in a mount namespace of a child of its
    // own, and unmounted before it returns. False when it could not be made.
    static bool MakeImage(const std::string& image, const LoopFileSystemLayout& layout,
                          const std::string& contentsFolder)
    {
        if (layout.fuseDriver == nullptr) return MakeFileSystem(image, layout, contentsFolder);
        std::string mountPoint = image + ".copying-XXXXXX";
        if (!MakeFileSystem(image, layout) || ::mkdtemp(mountPoint.data()) == nullptr) return false;
        const pid_t child = ::fork();
        if (child == 0) ::_exit(CopyInto(image, layout, contentsFolder, mountPoint) ? 0 : 1);
        int status = 0;
        const bool copied =
            child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::rmdir(mountPoint.c_str());
        return copied;
    }

private:
    using Clock = std::chrono::steady_clock;

    static constexpr unsigned kLoopMajor = 7;
    // How long a loop device is waited for to be let go of, or a FUSE driver
    // to serve its mount: far beyond what either takes.
    static constexpr std::chrono::seconds kWait{10};

    enum class Asked { MountAgain, KillDriver };

    // What the test asks the holder, followed by the image's path where it
    // mounts again.
    struct Request {
        Asked asked;
        LoopNumber where;
        int was;
        // Null for the folder's own layout.
        const LoopFileSystemLayout* layout;
    };

    // Asks the holder, and waits for its answer: "" once done, else why not.
    std::string Ask(const Request& request, const std::string& image) const
    {
        std::string message(reinterpret_cast<const char*>(&request), sizeof request);
        message += image;
        if (::send(m_requests, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
            return "the holder is gone";
        char answer[4096];
        ssize_t n = 0;
        do {
            n = ::recv(m_requests, answer, sizeof answer, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 1) return "the holder is gone";
        return std::string(answer + 1, static_cast<std::size_t>(n - 1));
    }

    static void Pause()
    {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }

    // Starts the program (found on the PATH, else in /usr/sbin or /sbin,
    // which a PATH may leave out) with `arguments`, reading nothing and its
    // output thrown away; with `tied`, it is killed as the calling process
    // ends. The child's id, or -1.
    static pid_t Start(const char* program, const std::vector<std::string>& arguments, bool tied)
    {
        // Built before the fork: the child only execs.
        std::vector<std::string> programs;
        for (const char* folder : {"", "/usr/sbin/", "/sbin/"}) programs.push_back(folder + std::string(program));
        std::vector<const char*> argv{program};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            if (tied && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)) ::_exit(127);
            const int quiet = ::open("/dev/null", O_RDWR);
            ::dup2(quiet, STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            for (const std::string& path : programs) {
                argv.front() = path.c_str();
                ::execvp(argv.front(), const_cast<char* const*>(argv.data()));
            }
            ::_exit(127);
        }
        return child;
    }

    // Makes the file system in a new 32 MiB file, mke2fs's holding copies of
    // what `contentsFolder` holds when one is given.
    static bool MakeFileSystem(const std::string& image, const LoopFileSystemLayout& layout,
                               const std::string& contentsFolder = std::string())
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, 32 << 20) == 0;
        if (fd >= 0) ::close(fd);
        if (!sized) return false;
        std::vector<std::string> arguments;
        // mke2fs asks before it writes over anything but a block device.
        if (layout.fuseDriver == nullptr) arguments = {"-q", "-F"};
        arguments.insert(arguments.end(), layout.options.begin(), layout.options.end());
        if (!contentsFolder.empty()) arguments.insert(arguments.end(), {"-d", contentsFolder});
        arguments.push_back(image);
        if (!Run(layout.program, arguments)) return false;
        if (layout.serialTool == nullptr) return true;
        // Drawn at random: two images in four thousand million share one.
        std::random_device random;
        std::uint32_t serial = 0;
        while (serial == 0) serial = static_cast<std::uint32_t>(random());
        char hex[11];
        std::snprintf(hex, sizeof hex, "0x%08x", serial);
        return Run(layout.serialTool, {"-I", hex, image});
    }

    // Runs the program to its end; whether it ended well.
    static bool Run(const char* program, const std::vector<std::string>& arguments)
    {
        const pid_t child = Start(program, arguments, false);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A free loop device with the image on it, open, which detaches itself
    // once nothing holds it; -1 when none can be had. Without `first`, the
    // first free one from the one the kernel gives on; with it, the first
    // free one from that number on, `step` apart, adding devices missing
    // there. A number another process holds (HoldLoopNumber) is passed by.
    static int AttachLoop(const std::string& image, std::string& device, std::optional<int> first = std::nullopt,
                          int step = 1)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        int loop = -1;
        const int from = !first && control >= 0 ? ::ioctl(control, LOOP_CTL_GET_FREE) : first.value_or(-1);
        // Another process may take a free device first.
        for (int attempt = 0; attempt < 64 && from >= 0 && control >= 0 && backing >= 0 && loop < 0; ++attempt) {
            const int number = from + attempt * step;
            if (number < 0) break;
            const bool heldBefore = LoopNumbersHeld().contains(number);
            if (!heldBefore && !HoldLoopNumber(number)) continue;
            loop = BindLoop(control, backing, number, device);
            if (loop < 0 && !heldBefore) LetGoOfLoopNumber(number);
        }
        if (backing >= 0) ::close(backing);
        if (control >= 0) ::close(control);
        return loop;
    }

    // The image on loop device `number` itself, open, once that is free
    // before the deadline: a device let go of last may still be running
    // down, and is busy until it has. -1 when it never was.
    static int AttachLoopAt(const std::string& image, int number, std::string& device, Clock::time_point deadline)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        int loop = -1;
        while (control >= 0 && backing >= 0 && (loop = BindLoop(control, backing, number, device)) < 0 &&
               errno == EBUSY && Clock::now() < deadline)
            Pause();
        if (backing >= 0) ::close(backing);
        if (control >= 0) ::close(control);
        return loop;
    }

    // The loop device numbers this process holds, each by a socket bound to
    // a name of its own in the abstract namespace, which the kernel frees as
    // the process ends, however it ends. A holder keeps every number it
    // attached while it lives: between a stick's pull and its put-back as
    // the same device, the device is free, and a stick of a test running
    // beside would otherwise take it (one made with room below takes the
    // same number as soon as the pull lets it go). Only forks of a test hold
    // any, each of them one thread.
    static std::map<int, int>& LoopNumbersHeld()
    {
        static std::map<int, int> held;
        return held;
    }

    // Whether the number is now held by this process: false where another
    // holds it.
    static bool HoldLoopNumber(int number)
    {
        const int name = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (name < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The leading NUL puts the name in the abstract namespace.
        const int length =
            std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "vmtest-loop-number-%d", number);
        const auto size =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
        if (::bind(name, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
            ::close(name);
            return false;
        }
        LoopNumbersHeld().emplace(number, name);
        return true;
    }

    static void LetGoOfLoopNumber(int number)
    {
        const auto held = LoopNumbersHeld().find(number);
        if (held == LoopNumbersHeld().end()) return;
        ::close(held->second);
        LoopNumbersHeld().erase(held);
    }

    // Binds `backing` to loop device `number`, added when missing, to detach
    // itself once nothing holds it: the device open, else -1 with errno
    // saying why (EBUSY where it is bound).
    static int BindLoop(int control, int backing, int number, std::string& device)
    {
        (void)::ioctl(control, LOOP_CTL_ADD, number);  // EEXIST where it is there
        device = "/dev/loop" + std::to_string(number);
        const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) return -1;
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0) return loop;
        const int error = errno;
        ::close(loop);
        errno = error;
        return -1;
    }

    // The loop device's backing file as sysfs names it ("" while it has
    // none), ending in a line break.
    static std::string BackingFile(dev_t loop)
    {
        const std::string backing = "/sys/dev/block/" + std::to_string(::major(loop)) + ":" +
                                    std::to_string(::minor(loop)) + "/loop/backing_file";
        const int fd = ::open(backing.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::string();
        char name[PATH_MAX + 1] = {};
        const ssize_t n = ::read(fd, name, PATH_MAX);
        ::close(fd);
        return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
    }

    // Whether the loop device still has the image on it.
    static bool HoldsImage(dev_t loop, const std::string& image)
    {
        char resolved[PATH_MAX];
        if (::realpath(image.c_str(), resolved) == nullptr) return false;
        return BackingFile(loop) == std::string(resolved) + "\n";
    }

    // Mounts the file system on `device` on `folder`: through mount(2), or
    // by the layout's FUSE driver, started as a child of the calling process
    // (added to `drivers`) that serves the mount until it goes and is killed
    // as that process ends. "" once the folder shows the file system, else
    // why not.
    static std::string Mount(const std::string& device, const std::string& folder, const LoopFileSystemLayout& layout,
                             std::vector<pid_t>& drivers)
    {
        if (layout.fuseDriver == nullptr) {
            const int error =
                ::mount(device.c_str(), folder.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr) == 0 ? 0 : errno;
            return error == 0 ? std::string() : "cannot mount " + device + ": " + std::strerror(error);
        }
        struct stat node {};
        if (::stat(device.c_str(), &node) != 0) return "no " + device;
        const pid_t driver = Start(layout.fuseDriver, {"-d", device, folder}, true);
        if (driver < 0) return std::string("cannot start ") + layout.fuseDriver;
        drivers.push_back(driver);
        // The driver mounts before it serves: the folder tells the device's
        // number once it does, and the driver answers for it.
        for (const Clock::time_point deadline = Clock::now() + kWait;;) {
            struct stat there {};
            if (::stat(folder.c_str(), &there) == 0 && there.st_dev == node.st_rdev) return std::string();
            if (::waitpid(driver, nullptr, WNOHANG) == driver) {
                drivers.pop_back();
                return std::string(layout.fuseDriver) + " could not mount " + device;
            }
            if (Clock::now() >= deadline)
                return std::string(layout.fuseDriver) + " did not mount " + device + " in time";
            Pause();
        }
    }

    // In MakeImage's child: mounts the image in a namespace of its own, copies
    // the folder's contents there, and unmounts it, its driver ended.
    static bool CopyInto(const std::string& image, const LoopFileSystemLayout& layout,
                         const std::string& contentsFolder, const std::string& mountPoint)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        std::string device;
        const int loop = AttachLoop(image, device);
        if (loop < 0) return false;
        std::vector<pid_t> drivers;
        const bool mounted = Mount(device, mountPoint, layout, drivers).empty();
        ::close(loop);
        std::error_code error;
        if (mounted) std::filesystem::copy(contentsFolder, mountPoint, std::filesystem::copy_options::recursive, error);
        // Told the file system goes, the driver writes everything out and
        // ends; one that cannot be told is killed.
        const bool unmounted = mounted && ::umount2(mountPoint.c_str(), 0) == 0;
        bool ended = true;
        for (const pid_t driver : drivers) {
            if (!unmounted) ::kill(driver, SIGKILL);
            int status = 0;
            ended = ::waitpid(driver, &status, 0) == driver && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ended;
        }
        return unmounted && !error && ended;
    }

    // In the holder: mounts, says whether it could, and mounts again as the
    // test asks, until the test closes the control socket. The FUSE drivers
    // it started whose file systems went have ended; it reaps them as the
    // test asks, and kills the rest as it ends.
    void Hold(int roomBelow, int ready, int control, int requests) const
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::vector<pid_t> drivers;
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
            mounted = loop >= 0 && Mount(device, m_mountPoint, m_layout, drivers).empty();
            if (loop >= 0) ::close(loop);
        }
        (void)!::write(ready, &mounted, 1);
        ::close(ready);
        while (mounted != 0) {
            pollfd waits[2] = {{control, POLLIN, 0}, {requests, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (waits[0].revents != 0) {
                char question = 0;
                const ssize_t n = ::read(control, &question, 1);
                if (n == 0 || (n < 0 && errno != EINTR)) break;
            }
            if (waits[1].revents != 0 && !Answer(requests, drivers)) break;
        }
        // A driver left serves a mount still, or one it can no longer reach:
        // killed, not asked to end, as asked it would unmount whatever lies
        // on the folder by then.
        for (const pid_t driver : drivers) {
            ::kill(driver, SIGKILL);
            ::waitpid(driver, nullptr, 0);
        }
    }

    // In the holder: answers the test's request; false once the test's end
    // is closed.
    bool Answer(int requests, std::vector<pid_t>& drivers) const
    {
        char message[sizeof(Request) + PATH_MAX];
        const ssize_t n = ::recv(requests, message, sizeof message, 0);
        if (n < 0 && errno == EINTR) return true;
        if (n < static_cast<ssize_t>(sizeof(Request))) return false;
        Request request{};
        std::memcpy(&request, message, sizeof request);
        const std::string image(message + sizeof request, static_cast<std::size_t>(n) - sizeof request);
        std::erase_if(drivers, [](pid_t driver) { return ::waitpid(driver, nullptr, WNOHANG) == driver; });
        // A first byte, so that no answer is empty: an empty message reads
        // as the end.
        const std::string answer = "=" + (request.asked == Asked::KillDriver
                                              ? KillDriversHere(drivers)
                                              : MountAgainHere(request.where, request.was, image,
                                                               request.layout ? *request.layout : m_layout, drivers));
        return ::send(requests, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
    }

    // In the holder: KillDriver's work. Only the driver serving the folder
    // now is left: those of mounts gone before have ended.
    static std::string KillDriversHere(std::vector<pid_t>& drivers)
    {
        if (drivers.empty()) return "no FUSE driver serves the folder";
        for (const pid_t driver : drivers) {
            ::kill(driver, SIGKILL);
            ::waitpid(driver, nullptr, 0);
        }
        drivers.clear();
        return std::string();
    }

    // In the holder: MountAgain's work.
    std::string MountAgainHere(LoopNumber where, int was, const std::string& image, const LoopFileSystemLayout& layout,
                               std::vector<pid_t>& drivers) const
    {
        // The pulled mount lets go of its device as the last thing open on
        // it is closed, and a FUSE driver only once it has written everything
        // out: a moment after the pull, which is waited for.
        const dev_t old = ::makedev(kLoopMajor, static_cast<unsigned>(was));
        const Clock::time_point deadline = Clock::now() + kWait;
        const auto released = [&] {
            return where == LoopNumber::Same ? BackingFile(old).empty() : !HoldsImage(old, image);
        };
        while (!released()) {
            if (Clock::now() >= deadline) {
                const std::string backing = BackingFile(old);
                return where == LoopNumber::Same
                           ? "loop device " + std::to_string(was) + " still holds an image (" +
                                 backing.substr(0, backing.find('\n')) + "): the mount it was on is not gone"
                           : "the image is still on its loop device: the mount it was on is not gone";
            }
            Pause();
        }
        std::string device;
        const bool above = where == LoopNumber::Above;
        const int loop = where == LoopNumber::Same
                             ? AttachLoopAt(image, was, device, deadline)
                             : AttachLoop(image, device, above ? was + 1 : was - 1, above ? 1 : -1);
        if (loop < 0)
            return std::string(where == LoopNumber::Same ? "loop device "
                               : above                   ? "no free loop device above "
                                                         : "no free loop device below ") +
                   std::to_string(was) + (where == LoopNumber::Same ? " could not be had again" : "");
        std::string failure = Mount(device, m_mountPoint, layout, drivers);
        ::close(loop);
        return failure;
    }

    std::string m_image;
    std::string m_mountPoint;
    LoopFileSystemLayout m_layout;
    std::string m_reason;
    int m_requests = -1;
    std::optional<FuseServerProcess> m_holder;
};

}  // namespace vmtest
