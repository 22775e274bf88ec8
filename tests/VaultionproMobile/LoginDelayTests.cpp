// covers the login-delay state: the waits, the message and the registry values.
#include "AppTestSupport.h"

#include "VaultionproMobile/session/LoginDelay.h"
#include "VaultionproMobile/system/VmProfileValues.h"

using namespace apptest;

namespace {

// Drives LoginDelay with a fake clock and the three profile values it keeps. The last failure time
// is split into high and low 32-bit halves (Param1, Param2), and the failure count is kept in
// Data. The table writes those values, calls Load and checks whether a login is allowed and how
// many seconds are left. The other tests check the wait message and that OnFailure and OnSuccess
// write through to the profile. Each delay that reads the time gets FakeClock through SetClock,
// and g_now is set before that read.
constexpr std::int64_t kNow = 1'700'000'000;
std::int64_t g_now = kNow;
std::int64_t FakeClock() { return g_now; }

// A row: the rule mask, the stored failure count, how many seconds ago the stored failure was, and
// the expected CanLogin and remaining seconds.
struct DelayCase {
    const char* name;
    DWORD ruleMask;
    DWORD count;
    std::int64_t secondsAgo;
    bool canLogin;
    DWORD remaining;
};

class LoginDelayTable : public AppTest, public testing::WithParamInterface<DelayCase> {};

TEST_P(LoginDelayTable, WaitAfterFailures)
{
    const DelayCase& row = GetParam();
    // Param1 takes the high 32 bits of the failure time and Param2 the low 32 bits. For kNow - 3
    // the high half is 0 and Param2 holds the whole value.
    VmWriteProfileInt(kVmSettingsSection, L"Param1",
                      static_cast<DWORD>(static_cast<std::uint64_t>(kNow - row.secondsAgo) >> 32));
    VmWriteProfileInt(kVmSettingsSection, L"Param2", static_cast<DWORD>(kNow - row.secondsAgo));
    VmWriteProfileInt(kVmSettingsSection, L"Data", row.count);
    const DWORD mask = row.ruleMask;
    LoginDelay delay(mask);
    delay.SetClock(&FakeClock);
    g_now = kNow;
    delay.Load();
    EXPECT_EQ(delay.CanLogin(), row.canLogin);
    EXPECT_EQ(delay.GetRemainingSeconds(), row.remaining);
}

// With mask 0x80, count 2 allows a login after 6 s but not at 3 or 5 s, and count 3 allows it
// after 61 s but not at 60 s. A failure 10 s in the future reports 70 s, the 60 s wait counted
// from that time. With mask 0x1D a login is allowed despite count 9.
INSTANTIATE_TEST_SUITE_P(Rows, LoginDelayTable,
                         testing::Values(DelayCase{"NoFailure", 0x80, 0, 0, true, 0},
                                         DelayCase{"Count2After3s", 0x80, 2, 3, false, 2},
                                         DelayCase{"Count2After5s", 0x80, 2, 5, false, 0},
                                         DelayCase{"Count2After6s", 0x80, 2, 6, true, 0},
                                         DelayCase{"Count3After60s", 0x80, 3, 60, false, 0},
                                         DelayCase{"Count3After61s", 0x80, 3, 61, true, 0},
                                         DelayCase{"TimeInTheFuture", 0x80, 3, -10, false, 70},
                                         DelayCase{"SwitchedOff", 0x1D, 9, 1, true, 59}),
                         [](const testing::TestParamInfo<DelayCase>& row) { return std::string(row.param.name); });

TEST_F(AppTest, TheWaitMessageNamesAtLeastOneSecond)
{
    const DWORD mask = 0x80;
    LoginDelay delay(mask);
    delay.SetClock(&FakeClock);
    g_now = kNow;
    delay.OnFailure();
    // Five seconds after one failure, the message must still name a wait of at least one second
    // and use the exclamation icon.
    g_now = kNow + 5;
    delay.ShowWaitMessage();
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_TRUE(Seam().Messages()[0].text.endsWith(QStringLiteral("in 1 second.")));
    EXPECT_EQ(Seam().Messages()[0].icon, VmMessageIcon::Exclamation);
}

TEST_F(AppTest, OutcomesWriteThroughToTheRegistry)
{
    const DWORD mask = 0;
    LoginDelay delay(mask);
    // The time is above 32 bits, so both halves are non-zero: 0x1'2345'6789 splits into Param1 0x1
    // and Param2 0x23456789.
    g_now = 0x1'2345'6789;
    delay.SetClock(&FakeClock);
    delay.OnFailure();
    delay.OnFailure();
    EXPECT_EQ(SettingsValue(L"Param1"), 0x1u);
    EXPECT_EQ(SettingsValue(L"Param2"), 0x23456789u);
    EXPECT_EQ(SettingsValue(L"Data"), 2u);

    LoginDelay reloaded(mask);
    reloaded.Load();
    EXPECT_EQ(reloaded.GetLastFailureTime(), 0x1'2345'6789);
    EXPECT_EQ(reloaded.GetFailureCount(), 2u);
    // OnSuccess sets the count to 0 and leaves the stored failure time as it was.
    reloaded.OnSuccess();
    EXPECT_EQ(SettingsValue(L"Data"), 0u);
    EXPECT_EQ(SettingsValue(L"Param2"), 0x23456789u);
}

}  // namespace
