/*
 * Tests the conversion between bytes and upper-case hex text. HexStringToBinary takes the buffer
 * capacity in *length and leaves there the number of bytes written. Failures report their cause
 * through GetLastError, which each check clears first.
 */
#include "ZiVir/rtl/text/GoHexString.h"

#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GoHexString, BinaryToHexStringWritesUpperCasePairs)
{
    std::string text = "old";
    const BYTE data[] = {0x00, 0xAB, 0x7F, 0x10};
    ASSERT_TRUE(BinaryToHexString(text, data, sizeof data));
    EXPECT_EQ("00AB7F10", text);

    // Cleared so that the error read next comes from this call alone.
    SetLastError(0);
    EXPECT_FALSE(BinaryToHexString(text, nullptr, 4));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    SetLastError(0);
    EXPECT_FALSE(BinaryToHexString(text, data, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    // The failed calls left the earlier text untouched.
    EXPECT_EQ("00AB7F10", text);
}

TEST(GoHexString, HexStringToBinaryTable)
{
    struct Case {
        const char* text;
        unsigned capacity;
        bool ok;
        // Read only for failing cases; on success the last error is not checked.
        DWORD error;  // when not ok
        std::vector<BYTE> written;
    };
    // A buffer that is too small is not an error: "0A0B" into one byte succeeds with just 0x0A. An
    // odd digit count fails only after the complete pairs are written.
    const Case cases[] = {
        {"FF00a", 0, false, ERROR_INVALID_PARAMETER, {}},
        {"", 4, true, 0, {}},
        {"FF0012", 4, true, 0, {0xFF, 0x00, 0x12}},
        {"0A0B", 1, true, 0, {0x0A}},                   // stops when the buffer is full
        {"0A1", 4, false, ERROR_INVALID_DATA, {0x0A}},  // odd digit count; the first byte stays
        {"0a", 4, false, ERROR_INVALID_DATA, {}},       // lower case is not a digit
        {"0G", 4, false, ERROR_INVALID_DATA, {}},
        {"0:", 4, false, ERROR_INVALID_DATA, {}},  // nor anything between "9" and "A"
        {"@0", 4, false, ERROR_INVALID_DATA, {}},
        {" 1", 4, false, ERROR_INVALID_DATA, {}},
    };
    for (const Case& c : cases) {
        BYTE buffer[4] = {};
        // In: buffer capacity. Out: bytes written, used to slice the buffer below.
        unsigned length = c.capacity;
        SetLastError(0);
        EXPECT_EQ(c.ok, HexStringToBinary(c.text, buffer, &length)) << c.text;
        if (!c.ok) {
            EXPECT_EQ(c.error, GetLastError()) << c.text;
        }
        // The zero-capacity case is not checked for written bytes.
        if (c.capacity != 0) {
            EXPECT_EQ(c.written, std::vector<BYTE>(buffer, buffer + length)) << c.text;
        }
    }
}

TEST(GoHexString, HexStringToBinaryRejectsNullArguments)
{
    BYTE buffer[2];
    unsigned length = 2;
    SetLastError(0);
    EXPECT_FALSE(HexStringToBinary(nullptr, buffer, &length));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    // For these two null arguments only the return value is checked.
    EXPECT_FALSE(HexStringToBinary("00", nullptr, &length));
    EXPECT_FALSE(HexStringToBinary("00", buffer, nullptr));
}

TEST(GoHexString, RoundTrip)
{
    const BYTE data[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    std::string text;
    ASSERT_TRUE(BinaryToHexString(text, data, sizeof data));
    BYTE back[8] = {};
    // Capacity 8 exceeds the 5 data bytes, so length must come back as 5.
    unsigned length = sizeof back;
    ASSERT_TRUE(HexStringToBinary(text.c_str(), back, &length));
    EXPECT_EQ(std::vector<BYTE>(data, data + sizeof data), std::vector<BYTE>(back, back + length));
}

}  // namespace
