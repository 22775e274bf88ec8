// The signals that ask the program to stop (SIGTERM, SIGINT, and SIGHUP when
// the session ends). Their default action would end the process at once and
// leave decrypted copies on the disk in clear; instead the handler only
// writes the signal's number into a pipe, and the user-interface thread
// reads it there and closes the program as its close box does.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

class CVmTerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; one object per process.
    explicit CVmTerminationSignals(QObject* parent = nullptr);
    // Gives the signals their default action back.
    ~CVmTerminationSignals() override;

signals:
    // On the user-interface thread, once per signal received.
    void Received(int signalNumber);

private:
    void ReadPipe();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
