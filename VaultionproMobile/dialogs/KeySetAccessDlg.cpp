/*
 * Lays out the key-set dialog and carries a user name and password between its fields and the
 * caller. The caller sets the list, the last name and the password before the dialog runs.
 * OnInitDialog fills a sorted combo and restores the field. OnOK stores both values in members,
 * keeps the dialog open on an empty or refused password, and wipes the field before ending.
 * GetPassword turns the stored text into bytes afterwards, and the destructor wipes both the field
 * and the text.
 */
#include "VaultionproMobile/dialogs/KeySetAccessDlg.h"

#include "VaultionproMobile/dialogs/VmSecretEdit.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmDialogUnits.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>

CKeySetAccessDlg::CKeySetAccessDlg(CVaultionproMobileAppState& app, QWidget* parent) : CVmDialog(parent), m_app(app)
{
    setObjectName(QString::number(IDD_KEYSET_ACCESS));
    setWindowTitle(VmLoadString(IDS_KEYSET_CAPTION));

    QLabel* programIcon = NewIconLabel(IDI_PROGRAM);
    auto* prompt = new QLabel(VmLoadString(IDS_KEYSET_PROMPT), this);
    prompt->setWordWrap(true);
    m_userNameBox = new QComboBox(this);
    m_userNameBox->setObjectName(QString::number(IDC_USER_NAME));
    m_passwordEdit = new CVmSecretEdit(this);
    m_passwordEdit->setObjectName(QString::number(IDC_KEYSET_PASSWORD));
    auto* fields = new QFormLayout;
    fields->addRow(VmLoadString(IDS_KEYSET_USER), m_userNameBox);
    fields->addRow(VmLoadString(IDS_KEYSET_PASSWORD), m_passwordEdit);
    auto* top = new QVBoxLayout;
    top->addWidget(prompt);
    top->addLayout(fields);
    auto* upper = new QHBoxLayout;
    upper->addWidget(programIcon);
    upper->addLayout(top, 1);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* infoIcon = new QLabel(this);
    // A standard information icon from the current style, drawn at 32 by 32 pixels.
    infoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    infoIcon->setAlignment(Qt::AlignTop);
    auto* explanation = new QLabel(VmLoadString(IDS_KEYSET_EXPLANATION), this);
    explanation->setWordWrap(true);
    auto* lower = new QHBoxLayout;
    lower->addWidget(infoIcon);
    lower->addWidget(explanation, 1);

    QDialogButtonBox* buttons = NewButtonBox(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addWidget(separator);
    layout->addLayout(lower);
    layout->addWidget(buttons);
    // The minimum size is given in dialog units and converted to pixels for this widget's font.
    setMinimumSize(VmDialogUnitsToPixels(this, 316, 175));
}

CKeySetAccessDlg::~CKeySetAccessDlg()
{
    // The field first: the password then holds its storage alone.
    m_passwordEdit->Wipe();
    VmWipeText(m_password);
}

void CKeySetAccessDlg::SetUserNames(const QStringList& names) { m_userNames = names; }

CVmPasswordBytes CKeySetAccessDlg::GetPassword() const
{
    // Text that FromText cannot turn into bytes yields an empty password object instead of an
    // error.
    std::optional<CVmPasswordBytes> bytes = CVmPasswordBytes::FromText(m_password);
    return bytes ? std::move(*bytes) : CVmPasswordBytes();
}

void CKeySetAccessDlg::OnInitDialog()
{
    // A true result stops initialisation here, and the fields are then left unfilled.
    if (EndIfLoginMustWait(m_app)) return;
    m_userNameBox->clear();
    // The copy is sorted, so m_userNames keeps the caller's order.
    QStringList sorted = m_userNames;
    sorted.sort();
    m_userNameBox->addItems(sorted);
    // An empty name picks the first entry. Otherwise it picks the first entry that starts with the
    // name, or -1 (no selection) when none does: with ann and anna listed, the name an picks ann.
    const int index = m_userName.isEmpty() ? 0 : m_userNameBox->findText(m_userName, Qt::MatchStartsWith);
    m_userNameBox->setCurrentIndex(index);
    m_passwordEdit->setText(m_password);
    m_passwordEdit->setFocus();
    // Nothing is selected, so a key typed at once adds to a restored password instead of replacing
    // it.
    m_passwordEdit->deselect();
}

void CKeySetAccessDlg::OnOK()
{
    // Both values are stored before the checks, so a refused OK still keeps what was typed.
    m_userName = m_userNameBox->currentText();
    m_password = m_passwordEdit->text();
    if (m_password.isEmpty()) {
        VmMessageBox(VmLoadString(IDS_PASSWORD_EMPTY), VmMessageIcon::Exclamation, VmMessageButtons::Ok, this);
        m_passwordEdit->setFocus();
        return;
    }
    // A failed check keeps the dialog open with the typed text in the field.
    if (!VmCheckPasswordCodePage(m_password, this)) {
        m_passwordEdit->setFocus();
        return;
    }
    // The field is wiped only once the password is accepted and held in m_password.
    m_passwordEdit->Wipe();
    EndDialog(IDOK);
}
