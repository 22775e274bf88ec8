// The program's main window: the list view in its middle, three tool bars
// docked at the top that the user can neither close nor move ("Standard"
// with the file commands, Change password and the manual; "Address" with
// one folder up and the address box; "Language" with the language list, to
// the right of Address), and the status bar with the message pane and the
// lock-key indicators. Its title is "Quillmere - <edition caption>",
// followed by " - logged-in as <name>" when a key set's user is logged in.
//
// Each bar command goes to the active view first (the file commands and one
// folder up), then to the frame (Settings, Change password), then to the
// application (the manual). The frame switches the language of the whole
// window at run time, changes the password (the derivation off the
// user-interface thread with the window taking no input) and opens About
// from the Standard bar's logos. It offers the choice of the current
// encryption type (ShowSettingsDialog), and a request to close waits while a
// file job or a password change runs.
#pragma once

#include "VaultionproMobile/framework/VmFrameWnd.h"

#include <QSize>
#include <QString>

#include <memory>
#include <string>

class CPortvaneTheme;
class CVaultionproMobileAppState;
class CPvComboBox;
class CQVMToolBar;
class CVmStatusBar;
class CVmToolBar;
class QComboBox;
class QLabel;
class QTimer;

class CMainFrame : public CVmFrameWnd {
    Q_OBJECT

public:
    // The state, whose language, user, password and encryption types the
    // frame shows and changes, outlives the frame.
    explicit CMainFrame(CVaultionproMobileAppState& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The window's size before the user changes it.
    static constexpr QSize kDefaultSize{960, 640};

    // The title the frame sets when it is created.
    static QString MakeTitle(const std::wstring& userName);

    // The Settings dialog after making sure of the main encryption type: 0
    // when a type was chosen, VM_E_CANCELLED when the dialog was cancelled,
    // or the failure of that check (other than "no key sets").
    HRESULT ShowSettingsDialog();

    // Carries out a command of the bars; false when nothing handles it.
    bool OnCommand(UINT id);
    // Enables each button and box as its command's handler says now (the
    // framework's idle update, which also runs on a timer).
    void UpdateCommands();

    // The address box's requests: go to the path it names (a typed text
    // holding U+FFFD is refused with a message), or to the picked drive (an
    // empty path when none can be had).
    void OnAddressExecuted();
    void OnDrivePicked();
    // The language list's item at the index was chosen.
    void OnLanguageSelected(int index);
    // Captions the bars and the status bar in the current language again.
    void ReloadBars();
    // Command 10013.
    void OnChangePassword();
    // The About dialog (the Standard bar's logos).
    void OnAbout();

    CQVMToolBar* GetStandardBar() const { return m_standardBar; }
    CVmToolBar* GetAddressBar() const { return m_addressBar; }
    CVmToolBar* GetLanguageBar() const { return m_languageBar; }
    CPvComboBox* GetAddressBox() const { return m_addressBox; }
    QComboBox* GetLanguageBox() const { return m_languageBox; }
    CVmStatusBar* GetStatusBar() const { return m_statusBar; }

    // The bars cannot be switched off from a menu.
    QMenu* createPopupMenu() override { return nullptr; }

signals:
    // The active view is to list the folder (the view's NavigateTo).
    void NavigationRequested(const std::string& folder);
    // The active view is to build its columns again and relist (RefreshList).
    void ListRefreshRequested();

protected:
    int OnCreate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool CreateStatusBar();
    bool CreateBars();
    // Loads (the first time: builds) each bar from its resource.
    bool LoadBars();
    // Widens the window where the Standard bar has no room for its captions.
    void FitToCaptions();
    QWidget* CreateControl(UINT id);
    QWidget* CreateLanguageControl();
    // Makes a close request that came meanwhile wait for the end of the work.
    void CloseWhenIdle();

    CVaultionproMobileAppState& m_app;
    std::unique_ptr<CPortvaneTheme> m_frameTheme;
    std::unique_ptr<CPortvaneTheme> m_standardTheme;
    CPvComboBox* m_addressBox = nullptr;
    CVmStatusBar* m_statusBar = nullptr;
    CQVMToolBar* m_standardBar = nullptr;
    CVmToolBar* m_addressBar = nullptr;
    CVmToolBar* m_languageBar = nullptr;
    QComboBox* m_languageBox = nullptr;
    QLabel* m_languageCaption = nullptr;
    QTimer* m_idleUpdate = nullptr;
    bool m_reloadingBars = false;
    // A password change is deriving keys.
    bool m_loginRunning = false;
    // A close request waits for the running file job or password change; one
    // that comes while the close check runs is dropped (the check decides).
    bool m_closePending = false;
    bool m_checkingClose = false;
};
