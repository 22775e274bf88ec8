// covers the password rules, the password prompt and its refusals, the
// code-page check that every password dialog makes, and what the password
// and PIN fields keep once their dialog has read them.
#include "AppTestSupport.h"

#include "VaultionproMobile/dialogs/KeySetAccessDlg.h"
#include "VaultionproMobile/dialogs/LoginDlg.h"
#include "VaultionproMobile/dialogs/VmPasswordDlg.h"
#include "VaultionproMobile/dialogs/VmSmartCardPinDlg.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/session/PasswordRules.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"

#include <QLineEdit>

#include <ctime>
#include <functional>

using namespace apptest;

namespace {

TEST_F(AppTest, BrokenRulesAreListedInOrderWithTheMinimumLength)
{
    // A mask, a minimum length of 8 and an empty title; "abc" below is too short and lacks
    // capitals, digits and symbols.
    PasswordPolicy policy{0x1D, 8, QString()};
    PasswordRuleList broken;
    EXPECT_FALSE(CheckPasswordRules(BuildPasswordRuleList(), QStringLiteral("abc"), policy, broken));
    // The check writes back into the policy it is given: the mask 0x1D is expected to come back as
    // 0x3D.
    EXPECT_EQ(policy.ruleMask, 0x3Du);
    // Each broken rule becomes its own line starting with "\n ", in list order, and the
    // minimum-length line ends with the policy's length, here 8.
    EXPECT_EQ(FormatBrokenRules(broken),
              QStringLiteral("\n Password must include upper and lower case characters"
                             "\n Password must include numbers"
                             "\n Passwort must include special symbols as: !\"§$%&/()=?#><,.-:;"
                             "\n Minimal password length: 8"));

    PasswordPolicy strong{0x1D, 8, QString()};
    // A non-ASCII capital (Ä) and § are accepted as meeting the same rules, so nothing here limits
    // letters or symbols to ASCII.
    EXPECT_TRUE(CheckPasswordRules(BuildPasswordRuleList(), QStringLiteral("Äpfel§2024"), strong, broken));
    PasswordPolicy withBackslash{kRuleSpecial, 0, QString()};
    // A backslash counts as a special symbol although the message's symbol list does not show it;
    // length 0 drops the length rule.
    EXPECT_TRUE(CheckPasswordRules(BuildPasswordRuleList(), QStringLiteral("plain\\"), withBackslash, broken));
}

TEST_F(AppTest, ThePasswordMustDifferFromItsTitleWhateverTheMask)
{
    PasswordPolicy policy{0, 0, QStringLiteral("Travel")};
    PasswordRuleList broken;
    // With mask 0 and length 0, only the title rule can break, so the title rule applies whatever
    // the mask is.
    EXPECT_FALSE(CheckPasswordRules(BuildPasswordRuleList(), QStringLiteral("Travel"), policy, broken));
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].bit, kRuleTitle);
    // The title comparison is case-sensitive: "travel" differs from "Travel" and passes.
    EXPECT_TRUE(CheckPasswordRules(BuildPasswordRuleList(), QStringLiteral("travel"), policy, broken));
}

TEST_F(AppTest, ThePromptRefusesEmptyAndForeignPasswordsAndStaysOpen)
{
    App().SetPasswordPolicyForTest(0x1D, 8);
    Seam().Then([](QDialog& dialog) {
        // OK on the empty field gives the first message, and the dialog keeps running.
        Click(dialog, IDOK);
        // Cyrillic has no code page 1252 form, so this is refused before the rules are checked,
        // giving the second message.
        SetText(dialog, "1008", QStringLiteral("Пароль-2024§x"));
        Click(dialog, IDOK);
        // "abc" is representable but breaks the rules: the third message, and the prompt must
        // still be visible afterwards.
        SetText(dialog, "1008", QStringLiteral("abc"));
        Click(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible());
        // ü, ß and § all exist in code page 1252, and the text meets the rules, so this OK closes
        // the prompt.
        SetText(dialog, "1008", QStringLiteral("Grüße-Welt§7"));
        Click(dialog, IDOK);
    });
    CVmPasswordDlg prompt(App(), true, nullptr);
    ASSERT_EQ(prompt.DoModal(), IDOK);
    EXPECT_EQ(prompt.GetPassword(), QStringLiteral("Grüße-Welt§7"));
    // Exactly one message per refusal, three in all, each with the exclamation icon.
    const QStringList texts = Seam().MessageTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Password cannot be empty"));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("code page 1252"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("\n Password must include upper and lower case characters")));
    for (const VmMessage& message : Seam().Messages()) EXPECT_EQ(message.icon, VmMessageIcon::Exclamation);
}

