/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal Received by using a self-pipe. The handler
 * writes the signal number as one byte into a non-blocking pipe. A socket notifier on the read end
 * then emits Received on the thread of the object's event loop. The write end is shared through an
 * atomic so that the handler can read it.
 */
#include "VaultionproMobile/system/VmTerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Every number listed here fits in the one byte the handler writes.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_writeEnd{-1};

void OnSignal(int signalNumber)
{
    // errno is saved because write may change it underneath the interrupted code.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to close; nothing is lost.
    if (fd >= 0 && ::write(fd, &number, 1) < 0) errno = savedErrno;
    errno = savedErrno;
}

}  // namespace

CVmTerminationSignals::CVmTerminationSignals(QObject* parent) : QObject(parent)
{
    // If the pipe cannot be made, no handler is installed and the signals keep their previous
    // action.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CVmTerminationSignals::ReadPipe);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
}

CVmTerminationSignals::~CVmTerminationSignals()
{
    // The default actions are restored and the write end cleared before the pipe closes, so a late
    // signal does not write to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
    g_writeEnd = -1;
    m_notifier.reset();
    for (const int fd : m_pipe) {
        if (fd >= 0) ::close(fd);
    }
}

// Reads until the pipe is empty, since several signals may arrive before the notifier fires. The
// non-blocking read fails once no bytes are left, which ends the loop.
void CVmTerminationSignals::ReadPipe()
{
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1) emit Received(number);
}
