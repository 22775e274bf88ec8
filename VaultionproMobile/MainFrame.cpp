/*
 * Builds the main window's title from a fixed maker name, the edition caption and the logged-in
 * user, runs the Settings dialog against the application state, and holds back a close request
 * while a file job runs. The application state comes from CVaultionproMobileAppState::Get on each
 * call and may be null. In that case the title has no user part and the dialog fails. Closing
 * keeps two flags: one lets only a single deferred retry be queued, the other drops a close that
 * arrives while the base class handles one.
 */
#include "VaultionproMobile/MainFrame.h"

#include "VaultionproMobile/SettingsDlg.h"
#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "VaultionproMobile/VmDialogSeam.h"
#include "VaultionproMobile/VmFileJob.h"
#include "VaultionproMobile/VmResourceIds.h"
#include "VaultionproMobile/VmStringTable.h"
#include "encryption/VmHResult.h"

#include <QCloseEvent>

namespace {

constexpr char kMakerName[] = "Quillmere";

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : CVmFrameWnd(parent)
{
    // Room for the list of a device at its first start.
    resize(960, 640);
}

CMainFrame::~CMainFrame() = default;

QString CMainFrame::MakeTitle(const std::wstring& userName)
{
    QString title = QStringLiteral("%1 - %2").arg(QString::fromLatin1(kMakerName), VmLoadString(IDS_EDITION_CAPTION));
    if (!userName.empty()) {
        title += QStringLiteral(" - ") +
                 VmFormatString(IDS_LOGGED_IN_AS, QString::fromStdWString(userName).toUtf8().constData());
    }
    return title;
}

int CMainFrame::OnCreate()
{
    const CVaultionproMobileAppState* app = CVaultionproMobileAppState::Get();
    setWindowTitle(MakeTitle(app ? app->GetUserName() : std::wstring()));
    return 0;
}

HRESULT CMainFrame::ShowSettingsDialog()
{
    CVaultionproMobileAppState* app = CVaultionproMobileAppState::Get();
    if (app == nullptr) return VM_E_FAIL;
    const HRESULT hr = app->EnsureMainEncryptionType(true);
    // VM_E_NO_REPOSITORY is let through, so the dialog still opens when there are no key sets; any
    // other failure returns before the dialog is shown.
    if (FAILED(hr) && hr != VM_E_NO_REPOSITORY) return hr;
    CSettingsDlg settings(app->GetAllowedVaultionTypes(), app->GetCurrentVaultionType(), this);
    if (settings.DoModal() != IDOK) return VM_E_CANCELLED;
    app->SetCurrentVaultionType(settings.GetCurrentType());
    return S_OK;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_checkingClose) {
        event->ignore();
        return;
    }
    if (CVmFileJob::IsRunning()) {
        event->ignore();
        if (!m_closePending) {
            m_closePending = true;
            // The pending flag means repeated requests during one job queue only one retry. That
            // retry calls close() again, which runs all these checks anew.
            CVmFileJob::CallWhenIdle(this, [this] {
                m_closePending = false;
                close();
            });
        }
        return;
    }
    m_checkingClose = true;
    CVmFrameWnd::closeEvent(event);
    m_checkingClose = false;
}
