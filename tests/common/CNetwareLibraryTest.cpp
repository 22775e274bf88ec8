#include "common/CNetwareLibrary.h"

#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The directory as the stand-in client shows it.
struct FakeDirectory {
    NWCCODE initResult = 0;
    bool authenticated = true;
    std::string user = "CN=alice.O=corp";
    struct Attribute {
        std::string name;
        std::uint32_t syntax;
        std::vector<std::vector<std::uint8_t>> values;
        std::vector<NWCCODE> valueResults;  // per value; missing ones succeed
    };
    std::vector<Attribute> attributes;
    NWCCODE readResult = 0;

    // What the client was asked.
    int buffersAllocated = 0;
    int buffersFreed = 0;
    int contextsFreed = 0;
    std::string readObject;
    std::string putAttribute;
    std::size_t named = 0;       // attributes named so far
    std::size_t valuesRead = 0;  // of the last one named
};

FakeDirectory* g_directory = nullptr;
NWDSBuf* const kRequest = reinterpret_cast<NWDSBuf*>(0x100);
NWDSBuf* const kReply = reinterpret_cast<NWDSBuf*>(0x200);

NWCCODE FakeCallsInit(void*, void*) { return g_directory->initResult; }
NWCCODE FakeAllocBuf(std::uint32_t size, pBuf_T* buffer)
{
    EXPECT_EQ(size, 4096u);
    *buffer = g_directory->buffersAllocated++ == 0 ? kRequest : kReply;
    return 0;
}
NWCCODE FakeInitBuf(NWDSContextHandle, std::uint32_t operation, pBuf_T buffer)
{
    EXPECT_EQ(operation, DSV_READ);
    EXPECT_EQ(buffer, kRequest);
    return 0;
}
NWCCODE FakeFreeBuf(pBuf_T)
{
    ++g_directory->buffersFreed;
    return 0;
}
NWCCODE FakeCreateContextHandle(NWDSContextHandle* context)
{
    *context = 77;
    return 0;
}
NWCCODE FakeFreeContext(NWDSContextHandle context)
{
    EXPECT_EQ(context, 77u);
    ++g_directory->contextsFreed;
    return 0;
}
NWCCODE FakeGetContext(NWDSContextHandle, int key, void* value)
{
    EXPECT_EQ(key, DCK_NAME_CONTEXT);
    std::strcpy(static_cast<char*>(value), "O=corp");
    return 0;
}
NWCCODE FakeIsDSAuthenticated() { return g_directory->authenticated ? 1 : 0; }
NWCCODE FakeWhoAmI(NWDSContextHandle, char* name)
{
    std::strcpy(name, g_directory->user.c_str());
    return 0;
}
NWCCODE FakePutAttrName(NWDSContextHandle, pBuf_T buffer, const char* name)
{
    EXPECT_EQ(buffer, kRequest);
    g_directory->putAttribute = name;
    return 0;
}
NWCCODE FakeRead(NWDSContextHandle, const char* object, std::uint32_t infoType, std::uint8_t allAttributes,
                 pBuf_T names, std::int32_t* iteration, pBuf_T reply)
{
    EXPECT_EQ(infoType, DS_ATTRIBUTE_VALUES);
    EXPECT_EQ(allAttributes, 0);
    EXPECT_EQ(names, kRequest);
    EXPECT_EQ(reply, kReply);
    EXPECT_EQ(*iteration, -1);
    g_directory->readObject = object;
    return g_directory->readResult;
}
NWCCODE FakeGetAttrCount(NWDSContextHandle, pBuf_T, std::uint32_t* count)
{
    *count = static_cast<std::uint32_t>(g_directory->attributes.size());
    return 0;
}
// The reply walks the attributes in order, and each one's values.
NWCCODE FakeGetAttrName(NWDSContextHandle, pBuf_T, char* name, std::uint32_t* valueCount, std::uint32_t* syntax)
{
    const FakeDirectory::Attribute& attribute = g_directory->attributes.at(g_directory->named++);
    g_directory->valuesRead = 0;
    std::strcpy(name, attribute.name.c_str());
    *valueCount = static_cast<std::uint32_t>(attribute.values.size());
    *syntax = attribute.syntax;
    return 0;
}
NWCCODE FakeGetAttrVal(NWDSContextHandle, pBuf_T, std::uint32_t syntax, void* value)
{
    EXPECT_EQ(syntax, SYN_OCTET_STRING);
    const FakeDirectory::Attribute& attribute = g_directory->attributes.at(g_directory->named - 1);
    const std::size_t index = g_directory->valuesRead++;
    if (index < attribute.valueResults.size() && attribute.valueResults[index] != 0)
        return attribute.valueResults[index];
    // The record, then its octets, in the caller's buffer.
    auto* octets = static_cast<Octet_String_T*>(value);
    std::uint8_t* data = static_cast<std::uint8_t*>(value) + sizeof(Octet_String_T);
    std::memcpy(data, attribute.values[index].data(), attribute.values[index].size());
    octets->length = static_cast<std::uint32_t>(attribute.values[index].size());
    octets->data = data;
    return 0;
}

// Hands out the stand-in's entry points; one library or entry point may be
// left out.
class FakeLoader final : public INetwareModuleLoader {
public:
    std::string missingModule;
    std::string missingEntryPoint;
    std::vector<std::string> loaded;
    int freed = 0;

