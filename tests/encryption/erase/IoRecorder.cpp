/*
 * Defines pwrite, fsync and fdatasync with C linkage inside the test program, so the program's own
 * calls to them land here. Each one forwards to the C library's function, found with
 * dlsym(RTLD_NEXT), and reports through Mark to the single live recorder. A write is recorded
 * after it succeeds; a flush is recorded before it runs.
 */
#include "tests/encryption/erase/IoRecorder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace erasetest {
namespace {

IoRecorder* g_recorder = nullptr;

// The C library's own function of that name, found past this program's.
template <class Function>
Function* Next(const char* name)
{
    void* next = ::dlsym(RTLD_NEXT, name);
    // A missing C library function ends the test program at once.
    if (next == nullptr) std::abort();
    return reinterpret_cast<Function*>(next);
}

}  // namespace

IoRecorder::IoRecorder()
{
    // A second live recorder aborts, so every event has exactly one place to go.
    if (g_recorder != nullptr) std::abort();
    g_recorder = this;
}

IoRecorder::~IoRecorder() { g_recorder = nullptr; }

void IoRecorder::Mark(const IoEvent& event)
{
    if (g_recorder != nullptr) g_recorder->m_events.push_back(event);
}

}  // namespace erasetest

using erasetest::IoEvent;
using erasetest::IoRecorder;

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    // Looked up on the first call and kept in a static.
    static auto* const next = erasetest::Next<ssize_t(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t written = next(fd, data, size, offset);
    // Failed and zero-byte writes leave no event. The size recorded is the count actually written,
    // which can be less than the count asked for.
    if (written > 0) {
        IoRecorder::Mark({IoEvent::Kind::kWrite, static_cast<std::uint64_t>(offset),
                          static_cast<std::uint64_t>(written), ::fcntl(fd, F_GETFL)});
    }
    return written;
}

extern "C" int fsync(int fd)
{
    static auto* const next = erasetest::Next<int(int)>("fsync");
    // Marked before the flush, whether or not the flush then succeeds.
    IoRecorder::Mark({IoEvent::Kind::kFlush});
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    static auto* const next = erasetest::Next<int(int)>("fdatasync");
    IoRecorder::Mark({IoEvent::Kind::kFlush});
    return next(fd);
}
