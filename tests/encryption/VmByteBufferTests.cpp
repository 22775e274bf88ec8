/*
 * Tests CVmByteBuffer, a byte array with separate capacity and size, along with its copies, its
 * Base64 text form and its XML form made of Size and Blob children. Allocate sets the capacity and
 * resets the size to 0, and SetSize clamps to the capacity. FromBase64Text decodes leniently and
 * sizes the buffer to exactly the decoded length. ToBase64Text reports the room it needs when the
 * room given is too small, and ReadXml refuses any Size and Blob that disagree.
 */
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmByteBuffer.h"
#include "encryption/base/VmHResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// GetData is null before Allocate, so an empty buffer gives an empty vector without the pointer
// being used.
Bytes Content(const CVmByteBuffer& b) { return b.GetSize() ? Bytes(b.GetData(), b.GetData() + b.GetSize()) : Bytes(); }

TEST(VmByteBuffer, AllocateKeepsALargeEnoughArray)
{
    CVmByteBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    ASSERT_EQ(buffer.Allocate(16), S_OK);
    buffer.SetSize(16);
    BYTE* array = buffer.GetData();
    ASSERT_NE(array, nullptr);

    // A smaller request keeps the existing array, with the same pointer, but lowers the capacity
    // to 8 and resets the size.
    ASSERT_EQ(buffer.Allocate(8), S_OK);
    EXPECT_EQ(buffer.GetData(), array);
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    EXPECT_EQ(buffer.GetSize(), 0u);

    buffer.SetSize(100);  // never beyond the capacity
    EXPECT_EQ(buffer.GetSize(), 8u);

    ASSERT_EQ(buffer.Allocate(32), S_OK);
    EXPECT_EQ(buffer.GetCapacity(), 32u);
}

TEST(VmByteBuffer, CopiesTakeCapacityAndSize)
{
    const Bytes bytes = {1, 2, 3, 4, 5};
    CVmByteBuffer source(bytes.data(), 5);
    CVmByteBuffer copy(source);
    EXPECT_EQ(Content(copy), bytes);
    // The copy has its own array.
    EXPECT_NE(copy.GetData(), source.GetData());

    source.SetSize(2);
    CVmByteBuffer assigned;
    assigned = source;
    // Assignment takes the source's capacity of 5 along with its size of 2.
    EXPECT_EQ(assigned.GetCapacity(), 5u);
    EXPECT_EQ(Content(assigned), (Bytes{1, 2}));
}

TEST(VmByteBuffer, Base64TextDecodesLeniently)
{
    struct Case {
        const char* text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"AQID", {1, 2, 3}},
        {"AQIDBA==", {1, 2, 3, 4}},
        {"AQIDBA", {1, 2, 3, 4}},          // padding is not needed
        {"AQ\r\nID\nBA==", {1, 2, 3, 4}},  // line breaks and other characters are skipped
        {"A*Q#I D", {1, 2, 3}},
        {"AQIDB", {1, 2, 3}},  // a last group of 6 bits is dropped
        {"====", {}},
    };
    for (const Case& c : cases) {
        CVmByteBuffer buffer;
        DWORD consumed = 0;
        ASSERT_EQ(buffer.FromBase64Text(c.text, consumed), S_OK) << c.text;
        // consumed also counts the terminating null: "AQID" has 4 characters and gives 5.
        EXPECT_EQ(consumed, std::string(c.text).size() + 1) << c.text;
        EXPECT_EQ(Content(buffer), c.bytes) << c.text;
        // The capacity equals the decoded length, for example 4 for "AQIDBA==" and 0 for "====".
        EXPECT_EQ(buffer.GetCapacity(), c.bytes.size()) << c.text;
    }
    CVmByteBuffer buffer;
    DWORD consumed = 7;
    // Empty text fails and leaves consumed as it was.
    EXPECT_EQ(buffer.FromBase64Text("", consumed), E_FAIL);
    EXPECT_EQ(consumed, 7u);
}

TEST(VmByteBuffer, Base64TextNeedsItsRoom)
{
    const Bytes bytes = {0xFB, 0xFF, 0x01, 0x02};
    const CVmByteBuffer buffer(bytes.data(), 4);

    DWORD room = 0;
    // A null output acts as a size query: 4 bytes make two groups of 4 characters, so the call
    // asks for 8 + 1 = 9.
    EXPECT_EQ(buffer.ToBase64Text(nullptr, room), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    EXPECT_EQ(room, 9u);  // 8 characters and the terminator

    std::string text(9, 'x');
    room = 8;
    // Room that is one short fails the same way and writes nothing into text.
    EXPECT_EQ(buffer.ToBase64Text(text.data(), room), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    EXPECT_EQ(room, 9u);
    EXPECT_EQ(text, std::string(9, 'x'));

    room = 9;
    ASSERT_EQ(buffer.ToBase64Text(text.data(), room), S_OK);
    // On success, room stays at the full length with the terminator included.
    EXPECT_EQ(room, 9u);
    EXPECT_EQ(text, std::string("+/8BAg==") + '\0');  // the standard alphabet

    CVmByteBuffer back;
    DWORD consumed = 0;
    ASSERT_EQ(back.FromBase64Text(text.c_str(), consumed), S_OK);
    EXPECT_EQ(Content(back), bytes);
}

TEST(VmByteBuffer, XmlForms)
{
    const Bytes bytes = {9, 8, 7};
    CGoXmlDocument doc;
    CGoXmlTag* tag = doc.GetBody()->AddChild("Buffer");
    ASSERT_EQ(CVmByteBuffer(bytes.data(), 3).WriteXml(tag), S_OK);
    CVmByteBuffer read;
    ASSERT_EQ(read.ReadXml(tag), S_OK);
    EXPECT_EQ(Content(read), bytes);

    // An empty buffer writes only its size.
    CGoXmlTag* empty = doc.GetBody()->AddChild("Empty");
    ASSERT_EQ(CVmByteBuffer().WriteXml(empty), S_OK);
    EXPECT_EQ(empty->FindChild("Blob"), nullptr);
    // Reading that size-only form back gives size 0.
    ASSERT_EQ(read.ReadXml(empty), S_OK);
    EXPECT_EQ(read.GetSize(), 0u);

    struct Case {
        const char* size;
        const char* blob;
    };
    // A missing size, a missing blob, or a blob that is not exactly Size
    // bytes (however large a size is claimed) are refused.
    const Case refused[] = {{nullptr, "CQgH"}, {"3", nullptr}, {"4", "CQgH"}, {"2", "CQgH"}, {"-1", "CQgH"}};
    for (const Case& c : refused) {
        CGoXmlTag* bad = doc.GetBody()->AddChild("Bad");
        if (c.size) GoXmlWriteString(bad, "Size", c.size);
        if (c.blob) GoXmlWriteString(bad, "Blob", c.blob);
        // The buffer starts with 3 bytes, so a size of 0 afterwards shows that a refused read
        // empties it.
        CVmByteBuffer buffer(bytes.data(), 3);
        EXPECT_EQ(buffer.ReadXml(bad), VM_E_XML_VALUE) << (c.size ? c.size : "-");
        EXPECT_EQ(buffer.GetSize(), 0u);
    }
}

}  // namespace