    void* LoadModule(const char* name) override
    {
        if (missingModule == name) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        loaded.emplace_back(name);
        return reinterpret_cast<void*>(loaded.size());
    }
    EntryPoint FindEntryPoint(void*, const char* name) override
    {
        if (missingEntryPoint == name) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        static const std::map<std::string, EntryPoint> fakes = {
            {"NWCallsInit", reinterpret_cast<EntryPoint>(&FakeCallsInit)},
            {"NWDSAllocBuf", reinterpret_cast<EntryPoint>(&FakeAllocBuf)},
            {"NWDSInitBuf", reinterpret_cast<EntryPoint>(&FakeInitBuf)},
            {"NWDSFreeBuf", reinterpret_cast<EntryPoint>(&FakeFreeBuf)},
            {"NWDSCreateContextHandle", reinterpret_cast<EntryPoint>(&FakeCreateContextHandle)},
            {"NWDSFreeContext", reinterpret_cast<EntryPoint>(&FakeFreeContext)},
            {"NWDSGetContext", reinterpret_cast<EntryPoint>(&FakeGetContext)},
            {"NWIsDSAuthenticated", reinterpret_cast<EntryPoint>(&FakeIsDSAuthenticated)},
            {"NWDSWhoAmI", reinterpret_cast<EntryPoint>(&FakeWhoAmI)},
            {"NWDSPutAttrName", reinterpret_cast<EntryPoint>(&FakePutAttrName)},
            {"NWDSRead", reinterpret_cast<EntryPoint>(&FakeRead)},
            {"NWDSGetAttrCount", reinterpret_cast<EntryPoint>(&FakeGetAttrCount)},
            {"NWDSGetAttrName", reinterpret_cast<EntryPoint>(&FakeGetAttrName)},
            {"NWDSGetAttrVal", reinterpret_cast<EntryPoint>(&FakeGetAttrVal)},
        };
        const auto it = fakes.find(name);
        // Entry points the suite only passes through are there, but never called here.
        return it != fakes.end() ? it->second : reinterpret_cast<EntryPoint>(&Unexpected);
    }
    void FreeModule(void*) override { ++freed; }

private:
    static void Unexpected() { ADD_FAILURE() << "an entry point the operations do not use was called"; }
};

class NetwareLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_directory = &m_directory;
        CNetwareLibrary::SetModuleLoaderForTest(&m_loader);
    }
    void TearDown() override
    {
        m_library.Unload();
        CNetwareLibrary::SetModuleLoaderForTest(nullptr);
        g_directory = nullptr;
    }

    FakeDirectory m_directory;
    FakeLoader m_loader;
    CNetwareLibrary m_library;
};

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

    std::string user = "kept";
    std::string guid = "kept";
    EXPECT_FALSE(library.GetCurrentUserGuid(user, guid));
    EXPECT_EQ(Narrow(library.GetErrorText()), "Novell libraries were not loaded properly.");
    EXPECT_EQ(user, "kept");
    library.Unload();
}

TEST_F(NetwareLibraryTest, GuidOfTheUserComesAsUpperCaseHexDigits)
{
    m_directory.attributes = {
        {"Surname", 3, {{'x'}}, {}},
        {"guid",
         SYN_OCTET_STRING,
         {{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}},
         {}},
    };
    ASSERT_TRUE(m_library.Load()) << Narrow(m_library.GetErrorText());
    EXPECT_EQ(m_loader.loaded, (std::vector<std::string>{"calwin32.dll", "netwin32.dll", "clxwin32.dll"}));

    std::string user;
    std::string guid;
    ASSERT_TRUE(m_library.GetCurrentUserGuid(user, guid)) << Narrow(m_library.GetErrorText());
    EXPECT_EQ(user, "CN=alice.O=corp");
    EXPECT_EQ(guid, "0A1B2C3D4E5F60718293A4B5C6D7E8F9");
    EXPECT_EQ(m_directory.readObject, "CN=alice.O=corp");
    EXPECT_EQ(m_directory.putAttribute, "GUID");
    EXPECT_EQ(m_directory.buffersFreed, 2);
    EXPECT_EQ(m_directory.contextsFreed, 1);
}

TEST_F(NetwareLibraryTest, AUserWithoutAGuidLeavesTheTextAsItWas)
{
    m_directory.attributes = {{"GUID", 3, {{1, 2}}, {}}};  // the name, but not an octet string
    ASSERT_TRUE(m_library.Load());
    std::string user;
    std::string guid = "previous";
    EXPECT_TRUE(m_library.GetCurrentUserGuid(user, guid));
    EXPECT_EQ(guid, "previous");
    EXPECT_EQ(m_directory.buffersFreed, 2);
}

TEST_F(NetwareLibraryTest, AFailingValueIsSkippedForTheNext)
{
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
    EXPECT_EQ(m_directory.contextsFreed, 1);

    m_directory.authenticated = true;
    m_directory.named = 0;
    m_directory.readResult = static_cast<NWCCODE>(0xFFFFFDA7);
    EXPECT_FALSE(m_library.GetCurrentUserGuid(user, guid));
    EXPECT_EQ(m_library.GetErrorCode(), 0xFFFFFDA7u);
    EXPECT_EQ(Narrow(m_library.GetErrorText()), "NWDSRead returned 0xFFFFFDA7. Can't read object CN=alice.O=corp");
    EXPECT_EQ(m_directory.buffersFreed, 2);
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
    for (const Step& step : steps) EXPECT_EQ(library.UpdateMapValue(step.key, step.value), step.changed);
}

}  // namespace
