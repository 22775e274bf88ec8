/*
 * Support code for the file-list GUI tests. It keeps one logged-in manager and one keyless manager
 * for the whole process, and gives the application a ForwardingManager through its factory that
 * routes every call to one of them. It writes fixture files in several forms: plain, encrypted by
 * the shared manager, encrypted with a stranger's keys, or cut off in mid-encryption. It drives
 * the list view with synthesized events and waits for state reading to finish. The constructor
 * sets the sector-size override and the factory before OpenMainWindow builds the document, frame
 * and view; the destructor frees the frame before the document and clears every hook.
 */
#include "FileListTestSupport.h"

#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"

#include "VaultionproMobile/document/VmOpenFile.h"
#include "VaultionproMobile/files/VmDeviceNameRule.h"
#include "VaultionproMobile/jobs/VmFailureReportDlg.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/list/VmStateReader.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/FileDescriptor.h"
#include "platform/ShareLock.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace apptest {

namespace {

// Both fixture files, letter.txt and its plain twin letter.plain.txt, are read from here.
const std::string kFixtureDir = std::string(VM_TEST_DATA_DIR) + "/encrypted/";

// The manager of every file-list test: logged in once, since the login
// derives three key pairs.
CPvMobileAutoVaultionManager& SharedManager()
{
    // Built on the first call and never deleted, so it outlives every test. A failed
    // initialization or login aborts the whole test process instead of failing one test.
    static CPvMobileAutoVaultionManager* manager = [] {
        auto* made = new CPvMobileAutoVaultionManager;
        if (FAILED(made->Initialize()) || FAILED(made->SetPassword(enctest::Cp1252(L"Fixture p\u00E4ssword 1"), 2048)))
            std::abort();
        return made;
    }();
    return *manager;
}

// A manager that no password has logged in: it opens no file.
CPvMobileAutoVaultionManager& KeylessManager()
{
    // Initialized but never given a password, so state queries and opens go through a manager
    // without keys.
    static CPvMobileAutoVaultionManager* manager = [] {
        auto* made = new CPvMobileAutoVaultionManager;
        if (FAILED(made->Initialize())) std::abort();
        return made;
    }();
    return *manager;
}

// What the application holds: a manager that passes everything on to the
// shared one, which outlives every application object. A login with another
// password than the fixture's switches it to the keyless manager (without
// deriving keys); the fixture's password switches it back.
class ForwardingManager : public CPvMobileVaultionManager {
public:
    // Only records the flag; both target managers were already initialized when they were built.
    HRESULT Initialize() override
    {
        m_initialized = true;
        return S_OK;
    }
    void Uninitialize() override { m_initialized = false; }
    bool IsProxy() const override { return false; }
    // The password is compared by value. Any other password, including an empty one, selects the
    // keyless manager. The key length is ignored and the call always reports S_OK.
    HRESULT SetPassword(std::string_view password, DWORD) override
    {
        m_target = password == enctest::Cp1252(L"Fixture p\u00E4ssword 1") ? &SharedManager() : &KeylessManager();
        return S_OK;
    }
    // Every remaining call is passed through unchanged to whichever manager the last SetPassword
    // chose.
    HRESULT SetDefaultKeyLength(DWORD keyLength) override { return Target().SetDefaultKeyLength(keyLength); }
    HRESULT GetFileVaultionState(const std::wstring& path, VaultionType& fileState, VaultionType& userAccess) override
    {
        return Target().GetFileVaultionState(path, fileState, userAccess);
    }
    HRESULT DecryptFile(const std::wstring& path) override { return Target().DecryptFile(path); }
    HRESULT EncryptFile(const std::wstring& path, VaultionType types) override
    {
        return Target().EncryptFile(path, types);
    }
    HRESULT SetKeys(const CPvVpKeyTransportEntries& entries) override { return Target().SetKeys(entries); }
    VaultionType GetAvailableVaultionTypes() override { return Target().GetAvailableVaultionTypes(); }
    void SetHideForced(bool forced) override { Target().SetHideForced(forced); }
    bool IsHideForced() const override { return Target().IsHideForced(); }
    HRESULT GetFileAttributesHideForced(const std::string& path, DWORD& attributes) override
    {
        return Target().GetFileAttributesHideForced(path, attributes);
    }
    HRESULT GetPasswordTitle(const std::wstring& path, std::wstring& title, BOOL* sameTitle) override
    {
        return Target().GetPasswordTitle(path, title, sameTitle);
    }
    std::unique_ptr<CVmFileStateQuery> CreateStateQuery() const override { return Target().CreateStateQuery(); }

private:
    CPvMobileAutoVaultionManager& Target() const { return *m_target; }

