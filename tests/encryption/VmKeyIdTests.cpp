/*
 * Tests CVmKeyId, the identifier that names a key. An identifier is empty, a 4-byte number, a bare
 * 20-byte hash, or a 27-byte tagged form: seven tag bytes giving a kind and a key length, then the
 * hash. The tests cover how those forms are built from a kind, a length and a hash, and what kind,
 * length and hash each form implies. They also check the stored image (a two-byte little-endian
 * length, then the data) and the XML form with Size and Data members, each on writing and on the
 * checks made when reading. Further cases cover ordering, equality and the container and log names
 * made from the hex of the data.
 */
#include "EncryptionTestSupport.h"

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmKeyId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace enctest;

namespace {

using Bytes = std::vector<BYTE>;

// Builds a 20-byte, SHA-1-sized value whose bytes count up from first. For example, 0xA0 gives A0,
// A1, and so on up to B3, so each test's hash differs from the others and its hex is predictable.
Bytes Sha1Value(BYTE first)
{
    Bytes hash(20);
    std::iota(hash.begin(), hash.end(), first);
    return hash;
}

// Copies the GetSize() bytes at GetData() into a vector, so whole forms compare with EXPECT_EQ. An
// empty identifier gives an empty vector.
Bytes Data(const CVmKeyId& id) { return Bytes(id.GetData(), id.GetData() + id.GetSize()); }

// Builds the expected tagged form: byte 7, byte 0, the kind, the bit count as four little-endian
// bytes, then the hash, which makes 27 bytes for a 20-byte hash. For example, kind 1 at 2048 bits
// (0x800) starts 07 00 01 00 08 00 00.
Bytes Tagged(BYTE kind, DWORD bits, const Bytes& hash)
{
    Bytes b = {7,
               0,
               kind,
               static_cast<BYTE>(bits),
               static_cast<BYTE>(bits >> 8),
               static_cast<BYTE>(bits >> 16),
               static_cast<BYTE>(bits >> 24)};
    b.insert(b.end(), hash.begin(), hash.end());
    return b;
}

TEST(VmKeyId, FormsBuiltFromKindLengthAndHash)
{
    const Bytes hash = Sha1Value(0xA0);
    struct Case {
        BYTE kind;
        DWORD bits;
        Bytes expected;
    };
    // Kind 1 at 1024 bits gives the bare hash. Kind 1 at other lengths, and kinds 3 and 4, give
    // the tagged form. Kinds 0, 2, 5 and 6 build an empty identifier rather than failing.
    const Case cases[] = {
        {1, 1024, hash},  // only common 1024-bit keys have the short form
        {1, 2048, Tagged(1, 2048, hash)},
        {1, 4096, Tagged(1, 4096, hash)},
        {3, 0, Tagged(3, 0, hash)},  // a smart card's key
        {4, 1024, Tagged(4, 1024, hash)},
        {2, 1024, {}},
        {5, 2048, {}},
        {6, 2048, {}},
        {0, 1024, {}},
    };
    for (const Case& c : cases) {
        const CVmKeyId id(c.kind, c.bits, hash.data());
        EXPECT_EQ(Data(id), c.expected) << int(c.kind) << "/" << c.bits;
    }
    // The exact bytes of one tagged identifier.
    EXPECT_EQ(Hex(CVmKeyId(1, 2048, hash.data()).GetData(), 7), "07000100080000");

    // A number identifier keeps the DWORD's bytes in little-endian order, so 0x04030201 is stored
    // as 01 02 03 04, and GetNumber reads the same value back.
    const CVmKeyId number(0x04030201);
    EXPECT_EQ(Data(number), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(number.GetNumber(), 0x04030201u);
}

TEST(VmKeyId, ImpliedKindLengthAndHash)
{
    const Bytes hash = Sha1Value(1);
    struct Case {
        CVmKeyId id;
        VmKeyKind kind;
        DWORD bits;
        Bytes hash;
    };
    // A default identifier implies the master kind at 1024 bits, while a number identifier implies
    // the master kind at 0 bits. The bare hash implies a common 1024-bit key, and tagged forms
    // give back the kind and length they were built with.
    const Case cases[] = {
        {CVmKeyId(), VM_KEY_KIND_MASTER, 1024, Bytes(20)},
        {CVmKeyId(7), VM_KEY_KIND_MASTER, 0, Bytes(20)},
        {CVmKeyId(1, 1024, hash.data()), VM_KEY_KIND_COMMON, 1024, hash},
        {CVmKeyId(4, 2048, hash.data()), VM_KEY_KIND_MOBILE, 2048, hash},
        {CVmKeyId(3, 0, hash.data()), VM_KEY_KIND_INDIVIDUAL, 0, hash},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id.GetImpliedKind(), c.kind) << c.id.GetSize();
        EXPECT_EQ(c.id.GetImpliedKeyLength(), c.bits) << c.id.GetSize();
        // The output starts as 0xEE bytes, so a GetHash that wrote nothing, or wrote the wrong
        // bytes, shows up as a mismatch.
        Bytes out(20, 0xEE);
        c.id.GetHash(out.data(), 20);
        EXPECT_EQ(out, c.hash) << c.id.GetSize();
    }
    // Only a 20-byte hash buffer is written.
    Bytes big(21, 0xEE);
    // Room for 21 bytes, one more than the hash, counts as a wrong size and leaves every byte at
    // 0xEE.
    CVmKeyId(1, 1024, hash.data()).GetHash(big.data(), 21);
    EXPECT_EQ(big, Bytes(21, 0xEE));
}

TEST(VmKeyId, StoredFormsAreCheckedOnReading)
{
    const Bytes hash = Sha1Value(9);
    struct Case {
        Bytes bytes;
        bool accepted;
    };
    // Accepted lengths are 0, 4, 20 and 27. A tagged form also needs a kind byte other than 0 and
    // at most 16384 key bits. Sizes 1, 21, 29, 68 and 69 match no form and are refused.
    const Case cases[] = {
        {{}, true},
        {{1, 2, 3, 4}, true},
        {hash, true},
        {Tagged(1, 2048, hash), true},
        {Tagged(9, 2048, hash), true},  // any kind byte but 0
        {Tagged(3, 0, hash), true},
        {Tagged(4, 16384, hash), true},
        {Tagged(4, 16385, hash), false},  // more key bits than any key has
        {Tagged(0, 2048, hash), false},
        {Bytes(1), false},
        {Bytes(21), false},
        {Bytes(29), false},
        {Bytes(68), false},  // in bounds, but no known form
        {Bytes(69), false},
    };
    for (const Case& c : cases) {
        // Each case starts from a non-empty number identifier. An accepted input must replace it,
        // and a refused one must empty it rather than keep it.
        CVmKeyId id(0x11223344);
        const HRESULT hr = id.SetBytes(c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        if (c.accepted) {
            EXPECT_EQ(hr, S_OK) << c.bytes.size();
            EXPECT_EQ(Data(id), c.bytes);
        } else {
            EXPECT_EQ(hr, VM_E_INCOMPATIBLE) << c.bytes.size();
            EXPECT_EQ(id, CVmKeyId());
        }
    }
}

TEST(VmKeyId, StoredImageRoundTrip)
{
    const Bytes hash = Sha1Value(0x40);
    const CVmKeyId tagged(1, 4096, hash.data());

    Bytes buffer(68, 0xCC);
    // The 27-byte tagged form needs 29 bytes: the length 27 as 1B 00, then the data. WriteBytes
    // returns the position just past what it wrote.
    BYTE* end = tagged.WriteBytes(buffer.data(), 68);
    ASSERT_EQ(end - buffer.data(), 29);
    EXPECT_EQ(buffer[0], 27);
    EXPECT_EQ(buffer[1], 0);
    // Reading the whole 68-byte buffer back takes only the 27 bytes its length announces, and
    // ignores the 0xCC bytes after them.
    EXPECT_EQ(CVmKeyId(buffer.data(), buffer.size()), tagged);

    // Too little room for the whole image writes nothing.
    for (DWORD room : {0u, 1u, 2u, 28u}) {
        Bytes small(29, 0xCC);
        // With less than 29 bytes of room, the start pointer comes back unchanged and nothing is
        // written. This holds even for room 2, which would fit the length alone.
        EXPECT_EQ(tagged.WriteBytes(small.data(), room), small.data()) << room;
        EXPECT_EQ(small, Bytes(29, 0xCC)) << room;
    }
    // An empty identifier is just its length.
    Bytes two(2, 0xCC);
    EXPECT_EQ(CVmKeyId().WriteBytes(two.data(), 2), two.data() + 2);
    EXPECT_EQ(two, (Bytes{0, 0}));

    // An image shorter than its length, or of no known form, reads as empty.
    EXPECT_EQ(CVmKeyId(buffer.data(), 28).GetSize(), 0);
    // The announced length 3 is fully present, but 3 bytes are no known form, so the result is
    // still empty.
    const Bytes unknown = {3, 0, 1, 2, 3};
    EXPECT_EQ(CVmKeyId(unknown.data(), unknown.size()).GetSize(), 0);
}

TEST(VmKeyId, AssignmentFromStoredImageReplacesOrEmpties)
{
    const Bytes hash = Sha1Value(0x21);
    const CVmKeyId sha(1, 1024, hash.data());
    // Image of the bare hash: the length 20 as 14 00, then the 20 hash bytes.
    Bytes shaImage = {20, 0};
    shaImage.insert(shaImage.end(), hash.begin(), hash.end());
    Bytes longer = shaImage;
    longer.push_back(0xEE);  // bytes past the image are not read

    struct Case {
        const char* name;
        Bytes image;
        CVmKeyId expected;
    };
    // The number case is length 4, then 42 as the little-endian bytes 2A 00 00 00.
    const Case cases[] = {
        {"number", {4, 0, 0x2A, 0, 0, 0}, CVmKeyId(42)},
        {"sha1", shaImage, sha},
        {"followed by more bytes", longer, sha},
        {"empty identifier", {0, 0}, CVmKeyId()},
        {"no room for the length", {4}, CVmKeyId()},
        {"nothing at all", {}, CVmKeyId()},
        {"shorter than its length", {4, 0, 1, 2, 3}, CVmKeyId()},
        {"no known form", {3, 0, 1, 2, 3}, CVmKeyId()},
        {"tagged, 16385 bits",
         [&] {
             // Length 27, then a tagged form claiming 16385 bits, one more than reading allows.
             // The length is right but the content is refused, so the result is empty.
             Bytes b = {27, 0};
             const Bytes t = Tagged(1, 16385, hash);
             b.insert(b.end(), t.begin(), t.end());
             return b;
         }(),
         CVmKeyId()},
    };
    for (const Case& c : cases) {
        // Whatever the identifier held before is replaced, also by empty.
        CVmKeyId id(1, 2048, hash.data());
        // Assigning a byte image must return the same object, not a copy.
        CVmKeyId& result = (id = c.image);
        EXPECT_EQ(&result, &id) << c.name;
        EXPECT_EQ(id, c.expected) << c.name;
        EXPECT_EQ(Data(id), Data(c.expected)) << c.name;
        // The constructor that takes a pointer and size must agree with assignment on every image,
        // including the refused ones.
        EXPECT_EQ(CVmKeyId(c.image.data(), c.image.size()), c.expected) << c.name;
    }
}

TEST(VmKeyId, OrderingAndEquality)
{
    const Bytes low = Sha1Value(0x10);
    Bytes high = low;
    // high differs from low only in its last byte, so telling them apart needs all 20 bytes
    // compared.
    high[19] = 0xFF;
    const CVmKeyId empty;
    const CVmKeyId numberBig(0xFFFFFFFF);
    const CVmKeyId shaLow(1, 1024, low.data());
    const CVmKeyId shaHigh(1, 1024, high.data());
    const CVmKeyId tagged(1, 2048, low.data());

    // Shorter first, then by bytes as unsigned values.
    std::vector<CVmKeyId> ids = {tagged, shaHigh, numberBig, shaLow, empty};
    // Size decides first: empty (0), then the number (4), then the two bare hashes (20), then the
    // tagged form (27). Bytes decide only between equal sizes.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<CVmKeyId>{empty, numberBig, shaLow, shaHigh, tagged}));
    // Each number's first stored byte is its low byte. A signed compare would put 0x80 before
    // 0x7F.
    EXPECT_LT(CVmKeyId(0x7F), CVmKeyId(0x80));
    EXPECT_FALSE(shaLow < shaLow);

    EXPECT_EQ(shaLow, CVmKeyId(1, 1024, low.data()));
    EXPECT_NE(shaLow, shaHigh);
    // These two differ only in the length bytes inside the tag.
    EXPECT_NE(CVmKeyId(1, 2048, low.data()), CVmKeyId(1, 4096, low.data()));

    // Empty identifiers are equal whatever their unused bytes held.
    CVmKeyId emptied(1, 1024, low.data());
    // A null pointer with size 0 is accepted and empties the identifier.
    ASSERT_EQ(emptied.SetBytes(nullptr, 0), S_OK);
    EXPECT_EQ(emptied, empty);
    EXPECT_FALSE(emptied < empty || empty < emptied);
}

TEST(VmKeyId, ContainerNameIsTheHexOfTheData)
{
    EXPECT_EQ(CVmKeyId().GetContainerName(), "vaultionpro_");
    // The data is written as uppercase hex after the prefix, so number 1 shows its little-endian
    // bytes 01000000.
    EXPECT_EQ(CVmKeyId(1).GetContainerName(), "vaultionpro_01000000");
    const Bytes hash = Sha1Value(0xAB);
    EXPECT_EQ(CVmKeyId(1, 1024, hash.data()).GetContainerName(),
              "vaultionpro_ABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBE");

    // 57 bytes still fit the text's room of 114 digits, 58 do not.
    CGoXmlDocument doc;
    // Sizes 57, 58 and 68 are written as Size and Data members. ReadXml accepts each of them,
    // although none is a form SetBytes accepts. GetContainerName then gives the 12-character
    // prefix plus 114 digits for 57 bytes, and an empty string for 58 and 68.
    for (const int size : {57, 58, 68}) {
        CGoXmlTag* tag = doc.GetBody()->AddChild("Id");
        GoXmlWriteInt(tag, "Size", size);
        const Bytes data(static_cast<std::size_t>(size), 0x5A);
        GoXmlWriteBytes(tag, "Data", data.data(), static_cast<DWORD>(size), false);
        CVmKeyId id;
        ASSERT_EQ(id.ReadXml(tag), S_OK) << size;
        EXPECT_EQ(id.GetContainerName().size(), size == 57 ? 12u + 114u : 0u) << size;
    }
}

// The log shows only the first 8 hexadecimal digits: the whole name carries
// the password key's SHA-1 value, which would let a reader of the log test
// guesses at the password.
TEST(VmKeyId, LogNameShowsEightDigitsAtMost)
{
    const Bytes hash = Sha1Value(0xAB);
    // The log name is the prefix plus at most the first 8 hex digits, that is, four data bytes. A
    // number therefore shows whole, the bare hash shows its first four bytes, and a tagged form
    // shows only its tag.
    const struct {
        const char* what;
        CVmKeyId id;
        const char* logName;
    } cases[] = {
        {"empty", CVmKeyId(), "vaultionpro_"},
        {"number", CVmKeyId(1), "vaultionpro_01000000"},
        {"SHA-1", CVmKeyId(1, 1024, hash.data()), "vaultionpro_ABACADAE"},
        {"tagged", CVmKeyId(VM_KEY_KIND_MOBILE, 2048, hash.data()), "vaultionpro_07000400"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id.GetLogName(), c.logName) << c.what;
}

// XML of an identifier written into a document, sent through its text form.
CVmKeyId XmlRoundTrip(const CVmKeyId& id, HRESULT& readResult)
{
    // Writes the identifier under a KeyId child, turns the document into text in memory, then
    // parses that text into a second document and reads the child from it. The identifier thus
    // passes through the text, not only through the tag tree.
    CGoXmlDocument doc;
    CGoXmlTag* tag = doc.GetBody()->AddChild("KeyId");
    EXPECT_EQ(id.WriteXml(tag), S_OK);
    BYTE* text = nullptr;
    DWORD length = 0;
    EXPECT_EQ(GoWriteXmlDocumentToMem(doc, &text, &length, false), S_OK);
    // Takes the buffer filled by GoWriteXmlDocumentToMem and releases it with delete[] when the
    // helper returns.
    const std::unique_ptr<BYTE[]> owner(text);
    CGoXmlDocument read;
    EXPECT_EQ(GoReadXmlDocumentFromMem(read, text, static_cast<int>(length)), S_OK);
    // Starts from a non-empty number, so reading back an empty identifier shows that ReadXml
    // replaced the old value.
    CVmKeyId result(0xDEAD);
    readResult = result.ReadXml(read.GetBody()->FindChild("KeyId"));
    return result;
}

TEST(VmKeyId, XmlRoundTrip)
{
    const Bytes hash = Sha1Value(0x77);
    // Covers every form: empty, a number with its high bit set, the bare hash and a tagged form.
    for (const CVmKeyId& id :
         {CVmKeyId(), CVmKeyId(0x80000001), CVmKeyId(1, 1024, hash.data()), CVmKeyId(1, 4096, hash.data())}) {
        HRESULT hr = E_FAIL;
        const CVmKeyId read = XmlRoundTrip(id, hr);
        EXPECT_EQ(hr, S_OK) << id.GetSize();
        EXPECT_EQ(read, id) << id.GetSize();
    }

    const CVmKeyId tagged(1, 2048, hash.data());
    CGoXmlDocument doc;
    CGoXmlTag* tag = doc.GetBody()->AddChild("KeyId");
    ASSERT_EQ(tagged.WriteXml(tag), S_OK);
    // WriteXml stores Size as the byte count, which is 27 for a tagged form. Data is checked
    // against the pinned text of those 27 bytes.
    int size = 0;
    EXPECT_TRUE(GoXmlReadInt(tag, "Size", &size, 0));
    EXPECT_EQ(size, 27);
    std::string data;
    EXPECT_TRUE(GoXmlReadString(tag, "Data", data, ""));
    EXPECT_EQ(data, "BwABAAgAAHd4eXp7fH1+f4CBgoOEhYaHiImK");
}

TEST(VmKeyId, XmlThatCannotBeAnIdentifierIsRefused)
{
    const Bytes hash = Sha1Value(3);
    const CVmKeyId original(1, 1024, hash.data());
    struct Case {
        const char* size;  // null: no member
        const char* data;
        HRESULT expected;
    };
    // A missing Size or Data member, or Data shorter than Size, gives VM_E_XML_VALUE. A Size out
    // of range, including 69, 100000 and -1, gives VM_E_INCOMPATIBLE.
    const Case cases[] = {
        {nullptr, "AQIDBA==", VM_E_XML_VALUE}, {"4", nullptr, VM_E_XML_VALUE},
        {"4", "AQID", VM_E_XML_VALUE},  // 3 bytes where 4 are announced
        {"69", "AQIDBA==", VM_E_INCOMPATIBLE}, {"100000", "AQIDBA==", VM_E_INCOMPATIBLE},
        {"-1", "AQIDBA==", VM_E_INCOMPATIBLE}, {"4", "AQIDBA==", S_OK},
    };
    for (const Case& c : cases) {
        CGoXmlDocument doc;
        CGoXmlTag* tag = doc.GetBody()->AddChild("KeyId");
        if (c.size) GoXmlWriteString(tag, "Size", c.size);
        if (c.data) GoXmlWriteString(tag, "Data", c.data);
        // Each case starts from a copy of the bare-hash identifier, so a refused read can be shown
        // to have left it as it was.
        CVmKeyId id = original;
        EXPECT_EQ(id.ReadXml(tag), c.expected) << (c.size ? c.size : "-");
        if (c.expected == S_OK) {
            // The text of the accepted case reads as the four bytes 01 02 03 04.
            EXPECT_EQ(Data(id), (Bytes{1, 2, 3, 4}));
        } else {
            EXPECT_EQ(id, original) << (c.size ? c.size : "-");
        }
    }
}

}  // namespace
