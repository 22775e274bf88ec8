/*
 * Round-trips buffers through GoCompress and GoDecompress, and checks that decompression refuses
 * damaged streams and any output capacity that differs from the original size, even by one byte. A
 * few known GoCrc32 values are checked as well. Compressible and Noise make deterministic inputs,
 * and Compressed copies the buffer that GoCompress fills into a vector the tests can index.
 */
#include "ZiVir/rtl/file/GoCompress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<BYTE> Compressible(size_t size)
{
    std::vector<BYTE> data(size);
    // Repeats the 18-character phrase, so the data is highly redundant.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<BYTE>("lorem ipsum dolor "[i % 18]);
    return data;
}

std::vector<BYTE> Noise(size_t size)
{
    std::vector<BYTE> data(size);
    DWORD state = 12345;
    for (BYTE& b : data) {
        // A linear congruential step with a fixed seed, so the noise is the same on every run; the
        // top eight bits are used because the low bits of such a generator repeat with short
        // periods.
        state = state * 1103515245u + 12345u;
        b = static_cast<BYTE>(state >> 24);
    }
    return data;
}

std::vector<BYTE> Compressed(const std::vector<BYTE>& data)
{
    std::unique_ptr<BYTE[]> buffer;
    DWORD length = 0;
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(S_OK, GoCompress(data.data(), static_cast<DWORD>(data.size()), buffer, length));
    return std::vector<BYTE>(buffer.get(), buffer.get() + length);
}

TEST(GoCompress, RoundTrip)
{
    for (const std::vector<BYTE>& data : {Compressible(100000), Noise(70000), Noise(1), std::vector<BYTE>{}}) {
        const std::vector<BYTE> packed = Compressed(data);
        // Even the empty input packs to a non-empty stream.
        ASSERT_FALSE(packed.empty());
        if (data.size() == 100000) {
            EXPECT_LT(packed.size(), data.size() / 10);
        }
        // The capacity passed below is exactly data.size(), which GoDecompress requires; the extra
        // byte only serves as a guard.
        std::vector<BYTE> restored(data.size() + 1, 0xAA);
        EXPECT_EQ(S_OK, GoDecompress(packed.data(), static_cast<DWORD>(packed.size()), restored.data(),
                                     static_cast<DWORD>(data.size())));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), restored.begin())) << data.size();
        EXPECT_EQ(0xAA, restored.back()) << "nothing written beyond the capacity";
    }
}

TEST(GoCompress, DamagedOrMismatchedInputFails)
{
    const std::vector<BYTE> data = Compressible(5000);
    const std::vector<BYTE> packed = Compressed(data);
    const DWORD size = static_cast<DWORD>(data.size());

    std::vector<BYTE> flipped = packed;
    flipped[flipped.size() / 2] ^= 0x55;
    std::vector<BYTE> badHeader = packed;
    badHeader[0] = 0x00;
    std::vector<BYTE> badChecksum = packed;
    badChecksum.back() ^= 0x01;
    std::vector<BYTE> truncated(packed.begin(), packed.end() - 3);
    std::vector<BYTE> trailing = packed;
    trailing.push_back(0);

    struct Case {
        const char* what;
        const std::vector<BYTE>* input;
        DWORD capacity;
    };
    // For the 5000-byte input, capacities of 4999, 5001 and 0 all fail just as the damaged streams
    // do.
    const Case cases[] = {
        {"flipped byte", &flipped, size},
        {"damaged header", &badHeader, size},
        {"damaged checksum", &badChecksum, size},
        {"truncated", &truncated, size},
        {"bytes after the stream", &trailing, size},
        {"capacity one short", &packed, size - 1},
        {"capacity one more", &packed, size + 1},
        {"capacity zero", &packed, 0},
    };
    std::vector<BYTE> out(size + 1);
    for (const Case& c : cases) {
        EXPECT_EQ(E_FAIL, GoDecompress(c.input->data(), static_cast<DWORD>(c.input->size()), out.data(), c.capacity))
            << c.what;
    }
    EXPECT_EQ(E_FAIL, GoDecompress(packed.data(), 0, out.data(), size));
    EXPECT_EQ(E_FAIL, GoDecompress(nullptr, 10, out.data(), size));
    EXPECT_EQ(E_FAIL, GoDecompress(packed.data(), static_cast<DWORD>(packed.size()), nullptr, size));
    const BYTE garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(E_FAIL, GoDecompress(garbage, sizeof(garbage), out.data(), size));
}

TEST(GoCompress, NullSourceWithLengthFails)
{
    std::unique_ptr<BYTE[]> buffer(new BYTE[1]);
    DWORD length = 7;
    EXPECT_EQ(E_FAIL, GoCompress(nullptr, 10, buffer, length));
    // A failed compression resets the caller's buffer to null and the length to 0, whatever they
    // held before.
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0u, length);
}

TEST(GoCrc32, KnownValues)
{
    // Preset to 1 to show that each call overwrites the result; the CRC-32 of no bytes is 0.
    DWORD value = 1;
    EXPECT_EQ(S_OK, GoCrc32("123456789", 9, &value));
    EXPECT_EQ(0xCBF43926u, value);
    EXPECT_EQ(S_OK, GoCrc32("", 0, &value));
    EXPECT_EQ(0u, value);
}

}  // namespace
