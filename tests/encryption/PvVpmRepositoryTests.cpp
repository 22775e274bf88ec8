/*
 * Tests CPvVpmRepository's XML form. Reading goes through ReadFromBytes into a version, four
 * numeric values and an ordered list of key sets. Writing goes through WriteToBytes, which is
 * called once for the size and once to fill the buffer. ImportKeySets copies another repository's
 * key sets. Helpers wrap the two-call write, build key-set elements and list owner SIDs in order,
 * so each test compares whole documents or SID lists. The tests pin down which fields survive a
 * partial or failed read, that Reset returns to the new-repository text, and that an import
 * refuses a higher Major before changing anything.
 */
#include "encryption/repository/PvVpmRepository.h"

#include "EncryptionTestSupport.h"
#include "PvVpmXmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pvvpmtest::DocumentText;
using pvvpmtest::ParseBody;

// The exact text a fresh or reset repository writes: version 1.1, every number zero and no key
// sets. Comparisons against it are byte for byte, so any change to the writer's element order or
// formatting breaks these tests.
const char kNewRepositoryDocument[] =
    "<?xml version=\"1.0\"?><Xml><Header></Header><Body>"
    "<Version><Major>1</Major><Minor>1</Minor></Version>"
    "<Flags>0</Flags><PassFlags>0</PassFlags><PassMinLength>0</PassMinLength><DefFek2Len>0</DefFek2Len>"
    "<KeySets></KeySets>"
    "</Body></Xml>";

// The element name is a parameter because the reader is expected to take key sets under any tag.
// AT 26 is 0x1A, which the round-trip test reads back through GetAllowedTypes.
std::string KeySet(const std::string& element, const std::string& sid, const std::string& name)
{
    return "<" + element + "><V><Major>1</Major><Minor>1</Minor></V><S>" + sid + "</S><D><AT>26</AT><N>" + name +
           "</N></D></" + element + ">";
}

// The first call passes a null buffer to learn the size, and the second fills a buffer of exactly
// that size. The last check catches a size that differs between the two calls.
std::vector<BYTE> WriteAll(const CPvVpmRepository& repository)
{
    DWORD size = 0;
    EXPECT_EQ(S_OK, repository.WriteToBytes(nullptr, &size));
    std::vector<BYTE> bytes(size);
    EXPECT_EQ(S_OK, repository.WriteToBytes(bytes.data(), &size));
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

std::string AsText(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

HRESULT ReadText(CPvVpmRepository& repository, const std::string& text)
{
    return repository.ReadFromBytes(text.data(), static_cast<DWORD>(text.size()));
}

// Owner SIDs in the order GetKeySets yields them, so a comparison checks both which key sets were
// read and their order.
std::vector<std::string> OwnerSids(const CPvVpmRepository& repository)
{
    std::vector<std::string> sids;
    for (const CPvVpmRepositoryKeySet* keySet : repository.GetKeySets()) {
        sids.push_back(keySet->GetOwnerSid());
    }
    return sids;
}

TEST(PvVpmRepository, NewRepositoryIsWrittenInThisExactForm)
{
    CPvVpmRepository repository;
    EXPECT_EQ(kNewRepositoryDocument, AsText(WriteAll(repository)));
}

// A size query ignores the incoming value (12345). A buffer one byte short gets
// ERROR_INSUFFICIENT_BUFFER, has the needed size written back and is left untouched, so the 0xCC
// marker stays at byte 0. An exact buffer is filled without touching the byte after it.
TEST(PvVpmRepository, WriteToBytesAsksForTheSizeAndRefusesASmallBuffer)
{
    CPvVpmRepository repository;
    const std::string expected = kNewRepositoryDocument;

    DWORD size = 12345;
    ASSERT_EQ(S_OK, repository.WriteToBytes(nullptr, &size));
    ASSERT_EQ(expected.size(), size);

    std::vector<BYTE> buffer(size + 1, 0xCC);
    DWORD small = size - 1;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), repository.WriteToBytes(buffer.data(), &small));
    EXPECT_EQ(size, small);
    EXPECT_EQ(0xCC, buffer[0]);

    DWORD exact = size;
    ASSERT_EQ(S_OK, repository.WriteToBytes(buffer.data(), &exact));
    EXPECT_EQ(size, exact);
    EXPECT_EQ(expected, std::string(buffer.begin(), buffer.begin() + size));
    EXPECT_EQ(0xCC, buffer[size]);
}

