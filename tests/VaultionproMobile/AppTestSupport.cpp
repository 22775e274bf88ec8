/*
 * Shared helpers of the application tests. ScriptedSeam takes over the dialog seam for its
 * lifetime and gives the previous one back when it ends. It records every message, dialog class
 * name and menu, and feeds them the queued answers and scripts front first. The free functions
 * build those scripts. StandInManager records the password and returns the chosen login result.
 * AppTest sets up the executable folder and English before it makes the application object, and
 * undoes them in the reverse order.
 */
#include "AppTestSupport.h"

#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "encryption/base/VmHResult.h"
#include "platform/Registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace apptest {

// Install hands back the seam it replaces. It is kept so the destructor can put it back, and
// nested seams unwind in reverse order.
ScriptedSeam::ScriptedSeam() : m_previous(CVmDialogSeam::Install(this)) {}

ScriptedSeam::~ScriptedSeam() { CVmDialogSeam::Install(m_previous); }

int ScriptedSeam::ShowMessage(QWidget*, const VmMessage& message)
{
    // The message is recorded before it is answered, so MessageTexts also lists messages whose
    // answer came from a queued script.
    m_messages.push_back(message);
    if (!m_answers.empty()) {
        MessageAnswer answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer(message);
    }
    // With no queued answer, a Yes/No message gets IDYES and every other kind gets IDOK.
    return message.buttons == VmMessageButtons::YesNo ? IDYES : IDOK;
}

int ScriptedSeam::RunModal(QDialog& dialog)
{
    // The name is recorded before any script runs, so DialogsRun also lists dialogs that had no
    // script.
    m_dialogsRun.append(QString::fromLatin1(dialog.metaObject()->className()));
    dialog.show();
    // The dialog is shown and pending events are processed first, so the script finds its widgets
    // shown and laid out.
    QApplication::processEvents();
    if (m_scripts.empty()) {
        ADD_FAILURE() << "no script for " << dialog.metaObject()->className();
        // Without a script the dialog is cancelled, so RunModal never returns with it still open.
        dialog.done(IDCANCEL);
        return dialog.result();
    }
    DialogScript script = std::move(m_scripts.front());
    m_scripts.pop_front();
    script(dialog);
    // A script that did not end the dialog counts as a failure, and the dialog is then cancelled.
    if (dialog.isVisible()) {
        ADD_FAILURE() << "the script left " << dialog.metaObject()->className() << " open";
        dialog.done(IDCANCEL);
    }
    return dialog.result();
}

QAction* ScriptedSeam::RunMenu(QMenu& menu, const QPoint&)
{
    // This counts every menu, even one without a script; returning null means nothing was picked.
    ++m_menusShown;
    if (m_menuScripts.empty()) {
        ADD_FAILURE() << "no script for a menu";
        return nullptr;
    }
    MenuScript script = std::move(m_menuScripts.front());
    m_menuScripts.pop_front();
    return script(menu);
}

QStringList ScriptedSeam::MessageTexts() const
{
    QStringList texts;
    for (const VmMessage& message : m_messages) texts.append(message.text);
    return texts;
}

void SetText(QDialog& dialog, const char* objectName, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(objectName));
    ASSERT_NE(edit, nullptr) << objectName;
    edit->setText(text);
}

void Click(QDialog& dialog, int buttonId)
{
    // Buttons are found by their object name, which is the decimal id; IDOK, for example, is found
    // by QString::number(IDOK).
    auto* button = dialog.findChild<QAbstractButton*>(QString::number(buttonId));
    ASSERT_NE(button, nullptr) << buttonId;
    button->click();
}

ScriptedSeam::DialogScript TypePassword(const QString& password)
{
    return [password](QDialog& dialog) {
        SetText(dialog, "1008", password);
        Click(dialog, IDOK);
    };
}

ScriptedSeam::DialogScript PressButton(int buttonId)
{
    return [buttonId](QDialog& dialog) { Click(dialog, buttonId); };
}

// findChild searches recursively by default, so entries in submenus are found as well.
QAction* MenuEntry(QMenu& menu, unsigned id) { return menu.findChild<QAction*>(QString::number(id)); }

ScriptedSeam::MenuScript PickMenuEntry(unsigned id)
{
    return [id](QMenu& menu) {
        QAction* entry = MenuEntry(menu, id);
        EXPECT_NE(entry, nullptr) << id;
        // A missing entry is already reported by the check above; this one only tests that an
        // entry that exists is enabled.
        EXPECT_TRUE(entry == nullptr || entry->isEnabled()) << id;
        return entry;
    };
}

void ScriptStartToMainWindow(CVaultionproMobileApp& app, ScriptedSeam& seam, std::function<void()> atStartScreen)
{
    app.SetManagerFactory([] { return new StandInManager(S_OK); });
    // The caller's hook runs before Agree is clicked, so it still sees the start screen.
    seam.Then([atStartScreen = std::move(atStartScreen)](QDialog& dialog) {
        if (atStartScreen) atStartScreen();
        Click(dialog, IDC_START_AGREE);
    });
    seam.Then(TypePassword(QStringLiteral("Mobil-Schl\u00FCssel 7")));
}

CMainFrame* StartToMainWindow(CVaultionproMobileApp& app, ScriptedSeam& seam)
{
    ScriptStartToMainWindow(app, seam);
    // Both arrays are static so they outlive this call.
    static char program[] = "VaultionproMobile";
    static char* argv[] = {program};
    app.SetArguments(1, argv);
    if (!app.InitInstance()) return nullptr;
    // qobject_cast gives null when the main window is not a CMainFrame.
    return qobject_cast<CMainFrame*>(app.GetMainWnd());
}

HRESULT StandInManager::SetPassword(std::string_view password, DWORD keyLength)
{
    // The password is kept before anything else, so a test can check what was typed even when the
    // login fails.
    lastPassword.assign(password);
    if (duringLogin) duringLogin();
    if (m_realLogin) return CPvMobileAutoVaultionManager::SetPassword(password, keyLength);
    return m_loginResult;
}

AppTest::AppTest()
{
    // The folder is set before the application object is made; the destructor destroys the object
    // first and only then clears the folder.
    VmSetExecutableFolderForTest(m_exeFolder);
    m_app = std::make_unique<CVaultionproMobileApp>();
    VmInstallTranslation(kLangEnglish);
}

AppTest::~AppTest()
{
    m_app.reset();
    VmSetExecutableFolderForTest("");
    // English is put back so a test that switched the language does not affect the next one.
    VmInstallTranslation(kLangEnglish);
}

DWORD AppTest::SettingsValue(const wchar_t* name, DWORD missing) const
{
    return VmGetProfileInt(kVmSettingsSection, name, missing);
}

void AppTest::InstallAgentKey()
{
    HKEY key = nullptr;
    // The key is made in the fixture's registry and closed at once: only its existence matters.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\QuillmereAgent\\Parameters", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void PressKey(QWidget* widget, int key)
{
    // Only the key press is sent, with no release.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

}  // namespace apptest
