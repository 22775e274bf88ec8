// Reaching a file system that a test's child process mounted in a mount
// namespace of its own (TestFuseFatFolder.h, TestLoopExt4Folder.h), so that
// nobody else sees the mount and it goes with that process: checks run in a
// child process that enters the namespace, or, for checks that cannot run
// in a child (a window's), on the calling thread while it stays inside.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace vmtest {

// Runs the checks in a child process inside the mount namespace of the
// process `holder`; what they return is the failure ("" for none), and so is
// a child that ends otherwise.
inline std::string InsideMountsOf(pid_t holder, const std::function<std::string()>& checks)
{
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        std::string failure = "cannot enter the mount's namespace";
        const int ns = ::open(("/proc/" + std::to_string(holder) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns >= 0 && ::setns(ns, CLONE_NEWNS) == 0) {
            try {
                failure = checks();
            } catch (...) {
                failure = "the checks threw";
            }
        }
        (void)!::write(answer[1], failure.data(), failure.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string failure;
    char buffer[4096];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        failure.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(answer[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the checks ended abnormally";
    return failure;
}

// While it lives, the calling thread alone is in the mount namespace of the
// process `holder`, and so are the threads it starts meanwhile. The thread
// first takes a file system context of its own: a namespace admits only a
// thread that shares its context with none. The threads it starts inside
// share that context, and those the program keeps (a worker started at its
// first use) stay inside: to leave, the thread takes a context of its own
// again. Entered() is false when it could not go in.
class ThreadInMountsOf {
public:
    explicit ThreadInMountsOf(pid_t holder)
    {
        const int mount = ::open(("/proc/" + std::to_string(holder) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
        m_entered =
            m_home >= 0 && m_cwd >= 0 && mount >= 0 && ::unshare(CLONE_FS) == 0 && ::setns(mount, CLONE_NEWNS) == 0;
        if (mount >= 0) ::close(mount);
    }
    ~ThreadInMountsOf()
    {
        if (m_entered && ::unshare(CLONE_FS) == 0 && ::setns(m_home, CLONE_NEWNS) == 0) (void)!::fchdir(m_cwd);
        if (m_home >= 0) ::close(m_home);
        if (m_cwd >= 0) ::close(m_cwd);
    }
    ThreadInMountsOf(const ThreadInMountsOf&) = delete;
    ThreadInMountsOf& operator=(const ThreadInMountsOf&) = delete;

    bool Entered() const { return m_entered; }

private:
    int m_home = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    int m_cwd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool m_entered = false;
};

}  // namespace vmtest
