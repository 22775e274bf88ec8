// covers the user-list login dialog (CLoginDlg): the Options button switching
// between the short and the full page, the user name and password carried
// from one page to the other, the page it starts on, the dialog's size
// following the page, and OK's refusal of an empty password.
#include "AppTestSupport.h"

#include "VaultionproMobile/dialogs/LoginDlg.h"
#include "VaultionproMobile/resources/VmResourceIds.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

using namespace apptest;

namespace {

QWidget* Page(QDialog& dialog, UINT id) { return dialog.findChild<QWidget*>(QString::number(id)); }

QLineEdit* PasswordOn(QDialog& dialog, UINT pageId)
{
    QWidget* page = Page(dialog, pageId);
    return page ? page->findChild<QLineEdit*>(QString::number(IDC_KEYSET_PASSWORD)) : nullptr;
}

QComboBox* UserNames(QDialog& dialog) { return dialog.findChild<QComboBox*>(QString::number(IDC_USER_NAME)); }

QAbstractButton* Options(QDialog& dialog) { return dialog.findChild<QAbstractButton*>(QString::number(IDC_OPTIONS)); }

// The page shown, its password field holding the focus with the caret after
// its last character.
void ExpectShown(QDialog& dialog, UINT pageId)
{
    const UINT other = pageId == IDD_LOGIN_FULL_PAGE ? IDD_LOGIN_SHORT_PAGE : IDD_LOGIN_FULL_PAGE;
    EXPECT_TRUE(Page(dialog, pageId)->isVisible()) << pageId;
    EXPECT_FALSE(Page(dialog, other)->isVisible()) << pageId;
    QLineEdit* password = PasswordOn(dialog, pageId);
    EXPECT_EQ(dialog.focusWidget(), password) << pageId;
    EXPECT_EQ(password->cursorPosition(), password->text().size()) << pageId;
    EXPECT_EQ(Options(dialog)->isChecked(), pageId == IDD_LOGIN_FULL_PAGE);
}

TEST_F(AppTest, OptionsSwitchesThePagesAndCarriesTheNameAndPasswordAcross)
{
    bool fullPageShown = true;
    Seam().Then([&](QDialog& dialog) {
        auto& login = static_cast<CLoginDlg&>(dialog);
        ASSERT_NE(Options(dialog), nullptr);
        EXPECT_TRUE(Options(dialog)->isVisible());
        ExpectShown(dialog, IDD_LOGIN_SHORT_PAGE);
        const int shortHeight = dialog.height();
        PasswordOn(dialog, IDD_LOGIN_SHORT_PAGE)->setText(QStringLiteral("erste"));

        Click(dialog, IDC_OPTIONS);
        ExpectShown(dialog, IDD_LOGIN_FULL_PAGE);
        EXPECT_TRUE(login.IsFullPageShown());
        EXPECT_EQ(PasswordOn(dialog, IDD_LOGIN_FULL_PAGE)->text(), QStringLiteral("erste"));
        QComboBox* names = UserNames(dialog);
        ASSERT_EQ(names->count(), 3);
        EXPECT_EQ(names->itemText(2), QStringLiteral("Zoë"));
        // The full page has one row more, and the dialog grows by it.
        EXPECT_GT(dialog.height(), shortHeight);
        names->setCurrentIndex(2);
        PasswordOn(dialog, IDD_LOGIN_FULL_PAGE)->setText(QStringLiteral("zweite"));

        Click(dialog, IDC_OPTIONS);
        ExpectShown(dialog, IDD_LOGIN_SHORT_PAGE);
        EXPECT_FALSE(login.IsFullPageShown());
        EXPECT_EQ(PasswordOn(dialog, IDD_LOGIN_SHORT_PAGE)->text(), QStringLiteral("zweite"));
        EXPECT_EQ(dialog.height(), shortHeight);

        // The name picked on the full page is still there when it returns.
        Click(dialog, IDC_OPTIONS);
        EXPECT_EQ(names->currentText(), QStringLiteral("Zoë"));
        Click(dialog, IDC_OPTIONS);
        fullPageShown = login.IsFullPageShown();
        Click(dialog, IDOK);
    });
    CLoginDlg login(nullptr);
    login.SetUserList({"anna", "bert", "Zo\xC3\xAB"});
    ASSERT_EQ(login.DoModal(), IDOK);
    EXPECT_FALSE(fullPageShown);
    EXPECT_EQ(login.GetUserName(), QStringLiteral("Zoë"));
    EXPECT_EQ(login.GetPassword().View(), std::string_view("zweite"));
    EXPECT_TRUE(Seam().Messages().empty());
}

TEST_F(AppTest, TheFullPageCanComeFirstWithoutOptionsAndOkWantsAPassword)
{
    Seam().Then([](QDialog& dialog) {
        ExpectShown(dialog, IDD_LOGIN_FULL_PAGE);
        EXPECT_FALSE(Options(dialog)->isVisible());
        UserNames(dialog)->setCurrentIndex(1);
        Click(dialog, IDOK);
        // Refused: the dialog stays, with the focus back in the password.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), PasswordOn(dialog, IDD_LOGIN_FULL_PAGE));
        PasswordOn(dialog, IDD_LOGIN_FULL_PAGE)->setText(QStringLiteral("clave"));
        Click(dialog, IDOK);
    });
    CLoginDlg login(nullptr);
    login.SetFullPageShown(true);
    login.SetOptionsButtonShown(false);
    login.SetUserList({"anna", "bert"});
    ASSERT_EQ(login.DoModal(), IDOK);
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(Seam().Messages()[0].text, QStringLiteral("Password cannot be empty"));
    EXPECT_EQ(Seam().Messages()[0].icon, VmMessageIcon::Exclamation);
    EXPECT_EQ(login.GetUserName(), QStringLiteral("bert"));
    EXPECT_EQ(login.GetPassword().View(), std::string_view("clave"));
}

}  // namespace
