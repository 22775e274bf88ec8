/*
 * Counts failed logins and keeps the time of the last one in three profile values, saved after
 * each outcome, and decides from them whether a password may be tried now. Load must run before
 * the checks so they see the stored state. OnFailure and OnSuccess update the state and save it at
 * once. The clock can be replaced so that waits can be checked without real time passing.
 */
#include "VaultionproMobile/session/LoginDelay.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/system/VmProfileValues.h"

#include <cstdint>
#include <ctime>

namespace {

std::int64_t SystemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

// From the third failure in a row the wait grows from kShortWait to kLongWait seconds.
constexpr DWORD kLongWaitCount = 3;
constexpr std::int64_t kShortWait = 5;
constexpr std::int64_t kLongWait = 60;

// a - b, held at the ends of the range: the stored time is whatever the
// registry holds.
std::int64_t SaturatingSub(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (!__builtin_sub_overflow(a, b, &result)) return result;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

LoginDelay::LoginDelay(const DWORD& ruleMask) : m_ruleMask(ruleMask), m_clock(&SystemClock) {}

void LoginDelay::SetClock(Clock clock) { m_clock = clock ? clock : &SystemClock; }

std::int64_t LoginDelay::Now() const { return m_clock(); }

std::int64_t LoginDelay::Wait() const { return m_failureCount >= kLongWaitCount ? kLongWait : kShortWait; }

void LoginDelay::Load()
{
    const DWORD high = VmGetProfileInt(kVmSettingsSection, L"Param1", 0);
    const DWORD low = VmGetProfileInt(kVmSettingsSection, L"Param2", 0);
    // The two 32-bit halves are joined and read as signed: Param1 1 and Param2 0 give 4294967296.
    m_lastFailureTime = static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    m_failureCount = VmGetProfileInt(kVmSettingsSection, L"Data", 0);
}

void LoginDelay::Save() const
{
    // Failures to write are not reported: the next start then waits less.
    const auto time = static_cast<std::uint64_t>(m_lastFailureTime);
    VmWriteProfileInt(kVmSettingsSection, L"Param1", static_cast<DWORD>(time >> 32));
    VmWriteProfileInt(kVmSettingsSection, L"Param2", static_cast<DWORD>(time & 0xFFFFFFFFu));
    VmWriteProfileInt(kVmSettingsSection, L"Data", m_failureCount);
}

void LoginDelay::OnFailure()
{
    m_lastFailureTime = Now();
    ++m_failureCount;
    Save();
}

void LoginDelay::OnSuccess()
{
    m_failureCount = 0;
    Save();
}

bool LoginDelay::CanLogin() const
{
    // With the policy's delay bit off every login may go ahead, but failures are still counted and
    // saved.
    if ((m_ruleMask & kDelayRuleBit) == 0) return true;
    if (m_failureCount == 0) return true;
    // A negative elapsed time (the clock was set back) never lets a login in.
    const std::int64_t elapsed = SaturatingSub(Now(), m_lastFailureTime);
    // The comparison is strict: with a 5-second wait and the failure at time 100, a login is
    // allowed from 106 on.
    return elapsed > Wait();
}

DWORD LoginDelay::GetRemainingSeconds() const
{
    if (m_failureCount == 0) return 0;
    // Example: two failures, the last at 100, now 103 gives 5 - 3 = 2 seconds, while a clock set
    // back makes the remainder larger than the wait.
    const std::int64_t remaining = SaturatingSub(Wait(), SaturatingSub(Now(), m_lastFailureTime));
    if (remaining < 0) return 0;
    return static_cast<DWORD>(remaining > 0xFFFFFFFF ? 0xFFFFFFFF : remaining);
}

void LoginDelay::ShowWaitMessage() const
{
    DWORD seconds = GetRemainingSeconds();
    if (seconds == 0) seconds = 1;
    VmMessageBox(VmFormatCount(IDS_LOGIN_WAIT, static_cast<unsigned>(seconds)), VmMessageIcon::Exclamation);
}
