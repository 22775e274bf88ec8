/*
 * Sets the task dialog's title, texts, icon, three answers and width in the constructor. The check
 * box is added in OnInitDialog from the flag the caller set, so SetDontShowAgain must be called
 * before the dialog runs.
 */
#include "VaultionproMobile/dialogs/PublicKeysNeedDlg.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"

CPublicKeysNeedDlg::CPublicKeysNeedDlg(QWidget* parent) : CVmTaskDialog(parent)
{
    setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    SetMainInstruction(VmLoadString(IDS_MOBILE_KEY_ONLY));
    SetMainIcon(VmLoadIconImage(IDI_KEYS));
    SetContent(VmLoadString(IDS_WANT_TO_CONTINUE));
    AddButton(VmLoadString(IDS_CONTINUE), IDYES);
    AddButton(VmLoadString(IDS_ADD_MAIN_TYPE), IDNO);
    AddButton(VmLoadString(IDS_CANCEL), IDCANCEL);
    SetWidth(265);
}

CPublicKeysNeedDlg::~CPublicKeysNeedDlg() = default;

void CPublicKeysNeedDlg::SetDontShowAgain(bool dontShowAgain) { m_dontShowAgain = dontShowAgain; }

void CPublicKeysNeedDlg::OnInitDialog()
{
    SetCheckBox(IDC_DONT_SHOW_AGAIN, VmLoadString(IDS_DONT_SHOW_AGAIN), m_dontShowAgain);
}

// Flips the stored flag on each toggle instead of copying the argument, so it matches the box only
// because OnInitDialog made both start equal.
void CPublicKeysNeedDlg::OnCheckBoxToggled(bool) { m_dontShowAgain = !m_dontShowAgain; }
