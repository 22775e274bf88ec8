// covers the login against the key repository: key sets that the mobile
// keys or a key-set password open, the allowed and current encryption types,
// the main-type question and the key-set dialog.
#include "AppTestSupport.h"

#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"
#include "KeyBlockTestSupport.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "encryption/base/VmHResult.h"
#include "encryption/engine/PvMobileAutoVaultionEngine.h"
#include "tests/support/TestLogCapture.h"

#include <QComboBox>
#include <QLineEdit>

using namespace apptest;

namespace {

const std::string& Owner()
{
    // Built once on first call; the static keeps one string, so the returned reference stays valid
    // in every test. The fixture logs the manager in with it, and it opens the key sets added for
    // its mobile keys.
    static const std::string password = enctest::Cp1252(L"Mobil-Schl\u00FCssel 7");
    return password;
}

const std::string& KeySetPassword()
{
    static const std::string password = enctest::Cp1252(L"bert's key set");
    return password;
}

// A key block that the 1024-bit key of each password opens.
void BlockFor(const std::vector<std::string>& passwords, CPvVpmKeyBlock& block)
{
    // On a failed ASSERT this void helper returns early, leaving the block unbuilt.
    CPvMobileAutoVaultionEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    // Each password adds its cached mobile keys at index 0, and the block is then built from every
    // key the engine holds.
    for (const std::string& password : passwords) enctest::AddCachedMobileKeys(engine, password, {0});
    const std::vector<CVmKey*> keys = engine.GetEngineKeys();
    enctest::BuildKeyBlock(std::vector<const CVmKey*>(keys.begin(), keys.end()), block);
    engine.Uninitialize();
}

class KeySetLogin : public AppTest {
protected:
    KeySetLogin()
    {
        // Every test starts with the manager logged in with Owner(). The destructor uninitializes
        // it again.
        App().SetManagerFactory([] { return new StandInManager(S_OK, true); });
        EXPECT_EQ(App().InitializeVaultionManager(), S_OK);
        EXPECT_EQ(App().GetVaultionManager()->SetPassword(Owner(), 2048), S_OK);
    }
    ~KeySetLogin() override { App().UninitializeVaultionManager(); }

