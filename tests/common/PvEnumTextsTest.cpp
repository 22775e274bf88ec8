// covers the suite's enum texts, its modules and its user-interface languages.
#include "common/PvEnumTexts.h"

#include "common/PvSuiteModules.h"
#include "common/PvUiLanguages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* label;
    std::string actual;
    std::string expected;
};

// The texts of the tables at their edges.
TEST(PvEnumTextsTest, TextsAtTheEdgesOfTheirTables)
{
    // Every call runs when the array is built, before any expectation is checked, and the label
    // travels with its value so a failing row names itself. The rows probe both sides of each
    // table's end. Kind 0x10002 keeps its low 16 bits, 0x10002 & 0xFFFF = 2, giving "NDS", while
    // kind 4 falls to "Unknown". Other tables answer "", "unknown" or "UNKNOWN CLASS" past their
    // entries, and device id kind 6 falls back to kind 0's text.
    const TextCase cases[] = {
        {"node type 0", GetDirectoryNodeTypeName(0), "Unknown"},
        {"node type 7 has no text", GetDirectoryNodeTypeName(7), ""},
        {"node type 24", GetDirectoryNodeTypeName(24), "VaultionPro Group"},
        {"node type 52", GetDirectoryNodeTypeName(52), "Default computer"},
        {"kind 3", GetDirectoryKindName(3), "LDAP"},
        {"kind counts its low 16 bits", GetDirectoryKindName(0x10002), "NDS"},
        {"kind 4", GetDirectoryKindName(4), "Unknown"},
        {"session state 9", GetWtsConnectStateName(9), "WTSInit"},
        {"session state 10", GetWtsConnectStateName(10), "WTSUnknown"},
        {"class 14", GetDeviceClassName(14), "USB (without keyboards, mouses...)"},
        {"class 24", GetDeviceClassName(24), "UNKNOWN CLASS"},
        {"class 100", GetDeviceClassName(100), "Cloud"},
        {"agent mode 2", GetAgentModeName(2), "ADMINISTRATION"},
        {"agent mode 0", GetAgentModeName(0), "UNDEFINED"},
        {"agent state 0", GetAgentStateName(0), "NORMAL (working full power)"},
        {"agent state 6", GetAgentStateName(6), ""},
        {"notification 0", GetNotificationCodeName(0), ""},
        {"notification 1", GetNotificationCodeName(1), "USER_DATA_CHANGED"},
        {"notification 13", GetNotificationCodeName(13), "VP_SETTINGS_CHANGED"},
        {"notification 41", GetNotificationCodeName(41), "CURRENCY_SYMBOL"},
        {"notification 43", GetNotificationCodeName(43), ""},
        {"access 0x0B printer", GetAccessLevelName(0x0B, 13), "not controlled"},
        {"access 3 printer", GetAccessLevelName(3, 13), "full"},
        {"access 1 printer", GetAccessLevelName(1, 13), "print access"},
        {"access 1 storage", GetAccessLevelName(1, 5), "readonly"},
        {"access 6", GetAccessLevelName(6, 1), "schedule"},
        {"access 0", GetAccessLevelName(0, 1), "none"},
        {"tray command 0", GetTrayCommandName(0), "tray started"},
        {"tray command 33", GetTrayCommandName(33), "generate unlock request code"},
        {"tray command 34", GetTrayCommandName(34), "unknown"},
        {"online 1", GetOnlineStateName(1), "Offline"},
        {"online 2", GetOnlineStateName(2), "UNKNOWN"},
        {"device id kind 3 keeps its blanks", GetDeviceIdKindName(3), "Name  "},
        {"device id kind 5", GetDeviceIdKindName(5), "InstVolm"},
        {"device id kind 6 counts as 0", GetDeviceIdKindName(6), "InstID"},
        {"port 9", GetPortTypeName(9), "FireWire(1394)"},
        {"port 5", GetPortTypeName(5), "Unknown"},
    };
    // The values are compared as std::string, so the rows expecting "" pin the gaps and ends that
    // yield empty text, such as node type 7 and notifications 0 and 43.
    for (const TextCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.label;
}

TEST(PvEnumTextsTest, NumbersAtTheEdgesOfTheirTables)
{
    struct NumberCase {
        const char* label;
        int actual;
        int expected;
    };
    // Node resources outside the table, 50 or -1, get 6004, the same as type 0. Class resources
    // run to 6123 for class 23, and class 100 takes the next id, 6124. HasAllFlags(0x6, 0x5) fails
    // because 0x6 & 0x5 is 0x4, which lacks the 0x1 bit. The data and non-data tests are not
    // complements: class 11 passes both, class 13 only the first, and class 100 neither.
    const NumberCase cases[] = {
        {"node resource 0", GetDirectoryNodeTypeResourceId(0), 6004},
        {"node resource 6", GetDirectoryNodeTypeResourceId(6), 6005},
        {"node resource 50 counts as 0", GetDirectoryNodeTypeResourceId(50), 6004},
        {"node resource -1 counts as 0", GetDirectoryNodeTypeResourceId(-1), 6004},
        {"class resource 100", GetDeviceClassResourceId(100), 6124},
        {"class resource -1", GetDeviceClassResourceId(-1), 6100},
        {"class resource 23", GetDeviceClassResourceId(23), 6123},
        {"class group 0", GetDeviceClassGroup(0), 2},
        {"class group 99", GetDeviceClassGroup(99), 2},
        {"class group 15", GetDeviceClassGroup(15), 3},
        {"class group 7", GetDeviceClassGroup(7), 4},
        {"class group 9", GetDeviceClassGroup(9), 5},
        {"has all flags", HasAllFlags(0x7, 0x5), TRUE},
        {"misses a flag", HasAllFlags(0x6, 0x5), FALSE},
        {"class 11 is data", IsDataDeviceClass(11), TRUE},
        {"class 11 is non-data too", IsNonDataDeviceClass(11), TRUE},
        {"class 100 is data", IsDataDeviceClass(100), FALSE},
        {"class 100 is non-data", IsNonDataDeviceClass(100), FALSE},
        {"class 13 is data", IsDataDeviceClass(13), TRUE},
        {"class 13 is non-data", IsNonDataDeviceClass(13), FALSE},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.label;
}

// Groups are reached through class numbers, so each name is checked against the group that
// GetDeviceClassGroup actually returns for that class.
TEST(PvEnumTextsTest, DeviceGroupsAreNamedAfterTheirClasses)
{
    // The group of the mobile classes, of the communication classes, of the ports.
    EXPECT_STREQ(GetDeviceGroupName(GetDeviceClassGroup(15)), "Mobile");
    EXPECT_STREQ(GetDeviceGroupName(GetDeviceClassGroup(7)), "Communications");
    EXPECT_STREQ(GetDeviceGroupName(GetDeviceClassGroup(4)), "Ports");
    EXPECT_STREQ(GetDeviceGroupName(1), "Storages");
    EXPECT_STREQ(GetDeviceGroupName(2), "Devices");
    EXPECT_STREQ(GetDeviceGroupName(6), "Unknown");
}

TEST(PvSuiteModulesTest, CodesOfASetOfModules)
{
    EXPECT_EQ(GetSuiteModuleShortCodes(0), "");
    // Codes are joined with commas in bit order. Bit 0x8000 lies inside the coded range but
    // carries no module, so it adds "Unk".
    EXPECT_EQ(GetSuiteModuleShortCodes(0x1 | 0x8000), std::string(GetSuiteModuleShortCode(1)) + ",Unk");
    EXPECT_EQ(GetSuiteModuleShortCodes(0x1 | 0x2 | 0x8), "DC,ENC,Unk");
    EXPECT_EQ(GetSuiteModuleShortCodes(0x10000), "");  // above the last coded bit
    EXPECT_STREQ(GetSuiteModuleName(8), "Unknown");
    EXPECT_STREQ(GetSuiteModuleShortCode(8), "Unk");
    // 17 has the 16 bit set and is still rejected, so the check matches the value whole rather
    // than testing a bit.
    EXPECT_TRUE(IsSuiteModule16(16));
    EXPECT_FALSE(IsSuiteModule16(17));

    // Every module's code is two to five capital letters, one with a blank.
    int withBlank = 0;
    // Walks the 13 single bits from 1 to 0x1000 and skips bit 8, whose name and code are "Unknown"
    // and "Unk". That leaves 12 modules, exactly one of which has a blank in its code.
    for (unsigned bit = 1; bit <= 0x1000; bit <<= 1) {
        const std::string code = GetSuiteModuleShortCode(bit);
        if (bit == 8) continue;
        EXPECT_GE(code.size(), 2u) << bit;
        EXPECT_LE(code.size(), 5u) << bit;
        for (const char c : code) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == ' ') << code;
        withBlank += code.find(' ') != std::string::npos ? 1 : 0;
        EXPECT_STRNE(GetSuiteModuleName(bit), "Unknown") << bit;
    }
    EXPECT_EQ(withBlank, 1);
}

TEST(PvUiLanguagesTest, SupportedLanguagesAndTheirNames)
{
    // There are ten supported languages, indexed 0 to 9, and any index outside that range, 10 or
    // -1, gives 0.
    EXPECT_EQ(GetSupportedUiLanguageCount(), 10);
    EXPECT_EQ(GetSupportedUiLanguage(0), 7);
    EXPECT_EQ(GetSupportedUiLanguage(8), 4);
    EXPECT_EQ(GetSupportedUiLanguage(9), 18);
    EXPECT_EQ(GetSupportedUiLanguage(10), 0);
    EXPECT_EQ(GetSupportedUiLanguage(-1), 0);

    EXPECT_TRUE(IsSupportedUiLanguage(0x409));         // the primary language counts
    EXPECT_STREQ(GetLanguageDisplayName(0x409), L"");  // the whole value does not
    EXPECT_EQ(GetLanguageDisplayOrder(0x409), -1);
    EXPECT_FALSE(IsSupportedUiLanguage(0x411));

    EXPECT_STREQ(GetLanguageDisplayName(7), L"Deutsch");
    EXPECT_STREQ(GetLanguageDisplayName(10), L"Espa\u00f1ol");
    EXPECT_STREQ(GetLanguageDisplayName(25), L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
    EXPECT_STREQ(GetLanguageDisplayName(4), L"\u4e2d\u6587");
    // The display order differs from the index order: language 18 sits at index 9 but is shown
    // ninth, and language 22 is shown tenth.
    EXPECT_EQ(GetLanguageDisplayOrder(7), 1);
    EXPECT_EQ(GetLanguageDisplayOrder(22), 10);
    EXPECT_EQ(GetLanguageDisplayOrder(18), 9);
}

}  // namespace
