// Linked into every test program. When VM_TEST_WATCHDOG_SECONDS is set, a
// test that runs longer than that prints the stacks of all the program's
// threads (gdb in batch mode) and aborts, so a hang leaves in the log what
// each thread was waiting for before the test runner's own time-out kills
// the program without a word.
//
// The watch runs in a small process of its own, not in a thread: a thread
// would sit in every death test's fork, and a forked child that inherits a
// second thread's state can hang where the test expects it to go on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One message a test start or end; smaller than PIPE_BUF, so each write is
// whole.
struct Event {
    char armed = 0;
    char test[255] = {};
};

void Say(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

void PrintStacks(pid_t target)
{
    char pid[32];
    std::snprintf(pid, sizeof(pid), "%d", static_cast<int>(target));
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-p", pid, "-batch", "-nx", "-ex", "thread apply all bt", nullptr);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        Say("watchdog: no stacks (gdb could not be run)\n");
}

// The watching process: waits for events from the test program and ends
// when the program closes its end of the pipe.
[[noreturn]] void Watch(int events, pid_t target, int seconds)
{
    using Clock = std::chrono::steady_clock;
    Event current;
    Clock::time_point deadline{};
    for (;;) {
        int wait = -1;
        if (current.armed != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd entry{events, POLLIN, 0};
        const int ready = poll(&entry, 1, wait);
        if (ready < 0) continue;
        if (ready == 0) {
            char line[400];
            std::snprintf(line, sizeof(line), "\nwatchdog: %s has run longer than %d s; the stacks of all threads:\n",
                          current.test, seconds);
            Say(line);
            PrintStacks(target);
            kill(target, SIGABRT);
            _exit(0);
        }
        Event next;
        if (read(events, &next, sizeof(next)) != static_cast<ssize_t>(sizeof(next))) _exit(0);
        current = next;
        deadline = Clock::now() + std::chrono::seconds(seconds);
    }
}

class Watchdog : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(int events) : m_events(events) {}
    ~Watchdog() override { close(m_events); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void OnTestStart(const testing::TestInfo& test) override
    {
        Event event;
        event.armed = 1;
        std::snprintf(event.test, sizeof(event.test), "%s.%s", test.test_suite_name(), test.name());
        Send(event);
    }
    void OnTestEnd(const testing::TestInfo&) override { Send(Event{}); }

private:
    void Send(const Event& event) { (void)!write(m_events, &event, sizeof(event)); }

    int m_events;
};

const bool g_registered = [] {
    const char* text = std::getenv("VM_TEST_WATCHDOG_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    if (seconds <= 0) return false;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    const pid_t target = getpid();
    // Where only ancestors may trace, the debugger (a grandchild) must be let in.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t watcher = fork();
    if (watcher == 0) {
        close(pipeEnds[1]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != target) _exit(0);
        Watch(pipeEnds[0], target, seconds);
    }
    close(pipeEnds[0]);
    if (watcher < 0) {
        close(pipeEnds[1]);
        return false;
    }
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(pipeEnds[1]));
    return true;
}();

}  // namespace
