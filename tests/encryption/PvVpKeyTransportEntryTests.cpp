/*
 * Tests a single key transport entry: its defaults, its XML form, and its binary form. The XML
 * form is written to tags, turned into text and parsed back, and its reader is lenient. The binary
 * form is three little-endian DWORDs (id, type, status) followed by the base64 key text and a NUL.
 * The binary tests fix the size query made with a null buffer, the refusal of short buffers and
 * malformed input, and the rule that only id, type, status and key survive a binary round trip.
 * The log text is checked as well.
 */
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// An empty buffer gives an empty vector, so no range is built from a possibly null data pointer.
Bytes KeyValue(const CPvVpKeyTransportEntry& entry)
{
    const CVmByteBuffer& b = entry.GetKeyValue();
    return b.GetSize() ? Bytes(b.GetData(), b.GetData() + b.GetSize()) : Bytes();
}

// Returned by value, so these tests rely on the entry being copyable.
CPvVpKeyTransportEntry Entry(DWORD id, DWORD type, DWORD status, const Bytes& blob)
{
    CPvVpKeyTransportEntry entry;
    entry.SetId(id);
    entry.SetType(type);
    entry.SetStatus(status);
    entry.GetKeyValue() = CVmByteBuffer(blob.data(), static_cast<DWORD>(blob.size()));
    return entry;
}

TEST(PvVpKeyTransportEntry, NewEntryIsNotUsable)
{
    const CPvVpKeyTransportEntry entry;
    EXPECT_FALSE(entry.IsUsable());
    // IsUsable follows the status: the default 0x08000000 and 0x08000001 give false, and 0 gives
    // true.
    EXPECT_EQ(entry.GetStatus(), 0x08000000u);
    EXPECT_EQ(entry.GetLength(), 1024u);
    EXPECT_EQ(entry.GetId(), 0u);
    EXPECT_EQ(entry.GetDate(), 0.0);
    EXPECT_EQ(entry.GetKeyValue().GetSize(), 0u);
    EXPECT_TRUE(Entry(1, 1, 0, {}).IsUsable());
    EXPECT_FALSE(Entry(1, 1, 0x08000001, {}).IsUsable());
}

TEST(PvVpKeyTransportEntry, XmlRoundTripThroughText)
{
    // Id 0x80000001 has its top bit set, which brings out the signed decimal form checked below.
    CPvVpKeyTransportEntry entry = Entry(0x80000001, 3, 0, {1, 2, 3, 4, 5});
    entry.SetCompatibleId(77);
    entry.SetSeId(0xFFFFFFFF);
    entry.SetLength(2048);
    entry.SetDate(45292.5);

    CGoXmlDocument doc;
    CGoXmlTag* tag = doc.GetBody()->AddChild("Key");
    ASSERT_EQ(entry.WriteXml(tag), S_OK);
    std::string text;
    GoXmlReadString(tag, "ID", text, "");
    EXPECT_EQ(text, "-2147483647");  // signed decimal
    GoXmlReadString(tag, "KeyValue", text, "");
    // KeyValue is the standard base64 text of bytes 1 to 5, and KeySize is the byte count, not the
    // text length.
    EXPECT_EQ(text, "AQIDBAU=");
    GoXmlReadString(tag, "KeySize", text, "");
    EXPECT_EQ(text, "5");

    BYTE* bytes = nullptr;
    DWORD length = 0;
    // Going through real text and back proves the entry survives serialisation, not just the
    // in-memory tags.
    ASSERT_EQ(GoWriteXmlDocumentToMem(doc, &bytes, &length, true), S_OK);
    // The buffer is taken by unique_ptr<BYTE[]>, so it is released with delete[].
    const std::unique_ptr<BYTE[]> owner(bytes);
    CGoXmlDocument read;
    ASSERT_EQ(GoReadXmlDocumentFromMem(read, bytes, static_cast<int>(length)), S_OK);

    CPvVpKeyTransportEntry back;
    ASSERT_EQ(back.ReadXml(read.GetBody()->FindChild("Key")), S_OK);
    EXPECT_EQ(back.GetId(), 0x80000001u);
    EXPECT_EQ(back.GetCompatibleId(), 77u);
    // 0xFFFFFFFF and 0x80000001 both come back unchanged after passing through signed decimal
    // text.
    EXPECT_EQ(back.GetSeId(), 0xFFFFFFFFu);
    EXPECT_EQ(back.GetType(), 3u);
    EXPECT_EQ(back.GetStatus(), 0u);
    EXPECT_TRUE(back.IsUsable());
    EXPECT_EQ(back.GetLength(), 2048u);
    EXPECT_DOUBLE_EQ(back.GetDate(), 45292.5);
    EXPECT_EQ(KeyValue(back), (Bytes{1, 2, 3, 4, 5}));
}

