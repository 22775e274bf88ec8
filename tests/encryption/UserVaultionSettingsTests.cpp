// covers UserVaultionSettings and ProductVaultionSettings
#include "encryption/agent/UserVaultionSettings.h"

#include "PvVpmXmlTestSupport.h"
#include "encryption/base/VmHResult.h"

#include <gtest/gtest.h>

namespace {

// Tests how a user's settings record is read, copied, assigned and written. The record holds a
// HddControl flag and a map from product id to active flag, allowed-ct set and ct, and
// GetProductSettings gives a default entry for any id not in the map. ReadTable reads each XML
// body into the record that PrefilledSettings builds. It then checks the result code, HddControl
// and products 1, 3 and 7, which shows that a failed read leaves the old record as it was while a
// successful read replaces the whole map. ExpectProduct compares the three fields of one entry,
// and PS builds one product item.
struct Product {
    bool active;
    VaultionType allowedCts;
    DWORD ct;
};

// Each field is reported on its own and tagged with what, so the failures of one table case can be
// told apart inside a loop.
void ExpectProduct(const Product& expected, const ProductVaultionSettings& actual, const std::string& what)
{
    EXPECT_EQ(expected.active, actual.IsActive()) << what;
    EXPECT_EQ(expected.allowedCts, actual.GetAllowedCts()) << what;
    EXPECT_EQ(expected.ct, actual.GetCt()) << what;
}

// Builds one item, for example PS("3", "true", "9", "4") gives
// <PS><P>3</P><S><Active>true</Active><AllowedCts>9</AllowedCts><Ct>4</Ct></S></PS>; the "Other"
// case in ReadTable shows that only the child layout matters to the reader, not the item's name.
std::string PS(const char* id, const char* active, const char* allowed, const char* ct, const char* item = "PS")
{
    return std::string("<") + item + "><P>" + id + "</P><S><Active>" + active + "</Active><AllowedCts>" + allowed +
           "</AllowedCts><Ct>" + ct + "</Ct></S></" + item + ">";
}

// A record that a failed read must leave as it is: product 7 active.
UserVaultionSettings PrefilledSettings()
{
    UserVaultionSettings settings;
    auto document = pvvpmtest::ParseBody("<HddControl>true</HddControl><ProductSettings>" + PS("7", "true", "8", "2") +
                                         "</ProductSettings>");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void; a failed prefill is reported and the record is still returned.
    EXPECT_EQ(S_OK, settings.ReadXml(document->GetBody()));
    return settings;
}

TEST(UserVaultionSettings, ReadTable)
{
    struct Case {
        const char* name;
        std::string body;
        HRESULT result;
        bool hddControl;
        Product product1;
        Product product3;
    };
    // What a default-constructed record returns for an id that has no entry; the copy test shows
    // that a copied record's default differs.
    const Product kDefault{false, 1, 1};
    const Product kKept7{true, 8, 2};  // marker: product 7 of the prefilled record
    // Every failing case expects hddControl true, which is the prefilled value rather than what
    // the body says, so the test shows a read that fails partway changes nothing.
    const Case cases[] = {
        {"no ProductSettings: empty map, default entries", "<HddControl>false</HddControl>", S_OK, false, kDefault,
         kDefault},
        {"two products",
         "<HddControl>true</HddControl><ProductSettings>" + PS("3", "true", "9", "4") + PS("1", "false", "14", "2") +
             "</ProductSettings>",
         S_OK,
         true,
         {false, 14, 2},
         {true, 9, 4}},
        {"repeated P: the later wins",
         "<HddControl>false</HddControl><ProductSettings>" + PS("1", "true", "2", "3") + PS("1", "false", "4", "5") +
             "</ProductSettings>",
         S_OK,
         false,
         {false, 4, 5},
         kDefault},
        {"another item name is read all the same",
         "<HddControl>false</HddControl><ProductSettings>" + PS("3", "true", "1", "1", "Other") + "</ProductSettings>",
         S_OK,
         false,
         kDefault,
         {true, 1, 1}},
        {"missing HddControl", "<ProductSettings>" + PS("1", "true", "2", "3") + "</ProductSettings>", VM_E_XML_VALUE,
         true, kDefault, kDefault},
        {"S without Ct",
         "<HddControl>false</HddControl><ProductSettings>" + PS("1", "true", "2", "3") +
             "<PS><P>3</P><S><Active>true</Active><AllowedCts>1</AllowedCts></S></PS>"
             "</ProductSettings>",
         VM_E_XML_VALUE, true, kDefault, kDefault},
        {"item without P",
         "<HddControl>false</HddControl><ProductSettings><Other><S><Active>true</Active>"
         "<AllowedCts>1</AllowedCts><Ct>1</Ct></S></Other></ProductSettings>",
         VM_E_XML_VALUE, true, kDefault, kDefault},
        {"item without S", "<HddControl>false</HddControl><ProductSettings><PS><P>1</P></PS></ProductSettings>",
         VM_E_XML_VALUE, true, kDefault, kDefault},
    };
    for (const Case& c : cases) {
        // Each case reads into a fresh prefilled record, so one case's read cannot carry over into
        // the next.
        UserVaultionSettings settings = PrefilledSettings();
        auto document = pvvpmtest::ParseBody(c.body);
        EXPECT_EQ(c.result, settings.ReadXml(document->GetBody())) << c.name;
        EXPECT_EQ(c.hddControl, settings.GetHddControl()) << c.name;
        ExpectProduct(c.product1, settings.GetProductSettings(1), c.name);
        ExpectProduct(c.product3, settings.GetProductSettings(3), c.name);
        // The prefilled product survives exactly when the read failed.
        if (FAILED(c.result)) {
            ExpectProduct(kKept7, settings.GetProductSettings(7), c.name);
        } else {
            ExpectProduct(kDefault, settings.GetProductSettings(7), c.name);
        }
    }
}

TEST(UserVaultionSettings, AssignmentKeepsTheTargetsDefaultEntry)
{
    const UserVaultionSettings read = PrefilledSettings();
    // The copy constructor starts its default entry at (false, 0, 0).
    const UserVaultionSettings copied(read);
    ExpectProduct({false, 0, 0}, copied.GetProductSettings(1), "copy");
    ExpectProduct({true, 8, 2}, copied.GetProductSettings(7), "copy");

    UserVaultionSettings target;
    // Assignment brings over the map and HddControl but not the default entry, so missing ids
    // still give the target's own (false, 1, 1) and not the copy's (false, 0, 0).
    target = copied;
    ExpectProduct({false, 1, 1}, target.GetProductSettings(1), "assigned");
    ExpectProduct({true, 8, 2}, target.GetProductSettings(7), "assigned");
    EXPECT_TRUE(target.GetHddControl());
    // True because product 7 came over from the prefilled record.
    EXPECT_TRUE(target.IsAnyProductActive());
}

TEST(UserVaultionSettings, WritesProductsInAscendingIdAndReadsThemBack)
{
    UserVaultionSettings settings;
    settings.SetHddControl(true);
    // Assigning through the returned entry stores product 3 in the map.
    settings.GetOrAddProductSettings(3) = ProductVaultionSettings(true, 0x0A, 4);
    // A new entry starts as a copy of the default entry.
    ExpectProduct({false, 1, 1}, settings.GetOrAddProductSettings(1), "added");
    // True through product 3 alone, since the product 1 just added is inactive.
    EXPECT_TRUE(settings.IsAnyProductActive());

    CGoXmlTag element("Settings");
    ASSERT_EQ(S_OK, settings.WriteXml(&element));
    // Products are written in ascending id order even though 3 was added before 1, and AllowedCts
    // is written in decimal, so 0x0A appears as 10.
    EXPECT_EQ("<HddControl>true</HddControl><ProductSettings>" + PS("1", "false", "1", "1") +
                  PS("3", "true", "10", "4") + "</ProductSettings>",
              pvvpmtest::InnerText(&element));

    UserVaultionSettings back;
    ASSERT_EQ(S_OK, back.ReadXml(&element));
    ExpectProduct({true, 0x0A, 4}, back.GetProductSettings(3), "read back");
    // A null element gives VM_E_XML_VALUE.
    EXPECT_EQ(VM_E_XML_VALUE, settings.WriteXml(nullptr));
}

}  // namespace
