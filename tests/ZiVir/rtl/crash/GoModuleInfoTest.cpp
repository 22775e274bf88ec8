// covers GoModuleInfo and GoImageInfo
#include "ZiVir/rtl/crash/GoModuleInfo.h"

#include "ZiVir/rtl/except/GoProcessMaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a record for lists made without enumeration; entryPoint is set apart from base so the XML
// round trip checks it separately. strncpy copies at most one byte less than the path array.
GoModuleRecord Record(ULONGLONG base, ULONGLONG size, const char* path)
{
    GoModuleRecord record;
    record.base = base;
    record.size = size;
    record.entryPoint = base + 0x10;
    std::strncpy(record.path, path, sizeof record.path - 1);
    return record;
}

void Add(CGoModuleList& list, const GoModuleRecord& record) { list.Add(new CGoModuleInfo(record)); }

TEST(GoModuleInfo, TheProcessListsItsExecutableSortedByAddress)
{
    CGoModuleList modules;
    ASSERT_TRUE(modules.Enumerate());
    ASSERT_FALSE(modules.empty());
    // Strictly increasing, so no two modules share a base address.
    for (size_t i = 1; i < modules.size(); ++i) {
        EXPECT_LT(modules[i - 1]->GetBaseAddress(), modules[i]->GetBaseAddress());
    }

    // The module that holds this test's code is the test program.
    const auto here = reinterpret_cast<ULONGLONG>(&Record);
    CGoModuleInfo* module = nullptr;
    modules.FindByAddress(here, &module);
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(GoGetExecutablePath(), module->GetImageInfo().GetPath());
    EXPECT_LT(here, module->GetBaseAddress() + module->GetImageSize());
    // A module's handle equals its base address.
    EXPECT_EQ(module->GetBaseAddress(), module->GetHandle());
    EXPECT_NE(0u, module->GetEntryPoint());
    // No version data is read for the image, so the version is "unknown" and the timestamp 0.
    EXPECT_EQ("unknown", module->GetImageInfo().GetVersion());
    EXPECT_EQ(0u, module->GetImageInfo().GetTimestamp());
}

TEST(GoModuleInfo, FindByAddressTakesTheLastModuleBelowTheAddress)
{
    CGoModuleList modules;
    Add(modules, Record(0x1000, 0x100, "/lib/a.so"));
    Add(modules, Record(0x5000, 0x100, "/lib/b.so"));
    struct Case {
        ULONGLONG address;
        const char* expected;
    };
    // 0x1000 equals a's base yet finds nothing, so the address must lie above a base. 0x5000 gives
    // a, not b, though a ends at 0x1100, and 0x9000 gives b past its end, so the size is never
    // checked.
    for (const Case& c : {Case{0x500, nullptr}, Case{0x1000, nullptr}, Case{0x1001, "/lib/a.so"},
                          Case{0x5000, "/lib/a.so"}, Case{0x9000, "/lib/b.so"}}) {
        // Set to a non-null value first so the test proves FindByAddress writes nullptr when
        // nothing matches, not just leaves the pointer alone.
        CGoModuleInfo* module = reinterpret_cast<CGoModuleInfo*>(1);
        modules.FindByAddress(c.address, &module);
        if (c.expected == nullptr) {
            EXPECT_EQ(nullptr, module) << std::hex << c.address;
        } else {
            ASSERT_NE(nullptr, module) << std::hex << c.address;
            EXPECT_EQ(c.expected, module->GetImageInfo().GetPath()) << std::hex << c.address;
        }
    }
}

TEST(GoModuleInfo, ListRoundTripsThroughXmlInAddressOrder)
{
    CGoModuleList modules;
    Add(modules, Record(0x7F0000001000ull, 0x2000, "/usr/lib/libz.so.1"));
    Add(modules, Record(0x400000, 0x8000, "/opt/app/app"));
    // Added in the wrong order; Sort puts 0x400000 first, which the XML check below relies on.
    modules.Sort();

    CGoXmlTag element("moduledic");
    ASSERT_TRUE(modules.WriteXml(&element));
    CGoXmlTag* list = element.FindChild("modules");
    ASSERT_NE(nullptr, list);
    CGoXmlTag* first = list->FindChild("m");
    ASSERT_NE(nullptr, first);
    // The handle is written as 16 hex digits padded with zeros.
    EXPECT_STREQ("0000000000400000", first->FindChild("hmodule")->Text().c_str());
    // The base name is not written; the read list gets it back from the path, as the checks below
    // show.
    EXPECT_EQ(nullptr, first->FindChild("basename"));

    CGoModuleList read;
    // A stale entry checks that ReadXml replaces the list instead of appending to it; the size is
    // 2 afterwards.
    Add(read, Record(1, 1, "/stale"));
    ASSERT_TRUE(read.ReadXml(&element));
    ASSERT_EQ(2u, read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(modules[i]->GetHandle(), read[i]->GetHandle());
        EXPECT_EQ(modules[i]->GetBaseAddress(), read[i]->GetBaseAddress());
        EXPECT_EQ(modules[i]->GetImageSize(), read[i]->GetImageSize());
        EXPECT_EQ(modules[i]->GetEntryPoint(), read[i]->GetEntryPoint());
        EXPECT_EQ(modules[i]->GetImageInfo().GetPath(), read[i]->GetImageInfo().GetPath());
        EXPECT_EQ(modules[i]->GetBaseName(), read[i]->GetBaseName());
    }
    // The base name is the last path part with all its suffixes, unlike GetName, which drops the
    // last one.
    EXPECT_EQ("libz.so.1", read[1]->GetBaseName());

    CGoModuleList copy;
    read.CopyTo(copy);
    ASSERT_EQ(2u, copy.size());
    // CopyTo makes new objects with the same content, not shared pointers.
    EXPECT_NE(read[0], copy[0]);
    EXPECT_EQ(read[0]->GetImageInfo().GetPath(), copy[0]->GetImageInfo().GetPath());
}

TEST(GoModuleInfo, ImageInfoNames)
{
    struct Case {
        const char* path;
        const char* name;
        bool dll;
    };
    // GetName drops only the last extension, so "libc.so.6" gives "libc.so". IsDll holds for ".so"
    // names, including a numbered "libc.so.6", and for ".DLL" in upper case, but not for an image
    // with no extension or a ".sh" script.
    for (const Case& c :
         {Case{"/usr/lib/libc.so.6", "libc.so", true}, Case{"/opt/x/Plugin.DLL", "Plugin", true},
          Case{"/usr/lib/libz.so", "libz", true}, Case{"/opt/app/VaultionMobile", "VaultionMobile", false},
          Case{"/opt/app/tool.sh", "tool", false}}) {
        const CGoImageInfo image(c.path);
        EXPECT_EQ(c.name, image.GetName()) << c.path;
        EXPECT_EQ(c.dll, image.IsDll()) << c.path;
        EXPECT_EQ("unknown", image.GetVersion());
    }
    // A default or empty path stands for the running executable.
    EXPECT_EQ(GoGetExecutablePath(), CGoImageInfo().GetPath());
    EXPECT_EQ(GoGetExecutablePath(), CGoImageInfo("").GetPath());
}

}  // namespace
