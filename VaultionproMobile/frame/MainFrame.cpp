/*
 * Builds and runs the main window: a status bar, the Standard, Address and Language tool bars, and
 * a title naming the logged-in user. Commands from the bars go through OnCommand to the active
 * view first, then to the frame's own handlers, then to the application. A timer and every command
 * refresh the buttons' enabled states, and session commands are turned off while a file job or a
 * password login runs. A close asked for during either is ignored and marked pending through
 * m_closePending, then carried out once both have ended.
 */
#include "VaultionproMobile/frame/MainFrame.h"

#include "VaultionproMobile/dialogs/AboutDlg.h"
#include "VaultionproMobile/dialogs/SettingsDlg.h"
#include "VaultionproMobile/dialogs/VmPasswordDlg.h"
#include "VaultionproMobile/frame/PvComboBox.h"
#include "VaultionproMobile/frame/QVMToolBar.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmStatusBar.h"
#include "VaultionproMobile/framework/VmView.h"
#include "VaultionproMobile/framework/VmWinApp.h"
#include "VaultionproMobile/jobs/VmBusyWork.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "VaultionproMobile/theme/PortvaneTheme.h"
#include "common/PvUiLanguages.h"
#include "encryption/base/VmHResult.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <optional>
#include <vector>

namespace {

// The gap between the last button and the edition logo.
constexpr int kLogoGap = 12;

// The maker's name heads the window title and is read as Latin-1 text.
constexpr char kMakerName[] = "Quillmere";

// The tool-bar resources: the command ids of the buttons, 0 for a separator.
const std::vector<UINT> kStandardBar = {ID_ENCRYPT,  ID_DECRYPT, ID_DECRYPT_TO, 0, ID_CHANGE_PASSWORD,
                                        ID_SETTINGS, 0,          ID_SHOW_MANUAL};
// IDC_ADDRESS_BOX is not a button. The bar asks CreateControl for the path box it places there.
const std::vector<UINT> kAddressBar = {ID_FOLDER_UP, 0, IDC_ADDRESS_BOX};
// ID_LANGUAGE likewise becomes the caption and language list that CreateLanguageControl builds.
const std::vector<UINT> kLanguageBar = {ID_LANGUAGE};
const QSize kStandardImageSize(48, 42);
const QSize kSmallImageSize(16, 16);
constexpr int kLanguageListWidth = 150;

// The status bar's panes: the message pane, then the indicators.
const std::vector<UINT> kIndicators = {0, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// The language list, in its order.
constexpr LANGID kLanguages[] = {kLangGerman, kLangEnglish, kLangSpanish, kLangRussian};

// How often the idle update refreshes the command states, in milliseconds.
constexpr int kIdleUpdateInterval = 250;

}  // namespace

// The frame theme is shared by the status bar and the Address and Language bars. The other theme
// is for the Standard bar alone.
CMainFrame::CMainFrame(CVaultionproMobileAppState& app, QWidget* parent)
    : CVmFrameWnd(parent),
      m_app(app),
      m_frameTheme(std::make_unique<CPortvaneTheme>(false)),
      m_standardTheme(std::make_unique<CPortvaneTheme>(true))
{
    // Room for the list of a device at its first start.
    resize(kDefaultSize);
}

CMainFrame::~CMainFrame() = default;

// Builds "<maker> - <edition caption>" and adds " - " with the logged-in text only when a user
// name is known. The wide name reaches VmFormatString as UTF-8.
QString CMainFrame::MakeTitle(const std::wstring& userName)
{
    QString title = QStringLiteral("%1 - %2").arg(QString::fromLatin1(kMakerName), VmLoadString(IDS_EDITION_CAPTION));
    if (!userName.empty()) {
        title += QStringLiteral(" - ") +
                 VmFormatString(IDS_LOGGED_IN_AS, QString::fromStdWString(userName).toUtf8().constData());
    }
    return title;
}

// Returns -1, refusing the window, when the status bar or the bars cannot be made. The bars must
// exist before FitToCaptions, which reads the Standard bar's narrowest width.
int CMainFrame::OnCreate()
{
    if (!CreateStatusBar() || !CreateBars()) return -1;
    FitToCaptions();
    setWindowTitle(MakeTitle(m_app.GetUserName()));
    m_idleUpdate = new QTimer(this);
    connect(m_idleUpdate, &QTimer::timeout, this, &CMainFrame::UpdateCommands);
    m_idleUpdate->start(kIdleUpdateInterval);
    return 0;
}

bool CMainFrame::CreateStatusBar()
{
    m_statusBar = new CVmStatusBar(this);
    m_statusBar->setObjectName(QString::number(AFX_IDW_STATUS_BAR));
    if (!m_statusBar->SetIndicators(kIndicators)) return false;
    m_statusBar->SetLook(&m_frameTheme->GetStatusBarTheme());
    setStatusBar(m_statusBar);
    return true;
}

// LoadBars runs before the theme and margins are applied, because loading the bars is what creates
// their buttons and, through CreateControl, the path box and the language list.
bool CMainFrame::CreateBars()
{
    m_standardBar = new CQVMToolBar(QString::number(IDR_MAINFRAME), this);
    m_addressBar = new CVmToolBar(QString::number(IDR_ADDRESS_BAR), this);
    m_languageBar = new CVmToolBar(QString::number(IDR_LANGUAGE_BAR), this);
    if (!LoadBars()) return false;

    m_standardBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_standardBar->SetTheme(m_standardTheme.get());
    // The logos take the bar's right end: the buttons stop before them, so
    // that a long caption never runs under them.
    const QSize edition = m_standardTheme->GetEditionLogo().size();
    // With a zero-width rectangle the logo's x is its offset from the bar's right end, a negative
    // number. For example, x = -100 gives a right margin of 100 + 12 = 112.
    const int logos = -CPortvaneTheme::GetEditionLogoPosition(QRect(0, 0, 0, 0), edition).x() + kLogoGap;
    m_standardBar->setContentsMargins(CPortvaneTheme::GetBarBorders(true) + QMargins(0, 0, logos, 0));
    m_standardBar->FitCaptions();
    // Queued, so the modal About dialog opens after the bar has finished handling the signal, not
    // inside it.
    connect(m_standardBar, &CQVMToolBar::AboutRequested, this, &CMainFrame::OnAbout, Qt::QueuedConnection);
    for (CVmToolBar* bar : {m_addressBar, m_languageBar}) {
        bar->SetTheme(m_frameTheme.get());
        bar->setContentsMargins(CPortvaneTheme::GetBarBorders(true));
    }
    // The cast gives the initializer list one element type, CVmToolBar*.
    for (CVmToolBar* bar : {static_cast<CVmToolBar*>(m_standardBar), m_addressBar, m_languageBar})
        connect(bar, &CVmToolBar::CommandTriggered, this, &CMainFrame::OnCommand);

    // Standard on the first row; Address and, to its right, Language below.
    addToolBar(Qt::TopToolBarArea, m_standardBar);
    // The break starts a new row, so the Address and Language bars sit below the Standard bar.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_addressBar);
    addToolBar(Qt::TopToolBarArea, m_languageBar);
    return true;
}

// Called both at creation and by ReloadBars after a language change, so every caption and title is
// loaded from the current string table. Fails when any of the three bars cannot be loaded.
bool CMainFrame::LoadBars()
{
    const auto makeControl = [this](UINT id) { return CreateControl(id); };
    if (!m_standardBar->LoadToolBar(IDR_MAINFRAME, kStandardBar, kStandardImageSize) ||
        !m_addressBar->LoadToolBar(IDR_ADDRESS_BAR, kAddressBar, kSmallImageSize, makeControl) ||
        !m_languageBar->LoadToolBar(IDR_LANGUAGE_BAR, kLanguageBar, kSmallImageSize, makeControl))
        return false;
    // The Settings button stays hidden: only the Encrypt road reaches the
    // dialog.
    for (CVmToolBar* bar : {static_cast<CVmToolBar*>(m_standardBar), m_addressBar, m_languageBar})
        bar->HideCommand(ID_SETTINGS);
    if (QAction* manual = m_standardBar->GetAction(ID_SHOW_MANUAL))
        manual->setToolTip(VmLoadString(IDS_TIP_SHOW_MANUAL));
    m_standardBar->setWindowTitle(VmLoadString(IDS_BAR_STANDARD));
    m_addressBar->setWindowTitle(VmLoadString(IDS_BAR_ADDRESS));
    m_languageBar->setWindowTitle(VmLoadString(IDS_BAR_LANGUAGE));
    // On a reload this relabels the language caption for the new language.
    if (m_languageCaption) m_languageCaption->setText(VmLoadString(ID_LANGUAGE));
    return true;
}

void CMainFrame::FitToCaptions()
{
    // Only a window too narrow for the Standard bar even with its captions
    // in two lines grows; the bar fits them to any wider one itself.
    if (isMaximized() || isFullScreen()) return;
    // The Standard bar reports the width it needs with its captions wrapped as far as they go.
    const int needed = m_standardBar->GetNarrowestWidth();
    if (width() < needed) resize(needed, height());
}

// Hands the bars the widgets that stand in place of buttons. The path box is made once and reused
// on every reload, so its signals are connected only once. Any other id gets nullptr.
QWidget* CMainFrame::CreateControl(UINT id)
{
    if (id == IDC_ADDRESS_BOX) {
        if (m_addressBox == nullptr) {
            m_addressBox = new CPvComboBox(this);
            m_addressBox->InitSystemImageList();
            connect(m_addressBox, &CPvComboBox::Executed, this, &CMainFrame::OnAddressExecuted);
            connect(m_addressBox, &CPvComboBox::DrivePicked, this, &CMainFrame::OnDrivePicked);
        }
        return m_addressBox;
    }
    if (id == ID_LANGUAGE) return CreateLanguageControl();
    return nullptr;
}

// Each entry carries its LANGID as item data, and the application's current language is
// preselected. The list is wired to activated, which only a user's choice emits, so preselecting
// here or during a reload does not call OnLanguageSelected.
QWidget* CMainFrame::CreateLanguageControl()
{
    auto* control = new QWidget(this);
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(4, 0, 4, 0);
    m_languageCaption = new QLabel(VmLoadString(ID_LANGUAGE), control);
    m_languageBox = new QComboBox(control);
    m_languageBox->setObjectName(QStringLiteral("languageList"));
    m_languageBox->setFixedWidth(kLanguageListWidth);
    for (const LANGID language : kLanguages) {
        m_languageBox->addItem(QString::fromWCharArray(GetLanguageDisplayName(language)),
                               QVariant::fromValue(language));
        if (m_app.GetLanguage() == language) m_languageBox->setCurrentIndex(m_languageBox->count() - 1);
    }
    connect(m_languageBox, qOverload<int>(&QComboBox::activated), this, &CMainFrame::OnLanguageSelected);
    layout->addWidget(m_languageCaption);
    layout->addWidget(m_languageBox);
    return control;
}

// The active view gets first refusal. A command it does not take falls to Settings, Change
// Password, then the application. Returns false only when nothing handled it. The states are
// refreshed at once instead of waiting for the timer.
bool CMainFrame::OnCommand(UINT id)
{
    bool handled = true;
    CVmView* view = GetActiveView();
    if (view && view->OnCommand(id)) {
        // The view's.
    } else if (id == ID_SETTINGS) {
        ShowSettingsDialog();
    } else if (id == ID_CHANGE_PASSWORD) {
        OnChangePassword();
    } else if (CVmWinApp* app = CVmWinApp::Get()) {
        handled = app->OnCmdMsg(id);
    } else {
        handled = false;
    }
    UpdateCommands();
    return handled;
}

// Runs on the timer and after each command. Each action's id is read from its object name, and 0
// marks a separator.
void CMainFrame::UpdateCommands()
{
    // The lock indicators follow the keyboard with the commands' states.
    if (m_statusBar) m_statusBar->UpdateLockKeys();
    const bool idle = !CVmFileJob::IsRunning() && !m_loginRunning;
    const CVmView* view = GetActiveView();
    for (CVmToolBar* bar : {static_cast<CVmToolBar*>(m_standardBar), m_addressBar, m_languageBar}) {
        if (bar == nullptr) continue;
        for (QAction* action : bar->actions()) {
            const UINT id = action->objectName().toUInt();
            switch (id) {
            case 0: break;
            case ID_SETTINGS:
            case ID_CHANGE_PASSWORD:
            case IDC_ADDRESS_BOX:
            // These change the session or what it shows, so they wait until no file job or login
            // is running.
            case ID_LANGUAGE: action->setEnabled(idle); break;
            case ID_SHOW_MANUAL: action->setEnabled(true); break;
            // Every other button asks the active view, and is off while there is none.
            default: action->setEnabled(view != nullptr && view->IsCommandEnabled(id)); break;
            }
        }
    }
}

void CMainFrame::OnAddressExecuted()
{
    if (GetActiveView() == nullptr || m_addressBox == nullptr) return;
    std::string path;
    // GetPath fails when the typed text cannot be turned into a path. The user is told, and
    // nothing is navigated.
    if (!m_addressBox->GetPath(path)) {
        VmMessageBox(VmFormatString(IDS_PATH_NOT_TEXT, m_addressBox->currentText().toUtf8().constData()),
                     VmMessageIcon::Exclamation, VmMessageButtons::Ok, this);
        return;
    }
    emit NavigationRequested(path);
}

void CMainFrame::OnDrivePicked()
{
    if (GetActiveView() == nullptr || m_addressBox == nullptr) return;
    std::string path;
    // A selection that yields no path is still sent, as an empty path.
    if (!m_addressBox->GetSelectedPath(path)) path.clear();
    emit NavigationRequested(path);
}

void CMainFrame::OnLanguageSelected(int index)
{
    // m_reloadingBars keeps this from acting while ReloadBars rebuilds the bars.
    if (m_reloadingBars || m_languageBox == nullptr || index < 0) return;
    const auto language = static_cast<LANGID>(m_languageBox->itemData(index).toUInt());
    if (language == m_app.GetLanguage()) return;
    // The language is applied and saved to the profile before the list and the bars reload, since
    // both read it.
    m_app.SetLanguage(language);
    VmWriteProfileInt(kVmSettingsSection, L"Language", language);
    emit ListRefreshRequested();
    ReloadBars();
}

void CMainFrame::ReloadBars()
{
    // The flag covers LoadBars and SetIndicators, which rebuild widgets that may emit signals.
    m_reloadingBars = true;
    LoadBars();
    m_statusBar->SetIndicators(kIndicators);
    m_reloadingBars = false;
    // Captions of another length: the buttons are sized and wrapped anew.
    m_standardBar->FitCaptions();
    FitToCaptions();
    UpdateCommands();
    repaint();
}

void CMainFrame::OnChangePassword()
{
    // The busy-work lambda reaches the application state through this pointer.
    CVaultionproMobileAppState* app = &m_app;
    // Only one login at a time, and none while a file job runs.
    if (CVmFileJob::IsRunning() || m_loginRunning) return;
    std::optional<CVmPasswordBytes> password;
    {
        CVmPasswordDlg prompt(m_app, true, nullptr);
        // The prompt lives in this block, so it is destroyed right after its text has been copied
        // out and wiped.
        if (prompt.DoModal() != IDOK) return;
        // The prompt refuses what code page 1252 cannot hold.
        password = CVmPasswordBytes::FromText(prompt.GetPassword());
        prompt.WipePassword();
    }
    // An empty optional means the text could not be turned into password bytes, so no login is
    // tried.
    if (!password) return;
    // m_loginRunning disables the session commands and makes closeEvent defer a close until the
    // login ends.
    m_loginRunning = true;
    UpdateCommands();
    const HRESULT hr = VmRunBusyWork(this, [&] { return app->PasswordLogin(password->View()); });
    // The bytes are wiped as soon as the login returns, whatever its result.
    password->Wipe();
    m_loginRunning = false;
    // VM_E_INVALID_ARG counts as a failed attempt toward the login delay, and success resets it.
    // Both outcomes then re-run the current address so that the rows show states under the new
    // password. Any other failure only reports its code.
    if (SUCCEEDED(hr) || hr == VM_E_INVALID_ARG) {
        if (hr == VM_E_INVALID_ARG) {
            app->GetLoginDelay().OnFailure();
        } else {
            app->GetLoginDelay().OnSuccess();
        }
        // The states follow the new password.
        OnAddressExecuted();
    } else {
        VmMessageBox(VmFormatString(IDS_LOGIN_PROCEDURE_ERROR, static_cast<unsigned>(hr)), VmMessageIcon::Error);
    }
    // Carries out a close that was asked for while the login ran.
    CloseWhenIdle();
}

void CMainFrame::OnAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

HRESULT CMainFrame::ShowSettingsDialog()
{
    CVaultionproMobileAppState* app = &m_app;
    // VM_E_NO_REPOSITORY still lets the dialog open. Any other failure returns before it.
    const HRESULT hr = app->EnsureMainEncryptionType(true);
    if (FAILED(hr) && hr != VM_E_NO_REPOSITORY) return hr;
    CSettingsDlg settings(app->GetAllowedVaultionTypes(), app->GetCurrentVaultionType(), this);
    // A cancelled dialog leaves the current type unchanged.
    if (settings.DoModal() != IDOK) return VM_E_CANCELLED;
    app->SetCurrentVaultionType(settings.GetCurrentType());
    return S_OK;
}

void CMainFrame::CloseWhenIdle()
{
    // Acts only on a pending close, and never during a login; OnChangePassword calls this again
    // when its login ends.
    if (!m_closePending || m_loginRunning) return;
    CVmFileJob::CallWhenIdle(this, [this] {
        // The flag is cleared before close(), so closeEvent treats a job that has started again as
        // a new pending close.
        m_closePending = false;
        close();
    });
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // m_checkingClose is set while the base class runs its close check. A second close meanwhile
    // is ignored.
    if (m_checkingClose) {
        event->ignore();
        return;
    }
    if (m_loginRunning) {
        // The derivation uses the manager that the close check would use.
        event->ignore();
        m_closePending = true;
        return;
    }
    if (CVmFileJob::IsRunning()) {
        event->ignore();
        // Only the first close during a job schedules the deferred close; later ones are ignored.
        if (!m_closePending) {
            m_closePending = true;
            CloseWhenIdle();
        }
        return;
    }
    m_checkingClose = true;
    CVmFrameWnd::closeEvent(event);
    m_checkingClose = false;
}