TEST(PvVpKeyTransportEntry, XmlReaderTakesDefaultsAndNeverFails)
{
    CGoXmlDocument doc;
    // Nothing stored: every default, and a missing Status reads as 0.
    CGoXmlTag* bare = doc.GetBody()->AddChild("Key");
    CPvVpKeyTransportEntry entry = Entry(5, 5, 5, {1});
    entry.SetLength(4096);
    // The entry held other values before. ReadXml on a bare tag resets every field to its default
    // instead of keeping the old values.
    ASSERT_EQ(entry.ReadXml(bare), S_OK);
    EXPECT_EQ(entry.GetId(), 0u);
    EXPECT_EQ(entry.GetType(), 0u);
    EXPECT_EQ(entry.GetStatus(), 0u);
    // The length resets to 1024, the same default a new entry has.
    EXPECT_EQ(entry.GetLength(), 1024u);
    EXPECT_EQ(entry.GetKeyValue().GetSize(), 0u);

    // A key value that does not hold KeySize bytes is not taken, whatever
    // size is claimed.
    for (const char* size : {"3", "-1", "100000000"}) {
        CGoXmlTag* tag = doc.GetBody()->AddChild("Key");
        GoXmlWriteString(tag, "KeySize", size);
        GoXmlWriteString(tag, "KeyValue", "AQIDBAU=");
        // The base64 holds 5 bytes, so sizes 3, -1 and 100000000 all mismatch. ReadXml still
        // returns S_OK and leaves the key empty.
        ASSERT_EQ(entry.ReadXml(tag), S_OK) << size;
        EXPECT_EQ(entry.GetKeyValue().GetSize(), 0u) << size;
    }
    CGoXmlTag* noValue = doc.GetBody()->AddChild("Key");
    GoXmlWriteString(noValue, "KeySize", "5");
    // KeySize without a KeyValue also leaves the key empty.
    ASSERT_EQ(entry.ReadXml(noValue), S_OK);
    EXPECT_EQ(entry.GetKeyValue().GetSize(), 0u);
}

