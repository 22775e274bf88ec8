/*
 * Runs the password prompt. The constructor lays out the prompt and the secret field beside the
 * program icon. OnInitDialog asks the login delay first and may end the dialog before it shows.
 * OnOK accepts the typed text only after the empty, code-page and, when asked, rule checks; it
 * then keeps the text in m_password, wipes the field and ends with IDOK, and the destructor wipes
 * both again.
 */
#include "VaultionproMobile/dialogs/VmPasswordDlg.h"

#include "VaultionproMobile/dialogs/VmSecretEdit.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmDialogUnits.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/PasswordRules.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CVmPasswordDlg::CVmPasswordDlg(CVaultionproMobileAppState& app, bool checkRules, QWidget* parent)
    : CVmDialog(parent), m_app(app), m_checkRules(checkRules)
{
    setObjectName(QString::number(IDD_PASSWORD));
    setWindowTitle(VmLoadString(IDS_PASSWORD_CAPTION));

    auto* prompt = new QLabel(VmLoadString(IDS_PASSWORD_PROMPT), this);
    prompt->setWordWrap(true);
    m_passwordEdit = new CVmSecretEdit(this);
    m_passwordEdit->setObjectName(QString::number(IDC_PASSWORD));

    QDialogButtonBox* buttons = NewButtonBox(true);

    auto* fields = new QVBoxLayout;
    fields->addWidget(prompt);
    fields->addWidget(m_passwordEdit);
    LayOutBesideIcon(IDI_PROGRAM, fields, buttons);
    // The minimum of 200 by 70 dialog units is converted to pixels for this dialog.
    setMinimumSize(VmDialogUnitsToPixels(this, 200, 70));
}

CVmPasswordDlg::~CVmPasswordDlg() { WipePassword(); }

void CVmPasswordDlg::WipePassword()
{
    // The field first: the password then holds its storage alone.
    if (m_passwordEdit) m_passwordEdit->Wipe();
    VmWipeText(m_password);
}

void CVmPasswordDlg::OnInitDialog()
{
    // Returns at once when the delay has ended the dialog, so the field is never filled or
    // focused.
    if (EndIfLoginMustWait(m_app)) return;
    m_passwordEdit->setText(m_password);
    m_passwordEdit->setFocus();
}

void CVmPasswordDlg::OnOK()
{
    // A refused password stays in the field for correction. On success only the field is wiped,
    // and m_password keeps the text for the caller.
    m_password = m_passwordEdit->text();
    if (m_password.isEmpty()) {
        VmMessageBox(VmLoadString(IDS_PASSWORD_EMPTY), VmMessageIcon::Exclamation, VmMessageButtons::Ok, this);
        m_passwordEdit->setFocus();
        return;
    }
    // The check gets the dialog as its parent and returns false to refuse; focus then goes back to
    // the field.
    if (!VmCheckPasswordCodePage(m_password, this)) {
        m_passwordEdit->setFocus();
        return;
    }
    if (m_checkRules && !CheckRules()) return;
    m_passwordEdit->Wipe();
    EndDialog(IDOK);
}

bool CVmPasswordDlg::CheckRules()
{
    PasswordPolicy policy;
    policy.ruleMask = m_app.GetPasswordRuleMask();
    policy.minLength = m_app.GetMinPasswordLength();
    const PasswordRuleList rules = BuildPasswordRuleList();
    PasswordRuleList broken;
    // Returns true when the password passes; otherwise the message lists the rules collected in
    // broken.
    if (CheckPasswordRules(rules, m_password, policy, broken)) return true;
    VmMessageBox(FormatBrokenRules(broken), VmMessageIcon::Exclamation, VmMessageButtons::Ok, this);
    return false;
}
