/*
 * Checks how the two file key entry layouts parse, match and serialize: CVmFileAceV1 carries a key
 * id, while CVmFileAceV0 has no id fields at all. Images are built by hand with Put16 and V1Image,
 * so that what Parse consumes can be compared with exact byte counts and Serialize with the
 * original bytes. ParseTable copies each image into a buffer of exactly the bytes offered, so an
 * overread is caught by the address sanitizer.
 */
#include "FileTranslationTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/trailer/VmFileAce.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace enctest;

namespace {

// Little-endian, low byte first, as entry images store their lengths.
void Put16(Bytes& b, WORD value)
{
    b.push_back(static_cast<BYTE>(value));
    b.push_back(static_cast<BYTE>(value >> 8));
}

// A format-1 entry image: kind, id length, id, wrapped length, wrapped bytes.
Bytes V1Image(BYTE kind, const Bytes& id, WORD wrappedSize, std::size_t declaredId = SIZE_MAX)
{
    Bytes b{kind};
    // declaredId lets the length field claim a different id length from the bytes that follow.
    Put16(b, static_cast<WORD>(declaredId == SIZE_MAX ? id.size() : declaredId));
    b.insert(b.end(), id.begin(), id.end());
    Put16(b, wrappedSize);
    // A non-constant pattern, so a round trip that misplaces wrapped bytes no longer compares
    // equal.
    for (WORD i = 0; i < wrappedSize; ++i) b.push_back(static_cast<BYTE>(i * 7));
    return b;
}

// A 27-byte id: 7 leading bytes with the bit count in bytes 3 and 4, then 20 bytes from 0xA0 up.
// Parse accepts this form, while 5 arbitrary bytes are refused as VM_E_INCOMPATIBLE.
Bytes TaggedIdBytes(DWORD bits)
{
    Bytes id = {7, 0, 1, static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8), 0, 0};
    for (BYTE i = 0; i < 20; ++i) id.push_back(static_cast<BYTE>(0xA0 + i));
    return id;
}

TEST(VmFileAce, V1EntryOfA2048BitKeyRoundTrips)
{
    // 1 + 2 + 27 + 2 + 256 bytes.
    const Bytes image = V1Image(4, TaggedIdBytes(2048), 256);
    ASSERT_EQ(image.size(), 288u);

    CVmFileAceV1 entry;
    std::size_t consumed = 0;
    ASSERT_EQ(entry.Parse(image.data(), image.size(), consumed), S_OK);
    EXPECT_EQ(consumed, 288u);
    EXPECT_EQ(entry.GetKind(), 4);
    EXPECT_EQ(entry.GetKeyId().GetSize(), 27);
    EXPECT_EQ(entry.GetWrappedSize(), 256u);
    // The serialized size must equal what Parse consumed, so Serialize fills exactly the buffer
    // sized from it.
    EXPECT_EQ(entry.GetSerializedSize(), 288u);

    Bytes out(entry.GetSerializedSize());
    std::size_t written = 0;
    ASSERT_EQ(entry.Serialize(out.data(), written), S_OK);
    EXPECT_EQ(written, 288u);
    EXPECT_EQ(out, image);
}

TEST(VmFileAce, V0EntryHasNoIdAndMatchesEveryKeyOfItsKind)
{
    // Kind 4, wrapped length 128, then 128 bytes: 3 + 128 = 131.
    Bytes image{4};
    Put16(image, 128);
    image.resize(131, 0x5A);

    CVmFileAceV0 entry;
    std::size_t consumed = 0;
    ASSERT_EQ(entry.Parse(image.data(), image.size(), consumed), S_OK);
    EXPECT_EQ(consumed, 131u);
    EXPECT_EQ(entry.GetKeyId().GetSize(), 0);
    // With no id, only the kind decides a match.
    EXPECT_TRUE(entry.Matches(4, CVmKeyId(1, 2048, TaggedIdBytes(0).data() + 7)));
    EXPECT_TRUE(entry.Matches(4, CVmKeyId(77)));
    EXPECT_FALSE(entry.Matches(1, CVmKeyId()));

    // Written back in its own layout, even with an id set in memory.
    entry.SetKeyId(CVmKeyId(77));
    Bytes out(entry.GetSerializedSize());
    std::size_t written = 0;
    ASSERT_EQ(entry.Serialize(out.data(), written), S_OK);
    // SetKeyId leaves the format-0 bytes unchanged: no id fields are written.
    EXPECT_EQ(out, image);
}

