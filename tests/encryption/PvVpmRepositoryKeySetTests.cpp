/*
 * Tests the per-owner key set in repository XML. It is a V version element, an S owner SID and a D
 * data element that holds allowed types AT, name N, key block KB and password titles PT. Reading
 * needs V with Major and Minor, plus S and D. Within D, missing parts take defaults, and a key
 * block that fails to read is logged rather than returned. The key set keeps D and the elements
 * after it, so WriteXml reproduces what was read; version 2 data is carried through without being
 * applied. Set replaces the kept data with a fresh 1.1 form.
 */
#include "encryption/repository/PvVpmRepositoryKeySet.h"

#include "EncryptionTestSupport.h"
#include "PvVpmXmlTestSupport.h"
#include "encryption/base/VmHResult.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pvvpmtest::InnerText;
using pvvpmtest::ParseBody;

// Version 1.1, the form a new key set writes.
const char kV11[] = "<V><Major>1</Major><Minor>1</Minor></V>";

// Reads the key set from the children of a Body holding `content`.
HRESULT ReadKeySetFrom(CPvVpmRepositoryKeySet& keySet, const std::string& content)
{
    auto document = ParseBody(content);
    return keySet.ReadXml(document->GetBody());
}

// Writes into a fresh KS element and returns its inner text, recording a failure if WriteXml does
// not return S_OK.
std::string Written(const CPvVpmRepositoryKeySet& keySet)
{
    CGoXmlTag element("KS");
    EXPECT_EQ(S_OK, keySet.WriteXml(&element));
    return InnerText(&element);
}

TEST(PvVpmRepositoryKeySet, NewKeySetHasTheDefaults)
{
    CPvVpmRepositoryKeySet keySet("S-1-5-21-7");
    EXPECT_EQ("S-1-5-21-7", keySet.GetOwnerSid());
    EXPECT_EQ(L"", keySet.GetName());
    // Allowed types default to 0x1F, which is written as 31.
    EXPECT_EQ(0x1Fu, keySet.GetAllowedTypes());
    EXPECT_EQ(0, keySet.GetKeyBlock().GetDekCount());
    EXPECT_EQ(0, keySet.GetPasswordTitles().GetCount());
    // A new key set writes an empty N with CharSet U, an empty key block and an empty title list.
    EXPECT_EQ(std::string(kV11) +
                  "<S>S-1-5-21-7</S><D><AT>31</AT><N CharSet=\"U\"></N>"
                  "<KB><Keys><Size>0</Size></Keys><Deks></Deks></KB><PT><PasswordTitle></PasswordTitle></PT></D>",
              Written(keySet));
}

