#include "VaultionproMobile/dialogs/LoginDlg.h"

#include "VaultionproMobile/dialogs/LoginPages.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

// Hosts two page widgets in one holder and shows one at a time, passing the user name and password
// between them through the dialog's own members. ShowPage is the only switch: it reads the page
// being left, wipes both password fields, fills and focuses the next page, and resizes the dialog
// by the change in the holder's preferred size. OnInitDialog must run before OnOK or OnOptions,
// because it sets the first current page. OnOK reads that page, checks the password and wipes the
// fields before ending.
CLoginDlg::CLoginDlg(QWidget* owner) : CVmDialog(owner)
{
    setObjectName(QString::number(IDD_LOGIN));
    setWindowTitle(VmLoadString(IDS_LOGIN_CAPTION));
    setSizeGripEnabled(true);

    // The pages take the place of the template's "Client dialog holder".
    m_holder = new QWidget(this);
    m_holder->setObjectName(QString::number(IDC_CLIENT_HOLDER));
    m_holder->setAccessibleName(VmLoadString(IDS_LOGIN_CLIENT_HOLDER));
    auto* holderLayout = new QVBoxLayout(m_holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // Both pages are built here and hidden; only ShowPage makes one visible.
    m_shortPage = new CLoginShortPageDlg(m_holder);
    m_fullPage = new CLoginFullPageDlg(m_holder);
    holderLayout->addWidget(m_shortPage);
    holderLayout->addWidget(m_fullPage);
    m_shortPage->hide();
    m_fullPage->hide();

    m_options = new QPushButton(VmLoadString(IDS_LOGIN_OPTIONS), this);
    m_options->setObjectName(QString::number(IDC_OPTIONS));
    m_options->setCheckable(true);
    connect(m_options, &QPushButton::clicked, this, [this] { OnOptions(); });

    QDialogButtonBox* buttons = NewButtonBox(true);

    // Options at the bottom left, OK and Cancel at the bottom right, the
    // page growing with the dialog.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_options);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_holder, 1);
    layout->addLayout(bottom);
}

CLoginDlg::~CLoginDlg()
{
    // The fields first: the password then holds its storage alone.
    WipePagePasswords();
    VmWipeText(m_password);
}

void CLoginDlg::SetUserList(const std::vector<std::string>& names)
{
    // Each call replaces the list; the names are decoded as UTF-8.
    m_userList.clear();
    for (const std::string& name : names) m_userList.append(QString::fromStdString(name));
}

CVmPasswordBytes CLoginDlg::GetPassword() const
{
    std::optional<CVmPasswordBytes> bytes = CVmPasswordBytes::FromText(m_password);
    return bytes ? std::move(*bytes) : CVmPasswordBytes();
}

void CLoginDlg::OnInitDialog()
{
    m_options->setVisible(m_optionsButtonShown);
    // Only the full page gets the list; the short page has no name field.
    m_fullPage->SetUserNames(m_userList);
    // Cleared so that ShowPage never finds the wanted page already current and reads no page
    // before the first one is shown.
    m_currentPage = nullptr;
    ShowPage(m_fullPageShown ? static_cast<QWidget*>(m_fullPage) : m_shortPage);
}

void CLoginDlg::ReadCurrentPage()
{
    // With no current page, nothing is read and the members keep their values.
    if (m_currentPage == m_shortPage) {
        m_password = m_shortPage->GetPassword();
    } else if (m_currentPage == m_fullPage) {
        m_userName = m_fullPage->GetUserName();
        m_password = m_fullPage->GetPassword();
    }
}

void CLoginDlg::WipePagePasswords()
{
    m_shortPage->WipePassword();
    m_fullPage->WipePassword();
}

void CLoginDlg::ShowPage(QWidget* page)
{
    // Asking for the page already shown changes nothing, not even the checked state of Options.
    if (page == m_currentPage) return;
    // Measured before the swap, so the size change can be worked out after it.
    const QSize before = m_holder->sizeHint();
    if (m_currentPage) {
        ReadCurrentPage();
        // The page shown next takes the password over.
        WipePagePasswords();
        m_currentPage->hide();
    }
    const bool full = page == m_fullPage;
    if (full) {
        // The combo's choice stays as it was when the stored name is not in the list.
        m_fullPage->SetUserName(m_userName);
        m_fullPage->SetPassword(m_password);
    } else {
        m_shortPage->SetPassword(m_password);
    }
    page->show();
    m_currentPage = page;
    if (full) {
        m_fullPage->FocusPassword();
    } else {
        m_shortPage->FocusPassword();
    }
    // The flag follows the page, so IsFullPageShown reports the last page shown after the dialog
    // closes.
    m_options->setChecked(full);
    m_fullPageShown = full;
    const QSize after = m_holder->sizeHint();
    // The dialog grows or shrinks by the difference: a holder 120 pixels high before and 180 after
    // adds 60 to the dialog's height, and width works the same way.
    resize(width() + after.width() - before.width(), height() + after.height() - before.height());
}

void CLoginDlg::OnOptions()
{
    // From the short page this goes to the full page; from the full page, or from none, it goes to
    // the short page.
    ShowPage(m_currentPage == m_shortPage ? static_cast<QWidget*>(m_fullPage) : m_shortPage);
}

void CLoginDlg::OnOK()
{
    // An empty password leaves the dialog open and puts the caret back in the current page's
    // field.
    ReadCurrentPage();
    if (m_password.isEmpty()) {
        VmMessageBox(VmLoadString(IDS_PASSWORD_EMPTY), VmMessageIcon::Exclamation, VmMessageButtons::Ok, this);
        if (m_currentPage == m_fullPage) {
            m_fullPage->FocusPassword();
        } else {
            m_shortPage->FocusPassword();
        }
        return;
    }
    // A failed code-page check leaves the dialog open with both fields as typed.
    if (!VmCheckPasswordCodePage(m_password, this)) return;
    // Wiped only after the password is in m_password, which GetPassword reads once the dialog has
    // ended.
    WipePagePasswords();
    EndDialog(IDOK);
}