TEST(VmFileAce, MatchingByKindAndId)
{
    CVmFileAceV1 withId;
    withId.SetKind(1);
    withId.SetKeyId(CVmKeyId(5));
    EXPECT_TRUE(withId.Matches(1, CVmKeyId(5)));
    EXPECT_TRUE(withId.Matches(1, CVmKeyId()));  // an empty id asks for any
    EXPECT_FALSE(withId.Matches(1, CVmKeyId(6)));
    EXPECT_FALSE(withId.Matches(5, CVmKeyId(5)));

    CVmFileAceV1 withoutId;
    withoutId.SetKind(1);
    // An entry without id matches any id of its kind.
    EXPECT_TRUE(withoutId.Matches(1, CVmKeyId(6)));
}

struct ParseCase {
    const char* name;
    Bytes image;
    std::size_t available;  // SIZE_MAX: the whole image
    HRESULT expected;
};

TEST(VmFileAce, ParseTable)
{
    const Bytes idLength0 = V1Image(2, {}, 10);
    const Bytes wrapped2048 = V1Image(4, TaggedIdBytes(4096), 2048);
    const Bytes full = V1Image(4, TaggedIdBytes(2048), 256);
    // Limits: wrapped length 2048 parses and 2049 fails; id length 69 fails. full is 1 + 2 + 27 +
    // 2 + 256 = 288 bytes, so offering 20 cuts inside the id, 31 inside the wrapped length at
    // bytes 30 and 31, and 287 one byte short of the data.
    const ParseCase cases[] = {
        {"id length 0 parses, empty id", idLength0, SIZE_MAX, S_OK},
        {"wrapped length 2048", wrapped2048, SIZE_MAX, S_OK},
        {"wrapped length 2049", V1Image(4, TaggedIdBytes(2048), 2049), SIZE_MAX, E_FAIL},
        {"id length 69", V1Image(4, Bytes(69, 1), 4), SIZE_MAX, E_FAIL},
        {"id of no known form", V1Image(4, Bytes(5, 1), 4), SIZE_MAX, VM_E_INCOMPATIBLE},
        {"nothing", {}, 0, E_FAIL},
        {"kind only", {4}, SIZE_MAX, E_FAIL},
        {"id length cut", {4, 27}, SIZE_MAX, E_FAIL},
        {"id runs past the input", full, 20, E_FAIL},
        {"wrapped length cut", full, 31, E_FAIL},
        {"wrapped data runs past the input", full, 287, E_FAIL},
        {"declared id longer than what follows", V1Image(4, TaggedIdBytes(2048), 0, 60), SIZE_MAX, E_FAIL},
    };
    for (const ParseCase& c : cases) {
        const std::size_t available = c.available == SIZE_MAX ? c.image.size() : c.available;
        // The input is copied to exactly its length, so a read past it shows
        // under the address sanitizer.
        std::unique_ptr<BYTE[]> input(new BYTE[available == 0 ? 1 : available]);
        // One byte is allocated when nothing is offered, but Parse is told 0.
        std::copy_n(c.image.begin(), std::min(available, c.image.size()), input.get());
        CVmFileAceV1 entry;
        // Starts at 12345 so the test sees that a failed Parse leaves consumed untouched; on
        // success it must equal the whole image's length.
        std::size_t consumed = 12345;
        EXPECT_EQ(entry.Parse(input.get(), available, consumed), c.expected) << c.name;
        const std::size_t expectedConsumed = c.expected == S_OK ? c.image.size() : 12345u;
        EXPECT_EQ(consumed, expectedConsumed) << c.name;
    }
}

TEST(VmFileAce, WrappedSizeAboveTheLimitIsRefused)
{
    CVmFileAceV1 entry;
    // 2048 is the largest size accepted; a refused size keeps the one set before.
    EXPECT_EQ(entry.SetWrappedSize(2048), S_OK);
    EXPECT_EQ(entry.SetWrappedSize(2049), E_INVALIDARG);
    EXPECT_EQ(entry.GetWrappedSize(), 2048u);
}

}  // namespace
