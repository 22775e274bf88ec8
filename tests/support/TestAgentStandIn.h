// The stand-in agent (tools/VmAgentStandIn) as the other process of a test:
// started by fork and exec with its standard input and output on pipes, it
// listens on the pipe NAME in VM_PIPE_DIR, prints "ready" and one line per
// request it serves, and stops when its input closes. Its standard error is
// the test's, or the file named.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vmtest {

class TestAgentStandIn {
public:
    TestAgentStandIn(const std::string& pipeName, std::vector<std::string> options,
                     const std::string& errorFile = std::string())
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        const std::string program = std::string(VM_TOOLS_DIR) + "/VmAgentStandIn";
        options.insert(options.begin(), {program, pipeName});
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            if (!errorFile.empty()) {
                const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (error >= 0) dup2(error, STDERR_FILENO);
            }
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& option : options) argv.push_back(option.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~TestAgentStandIn()
    {
        Stop();
        if (m_out >= 0) close(m_out);
    }
    TestAgentStandIn(const TestAgentStandIn&) = delete;
    TestAgentStandIn& operator=(const TestAgentStandIn&) = delete;

    // Whether the line came with no more than 60 s between two lines (the
    // lines before it are kept). A program starting under a sanitizer on a
    // busy machine can take tens of seconds.
    bool WaitFor(const std::string& line)
    {
        constexpr int kLineWaitMs = 60000;
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                const std::string next = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                m_lines.push_back(next);
                if (next == line) return true;
                continue;
            }
            pollfd more{m_out, POLLIN, 0};
            char chunk[256];
            if (m_out < 0 || poll(&more, 1, kLineWaitMs) != 1) return false;
            const ssize_t got = read(m_out, chunk, sizeof(chunk));
            if (got <= 0) return false;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Every line read so far.
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Ends it at once, as a crash would.
    void Kill()
    {
        if (m_pid > 0) kill(m_pid, SIGKILL);
    }
    // Closes its input and waits for it; its exit code.
    int Stop()
    {
        if (m_in >= 0) close(m_in);
        m_in = -1;
        if (m_pid <= 0) return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

}  // namespace vmtest