TEST(PasswordBytes, Cp1252WhateverTheLanguage)
{
    std::optional<CVmPasswordBytes> bytes = CVmPasswordBytes::FromText(QStringLiteral("Grüße€"));
    ASSERT_TRUE(bytes);
    // The literal is split after \xDF because a following "e" would otherwise be read as another
    // hex digit of that escape; each of ü, ß and € becomes a single byte.
    EXPECT_EQ(bytes->View(), std::string_view("Gr\xFC\xDF"
                                              "e\x80"));
    // No result rather than a lossy conversion when any character is outside the code page,
    // including a character outside the basic plane.
    EXPECT_FALSE(CVmPasswordBytes::FromText(QStringLiteral("пароль")));
    EXPECT_FALSE(CVmPasswordBytes::FromText(QStringLiteral("key \U0001F511")));
}

TEST_F(AppTest, TheKeySetAndLoginDialogsRefuseForeignPasswordsToo)
{
    Seam().Then([](QDialog& dialog) {
        SetText(dialog, "1011", QStringLiteral("ключ"));
        Click(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible());
        // Cancel is the only way out once the foreign password has been refused.
        Click(dialog, IDCANCEL);
    });
    CKeySetAccessDlg keySets(App(), nullptr);
    keySets.SetUserNames({QStringLiteral("anna")});
    EXPECT_EQ(keySets.DoModal(), IDCANCEL);

    Seam().Then([](QDialog& dialog) {
        SetText(dialog, "1011", QStringLiteral("ключ"));
        Click(dialog, IDOK);
        SetText(dialog, "1011", QStringLiteral("Schlüssel"));
        Click(dialog, IDOK);
    });
    CLoginDlg login(nullptr);
    ASSERT_EQ(login.DoModal(), IDOK);
    EXPECT_EQ(login.GetPassword().View(), std::string_view("Schl\xFCssel"));
    // One refusal from each dialog, so the key set dialog and the login dialog each report the
    // foreign password once.
    EXPECT_EQ(Seam().Messages().size(), 2u);
}

// The field of that name, inside the child of that name when one is given.
QLineEdit* Field(QDialog& dialog, UINT fieldId, UINT pageId = 0)
{
    // pageId 0 searches the whole dialog; otherwise the search is limited to the named child page.
    QWidget* inside = pageId != 0 ? dialog.findChild<QWidget*>(QString::number(pageId)) : &dialog;
    // Null when the page is missing, so callers see a missing field rather than a field from
    // another page.
    return inside ? inside->findChild<QLineEdit*>(QString::number(fieldId)) : nullptr;
}

// Types as keys do: every character an undoable step, a mistyped one taken
// back with Backspace.
void TypeSecret(QLineEdit& field)
{
    // Leaves "Geheim-7!" in the field: the x is removed by Backspace before the "!" is added.
    field.insert(QStringLiteral("Geheim-7x"));
    PressKey(&field, Qt::Key_Backspace);
    field.insert(QStringLiteral("!"));
}

// What the field still gives: its text, then the text after each undo. A
// password field offers only its last insert to undo; in plain mode the
// whole history shows.
QString LeftIn(QLineEdit& field)
{
    // Switching to plain mode before undoing exposes any history the field kept while it was a
    // password field.
    field.setEchoMode(QLineEdit::Normal);
    QString left = field.text();
    // The cap of 100 stops the loop if undo never becomes unavailable.
    for (int step = 0; step < 100 && field.isUndoAvailable(); ++step) {
        field.undo();
        // "|" separates the states, so an empty string means the text is empty and no undo step is
        // left.
        left += QLatin1Char('|') + field.text();
    }
    return left;
}

