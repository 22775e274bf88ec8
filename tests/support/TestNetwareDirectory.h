// A directory client of the test's own: the directory as the client shows
// it (the user, whether the user is authenticated, the attributes of the
// user's object) and a loader that hands out entry points reading from it,
// so that the directory-client loader's composed operations run. Tests point
// g_directory at their directory and install the loader with
// CNetwareLibrary::SetModuleLoaderForTest.
#pragma once

#include "common/CNetwareLibrary.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vmtest {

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

inline FakeDirectory* g_directory = nullptr;
inline NWDSBuf* const kRequest = reinterpret_cast<NWDSBuf*>(0x100);
inline NWDSBuf* const kReply = reinterpret_cast<NWDSBuf*>(0x200);

inline NWCCODE FakeCallsInit(void*, void*) { return g_directory->initResult; }
inline NWCCODE FakeAllocBuf(std::uint32_t size, pBuf_T* buffer)
{
    EXPECT_EQ(size, 4096u);
    *buffer = g_directory->buffersAllocated++ == 0 ? kRequest : kReply;
    return 0;
}
inline NWCCODE FakeInitBuf(NWDSContextHandle, std::uint32_t operation, pBuf_T buffer)
{
    EXPECT_EQ(operation, DSV_READ);
    EXPECT_EQ(buffer, kRequest);
    return 0;
}
inline NWCCODE FakeFreeBuf(pBuf_T)
{
    ++g_directory->buffersFreed;
    return 0;
}
inline NWCCODE FakeCreateContextHandle(NWDSContextHandle* context)
{
    *context = 77;
    return 0;
}
inline NWCCODE FakeFreeContext(NWDSContextHandle context)
{
    EXPECT_EQ(context, 77u);
    ++g_directory->contextsFreed;
    return 0;
}
inline NWCCODE FakeGetContext(NWDSContextHandle, int key, void* value)
{
    EXPECT_EQ(key, DCK_NAME_CONTEXT);
    std::strcpy(static_cast<char*>(value), "O=corp");
    return 0;
}
inline NWCCODE FakeIsDSAuthenticated() { return g_directory->authenticated ? 1 : 0; }
inline NWCCODE FakeWhoAmI(NWDSContextHandle, char* name)
{
    std::strcpy(name, g_directory->user.c_str());
    return 0;
}
inline NWCCODE FakePutAttrName(NWDSContextHandle, pBuf_T buffer, const char* name)
{
    EXPECT_EQ(buffer, kRequest);
    g_directory->putAttribute = name;
    return 0;
}
inline NWCCODE FakeRead(NWDSContextHandle, const char* object, std::uint32_t infoType, std::uint8_t allAttributes,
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
inline NWCCODE FakeGetAttrCount(NWDSContextHandle, pBuf_T, std::uint32_t* count)
{
    *count = static_cast<std::uint32_t>(g_directory->attributes.size());
    return 0;
}
// The reply walks the attributes in order, and each one's values.
inline NWCCODE FakeGetAttrName(NWDSContextHandle, pBuf_T, char* name, std::uint32_t* valueCount, std::uint32_t* syntax)
{
    const FakeDirectory::Attribute& attribute = g_directory->attributes.at(g_directory->named++);
    g_directory->valuesRead = 0;
    std::strcpy(name, attribute.name.c_str());
    *valueCount = static_cast<std::uint32_t>(attribute.values.size());
    *syntax = attribute.syntax;
    return 0;
}
inline NWCCODE FakeGetAttrVal(NWDSContextHandle, pBuf_T, std::uint32_t syntax, void* value)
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

}  // namespace vmtest