    void AddKeySet(const char* sid, const wchar_t* name, VaultionType allowed, const std::vector<std::string>& openers)
    {
        CPvVpmKeyBlock block;
        BlockFor(openers, block);
        CPvVpmRepositoryKeySet* keySet = nullptr;
        ASSERT_EQ(App().GetRepository().FindOrAddKeySetBySid(sid, keySet), S_OK);
        // The key set is stored under the SID with the name, the allowed-type mask, the block and
        // an empty password title list.
        keySet->Set(name, allowed, block, CPvVpmPasswordTitleList());
    }
};

TEST_F(KeySetLogin, TheKeySetTheMobileKeysOpenSetsTheAllowedTypes)
{
    // Only anna's set opens with the owner's keys, so its mask 0x1A is taken. The current type
    // 0x0A keeps 0x08 and adds 0x02, as the CommonWins row below does.
    AddKeySet("S-1-22-1-1000", L"bert", 0x1F, {KeySetPassword()});
    AddKeySet("S-1-22-1-1001", L"anna", 0x1A, {Owner()});
    EXPECT_EQ(App().Login(), S_OK);
    EXPECT_EQ(App().GetAllowedVaultionTypes(), 0x1Au);
    EXPECT_EQ(App().GetCurrentVaultionType(), 0x0Au);
}

TEST_F(KeySetLogin, TwoKeySetsOfOnePasswordOpenNone)
{
    // One password opening two key sets is ambiguous. The login fails with VM_E_INVALID_ARG, logs
    // a warning and falls back to the mobile type alone.
    AddKeySet("S-1-22-1-1000", L"anna", 0x1F, {Owner()});
    AddKeySet("S-1-22-1-1001", L"anna-too", 0x1F, {Owner()});
    vmtest::TestLogCapture log;
    EXPECT_EQ(App().Login(), VM_E_INVALID_ARG);
    EXPECT_NE(log.Take().find("WARN"), std::string::npos);
    EXPECT_EQ(App().GetAllowedVaultionTypes(), VAULTION_TYPE_MOBILE);
}

TEST_F(KeySetLogin, TheQuestionsThreeAnswers)
{
    AddKeySet("S-1-22-1-1000", L"bert", 0x1F, {KeySetPassword()});

    Seam().Then(PressButton(IDCANCEL));
    // First answer: Cancel gives VM_E_CANCELLED.
    EXPECT_EQ(App().EnsureMainEncryptionType(false), VM_E_CANCELLED);

    Seam().Then([](QDialog& dialog) {
        Click(dialog, IDC_DONT_SHOW_AGAIN);
        Click(dialog, IDYES);
    });
    // Second answer: "don't show again" with Yes turns asking off. The next call therefore runs no
    // dialog, and only two dialogs have run so far.
    EXPECT_EQ(App().EnsureMainEncryptionType(false), S_OK);
    EXPECT_FALSE(App().GetAskForMainType());
    EXPECT_EQ(App().EnsureMainEncryptionType(false), S_OK);
    EXPECT_EQ(Seam().DialogsRun().size(), 2);

    App().SetAskForMainType(true);
    // Third answer: with asking back on, No leads to the key-set dialog. The password typed into
    // its field 1011 opens bert's set, whose mask 0x1F becomes the allowed types.
    Seam().Then(PressButton(IDNO));
    Seam().Then([](QDialog& dialog) {
        SetText(dialog, "1011", QString::fromLatin1("bert's key set"));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(App().EnsureMainEncryptionType(false), VM_S_KEYSET_OPENED);
    EXPECT_EQ(App().GetAllowedVaultionTypes(), 0x1Fu);
    EXPECT_EQ(App().GetCurrentVaultionType(), 0x0Au);
    // The Data setting counts wrong key-set passwords; the next test shows it rising to 1. None
    // were wrong here.
    EXPECT_EQ(SettingsValue(L"Data"), 0u);
    EXPECT_EQ(Seam().DialogsRun(),
              (QStringList{QStringLiteral("CPublicKeysNeedDlg"), QStringLiteral("CPublicKeysNeedDlg"),
                           QStringLiteral("CPublicKeysNeedDlg"), QStringLiteral("CKeySetAccessDlg")}));
}

TEST_F(KeySetLogin, AWrongKeySetPasswordIsCountedAndAskedAgain)
{
    AddKeySet("S-1-22-1-1000", L"carla", 0x1F, {KeySetPassword()});
    AddKeySet("S-1-22-1-1001", L"bert", 0x1F, {KeySetPassword()});
    Seam().Then([](QDialog& dialog) {
        // With true, the key-set dialog comes first and no question runs before it. Its combo 1014
        // lists bert first, though carla was added first.
        auto* names = dialog.findChild<QComboBox*>(QStringLiteral("1014"));
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(names->itemText(0), QStringLiteral("bert"));
        names->setCurrentIndex(1);
        SetText(dialog, "1011", QStringLiteral("not it"));
        Click(dialog, IDOK);
    });
    // After the "Invalid password" message the dialog is shown again, keeping the chosen set and
    // the typed text, until Cancel.
    Seam().Then([](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("1014"))->currentText(), QStringLiteral("carla"));
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("1011"))->text(), QStringLiteral("not it"));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(App().EnsureMainEncryptionType(true), VM_E_CANCELLED);
    EXPECT_EQ(Seam().MessageTexts(), QStringList{QStringLiteral("Invalid password")});
    EXPECT_EQ(SettingsValue(L"Data"), 1u);
    EXPECT_EQ(App().GetAllowedVaultionTypes(), VAULTION_TYPE_MOBILE);
}

TEST_F(AppTest, AnEmptyRepositoryOpensNoKeySetAndAsksNothing)
{
    App().SetManagerFactory([] { return new StandInManager(S_OK); });
    ASSERT_EQ(App().InitializeVaultionManager(), S_OK);
    // Without key sets the login fails. Ensuring a main type gives VM_E_NO_REPOSITORY, whatever
    // the argument, as long as asking is on. With asking off it succeeds without any dialog.
    EXPECT_EQ(App().Login(), VM_E_INVALID_ARG);
    EXPECT_EQ(App().EnsureMainEncryptionType(true), VM_E_NO_REPOSITORY);
    EXPECT_EQ(App().EnsureMainEncryptionType(false), VM_E_NO_REPOSITORY);
    App().SetAskForMainType(false);
    EXPECT_EQ(App().EnsureMainEncryptionType(false), S_OK);
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
    App().UninitializeVaultionManager();
}

// current is set first, allowed is then applied, and corrected is the current type this must
// leave.
struct TypeCase {
    const char* name;
    VaultionType current;
    VaultionType allowed;
    VaultionType corrected;
};

class CorrectCurrentType : public AppTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(CorrectCurrentType, MobilePlusTheFirstAllowedMainType)
{
    const TypeCase& row = GetParam();
    App().SetManagerFactory([] { return new StandInManager(S_OK); });
    ASSERT_EQ(App().InitializeVaultionManager(), S_OK);
    App().SetCurrentVaultionType(row.current);
    App().UpdateAllowedVaultionTypes(row.allowed);
    EXPECT_EQ(App().GetCurrentVaultionType(), row.corrected);
    App().UninitializeVaultionManager();
}

// A current type inside the allowed mask stays (0x18 in 0x1A). Otherwise 0x08 is joined by the
// first allowed of 0x02, 0x10 and 0x04 in that order. So 0x0C under 0x18 becomes 0x18, because
// 0x04 is not allowed there. Each row's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Rows, CorrectCurrentType,
    testing::Values(TypeCase{"CommonWins", 0x08, 0x1A, 0x0A}, TypeCase{"GroupNext", 0x08, 0x18, 0x18},
                    TypeCase{"IndividualLast", 0x08, 0x0C, 0x0C}, TypeCase{"OutsideFallsBack", 0x0C, 0x18, 0x18},
                    TypeCase{"AllowedStays", 0x18, 0x1A, 0x18}, TypeCase{"MobileOnly", 0x08, 0x08, 0x08}),
    [](const testing::TestParamInfo<TypeCase>& row) { return std::string(row.param.name); });

}  // namespace
