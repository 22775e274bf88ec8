/*
 * Drives CNetwareLibrary through a fake module loader and a fake directory, which the fixture
 * installs before each test and removes after unloading. The tests check that the three client
 * modules load in order and that each failure keeps its error code and text. They also check that
 * the current user's GUID comes back as upper-case hex while directory buffers and contexts are
 * freed, and that UpdateMapValue reports changes. Without the fakes, loading fails with
 * ERROR_MOD_NOT_FOUND and each wrapper tried returns kNwEntryPointMissing.
 */
#include "common/CNetwareLibrary.h"

#include "platform/WinError.h"
#include "tests/support/TestNetwareDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vmtest::FakeDirectory;
using vmtest::FakeLoader;
using vmtest::g_directory;

class NetwareLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_directory = &m_directory;
        CNetwareLibrary::SetModuleLoaderForTest(&m_loader);
    }
    void TearDown() override
    {
        // Unloads before the loader and directory are detached, so the modules are freed while the
        // fakes are still in place.
        m_library.Unload();
        CNetwareLibrary::SetModuleLoaderForTest(nullptr);
        g_directory = nullptr;
    }

    FakeDirectory m_directory;
    FakeLoader m_loader;
    CNetwareLibrary m_library;
};

// Casts each wide character to char, which is enough for the ASCII texts compared here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(NetwareLibrarySystemTest, TheClientIsAbsentAndWrappersFailSoftly)
{
    CNetwareLibrary library;
    EXPECT_EQ(library.NWDSCreateContext(), kNwEntryPointMissing);
    EXPECT_EQ(kNwEntryPointMissing, -255);

    EXPECT_FALSE(library.Load());
    EXPECT_EQ(library.GetErrorCode(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(Narrow(library.GetErrorText()), "Can not load Novell library calwin32.dll, error = 0x0000007E");
    EXPECT_FALSE(library.IsLoaded());
    NWDSContextHandle context = 0;
    EXPECT_EQ(library.NWDSCreateContextHandle(&context), kNwEntryPointMissing);

    // Outputs preset to "kept" show that a failed call leaves them untouched.
    std::string user = "kept";
    std::string guid = "kept";
    EXPECT_FALSE(library.GetCurrentUserGuid(user, guid));
    EXPECT_EQ(Narrow(library.GetErrorText()), "Novell libraries were not loaded properly.");
    EXPECT_EQ(user, "kept");
    library.Unload();
}

TEST_F(NetwareLibraryTest, GuidOfTheUserComesAsUpperCaseHexDigits)
{
    // Only the octet-string attribute gives the GUID; its 16 bytes become 32 upper-case hex
    // digits, with 0x0A giving "0A".
    m_directory.attributes = {
        {"Surname", 3, {{'x'}}, {}},
        {"guid",
         SYN_OCTET_STRING,
         {{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}},
         {}},
    };
    ASSERT_TRUE(m_library.Load()) << Narrow(m_library.GetErrorText());
    // The loader sees the three modules in this order.
    EXPECT_EQ(m_loader.loaded, (std::vector<std::string>{"calwin32.dll", "netwin32.dll", "clxwin32.dll"}));

    std::string user;
    std::string guid;
    ASSERT_TRUE(m_library.GetCurrentUserGuid(user, guid)) << Narrow(m_library.GetErrorText());
    EXPECT_EQ(user, "CN=alice.O=corp");
    EXPECT_EQ(guid, "0A1B2C3D4E5F60718293A4B5C6D7E8F9");
    EXPECT_EQ(m_directory.readObject, "CN=alice.O=corp");
    EXPECT_EQ(m_directory.putAttribute, "GUID");
    // A successful read frees two buffers and one context.
    EXPECT_EQ(m_directory.buffersFreed, 2);
    EXPECT_EQ(m_directory.contextsFreed, 1);
}

TEST_F(NetwareLibraryTest, AUserWithoutAGuidLeavesTheTextAsItWas)
{
    m_directory.attributes = {{"GUID", 3, {{1, 2}}, {}}};  // the name, but not an octet string
    ASSERT_TRUE(m_library.Load());
    std::string user;
    std::string guid = "previous";
    // Finding no octet-string GUID still counts as success.
    EXPECT_TRUE(m_library.GetCurrentUserGuid(user, guid));
    EXPECT_EQ(guid, "previous");
    EXPECT_EQ(m_directory.buffersFreed, 2);
}

TEST_F(NetwareLibraryTest, AFailingValueIsSkippedForTheNext)
{
    // The first value fails with 0x12345 and is skipped; the second gives "0102", while the error
    // text keeps the earlier failure.
    m_directory.attributes = {{"GUID", SYN_OCTET_STRING, {{0xFF}, {0x01, 0x02}}, {0x12345, 0}}};
    ASSERT_TRUE(m_library.Load());
    std::string guid;
    ASSERT_TRUE(m_library.ReadObjectGuid(77, "CN=bob", guid));
    EXPECT_EQ(guid, "0102");
    EXPECT_EQ(Narrow(m_library.GetErrorText()), "NWDSGetAttrVal returned 0x00012345");
}

TEST_F(NetwareLibraryTest, FailuresKeepTheirCodeAndTextAndFreeWhatWasTaken)
{
    ASSERT_TRUE(m_library.Load());
    std::string user;
    std::string guid;

    m_directory.authenticated = false;
    EXPECT_FALSE(m_library.GetCurrentUserGuid(user, guid));
    EXPECT_EQ(Narrow(m_library.GetErrorText()), "User is not authenticated in eDirectory.");
    // The context is freed even when authentication is missing.
    EXPECT_EQ(m_directory.contextsFreed, 1);

    m_directory.authenticated = true;
    m_directory.named = 0;
    m_directory.readResult = static_cast<NWCCODE>(0xFFFFFDA7);
    EXPECT_FALSE(m_library.GetCurrentUserGuid(user, guid));
    // The code is kept as an unsigned value, and the text names the object that could not be read.
    EXPECT_EQ(m_library.GetErrorCode(), 0xFFFFFDA7u);
    EXPECT_EQ(Narrow(m_library.GetErrorText()), "NWDSRead returned 0xFFFFFDA7. Can't read object CN=alice.O=corp");
    EXPECT_EQ(m_directory.buffersFreed, 2);
    // The counts are cumulative, so this second failure brings the freed contexts to 2.
    EXPECT_EQ(m_directory.contextsFreed, 2);
}

TEST_F(NetwareLibraryTest, LoadFailsForAMissingLibraryEntryPointOrInitialisation)
{
    m_loader.missingModule = "clxwin32.dll";
    EXPECT_FALSE(m_library.Load());
    EXPECT_EQ(Narrow(m_library.GetErrorText()), "Can not load Novell library clxwin32.dll, error = 0x7E");
    m_library.Unload();
    EXPECT_EQ(m_loader.freed, 2);  // the two loaded before the failure

    m_loader.missingModule.clear();
    // With every module present, one missing entry point fails the load and leaves the library
    // unloaded.
    m_loader.missingEntryPoint = "NWDSExtSyncSearch";
    EXPECT_FALSE(m_library.Load());
    EXPECT_EQ(Narrow(m_library.GetErrorText()),
              "Not all functions could be loaded from Novell libraries, error = 0x0000007F");
    EXPECT_FALSE(m_library.IsLoaded());
    m_library.Unload();

    m_loader.missingEntryPoint.clear();
    m_directory.initResult = 0x8801;
    EXPECT_FALSE(m_library.Load());
    EXPECT_EQ(m_library.GetErrorCode(), 0x8801u);
    EXPECT_EQ(Narrow(m_library.GetErrorText()), "NWCallsInit failed, error = 0x00008801");

    // Unloading forgets the entry points for every object.
    m_library.Unload();
    EXPECT_EQ(CNetwareLibrary().NWCallsInit(nullptr, nullptr), kNwEntryPointMissing);
}

TEST(NetwareLibraryMapTest, UpdateMapValueTellsWhetherTheValueChanged)
{
    CNetwareLibrary library;
    struct Step {
        const wchar_t* key;
        int value;
        bool changed;
    };
    const Step steps[] = {
        {L"a", 0, false},                                                                       // a missing key holds 0
        {L"a", 5, true},  {L"a", 5, false}, {L"a", 0, true}, {L"b", 5, true}, {L"A", 5, true},  // keys keep their case
    };
    // UpdateMapValue returns true only when the stored value differs from the new one.
    for (const Step& step : steps) EXPECT_EQ(library.UpdateMapValue(step.key, step.value), step.changed);
}

}  // namespace
