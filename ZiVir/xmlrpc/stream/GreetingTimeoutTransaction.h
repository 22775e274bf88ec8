// The time a server connection has for its client's greeting: posted when
// the connection is accepted, it closes the stream after
// kGoDelayServerGreeting unless the greeting ended first. A client that
// connects and never sends (or sends too slowly) would otherwise hold its
// descriptor and its stream for as long as it likes.
#pragma once

#include "ZiVir/rtl/GoRefPtr.h"
#include "ZiVir/rtl/GoTransaction.h"
#include "platform/WinTypes.h"

#include <atomic>

class CGoStream;

class CGreetingTimeoutTransaction : public CGoTransaction {
public:
    // Holds the stream with a reference until it runs or is ended.
    explicit CGreetingTimeoutTransaction(CGoStream* stream);

    // Posts a time-out for the stream's greeting; the caller gets one
    // reference for End. Null when the pool does not take it (the greeting
    // then has only its reads' own time-outs).
    static CGoRefPtr<CGreetingTimeoutTransaction> Start(CGoStream* stream);

    // The greeting ended, either way: the time-out closes nothing and gives
    // the stream back at once.
    void End();

    // Closes the stream (logged) unless the greeting ended. 0.
    int Execute() override;

private:
    CGoRefPtr<CGoStream> m_stream;
    std::atomic<bool> m_ended{false};
};
