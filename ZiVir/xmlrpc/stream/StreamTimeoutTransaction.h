// The time a peer has for something it must send before its connection
// ends: posted when the wait begins, it closes the stream after its delay
// unless the wait ended first. A server connection has it for its client's
// greeting, and any connection for the rest of a document it has begun; a
// peer that connects and never sends, or stops in the middle, would
// otherwise hold its descriptor and its stream for as long as it likes.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "platform/WinTypes.h"

#include <atomic>

class CGoStream;

class CStreamTimeoutTransaction : public CGoTransaction {
public:
    // Holds the stream with a reference until it runs or is ended. missed:
    // what the peer did not do, for the log line.
    CStreamTimeoutTransaction(CGoStream* stream, int delayMs, const char* missed);

    // Posts a time-out of delayMs for the stream; the caller gets one
    // reference for End. Null when the pool does not take it (the wait then
    // has no limit of its own).
    static CGoRefPtr<CStreamTimeoutTransaction> Start(CGoStream* stream, int delayMs, const char* missed);
    // The server's wait for its client's greeting (kGoDelayServerGreeting).
    static CGoRefPtr<CStreamTimeoutTransaction> StartGreeting(CGoStream* stream);

    // The wait ended, either way: the time-out closes nothing and gives the
    // stream back at once. Whether it ended in time: false when the
    // time-out ran first and closes the stream, so that what the peer sent
    // is not answered on a connection about to close.
    bool End();

    // Closes the stream (logged) unless the wait ended. 0.
    int Execute() override;

private:
    CGoRefPtr<CGoStream> m_stream;
    const int m_delayMs;
    const char* const m_missed;
    std::atomic<bool> m_ended{false};
};
