/*
 * Checks FormatByteSize against a table of sizes and expected texts, comparing both the returned
 * text and the output string for each case.
 */
#include "ZiVir/rtl/text/GoFormatByteSize.h"

#include <gtest/gtest.h>

namespace {

TEST(GoFormatByteSize, Table)
{
    constexpr std::int64_t KiB = 1024;
    constexpr std::int64_t GiB = KiB * KiB * KiB;
    // The cases show that values up to 9999 stay in bytes and that larger ones are truncated, not
    // rounded: 10000 / 1024 = 9.77 gives "9 KB", and 10240 gives exactly "10 KB".
    const struct {
        std::int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0"},
        {1, L"1 B"},
        {9999, L"9999 B"},
        {10000, L"9 KB"},
        {10239, L"9 KB"},
        {10240, L"10 KB"},
        {10 * KiB * KiB, L"10 MB"},
        {10 * GiB, L"10 GB"},
        {20000 * GiB, L"20000 GB"},                         // GB is the last unit
        {(std::int64_t{1} << 32) * GiB, L"4294967296 GB"},  // more than 32 bits of GB
        {-5, L"-5 B"},
        {-50000, L"-50000 B"},
    };
    for (const auto& c : cases) {
        // Pre-filled so that the second check passes only if the call replaces the string rather
        // than appending to it.
        std::wstring out = L"old";
        EXPECT_EQ(c.text, FormatByteSize(out, c.bytes)) << c.bytes;
        EXPECT_EQ(c.text, out);
    }
}

}  // namespace
