// Linked into every test program. When VM_TEST_WATCHDOG_SECONDS is set, a
// test that runs longer than that prints the stacks of all the program's
// threads (gdb in batch mode) and aborts, so a hang leaves in the log what
// each thread was waiting for before the test runner's own time-out kills
// the program without a word.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class Watchdog : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(int seconds) : m_limit(seconds), m_thread([this] { Watch(); }) {}
    ~Watchdog() override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void OnTestStart(const testing::TestInfo& test) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_test = std::string(test.test_suite_name()) + "." + test.name();
            m_deadline = Clock::now() + m_limit;
            m_armed = true;
        }
        m_changed.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_armed = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_quit) {
            if (!m_armed) {
                m_changed.wait(lock);
            } else if (Clock::now() < m_deadline) {
                m_changed.wait_until(lock, m_deadline);
            } else {
                std::fprintf(stderr, "\nwatchdog: %s has run longer than %lld s; the stacks of all threads:\n",
                             m_test.c_str(), static_cast<long long>(m_limit.count()));
                PrintStacks();
                std::abort();
            }
        }
    }

    static void PrintStacks()
    {
        std::fflush(nullptr);
        const std::string pid = std::to_string(getpid());
        // Where only ancestors may trace, the debugger must be let in.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr);
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
            std::fprintf(stderr, "watchdog: no stacks (gdb could not be run)\n");
    }

    const std::chrono::seconds m_limit;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_test;
    Clock::time_point m_deadline;
    bool m_armed = false;
    bool m_quit = false;
    std::thread m_thread;
};

const bool g_registered = [] {
    const char* text = std::getenv("VM_TEST_WATCHDOG_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    if (seconds > 0) testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(seconds));
    return seconds > 0;
}();

}  // namespace