TEST(PvVpKeyTransportEntry, BinaryFormLayoutAndSizes)
{
    const CPvVpKeyTransportEntry entry = Entry(0x01020304, 5, 0x11223344, {0xFB, 0xFF, 0x01});
    DWORD room = 0;
    // A null buffer acts as a size query: it returns ERROR_MORE_DATA and sets room to the bytes
    // needed.
    EXPECT_EQ(entry.WriteBinary(nullptr, room), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    EXPECT_EQ(room, 17u);  // 12 + 4 + 1

    Bytes buffer(17, 0xCC);
    room = 16;
    // A buffer one byte short fails the same way and leaves the buffer untouched.
    EXPECT_EQ(entry.WriteBinary(buffer.data(), room), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    EXPECT_EQ(room, 17u);
    EXPECT_EQ(buffer, Bytes(17, 0xCC));

    room = 17;
    ASSERT_EQ(entry.WriteBinary(buffer.data(), room), S_OK);
    EXPECT_EQ(room, 17u);
    // Id 0x01020304, type 5 and status 0x11223344 appear low byte first, then "+/8B", the base64
    // of FB FF 01, then a NUL.
    const Bytes expected = {4, 3, 2, 1, 5, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, '+', '/', '8', 'B', 0};
    EXPECT_EQ(buffer, expected);

    room = 0;
    Entry(1, 1, 0, {1, 2, 3, 4}).WriteBinary(nullptr, room);
    EXPECT_EQ(room, 21u);  // 12 + 8 + 1
}

TEST(PvVpKeyTransportEntry, BinaryReadBackKeepsOnlyItsFields)
{
    CPvVpKeyTransportEntry written = Entry(42, 1, 0, {1, 2, 3, 4, 5, 6, 7});
    written.SetCompatibleId(43);
    written.SetSeId(44);
    written.SetLength(2048);
    written.SetDate(1.25);
    DWORD room = 0;
    written.WriteBinary(nullptr, room);
    // Five spare bytes follow the entry, so the count returned by ReadBinary shows that reading
    // stops at the NUL.
    Bytes buffer(room + 5, 0xAA);  // bytes after the entry are not read
    ASSERT_EQ(written.WriteBinary(buffer.data(), room), S_OK);

    CPvVpKeyTransportEntry read;
    DWORD count = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(read.ReadBinary(buffer.data(), count), S_OK);
    // count goes in as the buffer size and comes out as the number of bytes consumed.
    EXPECT_EQ(count, room);
    EXPECT_EQ(read.GetId(), 42u);
    EXPECT_EQ(read.GetType(), 1u);
    EXPECT_TRUE(read.IsUsable());
    EXPECT_EQ(KeyValue(read), KeyValue(written));
    // Compatible id, SE id, length and date are not in the binary form, so they read back as
    // defaults.
    EXPECT_EQ(read.GetCompatibleId(), 0u);
    EXPECT_EQ(read.GetSeId(), 0u);
    EXPECT_EQ(read.GetLength(), 1024u);
    EXPECT_EQ(read.GetDate(), 0.0);
}

TEST(PvVpKeyTransportEntry, MalformedBinaryFormIsRefused)
{
    const Bytes good = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'A', 'Q', 'I', 'D', 0};
    struct Case {
        Bytes bytes;
        DWORD count;
    };
    const Case cases[] = {
        {good, 16},                                     // terminator beyond the count
        {good, 12},                                     // no text at all
        {Bytes(good.begin(), good.begin() + 8), 8},     // short of the header
        {{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 13},  // an empty text
    };
    for (const Case& c : cases) {
        CPvVpKeyTransportEntry entry = Entry(9, 9, 9, {9});
        DWORD count = c.count;
        // Each malformed case returns E_FAIL, keeps the entry's earlier id 9 and leaves count
        // unchanged.
        EXPECT_EQ(entry.ReadBinary(c.bytes.data(), count), E_FAIL) << c.count;
        EXPECT_EQ(entry.GetId(), 9u);
        EXPECT_EQ(count, c.count);
    }
    CPvVpKeyTransportEntry entry;
    DWORD count = 17;
    // The same bytes with the full count of 17 are accepted, so the failures above come from the
    // count, not the content.
    ASSERT_EQ(entry.ReadBinary(good.data(), count), S_OK);
    EXPECT_EQ(count, 17u);
}

TEST(PvVpKeyTransportEntry, LogTextNamesTheFieldsNotTheKey)
{
    CPvVpKeyTransportEntry entry = Entry(300, 3, 0x08000000, {0x5A, 0x5A, 0x5A});
    entry.SetCompatibleId(26);
    // Ids are shown in decimal and hex and status in hex; the key appears only as its byte count,
    // never as its bytes.
    EXPECT_EQ(entry.GetLogText(),
              "key ID=300 (0x12c), compatible key ID=26 (0x1a), type=3, length=1024, status=0x8000000, blob size=3");
}

}  // namespace