TEST_F(AppTest, SecretFieldsKeepNothingOnceTheSecretIsRead)
{
    vmplat::crypt::SmartCardPinRequest card;
    card.tokenLabel = "My PIV card";
    const struct {
        const char* what;
        std::function<int()> run;
        UINT fieldId;
        UINT pageId;  // 0: the field is the dialog's own
    } rows[] = {
        {"password prompt", [&] { return CVmPasswordDlg(App(), false, nullptr).DoModal(); }, IDC_PASSWORD, 0},
        {"card PIN", [&] { return CVmSmartCardPinDlg(card, nullptr).DoModal(); }, IDC_PASSWORD, 0},
        {"key set",
         [&] {
             CKeySetAccessDlg dialog(App(), nullptr);
             dialog.SetUserNames({QStringLiteral("anna")});
             return dialog.DoModal();
         },
         IDC_KEYSET_PASSWORD, 0},
        {"user list, short page", [] { return CLoginDlg(nullptr).DoModal(); }, IDC_KEYSET_PASSWORD,
         IDD_LOGIN_SHORT_PAGE},
    };
    for (const auto& row : rows) {
        // A sentinel: if the dialog never runs the callback, the expectation below fails instead
        // of passing on an empty string.
        QString left = QStringLiteral("not run");
        Seam().Then([&](QDialog& dialog) {
            QLineEdit* field = Field(dialog, row.fieldId, row.pageId);
            ASSERT_NE(field, nullptr) << row.what;
            TypeSecret(*field);
            Click(dialog, IDOK);
            // Read after OK, when the dialog has taken the secret.
            left = LeftIn(*field);
        });
        EXPECT_EQ(row.run(), IDOK) << row.what;
        EXPECT_EQ(left.toStdString(), "") << row.what;
    }

    // The user-list login carries the password to the other page: the page
    // it leaves keeps nothing either.
    QString leftOnShort = QStringLiteral("not run");
    QString leftOnFull = QStringLiteral("not run");
    Seam().Then([&](QDialog& dialog) {
        TypeSecret(*Field(dialog, IDC_KEYSET_PASSWORD, IDD_LOGIN_SHORT_PAGE));
        // Switches to the full page, which receives the password typed on the short page.
        Click(dialog, IDC_OPTIONS);
        leftOnShort = LeftIn(*Field(dialog, IDC_KEYSET_PASSWORD, IDD_LOGIN_SHORT_PAGE));
        QLineEdit* full = Field(dialog, IDC_KEYSET_PASSWORD, IDD_LOGIN_FULL_PAGE);
        // Removes the "!", so the password read on OK is "Geheim-7".
        PressKey(full, Qt::Key_Backspace);
        Click(dialog, IDOK);
        leftOnFull = LeftIn(*full);
    });
    CLoginDlg login(nullptr);
    ASSERT_EQ(login.DoModal(), IDOK);
    EXPECT_EQ(login.GetPassword().View(), "Geheim-7");
    EXPECT_EQ(leftOnShort.toStdString(), "");
    EXPECT_EQ(leftOnFull.toStdString(), "");
}

// A fixed time, so the remaining wait after the failure does not shrink while the test runs.
std::int64_t FrozenClock() { return 1'700'000'000; }

TEST_F(AppTest, ALoginDelayEndsThePromptUnshown)
{
    App().SetPasswordPolicyForTest(0x80, 0);
    App().GetLoginDelay().SetClock(&FrozenClock);
    // One recorded failure is enough to start a waiting time.
    App().GetLoginDelay().OnFailure();
    CVmPasswordDlg prompt(App(), true, nullptr);
    // The delay cancels the prompt before any dialog is shown, leaving only the waiting-time
    // message.
    EXPECT_EQ(prompt.DoModal(), IDCANCEL);
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
    // With the clock frozen, the message reports the whole wait of 5 seconds.
    EXPECT_EQ(Seam().MessageTexts(),
              QStringList{QStringLiteral("For security reasons, there is a waiting time until the next login. "
                                         "You can re-enter a password in 5 seconds.")});
}

}  // namespace
