/*
 * Decides at run time whether the repeated prime search may run, by comparing the compiled header
 * version and the running library's version with kRepeatedCryptoppVersion. Two process-wide
 * atomics hold the test override and whether a refusal was already logged.
 */
#include "encryption/keys/RsaPrimeSearchRelease.h"

#include "encryption/base/VmLog.h"

#include <cryptopp/config_ver.h>
#include <cryptopp/cryptlib.h>

#include <atomic>

namespace {

constexpr int kNoStandIn = 0;

std::atomic<int> g_standIn{kNoStandIn};
std::atomic<bool> g_refusalLogged{false};

int RunningVersion()
{
    const int standIn = g_standIn.load();
    // A zero in g_standIn means no override is set, so the library's own LibraryVersion() is used.
    return standIn != kNoStandIn ? standIn : CryptoPP::LibraryVersion();
}

}  // namespace

bool PrimeSearchRepeats(int headerVersion, int libraryVersion)
{
    return headerVersion == kRepeatedCryptoppVersion && libraryVersion == kRepeatedCryptoppVersion;
}

bool PrimeSearchRepeatsLibrary()
{
    const int running = RunningVersion();
    if (PrimeSearchRepeats(CRYPTOPP_VERSION, running)) return true;
    // exchange returns the old flag, so when several threads refuse at once only one of them logs.
    if (!g_refusalLogged.exchange(true)) {
        VmLogMessage("Crypto++ ", running, " (built with ", CRYPTOPP_VERSION,
                     "): password-derived keys come from the library's own prime search on one core");
    }
    return false;
}

void SetRunningCryptoppVersionForTests(std::optional<int> version)
{
    g_standIn.store(version.value_or(kNoStandIn));
    g_refusalLogged.store(false);
}