    // Starts on the shared manager, so an application that never logs in still opens files as the
    // fixture user.
    CPvMobileAutoVaultionManager* m_target = &SharedManager();
};

// Chunks small enough that a test file has several, and the chunk the
// interrupted encryption is killed after.
constexpr DWORD kInterruptedChunkSize = 64 * 1024;
// With 64 KiB chunks and the kill after chunk index 1, PutInterrupted needs more than (1 + 2) *
// 65536 = 196608 plain bytes, so chunks are still unwritten when the process dies.
constexpr DWORD kKilledAfterChunk = 1;

// Runs as the journal's step hook. SIGKILL cannot be caught, so no cleanup runs and the journal
// and the half-written file stay on disk.
void KillAfterChunk(VmJournalStep step, DWORD index)
{
    if (step == VmJournalStep::ChunkWritten && index == kKilledAfterChunk) ::raise(SIGKILL);
}

}  // namespace

ExfatNames::ExfatNames()
{
    VmSetDeviceNameRuleForTest([](const std::string& name) {
        if (name.find_first_of("<>") != std::string::npos) return EINVAL;
        return name.find_first_of(":?*\"|\\") != std::string::npos ? ENOENT : 0;
    });
}

// A null rule puts back the default rule for the rest of the process.
ExfatNames::~ExfatNames() { VmSetDeviceNameRuleForTest(nullptr); }

ScriptedSeam::DialogScript PickFolder(const std::string& folder)
{
    // The dialog must really be a QFileDialog; otherwise the dynamic_cast throws std::bad_cast.
    return [folder](QDialog& dialog) {
        auto& picker = dynamic_cast<QFileDialog&>(dialog);
        // In folder mode the picker answers the folder it shows.
        picker.setDirectory(QString::fromStdString(folder));
        // Clearing the file selection makes the shown directory itself the answer.
        picker.selectFile(QString());
        // QDialog::accept is public and reaches the picker's own.
        static_cast<QDialog&>(picker).accept();
    };
}

ScriptedSeam::DialogScript ReadReport(QString& text)
{
    // Captures the QString by reference, so it must outlive the dialog's run. If the dialog is not
    // a failure report, the assertion returns early and leaves both the text and the dialog as
    // they were.
    return [&text](QDialog& dialog) {
        auto* report = qobject_cast<CVmFailureReportDlg*>(&dialog);
        ASSERT_NE(report, nullptr) << dialog.metaObject()->className();
        text = report->GetText();
        Click(dialog, IDOK);
    };
}

ScriptedSeam::DialogScript Answer(int button, QStringList* instructions, UINT radio)
{
    // Captures by value. A null instructions pointer skips recording the main instruction, and a
    // radio of 0 clicks no radio button. Radio buttons are found by an object name equal to their
    // number.
    return [=](QDialog& dialog) {
        if (instructions) instructions->append(dialog.findChild<QLabel*>(QStringLiteral("mainInstruction"))->text());
        if (radio != 0) dialog.findChild<QRadioButton*>(QString::number(radio))->click();
        Click(dialog, button);
    };
}

OpenRecorder::OpenRecorder()
{
    // Every URL is recorded, even when refuses is set; the return value only tells the caller
    // whether opening succeeded.
    VmSetDesktopForTest([this](const QUrl& url) {
        Open(url);
        return !refuses;
    });
}

OpenRecorder::~OpenRecorder() { VmSetDesktopForTest(nullptr); }

void OpenRecorder::Open(const QUrl& url)
{
    // The path is taken percent-encoded and then decoded to bytes, so non-ASCII names survive. For
    // example, "/a%20b" is recorded as "/a b".
    opened.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
}

FileListTest::FileListTest()
{
    // The fixture was encrypted on a volume of 512-byte sectors.
    vmplat::SetSectorSizeOverride(512);
    // Each manager the application asks for is a new forwarder, which starts on the shared
    // logged-in manager.
    App().SetManagerFactory([] { return new ForwardingManager; });
    EXPECT_EQ(App().InitializeVaultionManager(), S_OK);
}

FileListTest::~FileListTest()
{
    // The frame owns the view through Qt parenting, so it is destroyed before the document it was
    // loaded with.
    m_frame.reset();
    m_document.reset();
    CVmFileJob::SetWorkerHookForTest(nullptr);
    CVmStateReader::SetReadHookForTest(nullptr);
    // Zero removes the override.
    vmplat::SetSectorSizeOverride(0);
}

