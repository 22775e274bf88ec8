// Records, in order, the writes and flushes this test program makes while a
// recorder is alive, by standing in for the C library's pwrite, fsync and
// fdatasync. A test adds its own points (a new pass, the unlink) with Mark, so
// it can see what reached the file, through which flags, and when it was made
// durable.
#pragma once

#include <cstdint>
#include <vector>

namespace erasetest {

struct IoEvent {
    enum class Kind { kWrite, kFlush, kPass, kUnlink };

    Kind kind;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    int flags = 0;  // a write's file status flags (fcntl F_GETFL)
};

class IoRecorder {
public:
    // One recorder at a time.
    IoRecorder();
    ~IoRecorder();
    IoRecorder(const IoRecorder&) = delete;
    IoRecorder& operator=(const IoRecorder&) = delete;

    // Adds the event to the living recorder's record; nothing without one.
    static void Mark(const IoEvent& event);

    const std::vector<IoEvent>& Events() const { return m_events; }

private:
    std::vector<IoEvent> m_events;
};

}  // namespace erasetest
