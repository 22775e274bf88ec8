// covers what the frame fuzz target tries of the send side: a block read
// from a frame is written back whole, so a block the writer's first output
// buffer cannot hold once compressed makes it grow (zlib's compressBound).
#include "tests/fuzz/FuzzTargets.h"

#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bytes that zlib cannot shrink, with no "<" among them, so no closing tag.
std::string Noise(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
        if (byte == '<') byte = '>';
    }
    return bytes;
}

// The bytes as a zlib stream of stored blocks: about as long as they are.
std::string Stored(const std::string& bytes)
{
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(bytes.size())));
    uLongf length = static_cast<uLongf>(packed.size());
    EXPECT_EQ(Z_OK, compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                              static_cast<uLong>(bytes.size()), 0));
    return {reinterpret_cast<const char*>(packed.data()), length};
}

TEST(TrafficFrameFuzzTarget, WritesABlockBackWholeSoTheWriterGrowsItsOutput)
{
    vmtest::TestLogCapture log;
    const char zlibMethod = 2;
    const std::string input = std::string(1, zlibMethod) + "<packet>" + Stored(Noise(20000)) + "</packet>";
    EXPECT_EQ("", VmFuzzTrafficFrame(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
    EXPECT_NE(std::string::npos, log.Take().find("Resize OutputEncryptionBuffer -> "));
}

}  // namespace
