// covers a whole server connection of the started transport: a client
// connects to its pipe, reads the server's greeting, sends the bytes (a
// request, frames, documents or anything else) and ends its sending. The
// server must greet every client it keeps, so it still listens after every
// input; a crash or a sanitizer report is a finding too.
//
// A server may close a connection before its greeting: when its greeting
// time-out passed first, as it does on a loaded machine, or when it refused
// the client. That is no finding; the client connects again until it is
// greeted. The waits for a greeting have no limit of their own, since the
// server's time-out ends every connection it does not greet: a server that
// stays connected and silent, or never greets again, hangs the run, and
// libFuzzer reports it as a time-out.
#include "tests/fuzz/FuzzTargets.h"

#include "platform/NamedPipe.h"
#include "tests/fuzz/FuzzTransport.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

constexpr int kWaitMs = 10000;
constexpr int kQuietMs = 100;

// poll() for one descriptor that a signal does not cut short: libFuzzer's
// alarm interrupts it, and the wait goes on for the time left; a negative
// wait has no limit. Whether the descriptor became ready.
bool WaitFor(pollfd& wait, int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        const int ready = poll(&wait, 1, waitMs < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(left, 0)));
        if (ready >= 0 || errno != EINTR) return ready == 1;
    }
}

// recv() or send() again when a signal interrupted it.
template <class Call>
ssize_t Uninterrupted(Call call)
{
    ssize_t done = 0;
    do {
        done = call();
    } while (done < 0 && errno == EINTR);
    return done;
}

// Sends what the server takes while reading its answers; false when the
// server ended the connection or stalled.
bool Exchange(int fd, const std::uint8_t* data, std::size_t size, std::string& received)
{
    std::size_t sent = 0;
    char buffer[4096];
    while (sent < size) {
        pollfd wait{fd, POLLIN | POLLOUT, 0};
        if (!WaitFor(wait, kWaitMs)) return false;
        if ((wait.revents & POLLIN) != 0) {
            const ssize_t got = Uninterrupted([&] { return recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT); });
            if (got <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(got));
        } else if ((wait.revents & POLLOUT) != 0) {
            const ssize_t put =
                Uninterrupted([&] { return send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL); });
            if (put <= 0) return false;
            sent += static_cast<std::size_t>(put);
        } else {
            return false;
        }
    }
    return true;
}

// Reads what the server sends until it ends the connection or stays quiet
// for the wait; whether it ended it.
bool ReadOn(int fd, int waitMs, std::string& received)
{
    char buffer[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (!WaitFor(wait, waitMs)) return false;
        const ssize_t got = Uninterrupted([&] { return recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT); });
        if (got <= 0) return true;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

enum class Greeting { kGreeted, kClosed, kOther };

// Reads until the server's first document is complete or the server ends
// the connection, however long that takes.
Greeting ReadGreeting(int fd, std::string& received)
{
    char buffer[4096];
    while (received.find("</Xml>") == std::string::npos) {
        pollfd wait{fd, POLLIN, 0};
        WaitFor(wait, -1);
        const ssize_t got = Uninterrupted([&] { return recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT); });
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) return Greeting::kClosed;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received.find("XmlRpcServer") != std::string::npos ? Greeting::kGreeted : Greeting::kOther;
}

}  // namespace

std::string VmFuzzConnection(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 18 || VmFuzzTransport() == nullptr) return {};
    int fd = -1;
    std::string received;
    Greeting greeting = Greeting::kClosed;
    while (greeting == Greeting::kClosed) {
        if (fd >= 0) close(fd);
        received.clear();
        DWORD connected = 0;
        // A connect that waits for room in the listener's backlog is cut
        // short by a signal too.
        while ((connected = vmplat::ConnectPipe(VmFuzzPipeName(), &fd)) == WSAEINTR) {
        }
        if (connected != 0) return "the server no longer listens";
        greeting = ReadGreeting(fd, received);
    }
    if (greeting == Greeting::kGreeted && Exchange(fd, data, size, received)) {
        shutdown(fd, SHUT_WR);
        // The answers, if any; a server that keeps the connection after the
        // client's end is passed over here.
        ReadOn(fd, kQuietMs, received);
    }
    close(fd);
    return greeting == Greeting::kGreeted ? "" : "the server did not greet the client";
}
