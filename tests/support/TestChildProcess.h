// Other processes for a test: one that runs a piece of the test under a
// deadline, so that a hang fails the test instead of holding it, and one
// that holds a file open the way another program would (no lock of ours).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vmtest {

// Runs `inChild` in a child process, which ends with the function's answer.
// A success when it answers true within the deadline; a failure when it
// answers false, throws, ends otherwise, or is still running at the deadline
// (it is killed then).
inline testing::AssertionResult FinishesInTime(const std::function<bool()>& inChild,
                                               std::chrono::seconds deadline = std::chrono::seconds(30))
{
    const pid_t child = ::fork();
    if (child < 0) return testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        // Nothing leaves the child but its answer: not an exception, which
        // would go on with the rest of the tests there.
        bool answer = false;
        try {
            answer = inChild();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(answer ? 0 : 1);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return testing::AssertionFailure() << "still running after " << deadline.count() << " s: it hangs";
    }
    if (waited != child) return testing::AssertionFailure() << "the child was not waited for";
    if (!WIFEXITED(status)) return testing::AssertionFailure() << "the child ended with status " << status;
    if (WEXITSTATUS(status) == 2) return testing::AssertionFailure() << "an exception left the child's work";
    if (WEXITSTATUS(status) != 0) return testing::AssertionFailure() << "the child answered false";
    return testing::AssertionSuccess();
}

// A child process that holds the file open with `flags` (O_WRONLY | O_APPEND
// is a shell's `exec 3>>file`, an editor's or a logger's) and takes no lock,
// until the object goes. Ends with the test process in any case.
class ChildHolder {
public:
    ChildHolder(const std::string& path, int flags)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            const char answer = fd >= 0 ? 1 : 0;
            (void)!::write(ready[1], &answer, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        ssize_t n = 0;
        do {
            n = ::read(ready[0], &answer, 1);
        } while (n < 0 && errno == EINTR);
        m_held = m_child > 0 && n == 1 && answer == 1;
        ::close(ready[0]);
    }
    ~ChildHolder()
    {
        if (m_child <= 0) return;
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    ChildHolder(const ChildHolder&) = delete;
    ChildHolder& operator=(const ChildHolder&) = delete;

    // Whether the child has the file open.
    bool Held() const { return m_held; }

private:
    pid_t m_child = -1;
    bool m_held = false;
};

}  // namespace vmtest
