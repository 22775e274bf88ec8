// What the file-list tests share: the real local manager logged in once per
// program with the password of the encrypted fixture (tests/data/encrypted),
// a device folder of the test's own with the document, frame and view on it,
// a private temporary folder, and a recorder of the files handed to the
// desktop.
#pragma once

#include "AppTestSupport.h"

#include "VaultionproMobile/VaultionproMobileView.h"
#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/frame/MainFrame.h"
#include "VaultionproMobile/list/ShellListCtrl.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <QColor>
#include <QLineEdit>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace apptest {

using Bytes = std::vector<BYTE>;

// The desktop of the tests: it records the files it was asked to open, as
// path bytes, and opens them unless it refuses, as a desktop without a
// launcher does.
class OpenRecorder {
public:
    OpenRecorder();
    ~OpenRecorder();
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;

    std::vector<std::string> opened;
    bool refuses = false;

private:
    void Open(const QUrl& url);
};

// While it lives, every device refuses names as exFAT does: those holding
// one of : ? * " < > | \ are refused as exFAT's FUSE driver refuses them
// (ENOENT), "<" and ">" as the kernel's drivers do (EINVAL), so both ways
// are seen.
class ExfatNames {
public:
    ExfatNames();
    ~ExfatNames();
    ExfatNames(const ExfatNames&) = delete;
    ExfatNames& operator=(const ExfatNames&) = delete;
};

// Answers the folder picker of "Decrypt to..." with the folder.
ScriptedSeam::DialogScript PickFolder(const std::string& folder);
// Reads what the report at the end of a file command says (a line each) into
// `text`, and closes the report.
ScriptedSeam::DialogScript ReadReport(QString& text);
// Answers a task dialog with the button, after the radio button (0 for
// none), noting its main instruction.
ScriptedSeam::DialogScript Answer(int button, QStringList* instructions = nullptr, UINT radio = 0);

class FileListTest : public AppTest {
protected:
    FileListTest();
    ~FileListTest() override;

    // The document, frame and view, the view on the device folder.
    void OpenMainWindow();

    // A path in the device folder ("" for the folder itself).
    std::string Device(const std::string& relative = std::string()) const;
    const std::string& TempFolder() const { return m_tempFolder.Path(); }
    // The folder test files are put in that is not the device.
    std::string Elsewhere(const std::string& relative = std::string()) const;

    static void WriteFile(const std::string& path, const Bytes& bytes);
    static void WriteText(const std::string& path, const std::string& text);
    // Appends the text to the file itself, as another program would: never
    // through a link at its name, never waiting on a FIFO there.
    static void AppendText(const std::string& path, const std::string& text);
    static Bytes ReadFile(const std::string& path);
    static bool Exists(const std::string& path);
    static unsigned Mode(const std::string& path);
    // The encrypted fixture and its plain bytes.
    static Bytes EncryptedFixture();
    static Bytes PlainFixture();
    // A copy of the fixture at the path (encrypted for the logged-in user).
    static void PutEncrypted(const std::string& path);
    // The plain bytes at the path, encrypted for the logged-in user.
    static void PutEncrypted(const std::string& path, const Bytes& plain);
    // A file encrypted for another user's mobile key.
    static void PutForeign(const std::string& path, const Bytes& plain);
    // The plain bytes at the path, then an encryption of them for the
    // logged-in user (or another user) killed half-way through its data
    // pass: the file is part encrypted and its journal is live. The next
    // access with that user's keys finishes it.
    static void PutInterrupted(const std::string& path, const Bytes& plain, bool byStranger = false);

    // The state query of the logged-in manager.
    static VaultionType AccessOf(const std::string& path);

    CVaultionproMobileDoc& Doc() { return *m_document; }
    CMainFrame& Frame() { return *m_frame; }
    CVaultionproMobileView& View() { return *m_view; }
    CShellListCtrl& List() { return *m_view->GetList(); }
    OpenRecorder& Opened() { return m_opened; }

    int Row(const std::string& name) { return List().GetModel()->FindRow(name); }
    // Lets the list take the states its workers read until all are in.
    void WaitForStates();
    // The cell and the row's colour once every state is in.
    QString Cell(const std::string& name, int column);
    QColor Colour(const std::string& name);
    // Selects exactly these rows of the list.
    void Select(const std::vector<std::string>& names);
    // Relists the device folder (or the list's folder).
    void Relist();
    // Encrypts the device file (selected alone) while another opener holds it
    // with an exclusive share lock, which it lets go of afterwards.
    void EncryptWhileHeld(const std::string& name);

    // A right click on the row's name, and a double-click.
    void RightClickRow(const std::string& name);
    void DoubleClickRow(const std::string& name);
    // The name editor that F2 on the row opens, as a user presses it.
    QLineEdit* PressF2(const std::string& name);
    // F2 on the row, the new name typed over the old one, Enter.
    void RenameWithF2(const std::string& name, const QString& newName);
    // The rows selected, then "Move to Trash" from the first one's menu.
    void MoveToTrash(const std::vector<std::string>& names);
    // A closed editor is deleted by the event loop, which tests do not run.
    static void FlushClosedEditors();

private:
    vmtest::TestScratchFolder m_device{"filelist-device"};
    vmtest::TestScratchFolder m_elsewhere{"filelist-elsewhere"};
    vmtest::TestScratchFolder m_tempFolder{"filelist-tmp"};
    vmtest::ScopedEnv m_tmpDir{"TMPDIR", m_tempFolder.Path().c_str()};
    OpenRecorder m_opened;
    std::unique_ptr<CVaultionproMobileDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
    CVaultionproMobileView* m_view = nullptr;
};

}  // namespace apptest