TEST(PvVpmRepositoryKeySet, ReadTable)
{
    struct Case {
        const char* what;
        std::string content;
        HRESULT result;
        std::wstring name;
        VaultionType allowedTypes;
    };
    // Failing reads leave the defaults of an empty name and 0x1F. Version 2.0 reads with S_OK, but
    // its AT and N are not applied.
    const Case cases[] = {
        {"full", std::string(kV11) + "<S>S-1</S><D><AT>26</AT><N>alice</N></D>", S_OK, L"alice", 0x1A},
        {"no AT", std::string(kV11) + "<S>S-1</S><D><N>alice</N></D>", S_OK, L"alice", 0x1F},
        {"empty D", std::string(kV11) + "<S>S-1</S><D></D>", S_OK, L"", 0x1F},
        {"no S", std::string(kV11) + "<D><AT>26</AT></D>", VM_E_XML_VALUE, L"", 0x1F},
        {"no D", std::string(kV11) + "<S>S-1</S>", VM_E_XML_VALUE, L"", 0x1F},
        {"no V", "<S>S-1</S><D><AT>26</AT></D>", VM_E_XML_VALUE, L"", 0x1F},
        {"V without Minor", "<V><Major>1</Major></V><S>S-1</S><D><AT>26</AT></D>", VM_E_XML_VALUE, L"", 0x1F},
        {"later version", "<V><Major>2</Major><Minor>0</Minor></V><S>S-1</S><D><AT>26</AT><N>alice</N></D>", S_OK, L"",
         0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPvVpmRepositoryKeySet keySet;
        EXPECT_EQ(c.result, ReadKeySetFrom(keySet, c.content));
        EXPECT_EQ(c.name, keySet.GetName());
        EXPECT_EQ(c.allowedTypes, keySet.GetAllowedTypes());
    }
}

TEST(PvVpmRepositoryKeySet, LaterVersionComesThroughUnchanged)
{
    const std::string data =
        "<D future=\"yes\"><AT>26</AT><N>alice</N><KB><Keys><Size>3</Size><Blob>AQID</Blob></Keys><Deks></Deks></KB>"
        "<New a=\"1\">text<Deep><Deeper>x</Deeper></Deep></New></D>";
    const std::string content = "<V><Major>2</Major><Minor>0</Minor></V><S>S-1-5-21-9</S>" + data;
    CPvVpmRepositoryKeySet keySet;
    ASSERT_EQ(S_OK, ReadKeySetFrom(keySet, content));
    // Nothing in D is applied for version 2, so name, types, keys and titles keep their defaults.
    EXPECT_EQ(L"", keySet.GetName());
    EXPECT_EQ(0x1Fu, keySet.GetAllowedTypes());
    EXPECT_EQ(0u, keySet.GetKeyBlock().GetKeys().GetSize());
    EXPECT_EQ(0, keySet.GetPasswordTitles().GetCount());
    EXPECT_EQ(2u, keySet.GetVersion().GetMajor());
    // The written text equals the input exactly, including the unknown attribute, the unknown
    // element and its nested text.
    EXPECT_EQ(content, Written(keySet));
}

TEST(PvVpmRepositoryKeySet, ReadKeySetWritesBackItsDataAndWhatFollowedIt)
{
    // Understood, yet written as read: the odd order, the unknown child and
    // the elements after "D" stay.
    const std::string content =
        std::string(kV11) + "<S>S-1</S><D><N>bob</N><Extra>1</Extra><AT>2</AT></D><After>z</After>";
    CPvVpmRepositoryKeySet keySet;
    ASSERT_EQ(S_OK, ReadKeySetFrom(keySet, content));
    EXPECT_EQ(L"bob", keySet.GetName());
    // AT 2 is read as 0x02 even though it comes after N and an unknown Extra child.
    EXPECT_EQ(0x02u, keySet.GetAllowedTypes());
    EXPECT_EQ(content, Written(keySet));
}

TEST(PvVpmRepositoryKeySet, SetReplacesTheKeptDataWithAFreshOne)
{
    CPvVpmRepositoryKeySet keySet;
    ASSERT_EQ(S_OK, ReadKeySetFrom(
                        keySet, "<V><Major>2</Major><Minor>5</Minor></V><S>S-1</S><D><Old></Old></D><After></After>"));

    CPvVpmKeyBlock keyBlock;
    const BYTE dek[] = {1, 2, 3, 4};
    keyBlock.AddDek(dek, sizeof dek);
    CPvVpmPasswordTitleList titles;
    titles.Add(L"home", CVmKeyId(7u));
    // Set takes name, allowed types, key block and titles, and keeps the owner SID.
    EXPECT_EQ(S_OK, keySet.Set(L"carol", 0x0A, keyBlock, titles));

    EXPECT_EQ("S-1", keySet.GetOwnerSid());
    EXPECT_EQ(L"carol", keySet.GetName());
    EXPECT_EQ(1, keySet.GetKeyBlock().GetDekCount());
    EXPECT_EQ(1, keySet.GetPasswordTitles().GetCount());
    // The version becomes 1.1, D is rebuilt in the standard order, and After is gone.
    EXPECT_EQ(std::string(kV11) +
                  "<S>S-1</S><D><AT>10</AT><N CharSet=\"U\">YwBhAHIAbwBsAA==</N>"
                  "<KB><Keys><Size>0</Size></Keys><Deks><Dek><Size>4</Size><Blob>AQIDBA==</Blob></Dek></Deks></KB>"
                  "<PT><PasswordTitle><Pair><Title CharSet=\"U\">aABvAG0AZQA=</Title><Size>4</Size>"
                  "<Data>BwAAAA==</Data></Pair></PasswordTitle></PT></D>",
              Written(keySet));
}

TEST(PvVpmRepositoryKeySet, DataThatCannotBeReadIsLoggedAndNotReported)
{
    enctest::TestLog log;
    CPvVpmRepositoryKeySet keySet;
    // KB has no Keys element, which makes the key block read fail, as the key block tests show.
    const std::string content = std::string(kV11) + "<S>S-1</S><D><AT>26</AT><N>alice</N><KB><Deks></Deks></KB></D>";
    EXPECT_EQ(S_OK, ReadKeySetFrom(keySet, content));
    EXPECT_EQ(L"alice", keySet.GetName());
    // The logged line names the owner and carries the key block read's failure code.
    EXPECT_NE(
        std::string::npos,
        log.Take().find("CPvVpmRepositoryKeySet::ReadXml() - owner='S-1' - failed to read key block : 0x80230111"));
}

TEST(PvVpmRepositoryKeySet, ReadingAgainStartsFromEmptyKeyBlockAndTitles)
{
    const std::string withData =
        std::string(kV11) +
        "<S>S-1</S><D><KB><Keys><Size>1</Size><Blob>AQ==</Blob></Keys><Deks><Dek><Size>0</Size>"
        "</Dek></Deks></KB><PT><PasswordTitle><Pair></Pair></PasswordTitle></PT></D>";
    CPvVpmRepositoryKeySet keySet;
    ASSERT_EQ(S_OK, ReadKeySetFrom(keySet, withData));
    ASSERT_EQ(1, keySet.GetKeyBlock().GetDekCount());
    ASSERT_EQ(1, keySet.GetPasswordTitles().GetCount());
    // The second read has an empty D, so the block and titles from the first read must be cleared,
    // not kept.
    ASSERT_EQ(S_OK, ReadKeySetFrom(keySet, std::string(kV11) + "<S>S-2</S><D></D>"));
    EXPECT_EQ(0, keySet.GetKeyBlock().GetDekCount());
    EXPECT_EQ(0u, keySet.GetKeyBlock().GetKeys().GetSize());
    EXPECT_EQ(0, keySet.GetPasswordTitles().GetCount());
}

}  // namespace
