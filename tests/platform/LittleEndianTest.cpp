#include "platform/LittleEndian.h"

#include "platform/WinTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each width against its byte image, including values whose top bit is set
// (a sign extension or a shift into the sign would show there).
TEST(LittleEndian, FieldsOfEveryWidthAgainstTheirBytes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"WORD", {0x34, 0x12}, 0x1234},
        {"WORD top bit", {0xFE, 0xFF}, 0xFFFE},
        {"DWORD", {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"DWORD top bit", {0x01, 0x00, 0x00, 0x80}, 0x80000001},
        {"64 bits", {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, 0x0102030405060708},
        {"64 bits top bit", {0xFF, 0, 0, 0, 0, 0, 0, 0x80}, 0x80000000000000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes written(c.bytes.size() + 1, 0xAA);  // one byte past the field
        switch (c.bytes.size()) {
        case 2:
            EXPECT_EQ(vmplat::ReadLe<WORD>(c.bytes.data()), c.value);
            vmplat::WriteLe<WORD>(written.data(), static_cast<WORD>(c.value));
            break;
        case 4:
            EXPECT_EQ(vmplat::ReadLe<DWORD>(c.bytes.data()), c.value);
            vmplat::WriteLe<DWORD>(written.data(), static_cast<DWORD>(c.value));
            break;
        default:
            EXPECT_EQ(vmplat::ReadLe<std::uint64_t>(c.bytes.data()), c.value);
            vmplat::WriteLe<std::uint64_t>(written.data(), c.value);
            break;
        }
        EXPECT_EQ(Bytes(written.begin(), written.end() - 1), c.bytes);
        EXPECT_EQ(written.back(), 0xAA);
    }
}

TEST(LittleEndian, SignedFieldsKeepTheirSign)
{
    std::array<std::uint8_t, 8> bytes{};
    vmplat::WriteLe<LONGLONG>(bytes.data(), -2);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(vmplat::ReadLe<LONGLONG>(bytes.data()), -2);
    EXPECT_EQ(vmplat::ReadLe<LONG>(bytes.data()), -2);
}

// Fields sit at any offset in a record: an odd address reads as any other.
TEST(LittleEndian, UnalignedFields)
{
    static constexpr std::uint8_t record[] = {0x00, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_EQ(vmplat::ReadLe<DWORD>(record + 1), 0x11223344u);
    static_assert(vmplat::ReadLe<WORD>(record + 1) == 0x3344);
}

}  // namespace
