// covers PvVpKeyTransportContainerV0 and V1 and KeyTransportEntriesXml.
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"
#include "encryption/keytransport/KeyTransportEntriesXml.h"
#include "encryption/keytransport/PvVpKeyTransportContainerV1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Type 1, status 0 and the given length, with a three-byte key whose first byte is the id, so
// every key differs.
CPvVpKeyTransportEntry* NewSizedEntry(DWORD id, DWORD length)
{
    auto* entry = new CPvVpKeyTransportEntry;
    entry->SetId(id);
    entry->SetType(1);
    entry->SetStatus(0);
    entry->SetLength(length);
    const BYTE blob[] = {static_cast<BYTE>(id), 2, 3};
    entry->GetKeyValue() = CVmByteBuffer(blob, 3);
    return entry;
}

// Lists the ids in order, so one comparison checks both the contents and the ordering.
std::vector<DWORD> Ids(const CPvVpKeyTransportEntries& entries)
{
    std::vector<DWORD> ids;
    for (const CPvVpKeyTransportEntry* e : entries) ids.push_back(e->GetId());
    return ids;
}

// Collects a tag's direct child names in order. A null tag gives an empty list, so a missing
// section compares as empty.
std::vector<std::string> ChildNames(const CGoXmlTag* tag)
{
    std::vector<std::string> names;
    for (const CGoXmlTag* child = tag ? tag->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        names.emplace_back(child->Name().c_str());
    return names;
}

TEST(PvVpKeyTransportContainer, VersionOneSplitsEntriesByLength)
{
    CPvVpKeyTransportEntries entries(true);
    entries.Add(NewSizedEntry(1, 1024));
    entries.Add(NewSizedEntry(2, 2048));
    entries.Add(NewSizedEntry(3, 1024));
    const CPvVpKeyTransportContainerV1 container(entries);
    EXPECT_EQ(container.GetSectionName(), "VPKeys");
    EXPECT_EQ(Ids(container.GetEntries()), (std::vector<DWORD>{1, 2, 3}));
    EXPECT_NE(container.GetEntries()[0], entries[0]);  // its own copies

    CGoXmlDocument doc;
    CGoXmlTag* body = doc.GetBody();
    ASSERT_EQ(container.WriteXml(body), S_OK);
    // The two 1024-bit entries go under VPKeys as Key elements, and the 2048-bit entry goes under
    // VPKeysV1 as a K element.
    EXPECT_EQ(ChildNames(body), (std::vector<std::string>{"VPKeys", "VPKeysV1"}));
    EXPECT_EQ(ChildNames(body->FindChild("VPKeys")), (std::vector<std::string>{"Key", "Key"}));
    EXPECT_EQ(ChildNames(body->FindChild("VPKeysV1")), (std::vector<std::string>{"K"}));

    // The 1024-bit entries come back first.
    CPvVpKeyTransportContainerV1 read;
    ASSERT_EQ(read.ReadXml(body), S_OK);
    EXPECT_EQ(Ids(read.GetEntries()), (std::vector<DWORD>{1, 3, 2}));
    // The length is carried through the XML round trip.
    EXPECT_EQ(read.GetEntries()[2]->GetLength(), 2048u);

    // A reader of the first version sees exactly the 1024-bit keys.
    CPvVpKeyTransportContainerV0 first("VPKeys");
    ASSERT_EQ(first.ReadXml(body), S_OK);
    EXPECT_EQ(Ids(first.GetEntries()), (std::vector<DWORD>{1, 3}));
}

TEST(PvVpKeyTransportContainer, SectionsMayBeMissingOrEmpty)
{
    CGoXmlDocument doc;
    CGoXmlTag* body = doc.GetBody();
    // The body is empty, so nothing is found. The pre-added entry is still dropped, which shows
    // ReadXml clears the list first, and the absent section still gives S_OK.
    CPvVpKeyTransportContainerV1 read("Other");
    read.GetEntries().Add(NewSizedEntry(9, 1024));
    ASSERT_EQ(read.ReadXml(body), S_OK);
    EXPECT_TRUE(read.GetEntries().empty());

    // The second section is written even without entries.
    const CPvVpKeyTransportContainerV1 empty;
    ASSERT_EQ(empty.WriteXml(body), S_OK);
    EXPECT_EQ(ChildNames(body), (std::vector<std::string>{"VPKeys", "VPKeysV1"}));
    // VPKeysV1 is present but has no children.
    EXPECT_TRUE(ChildNames(body->FindChild("VPKeysV1")).empty());
}

TEST(PvVpKeyTransportContainer, ContainerCopiesEntriesOfAListThatDoesNotOwnThem)
{
    // A stack entry in a list built with false, so the list does not own it.
    CPvVpKeyTransportEntry entry;
    entry.SetId(5);
    CPvVpKeyTransportEntries borrowed(false);
    borrowed.Add(&entry);
    {
        const CPvVpKeyTransportContainerV0 container("VPKeys", borrowed);
        ASSERT_EQ(container.GetEntries().GetCount(), 1);
        // The container holds a copy, so destroying it at the closing brace must leave the stack
        // entry alive; the check after the block reads the original.
        EXPECT_NE(container.GetEntries()[0], &entry);
    }
    EXPECT_EQ(entry.GetId(), 5u);  // still alive after the container went
}

TEST(PvVpKeyTransportContainer, EntryListsWithAndWithoutListElement)
{
    CGoXmlDocument doc;
    CGoXmlTag* body = doc.GetBody();
    for (const char* name : {"A", "B", "A"}) {
        CGoXmlTag* child = body->AddChild(name);
        // Each child's ID is the character code of its name, so the ids show which children were
        // read.
        GoXmlWriteInt(child, "ID", name[0]);
    }
    // Items only: the first run of "A" children.
    CPvVpKeyTransportEntries entries(true);
    // An empty list name reads the items straight from body, so the A that follows B is not
    // reached.
    ASSERT_TRUE(ReadKeyTransportEntries(body, "", "A", entries));
    EXPECT_EQ(Ids(entries), (std::vector<DWORD>{'A'}));
    // A null list name is accepted too. With no Z child the reused list comes back empty and the
    // call still returns true.
    ASSERT_TRUE(ReadKeyTransportEntries(body, nullptr, "Z", entries));
    EXPECT_TRUE(entries.empty());

    // With a list: every child of the list element, whatever its name.
    CGoXmlTag* list = body->AddChild("List");
    for (const char* name : {"X", "Y"}) GoXmlWriteInt(list->AddChild(name), "ID", name[0]);
    ASSERT_TRUE(ReadKeyTransportEntries(body, "List", "A", entries));
    EXPECT_EQ(Ids(entries), (std::vector<DWORD>{'X', 'Y'}));

    std::vector<CPvVpKeyTransportEntry*> two = {NewSizedEntry(7, 1024), NewSizedEntry(8, 4096)};
    CPvVpKeyTransportEntries owner(true);
    // owner takes the raw pointers so they get an owner, while two is passed to
    // WriteKeyTransportEntries as a plain vector.
    owner.insert(owner.end(), two.begin(), two.end());
    ASSERT_TRUE(WriteKeyTransportEntries(body, "Written", "Item", two));
    // An empty item name works when a list element is given, since every child of the list is read
    // whatever its name.
    ASSERT_TRUE(ReadKeyTransportEntries(body, "Written", "", entries));
    EXPECT_EQ(Ids(entries), (std::vector<DWORD>{7, 8}));
    // The 4096 length comes back from the written Item element.
    EXPECT_EQ(entries[1]->GetLength(), 4096u);
    EXPECT_EQ(ChildNames(body->FindChild("Written")), (std::vector<std::string>{"Item", "Item"}));
}

}  // namespace
