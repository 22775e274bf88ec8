/*
 * Builds the two login pages as plain widgets with no margins of their own, so the dialog's holder
 * decides their spacing. Each page keeps its values only in its fields: the getters read the
 * fields' current text and the setters write to them, so the dialog must read a page before wiping
 * it. Both pages share the helpers that build the password field and focus it.
 */
#include "VaultionproMobile/dialogs/LoginPages.h"

#include "VaultionproMobile/dialogs/VmSecretEdit.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

CVmSecretEdit* NewPasswordEdit(QWidget* parent)
{
    auto* edit = new CVmSecretEdit(parent);
    // Both pages' fields take the same object name; they sit under different page widgets.
    edit->setObjectName(QString::number(IDC_KEYSET_PASSWORD));
    return edit;
}

QLabel* NewText(QWidget* parent, UINT textId)
{
    auto* label = new QLabel(VmLoadString(textId), parent);
    label->setWordWrap(true);
    return label;
}

void Focus(QLineEdit* edit)
{
    edit->setFocus();
    edit->deselect();
    // The selection is dropped before the caret is placed, so typing adds to the text; for a
    // five-character password the caret goes to position 5.
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
}

}  // namespace

CLoginShortPageDlg::CLoginShortPageDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD_LOGIN_SHORT_PAGE));
    m_password = NewPasswordEdit(this);
    auto* fields = new QFormLayout;
    fields->addRow(VmLoadString(IDS_LOGIN_SHORT_PASSWORD), m_password);
    auto* layout = new QVBoxLayout(this);
    // No margins, so the page lines up with the dialog's other content.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NewText(this, IDS_LOGIN_SHORT_TEXT));
    layout->addLayout(fields);
}

CLoginShortPageDlg::~CLoginShortPageDlg() = default;

QString CLoginShortPageDlg::GetPassword() const { return m_password->text(); }

void CLoginShortPageDlg::SetPassword(const QString& password) { m_password->setText(password); }

void CLoginShortPageDlg::WipePassword() { m_password->Wipe(); }

void CLoginShortPageDlg::FocusPassword() { Focus(m_password); }

CLoginFullPageDlg::CLoginFullPageDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD_LOGIN_FULL_PAGE));
    m_userName = new QComboBox(this);
    m_userName->setObjectName(QString::number(IDC_USER_NAME));
    m_password = NewPasswordEdit(this);
    auto* fields = new QFormLayout;
    fields->addRow(VmLoadString(IDS_LOGIN_FULL_USER), m_userName);
    fields->addRow(VmLoadString(IDS_LOGIN_FULL_PASSWORD), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NewText(this, IDS_LOGIN_FULL_TEXT));
    layout->addLayout(fields);
}

CLoginFullPageDlg::~CLoginFullPageDlg() = default;

void CLoginFullPageDlg::SetUserNames(const QStringList& names)
{
    // Replaces the whole list; after addItems the combo shows the first entry, or none when the
    // list is empty.
    m_userName->clear();
    m_userName->addItems(names);
}

QString CLoginFullPageDlg::GetUserName() const { return m_userName->currentText(); }

void CLoginFullPageDlg::SetUserName(const QString& name)
{
    // Qt's default match is exact and case-sensitive; an unknown name keeps the current choice
    // instead of clearing it.
    const int index = m_userName->findText(name);
    if (index >= 0) m_userName->setCurrentIndex(index);
}

QString CLoginFullPageDlg::GetPassword() const { return m_password->text(); }

void CLoginFullPageDlg::SetPassword(const QString& password) { m_password->setText(password); }

void CLoginFullPageDlg::WipePassword() { m_password->Wipe(); }

void CLoginFullPageDlg::FocusPassword() { Focus(m_password); }
