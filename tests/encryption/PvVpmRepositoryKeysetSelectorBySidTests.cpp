// covers PvVpmRepositoryKeysetSelectorBySid and PvVpmRepository's key-set lookups.
// The search by selector, by owner SID, and the lookup that adds a key set for
// an owner that has none.
#include "encryption/repository/PvVpmRepositoryKeysetSelectorBySid.h"

#include "PvVpmXmlTestSupport.h"
#include "encryption/repository/PvVpmRepository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pvvpmtest::DocumentText;
using pvvpmtest::InnerText;

// Matches every key set and counts the calls.
class CountingSelector {
public:
    // Keeps a pointer to the caller's counter, so Match can stay const yet still bump the count
    // through it.
    explicit CountingSelector(int* calls) : m_calls(calls) {}
    bool Match(const CPvVpmRepositoryKeySet*) const
    {
        ++*m_calls;
        return true;
    }

private:
    int* m_calls;
};

// A repository holding key sets of these owner SIDs, named k0, k1, ...
void Fill(CPvVpmRepository& repository, const std::vector<std::string>& sids)
{
    std::string keySets;
    for (std::size_t i = 0; i < sids.size(); ++i) {
        keySets += "<KS><V><Major>1</Major><Minor>1</Minor></V><S>" + sids[i] + "</S><D><N>k" + std::to_string(i) +
                   "</N></D></KS>";
    }
    const std::string text =
        DocumentText("<Version><Major>1</Major><Minor>1</Minor></Version><KeySets>" + keySets + "</KeySets>");
    ASSERT_EQ(S_OK, repository.ReadFromBytes(text.data(), static_cast<DWORD>(text.size())));
}

TEST(PvVpmRepositoryKeysetSelectorBySid, LookupTable)
{
    struct Case {
        const char* what;
        std::vector<std::string> sids;
        std::string wanted;
        HRESULT result;
        std::wstring name;  // of the key set found
    };
    // Matching compares the wanted SID exactly and case-sensitively, up to its first NUL. With
    // duplicate SIDs the earlier key set wins, and an empty wanted SID finds the key set whose S
    // is empty.
    const Case cases[] = {
        {"empty repository", {}, "S-1-5-21-1", VM_E_NOT_FOUND, L""},
        {"found", {"S-1-5-21-1", "S-1-5-21-2"}, "S-1-5-21-2", S_OK, L"k1"},
        {"duplicate SIDs give the earlier", {"S-1", "S-2", "S-2"}, "S-2", S_OK, L"k1"},
        {"letter case counts", {"S-1-5-21-ab"}, "S-1-5-21-AB", VM_E_NOT_FOUND, L""},
        {"a longer SID is another SID", {"S-1-5"}, "S-1-5-21", VM_E_NOT_FOUND, L""},
        {"nothing after a NUL counts", {"S-1"}, std::string("S-1\0junk", 8), S_OK, L"k0"},
        {"an empty SID", {"S-1", ""}, "", S_OK, L"k1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPvVpmRepository repository;
        Fill(repository, c.sids);

        // found starts at a sentinel, so a failed lookup can be seen to leave the output
        // unchanged.
        CPvVpmRepositoryKeySet sentinel;
        CPvVpmRepositoryKeySet* found = &sentinel;
        EXPECT_EQ(c.result, repository.FindKeySetBySid(c.wanted, found));
        const CPvVpmRepository& constRepository = repository;
        const CPvVpmRepositoryKeySet* constFound = &sentinel;
        // The const FindKeySet with the SID selector must agree with FindKeySetBySid on both the
        // result and the pointer.
        EXPECT_EQ(c.result, constRepository.FindKeySet(constFound, CPvVpmRepositoryKeysetSelectorBySid(c.wanted)));
        EXPECT_EQ(found, constFound);
        if (c.result == S_OK) {
            EXPECT_EQ(c.name, found->GetName());
        } else {
            EXPECT_EQ(&sentinel, found);
        }
    }
}

TEST(PvVpmRepositoryKeysetSelectorBySid, SearchStopsAtTheFirstMatch)
{
    CPvVpmRepository repository;
    Fill(repository, {"S-1", "S-2", "S-3"});
    int calls = 0;
    CPvVpmRepositoryKeySet* found = nullptr;
    ASSERT_EQ(S_OK, repository.FindKeySet(found, CountingSelector(&calls)));
    EXPECT_EQ(repository.GetKeySets()[0], found);
    // A single call to Match shows the search stops at the first key set that matches.
    EXPECT_EQ(1, calls);
}

TEST(PvVpmRepositoryKeysetSelectorBySid, FindOrAddAddsOneKeySetPerOwner)
{
    CPvVpmRepository repository;
    Fill(repository, {"S-1"});

    CPvVpmRepositoryKeySet* added = nullptr;
    // S-9 is not present, so a key set is appended; the second call finds that one instead of
    // adding another.
    ASSERT_EQ(S_OK, repository.FindOrAddKeySetBySid("S-9", added));
    ASSERT_NE(nullptr, added);
    CPvVpmRepositoryKeySet* again = nullptr;
    ASSERT_EQ(S_OK, repository.FindOrAddKeySetBySid("S-9", again));
    EXPECT_EQ(added, again);
    CPvVpmRepositoryKeySet* existing = nullptr;
    ASSERT_EQ(S_OK, repository.FindOrAddKeySetBySid("S-1", existing));
    EXPECT_EQ(repository.GetKeySets()[0], existing);

    // Only one key set was added across the three calls.
    ASSERT_EQ(2, repository.GetKeySets().GetCount());
    EXPECT_EQ(added, repository.GetKeySets()[1]);

    CGoXmlTag element("KS");
    ASSERT_EQ(S_OK, added->WriteXml(&element));
    // The added key set has owner S-9, version 1.1 and the same defaults as a new key set.
    EXPECT_EQ(
        "<V><Major>1</Major><Minor>1</Minor></V><S>S-9</S><D><AT>31</AT><N CharSet=\"U\"></N>"
        "<KB><Keys><Size>0</Size></Keys><Deks></Deks></KB><PT><PasswordTitle></PasswordTitle></PT></D>",
        InnerText(&element));
}

}  // namespace
