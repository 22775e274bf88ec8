// The login-delay state: failed logins are counted and, when the password
// policy switches the delay on (bit 0x80 of the rule mask), the next password
// entry waits 5 seconds after one or two failures in a row and 60 seconds
// after three or more. The state lives in the per-user values "Param1" and
// "Param2" (upper and lower half of the last failure's time in seconds since
// 1970) and "Data" (the count) of the Settings section, written at every
// outcome, so the wait also holds for the next start.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

class LoginDelay {
public:
    // Seconds since 1 January 1970, UTC.
    using Clock = std::int64_t (*)();
    static constexpr DWORD kDelayRuleBit = 0x80;

    // `ruleMask` is the application's password rule mask, read at each check.
    explicit LoginDelay(const DWORD& ruleMask);

    void Load();
    void Save() const;
    void OnFailure();
    void OnSuccess();

    bool CanLogin() const;
    DWORD GetRemainingSeconds() const;
    // The wait message (10050) with the remaining seconds, at least 1.
    void ShowWaitMessage() const;

    std::int64_t GetLastFailureTime() const { return m_lastFailureTime; }
    DWORD GetFailureCount() const { return m_failureCount; }
    // Null puts the system clock back.
    void SetClock(Clock clock);

private:
    std::int64_t Now() const;
    // The wait that the count asks for, in seconds.
    std::int64_t Wait() const;

    const DWORD& m_ruleMask;
    std::int64_t m_lastFailureTime = 0;
    DWORD m_failureCount = 0;
    Clock m_clock;
};
