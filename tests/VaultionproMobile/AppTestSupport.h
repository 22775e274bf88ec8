// What the application tests share: a dialog seam that records every message
// and drives every dialog by a script, a stand-in manager whose login result
// a test chooses, and a fixture with a registry, an executable folder and an
// application object of the test's own.
#pragma once

#include "VaultionproMobile/VaultionproMobileApp.h"
#include "VaultionproMobile/frame/MainFrame.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "encryption/manager/PvMobileAutoVaultionManager.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

// Records messages (answered IDOK or IDYES unless a test queued answers),
// runs each dialog through the next queued script, which must end it, and
// answers each pop-up menu with the next queued menu script's pick.
class ScriptedSeam : public CVmDialogSeam {
public:
    using DialogScript = std::function<void(QDialog&)>;
    using MessageAnswer = std::function<int(const VmMessage&)>;
    using MenuScript = std::function<QAction*(QMenu&)>;

    ScriptedSeam();
    ~ScriptedSeam() override;

    int ShowMessage(QWidget* parent, const VmMessage& message) override;
    int RunModal(QDialog& dialog) override;
    QAction* RunMenu(QMenu& menu, const QPoint& at) override;

    void Then(DialogScript script) { m_scripts.push_back(std::move(script)); }
    void Answer(MessageAnswer answer) { m_answers.push_back(std::move(answer)); }
    void ThenMenu(MenuScript script) { m_menuScripts.push_back(std::move(script)); }

    // The texts of the messages shown so far, in order.
    QStringList MessageTexts() const;
    const std::vector<VmMessage>& Messages() const { return m_messages; }
    // The class names of the dialogs run so far, in order.
    const QStringList& DialogsRun() const { return m_dialogsRun; }
    bool ScriptsLeft() const { return !m_scripts.empty() || !m_menuScripts.empty(); }
    // How many menus were shown.
    int MenusShown() const { return m_menusShown; }

private:
    CVmDialogSeam* m_previous;
    std::deque<DialogScript> m_scripts;
    std::deque<MessageAnswer> m_answers;
    std::deque<MenuScript> m_menuScripts;
    int m_menusShown = 0;
    std::vector<VmMessage> m_messages;
    QStringList m_dialogsRun;
};

// Dialog steps for scripts.
void SetText(QDialog& dialog, const char* objectName, const QString& text);
void Click(QDialog& dialog, int buttonId);
// Types the password into control 1008 and presses OK.
ScriptedSeam::DialogScript TypePassword(const QString& password);
ScriptedSeam::DialogScript PressButton(int buttonId);
// The menu's entry (submenus included) named by the id; null when it has none.
QAction* MenuEntry(QMenu& menu, unsigned id);
// Picks the entry named by the id.
ScriptedSeam::MenuScript PickMenuEntry(unsigned id);
// A key pressed on the widget, without modifiers.
void PressKey(QWidget* widget, int key);

// The local manager whose password login answers what the test chose,
// without deriving keys (or, with realLogin, after the real login), after an
// optional wait; it offers every encryption type.
class StandInManager : public CPvMobileAutoVaultionManager {
public:
    explicit StandInManager(HRESULT loginResult, bool realLogin = false)
        : m_loginResult(loginResult), m_realLogin(realLogin)
    {}
    HRESULT SetPassword(std::string_view password, DWORD keyLength) override;
    VaultionType GetAvailableVaultionTypes() override { return m_available; }

    // Runs on the login's thread before the result is given.
    std::function<void()> duringLogin;
    std::string lastPassword;
    VaultionType m_available = 0x7F;

private:
    HRESULT m_loginResult;
    bool m_realLogin;
};

// Answers the start screen and the password prompt as a user does, with a
// manager whose login succeeds: the start of a run up to its main window.
// `atStartScreen` runs when the start screen shows, once the Qt application
// exists.
void ScriptStartToMainWindow(CVaultionproMobileApp& app, ScriptedSeam& seam,
                             std::function<void()> atStartScreen = nullptr);
// Starts the program so, up to its main window; null when start-up ended.
CMainFrame* StartToMainWindow(CVaultionproMobileApp& app, ScriptedSeam& seam);

// A registry, an executable folder (for the logs) and an application object
// of the test's own; the string table in English.
class AppTest : public testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    CVaultionproMobileApp& App() { return *m_app; }
    ScriptedSeam& Seam() { return m_seam; }
    const std::string& ExeFolder() const { return m_exeFolder; }
    // The value of the Settings section, or `missing`.
    DWORD SettingsValue(const wchar_t* name, DWORD missing = 0xFFFFFFFF) const;
    // Makes the agent count as installed.
    void InstallAgentKey();

private:
    vmtest::TestRegistryFolder m_registry{"apptest"};
    vmtest::TestScratchFolder m_exe{"apptest-exe"};
    // The executable's folder ends in a separator.
    std::string m_exeFolder = m_exe.Path() + "/";
    std::unique_ptr<CVaultionproMobileApp> m_app;
    ScriptedSeam m_seam;
};

}  // namespace apptest
