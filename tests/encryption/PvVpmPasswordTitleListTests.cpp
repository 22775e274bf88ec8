/*
 * Tests the list of password titles, each pairing a title string with a key id, in repository XML.
 * WriteXml writes a PasswordTitle element with one Pair per item. The title is written in base64
 * with CharSet U, and the key id as Size plus base64 Data. ReadXml takes every child of
 * PasswordTitle whatever its name, and any title or key id that is missing or cannot be taken is
 * left empty.
 */
#include "encryption/repository/PvVpmPasswordTitleList.h"

#include "PvVpmXmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pvvpmtest::InnerText;
using pvvpmtest::ParseBody;

// A key id built from the two numbers passed and a 20-byte hash filled with one byte value. Ids of
// this form report kTaggedSize.
CVmKeyId TaggedKeyId(BYTE fill)
{
    BYTE hash[20];
    std::fill(std::begin(hash), std::end(hash), fill);
    return CVmKeyId(1, 2048, hash);
}

TEST(PvVpmPasswordTitleList, RoundTripKeepsTitlesAndKeyIdsInOrder)
{
    CPvVpmPasswordTitleList titles;
    // A title with non-ASCII characters, including one outside the basic plane, checks that titles
    // survive the encoding.
    titles.Add(L"Büro – \x0416\U0001F511", TaggedKeyId(0xAB));
    // An empty title with a four-byte key id, followed by an item with a default key id.
    titles.Add(L"", CVmKeyId(42u));
    titles.Add(L"plain", CVmKeyId());

    CGoXmlTag element("PT");
    ASSERT_EQ(S_OK, titles.WriteXml(&element));
    CPvVpmPasswordTitleList read;
    ASSERT_EQ(S_OK, read.ReadXml(&element));

    ASSERT_EQ(3, read.GetCount());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(titles.GetItems()[i].GetTitle(), read.GetItems()[i].GetTitle());
        EXPECT_EQ(titles.GetItems()[i].GetKeyId(), read.GetItems()[i].GetKeyId());
    }
    EXPECT_EQ(CVmKeyId::kTaggedSize, read.GetItems()[0].GetKeyId().GetSize());
}

TEST(PvVpmPasswordTitleList, WrittenForm)
{
    CPvVpmPasswordTitleList titles;
    CGoXmlTag empty("PT");
    ASSERT_EQ(S_OK, titles.WriteXml(&empty));
    // An empty list still writes the PasswordTitle element.
    EXPECT_EQ("<PasswordTitle></PasswordTitle>", InnerText(&empty));

    titles.Add(L"home", CVmKeyId(7u));
    CGoXmlTag one("PT");
    ASSERT_EQ(S_OK, titles.WriteXml(&one));
    EXPECT_EQ(
        "<PasswordTitle><Pair><Title CharSet=\"U\">aABvAG0AZQA=</Title><Size>4</Size><Data>BwAAAA==</Data>"
        "</Pair></PasswordTitle>",
        InnerText(&one));
}

TEST(PvVpmPasswordTitleList, ReadTakesEveryChildAndDefaultsWhatIsMissing)
{
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::wstring> titles;
        std::vector<WORD> keyIdSizes;
    };
    // A Pair without Size and Data gets an empty key id. Size 69 with four bytes of Data also
    // leaves the key id empty, while the title is kept.
    const Case cases[] = {
        {"no PasswordTitle", "<Other></Other>", {}, {}},
        {"second pair without key id",
         "<PasswordTitle><Pair><Title>a</Title><Size>4</Size><Data>BwAAAA==</Data></Pair><Pair><Title>b</Title></Pair>"
         "<Pair><Size>4</Size><Data>CAAAAA==</Data></Pair></PasswordTitle>",
         {L"a", L"b", L""},
         {4, 0, 4}},
        {"children of any name",
         "<PasswordTitle><X><Title>a</Title></X><Pair></Pair><Y><Title CharSet=\"U\">aABvAG0AZQA=</Title></Y>"
         "</PasswordTitle>",
         {L"a", L"", L"home"},
         {0, 0, 0}},
        {"a key id that is too long stays empty",
         "<PasswordTitle><Pair><Title>a</Title><Size>69</Size><Data>BwAAAA==</Data></Pair></PasswordTitle>",
         {L"a"},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = ParseBody(c.content);
        CPvVpmPasswordTitleList titles;
        // ReadXml returns S_OK in every case, including when PasswordTitle is absent.
        EXPECT_EQ(S_OK, titles.ReadXml(document->GetBody()));
        std::vector<std::wstring> names;
        std::vector<WORD> sizes;
        for (const CPvVpmPasswordTitle& title : titles.GetItems()) {
            names.push_back(title.GetTitle());
            sizes.push_back(title.GetKeyId().GetSize());
        }
        EXPECT_EQ(c.titles, names);
        EXPECT_EQ(c.keyIdSizes, sizes);
    }
}

}  // namespace
