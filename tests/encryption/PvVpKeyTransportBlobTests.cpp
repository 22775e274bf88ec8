/*
 * Tests the binary blob that packs a list of key transport entries. SetEntries writes a two-byte
 * count, low byte first, followed by each entry's binary form. SetData loads raw bytes, and
 * GetEntries parses them back into an owning entry list. The tests cover a blob with no data, an
 * empty list, a round trip with trailing padding, a cut or over-counted blob that keeps the
 * entries parsed before the failure, and the 65535-entry limit of the count field.
 */
#include "encryption/keytransport/PvVpKeyTransportBlob.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Heap-allocated with status 0 and the given key bytes; every caller adds the result to a list
// constructed with true.
CPvVpKeyTransportEntry* NewBlobEntry(DWORD id, DWORD type, const Bytes& blob)
{
    auto* entry = new CPvVpKeyTransportEntry;
    entry->SetId(id);
    entry->SetType(type);
    entry->SetStatus(0);
    entry->GetKeyValue() = CVmByteBuffer(blob.data(), static_cast<DWORD>(blob.size()));
    return entry;
}

// Copies the held bytes out, giving an empty vector when no data is held, so comparisons need no
// null check.
Bytes Data(const CPvVpKeyTransportBlob& blob)
{
    return blob.GetData() ? Bytes(blob.GetData(), blob.GetData() + blob.GetSize()) : Bytes();
}

TEST(PvVpKeyTransportBlob, WithoutDataThereAreNoEntries)
{
    CPvVpKeyTransportBlob blob;
    CPvVpKeyTransportEntries entries(true);
    entries.Add(NewBlobEntry(1, 1, {1}));
    // Reading before any SetData or SetEntries returns E_FAIL.
    EXPECT_EQ(blob.GetEntries(entries), E_FAIL);
    EXPECT_EQ(blob.GetData(), nullptr);
}

TEST(PvVpKeyTransportBlob, EmptyListIsTwoZeroBytes)
{
    CPvVpKeyTransportBlob blob;
    ASSERT_EQ(blob.SetEntries(CPvVpKeyTransportEntries(true)), S_OK);
    EXPECT_EQ(Data(blob), (Bytes{0, 0}));

    CPvVpKeyTransportEntries entries(true);
    entries.Add(NewBlobEntry(1, 1, {1}));
    ASSERT_EQ(blob.GetEntries(entries), S_OK);
    // The pre-added entry is gone, so GetEntries replaces the list's contents instead of appending
    // to them.
    EXPECT_EQ(entries.GetCount(), 0);
}

TEST(PvVpKeyTransportBlob, ListRoundTrip)
{
    CPvVpKeyTransportEntries written(true);
    written.Add(NewBlobEntry(1, 1, {1, 2, 3}));
    written.Add(NewBlobEntry(2, 3, {4, 5, 6, 7}));
    // A 300-byte key gives 400 base64 characters, so this entry takes 12 + 400 + 1 = 413 bytes,
    // the last term of the size check below.
    written.Add(NewBlobEntry(0xFFFFFFFF, 5, Bytes(300, 0xA5)));

    CPvVpKeyTransportBlob blob;
    ASSERT_EQ(blob.SetEntries(written), S_OK);
    // 2 + the sum of 13 + 4 * ceil(n / 3).
    EXPECT_EQ(blob.GetSize(), 2u + 17u + 21u + 413u);
    // Count 3 is stored low byte first, as 3 then 0.
    EXPECT_EQ(blob.GetData()[0], 3);
    EXPECT_EQ(blob.GetData()[1], 0);

    // A copy carries the same bytes; trailing bytes are ignored on reading.
    Bytes padded = Data(CPvVpKeyTransportBlob(blob));
    padded.insert(padded.end(), {0xEE, 0xEE});
    CPvVpKeyTransportBlob read;
    ASSERT_EQ(read.SetData(padded.data(), static_cast<DWORD>(padded.size())), S_OK);
    CPvVpKeyTransportEntries entries(true);
    ASSERT_EQ(read.GetEntries(entries), S_OK);
    ASSERT_EQ(entries.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->GetId(), written[i]->GetId());
        EXPECT_EQ(entries[i]->GetType(), written[i]->GetType());
        EXPECT_EQ(entries[i]->GetStatus(), 0u);
        const CVmByteBuffer& a = entries[i]->GetKeyValue();
        const CVmByteBuffer& b = written[i]->GetKeyValue();
        EXPECT_EQ(Bytes(a.GetData(), a.GetData() + a.GetSize()), Bytes(b.GetData(), b.GetData() + b.GetSize()));
    }
}

TEST(PvVpKeyTransportBlob, BrokenEntryEndsTheReadingAndKeepsWhatCameBefore)
{
    CPvVpKeyTransportEntries written(true);
    written.Add(NewBlobEntry(1, 1, {1, 2, 3}));
    written.Add(NewBlobEntry(2, 1, {4, 5, 6}));
    CPvVpKeyTransportBlob blob;
    ASSERT_EQ(blob.SetEntries(written), S_OK);
    // Cut the second entry's terminator off.
    Bytes cut = Data(blob);
    // Dropping the final byte removes the NUL after the second entry's text, so that entry cannot
    // be parsed.
    cut.pop_back();
    ASSERT_EQ(blob.SetData(cut.data(), static_cast<DWORD>(cut.size())), S_OK);
    CPvVpKeyTransportEntries entries(true);
    EXPECT_EQ(blob.GetEntries(entries), E_FAIL);
    // The first entry, parsed before the failure, stays in the list.
    ASSERT_EQ(entries.GetCount(), 1);
    EXPECT_EQ(entries[0]->GetId(), 1u);

    // A count larger than the entries present fails the same way.
    Bytes more = Data(CPvVpKeyTransportBlob(blob));
    // Appending a zero restores the second entry's terminator, and the count is raised to 3, so
    // both entries parse and reading fails on the missing third.
    more.push_back(0);
    more[0] = 3;
    ASSERT_EQ(blob.SetData(more.data(), static_cast<DWORD>(more.size())), S_OK);
    EXPECT_EQ(blob.GetEntries(entries), E_FAIL);
    // The list held one entry from the previous read, so a count of 2 shows the old contents were
    // replaced.
    EXPECT_EQ(entries.GetCount(), 2);
}

TEST(PvVpKeyTransportBlob, CountFieldHoldsAtMost65535Entries)
{
    CPvVpKeyTransportEntries entries(true);
    entries.reserve(65536);
    for (DWORD i = 0; i < 65535; ++i) entries.Add(NewBlobEntry(i, 1, {static_cast<BYTE>(i)}));
    CPvVpKeyTransportBlob blob;
    ASSERT_EQ(blob.SetEntries(entries), S_OK);
    EXPECT_EQ(blob.GetData()[0], 0xFF);
    EXPECT_EQ(blob.GetData()[1], 0xFF);
    // Each entry has a one-byte key, which is four base64 characters, so it takes 12 + 4 + 1 = 17
    // bytes.
    EXPECT_EQ(blob.GetSize(), 2u + 65535u * 17u);
    const Bytes before = Data(blob);

    // One more would wrap the count around: refused, the data as it was.
    entries.Add(NewBlobEntry(65535, 1, {1}));
    EXPECT_EQ(blob.SetEntries(entries), E_INVALIDARG);
    EXPECT_EQ(Data(blob), before);
}

}  // namespace