TEST(PvVpmRepository, ReadTable)
{
    const std::string v11 = "<Version><Major>1</Major><Minor>1</Minor></Version>";
    const std::string values =
        "<Flags>3</Flags><PassFlags>7</PassFlags><PassMinLength>8</PassMinLength><DefFek2Len>4096</DefFek2Len>";
    const std::string twoSets = "<KeySets>" + KeySet("KS", "S-1", "a") + KeySet("KS", "S-2", "b") + "</KeySets>";
    struct Case {
        const char* what;
        std::string body;
        HRESULT result;
        DWORD major, minor, flags, passFlags;
        int passMinLength;
        DWORD defFek2Len;
        std::vector<std::string> sids;
    };
    // Major 0 is read in full, while Major 2 stops after the version with S_OK and leaves
    // everything else zero. A missing Version or Minor gives VM_E_XML_VALUE, version 1.1 and
    // zeros. A bad third key set keeps the values and the two key sets before it. Text such as -1
    // is kept as the DWORD 0xFFFFFFFF.
    const Case cases[] = {
        {"everything", v11 + values + twoSets, S_OK, 1, 1, 3, 7, 8, 4096, {"S-1", "S-2"}},
        {"no DefFek2Len", v11 + "<Flags>3</Flags>" + twoSets, S_OK, 1, 1, 3, 0, 0, 1024, {"S-1", "S-2"}},
        {"only a version", v11, S_OK, 1, 1, 0, 0, 0, 1024, {}},
        {"Major 0 read in full",
         "<Version><Major>0</Major><Minor>5</Minor></Version>" + values + twoSets,
         S_OK,
         0,
         5,
         3,
         7,
         8,
         4096,
         {"S-1", "S-2"}},
        {"Major 2 is not understood",
         "<Version><Major>2</Major><Minor>0</Minor></Version>" + values + twoSets,
         S_OK,
         2,
         0,
         0,
         0,
         0,
         0,
         {}},
        {"no Version", values + twoSets, VM_E_XML_VALUE, 1, 1, 0, 0, 0, 0, {}},
        {"no Minor", "<Version><Major>1</Major></Version>" + values + twoSets, VM_E_XML_VALUE, 1, 1, 0, 0, 0, 0, {}},
        {"key sets of any element name",
         v11 + "<KeySets>" + KeySet("KS", "S-1", "a") + KeySet("Other", "S-2", "b") + "</KeySets>",
         S_OK,
         1,
         1,
         0,
         0,
         0,
         1024,
         {"S-1", "S-2"}},
        {"third of five key sets bad",
         v11 + values + "<KeySets>" + KeySet("KS", "S-1", "a") + KeySet("KS", "S-2", "b") +
             "<KS><V><Major>1</Major><Minor>1</Minor></V><D></D></KS>" + KeySet("KS", "S-4", "d") +
             KeySet("KS", "S-5", "e") + "</KeySets>",
         VM_E_XML_VALUE,
         1,
         1,
         3,
         7,
         8,
         4096,
         {"S-1", "S-2"}},
        {"negative numbers keep their bits",
         v11 + "<Flags>-1</Flags><PassFlags>-2147483648</PassFlags><PassMinLength>-5</PassMinLength>"
               "<DefFek2Len>-1</DefFek2Len>",
         S_OK,
         1,
         1,
         0xFFFFFFFFu,
         0x80000000u,
         -5,
         0xFFFFFFFFu,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPvVpmRepository repository;
        // Setting 2048 first shows that no outcome keeps a prior value. A readable document
        // without DefFek2Len gives 1024, while Major 2 or a failed version read gives 0.
        repository.SetDefFek2Len(2048);
        EXPECT_EQ(c.result, ReadText(repository, DocumentText(c.body)));
        EXPECT_EQ(c.major, repository.GetVersion().GetMajor());
        EXPECT_EQ(c.minor, repository.GetVersion().GetMinor());
        EXPECT_EQ(c.flags, repository.GetFlags());
        EXPECT_EQ(c.passFlags, repository.GetPassFlags());
        EXPECT_EQ(c.passMinLength, repository.GetPassMinLength());
        EXPECT_EQ(c.defFek2Len, repository.GetDefFek2Len());
        EXPECT_EQ(c.sids, OwnerSids(repository));
    }
}

// The message names key set 1, the second element (the empty KS), so the index counts from zero.
// Reading stops there with VM_E_XML_VALUE.
TEST(PvVpmRepository, ReadLogsTheKeySetThatFailed)
{
    enctest::TestLog log;
    CPvVpmRepository repository;
    const std::string body = "<Version><Major>1</Major><Minor>1</Minor></Version><KeySets>" + KeySet("KS", "S-1", "a") +
                             "<KS></KS></KeySets>";
    EXPECT_EQ(VM_E_XML_VALUE, ReadText(repository, DocumentText(body)));
    EXPECT_NE(std::string::npos,
              log.Take().find("CPvVpmRepository::ReadXml() - key set 1 - failed to read : 0x80230111"));
}

// Each case first reads a good document: Flags 2 is the smart-card login bit, there is one key
// set, and DefFek2Len falls back to 1024. It then reads bad text and expects all of that
// unchanged. A missing Body gives VM_E_XML_VALUE, while unparsable or empty text gives E_FAIL.
TEST(PvVpmRepository, StoredDocumentsThatCannotBeReadLeaveTheRepositoryAlone)
{
    struct Case {
        const char* what;
        std::string text;
        HRESULT result;
    };
    const Case cases[] = {
        {"no Body", "<?xml version=\"1.0\"?><Xml><Header></Header></Xml>", VM_E_XML_VALUE},
        {"not a document", "<?xml version=\"1.0\"?><Xml><Body>", E_FAIL},
        {"nothing at all", "", E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPvVpmRepository repository;
        ASSERT_EQ(S_OK, ReadText(repository,
                                 DocumentText("<Version><Major>1</Major><Minor>1</Minor></Version><Flags>2</Flags>"
                                              "<KeySets>" +
                                              KeySet("KS", "S-1", "a") + "</KeySets>")));
        const HRESULT hr = ReadText(repository, c.text);
        EXPECT_EQ(c.result, hr);
        EXPECT_TRUE(repository.IsScardLogin());
        EXPECT_EQ(1024u, repository.GetDefFek2Len());
        EXPECT_EQ(std::vector<std::string>{"S-1"}, OwnerSids(repository));
    }
}

// Negative values and Minor 3 survive a full cycle. The second repository writes back the stored
// text exactly, and two writes give identical bytes. The name reads back as the wide string
// L"bob".
TEST(PvVpmRepository, WrittenAndReadAgainGivesTheSameDocument)
{
    const std::string stored = DocumentText(
        "<Version><Major>1</Major><Minor>3</Minor></Version><Flags>-1</Flags><PassFlags>-2</PassFlags>"
        "<PassMinLength>-3</PassMinLength><DefFek2Len>-4</DefFek2Len><KeySets>" +
        KeySet("KS", "S-1-5-21-1", "alice") + KeySet("KS", "S-1-5-21-2", "bob") + "</KeySets>");
    CPvVpmRepository first;
    ASSERT_EQ(S_OK, ReadText(first, stored));
    const std::vector<BYTE> written = WriteAll(first);

    CPvVpmRepository second;
    ASSERT_EQ(S_OK, second.ReadFromBytes(written.data(), static_cast<DWORD>(written.size())));
    EXPECT_EQ(stored, AsText(WriteAll(second)));
    EXPECT_EQ(written, WriteAll(second));
    ASSERT_EQ(2, second.GetKeySets().GetCount());
    EXPECT_EQ(L"bob", second.GetKeySets()[1]->GetName());
    EXPECT_EQ(0x1Au, second.GetKeySets()[1]->GetAllowedTypes());
}

// SetScardLogin owns bit 0x02 and SetFlagBit0 owns bit 0x01. Each setter changes only its own bit,
// so 0x03 becomes 0x01 when login is cleared.
TEST(PvVpmRepository, ScardLoginFlagTouchesOnlyItsBit)
{
    CPvVpmRepository repository;
    EXPECT_FALSE(repository.IsScardLogin());
    repository.SetScardLogin(true);
    EXPECT_EQ(0x02u, repository.GetFlags());
    repository.SetFlagBit0(true);
    EXPECT_EQ(0x03u, repository.GetFlags());
    repository.SetScardLogin(false);
    EXPECT_EQ(0x01u, repository.GetFlags());
    EXPECT_TRUE(repository.IsFlagBit0());
    EXPECT_FALSE(repository.IsScardLogin());
}

// After reading a Major 0 document with flags and a key set, Reset must give exactly the
// new-repository text, including version 1.1 and DefFek2Len 0.
TEST(PvVpmRepository, ResetForgetsEverything)
{
    CPvVpmRepository repository;
    ASSERT_EQ(S_OK, ReadText(repository, DocumentText("<Version><Major>0</Major><Minor>9</Minor></Version>"
                                                      "<Flags>2</Flags><PassFlags>1</PassFlags><KeySets>" +
                                                      KeySet("KS", "S-1", "a") + "</KeySets>")));
    repository.Reset();
    EXPECT_EQ(kNewRepositoryDocument, AsText(WriteAll(repository)));
}

// The target's own values (2048 and 5) are cleared rather than kept or taken from the source, and
// its Minor stays 1 rather than taking the source's 4. Key sets arrive as separate objects with
// different pointers, and the source keeps both of its own.
TEST(PvVpmRepository, ImportKeySetsCopiesKeySetsButNoValues)
{
    CPvVpmRepository source;
    ASSERT_EQ(S_OK, ReadText(source, DocumentText("<Version><Major>1</Major><Minor>4</Minor></Version>"
                                                  "<Flags>2</Flags><DefFek2Len>4096</DefFek2Len><KeySets>" +
                                                  KeySet("KS", "S-1", "a") + KeySet("KS", "S-2", "b") + "</KeySets>")));
    CPvVpmRepository target;
    target.SetDefFek2Len(2048);
    target.SetPassFlags(5);
    ASSERT_EQ(S_OK, target.ImportKeySets(source));
    EXPECT_EQ((std::vector<std::string>{"S-1", "S-2"}), OwnerSids(target));
    EXPECT_NE(source.GetKeySets()[0], target.GetKeySets()[0]);
    EXPECT_EQ(L"a", target.GetKeySets()[0]->GetName());
    EXPECT_EQ(0u, target.GetFlags());
    EXPECT_EQ(0u, target.GetPassFlags());
    EXPECT_EQ(0u, target.GetDefFek2Len());
    EXPECT_EQ(1u, target.GetVersion().GetMinor());
    EXPECT_EQ(2, source.GetKeySets().GetCount());
}

// Importing from the same repository must not lose the list, as clearing the target before copying
// from itself would.
TEST(PvVpmRepository, ImportKeySetsFromItselfKeepsThem)
{
    CPvVpmRepository repository;
    ASSERT_EQ(S_OK, ReadText(repository, DocumentText("<Version><Major>1</Major><Minor>1</Minor></Version><KeySets>" +
                                                      KeySet("KS", "S-1", "a") + "</KeySets>")));
    ASSERT_EQ(S_OK, repository.ImportKeySets(repository));
    EXPECT_EQ(std::vector<std::string>{"S-1"}, OwnerSids(repository));
}

// Major 2 is above the target's 1, so the import returns VM_E_INCOMPATIBLE. The target's key set
// and its DefFek2Len of 1024 are still there, so the check runs before anything is cleared.
TEST(PvVpmRepository, ImportKeySetsRefusesAHigherMajorAndChangesNothing)
{
    CPvVpmRepository newer;
    ASSERT_EQ(S_OK, ReadText(newer, DocumentText("<Version><Major>2</Major><Minor>0</Minor></Version>")));
    CPvVpmRepository target;
    ASSERT_EQ(S_OK, ReadText(target, DocumentText("<Version><Major>1</Major><Minor>1</Minor></Version><KeySets>" +
                                                  KeySet("KS", "S-1", "a") + "</KeySets>")));
    EXPECT_EQ(VM_E_INCOMPATIBLE, target.ImportKeySets(newer));
    EXPECT_EQ(std::vector<std::string>{"S-1"}, OwnerSids(target));
    EXPECT_EQ(1024u, target.GetDefFek2Len());
}

}  // namespace
