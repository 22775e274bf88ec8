// covers the connection fuzz target's own waits: libFuzzer's alarm
// interrupts them with a signal, which must not pass for a server that did
// not greet.
#include "tests/fuzz/FuzzTargets.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

void Ignore(int) {}

TEST(ConnectionFuzzTarget, SignalsDuringItsWaitsAreNoFinding)
{
    struct sigaction interrupting {};
    interrupting.sa_handler = &Ignore;
    sigemptyset(&interrupting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(0, sigaction(SIGUSR2, &interrupting, &before));
    const std::string request =
        "<?xml version=\"1.0\"?><Xml><Header/><Body><ClientConnectionRequest><Version>1.0</Version>"
        "</ClientConnectionRequest></Body></Xml>";
    // The first run starts the transport; the signals come from then on.
    ASSERT_EQ("", VmFuzzConnection(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    std::atomic<bool> done{false};
    const pthread_t target = pthread_self();
    std::thread interrupter([&] {
        while (!done.load()) {
            pthread_kill(target, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ("", VmFuzzConnection(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    }
    done = true;
    interrupter.join();
    sigaction(SIGUSR2, &before, nullptr);
}

}  // namespace