void FileListTest::OpenMainWindow()
{
    // Any earlier window is torn down in the same order as in the destructor before new objects
    // are built.
    m_frame.reset();
    m_document.reset();
    m_document = std::make_unique<CVaultionproMobileDoc>(App());
    m_frame = std::make_unique<CMainFrame>(App());
    // Owned by the frame once parented; the raw pointer stays valid only while m_frame lives.
    m_view = new CVaultionproMobileView(App());
    m_view->setParent(m_frame.get());
    ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME, m_document.get(), m_view));
    ASSERT_TRUE(m_document->OnNewDocument());
    m_view->OnInitialUpdate();
    m_view->NavigateTo(m_device.Path());
    m_frame->show();
    // Returns only after every file's state is read, so the first Cell call sees final values.
    WaitForStates();
}

std::string FileListTest::Device(const std::string& relative) const
{
    // An empty relative path gives the folder itself; anything else is joined below it.
    return relative.empty() ? m_device.Path() : m_device / relative;
}

std::string FileListTest::Elsewhere(const std::string& relative) const
{
    return relative.empty() ? m_elsewhere.Path() : m_elsewhere / relative;
}

void FileListTest::WriteFile(const std::string& path, const Bytes& bytes) { enctest::WriteFileBytes(path, bytes); }

void FileListTest::WriteText(const std::string& path, const std::string& text)
{
    WriteFile(path, Bytes(text.begin(), text.end()));
}

void FileListTest::AppendText(const std::string& path, const std::string& text)
{
    // O_NOFOLLOW makes the open fail on a symlink, and O_NONBLOCK keeps it from blocking on a
    // FIFO. A failed open or a short write is reported with the path but does not stop the test.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    EXPECT_TRUE(fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) << path;
    if (fd >= 0) ::close(fd);
}

Bytes FileListTest::ReadFile(const std::string& path) { return enctest::ReadFileBytes(path); }

