// A folder that is an overlay file system of the test's own, as a live
// session's home is: a tmpfs holding its upper and work folders over a lower
// folder of the test's, which lies on another file system, mounted without
// xino. There a folder tells the overlay's device number, a file written
// there another one (the upper layer's) and a file of the lower layer a third;
// a folder's inode number changes once the kernel drops its cached entry. A
// holder process mounts the tmpfs on the folder and the overlay over it, in a
// mount namespace of its own (TestMountNamespace.h), so that nobody else sees
// either and both go with that process; the tmpfs, hidden beneath the
// overlay, is reached by nothing but the overlay. A test runs its checks there
// through Inside() or ThreadInside. It needs root and overlayfs: elsewhere
// Ready() is false and Reason() says what is missing, for the test to skip
// with.
#pragma once

#include "tests/support/TestFuseServer.h"
#include "tests/support/TestMountNamespace.h"
#include "tests/support/TestScratchFolder.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vmtest {

class OverlayFolder {
public:
    // Mounts the overlay of a new tmpfs over `lower` (a folder) on
    // `mountPoint` (an empty folder) in the holder's namespace. What `lower`
    // holds by then is the lower layer's.
    OverlayFolder(std::string lower, std::string mountPoint)
        : m_lower(std::move(lower)),
          m_mountPoint(std::move(mountPoint)),
          m_upper(m_mountPoint + "/upper"),
          m_work(m_mountPoint + "/work"),
          // The layers lie on two file systems, and xino is off as a live
          // session's overlay has it, so that nothing hides their numbers.
          m_options("lowerdir=" + m_lower + ",upperdir=" + m_upper + ",workdir=" + m_work + ",xino=off")
    {
        if (::geteuid() != 0) {
            m_reason = "needs root to mount an overlay";
        } else if ((m_lower + m_mountPoint).find_first_of(",:\\") != std::string::npos) {
            m_reason = "the overlay's options cannot name " + m_lower + " and " + m_mountPoint;
        } else {
            m_holder.emplace([this](int ready, int control) { Hold(ready, control); });
            if (!m_holder->Ready()) m_reason = "no overlay of a tmpfs over " + m_lower + " could be mounted here";
        }
    }
    OverlayFolder(const OverlayFolder&) = delete;
    OverlayFolder& operator=(const OverlayFolder&) = delete;

    bool Ready() const { return m_reason.empty(); }
    // Why the overlay is not there.
    const std::string& Reason() const { return m_reason; }
    // The overlay's folder, as Inside() reaches it.
    const std::string& Folder() const { return m_mountPoint; }
    std::string Path(const std::string& relative) const { return m_mountPoint + "/" + relative; }
    // The lower layer's folder, as everyone reaches it.
    const std::string& Lower() const { return m_lower; }
    // The process whose mount namespace holds the overlay.
    pid_t Holder() const { return m_holder ? m_holder->Server() : -1; }

    std::string Inside(const std::function<std::string()>& checks) const
    {
        return InsideMountsOf(m_holder->Server(), checks);
    }

    class ThreadInside : public ThreadInMountsOf {
    public:
        explicit ThreadInside(const OverlayFolder& folder) : ThreadInMountsOf(folder.m_holder->Server()) {}
    };

private:
    // In the holder: mounts, says whether it could, and holds the namespace
    // until the test closes the control socket.
    void Hold(int ready, int control) const
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const char mounted =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("vmtest", m_mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0 &&
            ::mkdir(m_upper.c_str(), 0755) == 0 && ::mkdir(m_work.c_str(), 0755) == 0 &&
            ::mount("overlay", m_mountPoint.c_str(), "overlay", MS_NOSUID | MS_NODEV, m_options.c_str()) == 0;
        (void)!::write(ready, &mounted, 1);
        ::close(ready);
        for (char question = 0; mounted != 0;) {
            const ssize_t n = ::read(control, &question, 1);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    }

    std::string m_lower;
    std::string m_mountPoint;
    // The tmpfs's folders, which the overlay hides, and the overlay's
    // options, made before the holder is forked.
    std::string m_upper;
    std::string m_work;
    std::string m_options;
    std::string m_reason;
    std::optional<FuseServerProcess> m_holder;
};

// A live session's home in a scratch folder of its own: the overlay "home"
// over the folder "lower", which holds a folder and a file as a live image
// brings them ("Old/old.txt").
class ScratchOverlay {
public:
    explicit ScratchOverlay(const char* prefix) : m_scratch(prefix), m_overlay(MakeLower(m_scratch), m_scratch / "home")
    {}

    const TestScratchFolder& Scratch() const { return m_scratch; }
    const OverlayFolder& Overlay() const { return m_overlay; }

private:
    // The lower folder with its contents, and the empty folder to mount on.
    static std::string MakeLower(const TestScratchFolder& scratch)
    {
        const std::string lower = scratch / "lower";
        for (const std::string& folder : {lower, lower + "/Old", scratch / "home"}) ::mkdir(folder.c_str(), 0755);
        std::ofstream(lower + "/Old/old.txt") << "the lower layer's";
        return lower;
    }

    TestScratchFolder m_scratch;
    OverlayFolder m_overlay;
};

}  // namespace vmtest
