// What the event handlers, continuations, traffic encryption and reactor of a
// connection stream see of it: a reference-counted object with a state word
// that reads and writes through event handlers and whose buffer positions a
// finished operation sets. CGoStream is the whole stream; the pieces below it
// name it only through this base, so the stream sits on top of them.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

#include <atomic>

class CGoCallBackBase;
class CGoEventHandler;

// Bits of the state word.
constexpr LONG kGoStreamOverlapped = 1;  // reads and writes go through event handlers
constexpr LONG kGoStreamBroken = 4;      // broken or closed: no repeats, no further reads
constexpr LONG kGoStreamEncrypted = 8;   // the buffers pass through the traffic method

class CGoStreamBase : public CGoRefCounter {
public:
    CGoStreamBase() = default;
    ~CGoStreamBase() override = default;

    // Reads up to size bytes (whatever the peer has written so far) or writes
    // all size bytes. With a callback the call returns at once and the
    // callback hears the outcome on a pool worker (its byte count set);
    // without one and with a time-out other than 0 it waits. A handler passed
    // in is a repeat of its operation and is used as it is.
    virtual HRESULT Read(void* buffer, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                         CGoEventHandler* handler) = 0;
    virtual HRESULT Write(const void* data, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                          CGoEventHandler* handler) = 0;

    // What a finished fill or flush leaves: the bytes now in the input
    // buffer, and the output position (0 after a write).
    virtual void SetInputLength(DWORD length) = 0;
    virtual void SetOutputPosition(DWORD position) = 0;
    virtual void RestoreOutputBufferSize() = 0;

    // Sets or clears the bits in one atomic step; returns the word before.
    LONG SetFlags(LONG bits, bool set) { return set ? m_state.fetch_or(bits) : m_state.fetch_and(~bits); }
    LONG GetFlags() const { return m_state.load(); }
    bool IsBroken() const { return (GetFlags() & kGoStreamBroken) != 0; }

private:
    std::atomic<LONG> m_state{0};
};