bool FileListTest::Exists(const std::string& path)
{
    struct stat info {};
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

unsigned FileListTest::Mode(const std::string& path)
{
    struct stat info {};
    // Keeps the permission bits plus setuid, setgid and sticky, and gives 0 when the path is
    // missing. For example, st_mode 0100644 gives 0644.
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

Bytes FileListTest::EncryptedFixture() { return ReadFile(kFixtureDir + "letter.txt"); }

Bytes FileListTest::PlainFixture() { return ReadFile(kFixtureDir + "letter.plain.txt"); }

void FileListTest::PutEncrypted(const std::string& path) { WriteFile(path, EncryptedFixture()); }

// Encrypted in place by the shared manager, so the fixture user can open the result.
void FileListTest::PutEncrypted(const std::string& path, const Bytes& plain)
{
    WriteFile(path, plain);
    ASSERT_EQ(SharedManager().EncryptFile(vmplat::Utf8ToWide(path), VAULTION_TYPE_MOBILE), S_OK);
}

void FileListTest::PutForeign(const std::string& path, const Bytes& plain)
{
    WriteFile(path, plain);
    // A separate engine that holds only keys cached for the stranger's password, so the result is
    // encrypted for someone other than the fixture user.
    CPvAutoVaultionEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    enctest::AddCachedMobileKeys(engine, enctest::StrangerPassword(), {enctest::k1024});
    ASSERT_EQ(engine.EncryptFile(vmplat::Utf8ToWide(path), VAULTION_TYPE_MOBILE), S_OK);
    engine.Uninitialize();
}

void FileListTest::PutInterrupted(const std::string& path, const Bytes& plain, bool byStranger)
{
    // Makes sure the kill lands before the last chunk is written.
    ASSERT_GT(plain.size(), (kKilledAfterChunk + 2) * kInterruptedChunkSize);
    WriteFile(path, plain);
    // The body sets the small chunk size and the killing step hook, then encrypts either with the
    // shared manager or with the stranger's engine. The encryption never ends normally.
    ASSERT_TRUE(enctest::RunUntilKilled([&path, byStranger] {
        CVmTranslationJournal::SetChunkSizeForTest(kInterruptedChunkSize);
        CVmTranslationJournal::SetStepHookForTest(&KillAfterChunk);
        if (!byStranger) {
            SharedManager().EncryptFile(vmplat::Utf8ToWide(path), VAULTION_TYPE_MOBILE);
            return;
        }
        CPvAutoVaultionEngine engine;
        if (engine.Initialize() != S_OK) return;
        enctest::AddCachedMobileKeys(engine, enctest::StrangerPassword(), {enctest::k1024});
        engine.EncryptFile(vmplat::Utf8ToWide(path), VAULTION_TYPE_MOBILE);
    }));
    // A surviving journal and contents that differ from the plain bytes show that the encryption
    // stopped partway.
    ASSERT_TRUE(Exists(VmJournalPathFor(path)));
    ASSERT_NE(ReadFile(path), plain);
}

VaultionType FileListTest::AccessOf(const std::string& path)
{
    VaultionType state = 0;
    VaultionType access = 0;
    // The result is not checked, so a failed query gives an access of 0.
    SharedManager().GetFileVaultionState(vmplat::Utf8ToWide(path), state, access);
    return access;
}

void FileListTest::WaitForStates()
{
    // Every reading ends (each file is read once, and each batch arrives as
    // an event that wakes the loop).
    while (List().IsReadingStates()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_FALSE(List().IsReadingStates());
}

QString FileListTest::Cell(const std::string& name, int column)
{
    WaitForStates();
    const int row = Row(name);
    // A missing row shows as "<no row>" in the assertion message instead of indexing row -1.
    return row < 0 ? QStringLiteral("<no row>") : List().GetModel()->index(row, column).data().toString();
}

QColor FileListTest::Colour(const std::string& name)
{
    WaitForStates();
    const int row = Row(name);
    // For a missing row the index is invalid, so the returned colour is an invalid QColor.
    return List().GetModel()->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
}

void FileListTest::Select(const std::vector<std::string>& names)
{
    QItemSelectionModel* selection = List().selectionModel();
    // Cleared first so that only the named rows end up selected. An unknown name stops the loop
    // and leaves the earlier rows selected.
    selection->clearSelection();
    for (const std::string& name : names) {
        const int row = Row(name);
        ASSERT_GE(row, 0) << name;
        selection->select(List().GetModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void FileListTest::Relist()
{
    // Browsing to the current folder again lists it afresh and restarts state reading.
    ASSERT_TRUE(List().BrowseTo(List().GetCurrentFolder()));
    WaitForStates();
}

void FileListTest::EncryptWhileHeld(const std::string& name)
{
    // Closed on every way out, so that a failed assertion leaves no holder.
    const vmplat::UniqueFd holder(::open(Device(name).c_str(), O_RDWR | O_CLOEXEC));
    // The share lock is held while the encrypt command runs; the descriptor closes only when this
    // function returns.
    ASSERT_TRUE(holder.Valid()) << name;
    ASSERT_EQ(vmplat::LockShareMode(holder.Get(), true), DWORD{ERROR_SUCCESS});
    Select({name});
    View().OnCommand(ID_ENCRYPT);
}

void FileListTest::RightClickRow(const std::string& name)
{
    // The event carries the cell centre both in viewport and in global coordinates, as a real
    // right click would.
    const QRect cell = List().visualRect(List().GetModel()->index(Row(name), 0));
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), List().viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(List().viewport(), &event);
}

void FileListTest::DoubleClickRow(const std::string& name)
{
    const QPointF at = List().visualRect(List().GetModel()->index(Row(name), 0)).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, List().viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List().viewport(), &click);
}

QLineEdit* FileListTest::PressF2(const std::string& name)
{
    List().setFocus();
    // Picked as a plain click picks it: an earlier test's Ctrl+A leaves the
    // application counting Ctrl as held until the next key press, and the
    // list's own pick would then follow Ctrl's rule, not a plain click's.
    List().selectionModel()->setCurrentIndex(List().GetModel()->index(Row(name), CShellListModel::NameColumn),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    PressKey(&List(), Qt::Key_F2);
    // Deletes any editor that has closed, so the lookup below cannot return a stale one.
    FlushClosedEditors();
    // Gives null when F2 opened no editor.
    return List().viewport()->findChild<QLineEdit*>(QStringLiteral("renameEditor"));
}

void FileListTest::RenameWithF2(const std::string& name, const QString& newName)
{
    QLineEdit* editor = PressF2(name);
    ASSERT_NE(editor, nullptr) << name;
    editor->setText(newName);
    // Return commits the new name.
    PressKey(editor, Qt::Key_Return);
    FlushClosedEditors();
}

void FileListTest::MoveToTrash(const std::vector<std::string>& names)
{
    Select(names);
    // The menu answer is queued before the right click that opens the menu, so the order of these
    // two calls matters.
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_TRASH));
    RightClickRow(names.front());
}

void FileListTest::FlushClosedEditors()
{
    QApplication::processEvents();
    // processEvents does not deliver deferred deletes posted at the current loop level, so they
    // are sent explicitly to destroy editors queued with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace apptest
