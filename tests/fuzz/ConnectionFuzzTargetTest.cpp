// covers the connection fuzz target's own waits: neither libFuzzer's alarm,
// which interrupts them with a signal, nor a server that closes a connection
// before its greeting (its greeting time-out passed first, as on a loaded
// machine) may pass for a server that did not greet.
#include "tests/fuzz/FuzzTargets.h"

#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

void Ignore(int) {}

const std::string kRequest =
    "<?xml version=\"1.0\"?><Xml><Header/><Body><ClientConnectionRequest><Version>1.0</Version>"
    "</ClientConnectionRequest></Body></Xml>";

std::string Connect()
{
    return VmFuzzConnection(reinterpret_cast<const std::uint8_t*>(kRequest.data()), kRequest.size());
}

TEST(ConnectionFuzzTarget, SignalsDuringItsWaitsAreNoFinding)
{
    struct sigaction interrupting {};
    interrupting.sa_handler = &Ignore;
    sigemptyset(&interrupting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(0, sigaction(SIGUSR2, &interrupting, &before));
    // The first run starts the transport; the signals come from then on.
    ASSERT_EQ("", Connect());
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
        EXPECT_EQ("", Connect());
    }
    done = true;
    interrupter.join();
    sigaction(SIGUSR2, &before, nullptr);
}

TEST(ConnectionFuzzTarget, AConnectionClosedBeforeItsGreetingIsNoFinding)
{
    ASSERT_EQ("", Connect());
    // No time for a greeting at all: the server closes the connections it
    // accepts, most before its greeting is out, until the time-out is back.
    const int before = GoSetXmlRpcDelay(kGoDelayServerGreeting, 0);
    std::atomic<bool> restored{false};
    std::thread restorer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        GoSetXmlRpcDelay(kGoDelayServerGreeting, before);
        restored = true;
    });
    for (int run = 0; !restored.load(); ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ("", Connect());
    }
    restorer.join();
    EXPECT_EQ("", Connect());
}

}  // namespace
