// covers the view's file commands: Encrypt and Decrypt over files and
// folders as a file job (rows refreshed while the worker runs, commands and
// closing held back meanwhile), "Decrypt to" with its new names and folders,
// its failures and refusals, and the drive permission.
#include "FileListTestSupport.h"

#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmFileJobDlg.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "encryption/base/VmHResult.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"
#include "platform/WinError.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestSysfsRoots.h"
#include "tests/support/TestWriterCheckWays.h"

#include <QApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <QRadioButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <utility>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// The reason a report gives for a file the user's password does not open.
constexpr const char* kWrongPassword = "your password does not open this file";
// The reason a report gives when the destination device will not take a name; the reason table
// below maps both ERROR_INVALID_NAME and an EILSEQ create failure to it.
constexpr const char* kNameRefused = "the name cannot be used on this device";
// The reason for ERROR_FILE_NOT_FOUND; the tests also expect it for items removed after the list
// showed them, whether selected or met inside a folder.
constexpr const char* kGone = "the file no longer exists";

// Permission and close flags are read when the window opens. Under flags 0x01, Decrypt stays
// enabled while "Decrypt to" is disabled, so the two commands are gated apart.
TEST_F(FileListTest, TheFlagsComeFromDeploymentResourcesLongEnough)
{
    OpenMainWindow();
    // The value expected from the deployment resources as the test loads them; the assertion only
    // pins it, and the test does not take it apart.
    EXPECT_EQ(Doc().GetPermissionFlags(), 0x107u);
    EXPECT_EQ(Doc().GetCloseFlags(), CVaultionproMobileDoc::kDefaultCloseFlags);
    EXPECT_TRUE(View().IsCommandEnabled(ID_DECRYPT));
    Doc().SetPermissionFlags(0x01);
    EXPECT_TRUE(View().IsCommandEnabled(ID_DECRYPT));
    EXPECT_FALSE(View().IsCommandEnabled(ID_DECRYPT_TO));
}

// Selected are a.txt, b.txt and Folder, holding inner.txt and Sub/deep.txt: four files in all. The
// worker hook counts them and holds the worker before its fourth file so the UI thread can inspect
// the window mid-job.
TEST_F(FileListTest, EncryptRunsOnTheWorkerAndRefreshesEachFileRowAtOnce)
{
    WriteText(Device("a.txt"), "first");
    WriteText(Device("b.txt"), "second");
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Device("Folder/Sub").c_str(), 0755), 0);
    WriteText(Device("Folder/inner.txt"), "inner");
    WriteText(Device("Folder/Sub/deep.txt"), "deep");
    OpenMainWindow();
    // In list order: the folder's files, then a.txt, then b.txt.
    Select({"a.txt", "b.txt", "Folder"});

    // The worker waits before its last file until the user-interface
    // thread has looked at the window.
    bool timerFired = false;
    // A zero-delay timer fires only if events are processed while OnCommand runs, so timerFired
    // shows the job did not block the UI thread's event loop.
    QTimer::singleShot(0, &Frame(), [&] { timerFired = true; });
    // The worker blocks on this future until the queued lambda has taken its readings, so what it
    // sees is the state between the third and fourth file.
    std::promise<void> looked;
    std::future<void> lookedDone = looked.get_future();
    QString statusWhileHeld;
    QString progressName;
    bool encryptEnabledWhileHeld = true;
    bool closedWhileHeld = true;
    int files = 0;
    // The hook runs on the worker thread once per file, with that file's path. Folders do not call
    // it, so the fourth call is b.txt, the last in list order.
    CVmFileJob::SetWorkerHookForTest([&](const std::string&) {
        if (++files != 4) return;
        // The lambda is queued to the frame so that it reads widgets on the UI thread; the worker
        // never touches them itself.
        QMetaObject::invokeMethod(
            &Frame(),
            [&] {
                statusWhileHeld = Cell("a.txt", Column::StatusColumn);
                auto* progress = Frame().findChild<CVmFileJobDlg*>();
                // The progress dialog is found among the frame's children. An absent or hidden
                // dialog leaves an empty name, which would fail the "b.txt" expectation below.
                progressName = progress && progress->isVisible() ? progress->GetNameText() : QString();
                encryptEnabledWhileHeld = View().IsCommandEnabled(ID_ENCRYPT);
                // Closing while the job runs must be refused (expected false); the request is
                // remembered and carried out after the job.
                closedWhileHeld = Frame().close();
                looked.set_value();
            },
            Qt::QueuedConnection);
        // Without this wait the worker could finish before the UI looked, and the checks would see
        // only the final state.
        lookedDone.wait();
    });

    // OnCommand returns only once the job has ended, which is why every check after it can read
    // the finished files.
    View().OnCommand(ID_ENCRYPT);

    EXPECT_TRUE(timerFired);
    EXPECT_EQ(statusWhileHeld, QStringLiteral("Encrypted"));
    EXPECT_EQ(progressName, QStringLiteral("b.txt"));
    EXPECT_FALSE(encryptEnabledWhileHeld);
    EXPECT_FALSE(closedWhileHeld);
    // Exactly four hook calls: one per file, none for Folder or Folder/Sub.
    EXPECT_EQ(files, 4);
    for (const char* file : {"a.txt", "b.txt", "Folder/inner.txt", "Folder/Sub/deep.txt"})
        EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_MOBILE) << file;
    EXPECT_EQ(Cell("b.txt", Column::EncryptionColumn), QStringLiteral("M"));
    // A folder row gets no status text even though every file in it was encrypted.
    EXPECT_TRUE(Cell("Folder", Column::StatusColumn).isEmpty());
    EXPECT_TRUE(View().IsCommandEnabled(ID_ENCRYPT));

    // The close request that waited is carried out now.
    QApplication::processEvents();
    // Hidden after processEvents, so the close refused during the job was queued and runs now.
    EXPECT_FALSE(Frame().isVisible());
}

// Decrypt must return each file's own plaintext, whether it was encrypted in this session or laid
// down already encrypted, and whether it was selected directly or found in a folder.
TEST_F(FileListTest, DecryptRestoresTheExactBytes)
{
    const Bytes plain = PlainFixture();
    // plain.txt holds the fixture reversed, so its plaintext differs from letter.txt's and a
    // mix-up between files would show.
    WriteFile(Device("plain.txt"), Bytes(plain.rbegin(), plain.rend()));
    PutEncrypted(Device("letter.txt"));
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    PutEncrypted(Device("Folder/letter.txt"));
    OpenMainWindow();
    Select({"plain.txt"});
    // First encrypt plain.txt with the app itself, so the Decrypt below covers a file this session
    // produced.
    View().OnCommand(ID_ENCRYPT);
    ASSERT_EQ(AccessOf(Device("plain.txt")), VAULTION_TYPE_MOBILE);

    Select({"plain.txt", "letter.txt", "Folder"});
    View().OnCommand(ID_DECRYPT);
    EXPECT_EQ(ReadFile(Device("plain.txt")), Bytes(plain.rbegin(), plain.rend()));
    EXPECT_EQ(ReadFile(Device("letter.txt")), plain);
    EXPECT_EQ(ReadFile(Device("Folder/letter.txt")), plain);
    EXPECT_TRUE(Cell("letter.txt", Column::StatusColumn).isEmpty());
    // Each file as its decryption ends, the folder's too.
    EXPECT_EQ(Doc().GetDecryptedOnDevice().GetFiles(),
              (std::set<std::string>{Device("Folder/letter.txt"), Device("letter.txt"), Device("plain.txt")}));
    // The folder the job decrypted in is recorded once in the decrypted-folders set.
    EXPECT_EQ(Doc().GetDecryptedFolders().GetFolders().count(Device("Folder")), 1u);
}

// The destination already has a.txt, a (1).txt and Folder, so "Decrypt to" must pick free names: a
// (2).txt and Folder (1). Everything already there and the encrypted sources stay as they were.
TEST_F(FileListTest, DecryptToMakesNewNamesAndNewFolders)
{
    PutEncrypted(Device("a.txt"));
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    PutEncrypted(Device("Folder/x.txt"));
    WriteText(Device("Folder/y.txt"), "plain y");
    WriteText(Elsewhere("a.txt"), "mine");
    WriteText(Elsewhere("a (1).txt"), "mine too");
    ASSERT_EQ(::mkdir(Elsewhere("Folder").c_str(), 0755), 0);
    WriteText(Elsewhere("Folder/x.txt"), "the user's own");
    OpenMainWindow();

    Select({"a.txt", "Folder"});
    Seam().Then(PickFolder(Elsewhere()));
    View().OnCommand(ID_DECRYPT_TO);

    // a.txt and a (1).txt are taken, so the first free suffix is (2).
    EXPECT_EQ(ReadFile(Elsewhere("a (2).txt")), PlainFixture());
    EXPECT_EQ(ReadFile(Elsewhere("a.txt")), Bytes({'m', 'i', 'n', 'e'}));
    // "Decrypt to" only writes copies; the source stays encrypted and its row keeps the status
    // "Encrypted".
    EXPECT_EQ(ReadFile(Device("a.txt")), EncryptedFixture());
    EXPECT_EQ(Cell("a.txt", Column::StatusColumn), QStringLiteral("Encrypted"));
    EXPECT_EQ(ReadFile(Elsewhere("Folder (1)/x.txt")), PlainFixture());
    // A plain file inside the folder is copied unchanged.
    EXPECT_EQ(ReadFile(Elsewhere("Folder (1)/y.txt")), Bytes({'p', 'l', 'a', 'i', 'n', ' ', 'y'}));
    // 14 is the length of "the user's own"; the file in the existing Folder is not overwritten.
    EXPECT_EQ(ReadFile(Elsewhere("Folder/x.txt")).size(), 14u);
    EXPECT_EQ(ReadFile(Device("Folder/x.txt")), EncryptedFixture());
    EXPECT_TRUE(Seam().Messages().empty());
}

// Picking the source's own parent still makes a copy, named Folder (1) because Folder is taken.
// With kCloseDeleteCopies set, closing removes only that copy and leaves the encrypted source.
TEST_F(FileListTest, DecryptToTheSourcesParentCopiesAndCloseDeletesOnlyTheCopy)
{
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    PutEncrypted(Device("Folder/x.txt"));
    OpenMainWindow();
    Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
    Select({"Folder"});
    Seam().Then(PickFolder(Device()));
    View().OnCommand(ID_DECRYPT_TO);
    EXPECT_EQ(ReadFile(Device("Folder (1)/x.txt")), PlainFixture());
    EXPECT_EQ(ReadFile(Device("Folder/x.txt")), EncryptedFixture());

    // Close succeeds with no job running, and under kCloseDeleteCopies it deletes the decrypted
    // copy.
    EXPECT_TRUE(Frame().close());
    EXPECT_FALSE(Exists(Device("Folder (1)")));
    EXPECT_EQ(ReadFile(Device("Folder/x.txt")), EncryptedFixture());
    EXPECT_TRUE(Seam().Messages().empty());
}

// After a job, rows of folders it worked in show their new modified dates, and rows of selected
// items that no longer exist are removed; the dates shown must match a fresh listing.
TEST_F(FileListTest, AJobShowsTheNewDatesOfTheFoldersItWorkedInAndDropsTheRowsOfItemsGone)
{
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    WriteText(Device("Folder/inner.txt"), "inner");
    ASSERT_EQ(::mkdir(Device("Out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Device("Gone").c_str(), 0755), 0);
    WriteText(Device("gone.txt"), "gone");
    PutEncrypted(Device("a.txt"));
    // A date no job leaves by chance.
    const utimbuf old{978307200, 978307200};
    // Both folders get the same old timestamp, so any later change in their Modified cells is the
    // job's doing.
    for (const char* folder : {"Folder", "Out"}) ASSERT_EQ(::utime(Device(folder).c_str(), &old), 0);
    OpenMainWindow();
    const QString oldDate = Cell("Folder", Column::ModifiedColumn);
    ASSERT_EQ(Cell("Out", Column::ModifiedColumn), oldDate);
    // Removed after the window opened, so their rows are still there when they are selected.
    ASSERT_EQ(::rmdir(Device("Gone").c_str()), 0);
    ASSERT_EQ(::unlink(Device("gone.txt").c_str()), 0);

    Select({"Folder", "Gone", "gone.txt"});
    // The file gone is named in the report.
    QString report;
    Seam().Then(ReadReport(report));
    View().OnCommand(ID_ENCRYPT);
    // The missing file is named in the failure report.
    EXPECT_TRUE(report.contains(QString::fromStdString(Device("gone.txt")))) << report.toStdString();
    // Encrypting inner.txt changed Folder, and its row is updated without a relist.
    EXPECT_NE(Cell("Folder", Column::ModifiedColumn), oldDate);
    // Rows of items found gone during the job are dropped, the empty folder's as well as the
    // file's.
    EXPECT_LT(Row("Gone"), 0);
    EXPECT_LT(Row("gone.txt"), 0);

    // "Decrypt to" into a folder of the list, then into the folder shown.
    Select({"a.txt"});
    Seam().Then(PickFolder(Device("Out")));
    View().OnCommand(ID_DECRYPT_TO);
    // The copy written into Out changes Out's date, and its row shows that.
    const QString outDate = Cell("Out", Column::ModifiedColumn);
    EXPECT_NE(outDate, oldDate);
    Select({"a.txt"});
    Seam().Then(PickFolder(Device()));
    View().OnCommand(ID_DECRYPT_TO);
    // Decrypting into the folder on show adds the copy's row; a.txt exists there, so the copy is
    // named a (1).txt.
    EXPECT_GE(Row("a (1).txt"), 0);

    // As a listing of their own shows them.
    const QString folderDate = Cell("Folder", Column::ModifiedColumn);
    // A fresh listing must show the same dates as the cells the job updated.
    Relist();
    EXPECT_EQ(Cell("Folder", Column::ModifiedColumn), folderDate);
    EXPECT_EQ(Cell("Out", Column::ModifiedColumn), outDate);
}

TEST_F(FileListTest, AFailingDecryptToIsNamedWhenTheWorkerEnds)
{
    PutForeign(Device("foreign.txt"), Bytes(600, 'f'));
    // The foreign file is not seen as any encryption type the user can open (AccessOf yields 0).
    ASSERT_EQ(AccessOf(Device("foreign.txt")), 0u);
    OpenMainWindow();
    // An unreadable file is decrypted only as a copy, which fails.
    Select({"foreign.txt"});
    Seam().Then(PickFolder(Elsewhere()));
    QString report;
    Seam().Then(ReadReport(report));
    View().OnCommand(ID_DECRYPT_TO);
    // No message boxes; the failure is given only in the report shown when the worker ends.
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_TRUE(report.contains(QString::fromStdString(Device("foreign.txt"))));
    // The report opens with the heading for files that could not be processed, then names the file
    // with the wrong-password reason.
    EXPECT_TRUE(report.startsWith(QStringLiteral("These files could not be processed")));
    EXPECT_TRUE(report.contains(QString::fromUtf8(kWrongPassword)));
    // A failed copy leaves nothing at the destination.
    EXPECT_FALSE(Exists(Elsewhere("foreign.txt")));
    // The row's status is updated to show the failure.
    EXPECT_EQ(Cell("foreign.txt", Column::StatusColumn), QStringLiteral("Invalid password"));
}

// "Decrypt to" onto a device that refuses names leaves out what it cannot
// name and goes on; every item it leaves out, file or folder, selected or at
// any depth, is in the report and the log with its reason, and a source
// gone meanwhile still reads as gone.
TEST_F(FileListTest, DecryptToADeviceThatRefusesNamesReportsEveryItemLeftOut)
{
    // The name is there already, and " (1)" takes it past what a name may hold.
    const std::string tooLong = std::string(250, 'n') + ".txt";
    // 13 characters; the final check compares all 13 bytes of the file already at the long name.
    constexpr const char kAlreadyThere[] = "already there";
    // One row per item laid on the device; parents come before their children, so each mkdir finds
    // its parent folder already made.
    const struct {
        std::string path;
        bool folder;
        // Empty: copied and decrypted; "-": left out with its folder.
        std::string reason;
        // The error code text expected in the log after "failed: "; null for items that are not
        // logged.
        const char* logged;
    } items[] = {
        {"f?.txt", false, kNameRefused, "0x8007007b"},
        {"a:b.txt", false, kNameRefused, "0x8007007b"},
        {"carp:eta", true, kNameRefused, "0x8007007b"},
        {"carp:eta/in.txt", false, "-", nullptr},
        {tooLong, false, "the name is too long for this device", "0x800700ce"},
        {"gone.txt", false, kGone, "0x80070002"},
        {"plain.txt", false, "", nullptr},
        {"sub", true, "", nullptr},
        {"sub/f?.txt", false, kNameRefused, "0x8007007b"},
        {"sub/x:y", true, kNameRefused, "0x8007007b"},
        {"sub/x:y/inner.txt", false, "-", nullptr},
        {"sub/fine.txt", false, "", nullptr},
        {"sub/vanish.txt", false, kGone, "0x80070002"},
        {"sub/deeper", true, "", nullptr},
        {"sub/deeper/w<x>.txt", false, kNameRefused, "0x8007007b"},
        {"sub/deeper/ok.txt", false, "", nullptr},
    };
    // Only top-level items, those with no '/' in their path, are selected; the rest are reached
    // through their folders.
    std::vector<std::string> selected;
    for (const auto& item : items) {
        if (item.folder) {
            ASSERT_EQ(::mkdir(Device(item.path).c_str(), 0755), 0) << item.path;
        } else {
            PutEncrypted(Device(item.path));
        }
        // A path with no slash is top level and goes into the selection.
        if (item.path.find('/') == std::string::npos) selected.push_back(item.path);
    }
    const std::string stick = Elsewhere("stick");
    ASSERT_EQ(::mkdir(stick.c_str(), 0755), 0);
    // With the long name already taken, the copy needs " (1)", pushing the name past the length
    // limit.
    WriteText(stick + "/" + tooLong, kAlreadyThere);
    OpenMainWindow();
    // gone.txt is removed after the listing, so it is selected while its row remains.
    ASSERT_EQ(::unlink(Device("gone.txt").c_str()), 0);
    // Gone between the folder's listing and its copy.
    CVmFileJob::SetWorkerHookForTest([this](const std::string& path) {
        if (path == Device("sub/vanish.txt")) ::unlink(path.c_str());
    });

    const ExfatNames exfat;
    QString report;
    std::string logged;
    {
        // Log lines written while the command runs are captured until Take, so each failure's log
        // entry can be checked.
        vmtest::TestLogCapture log;
        Select(selected);
        Seam().Then(PickFolder(stick));
        Seam().Then(ReadReport(report));
        View().OnCommand(ID_DECRYPT_TO);
        logged = log.Take();
    }

    EXPECT_TRUE(Seam().Messages().empty());
    // Counts the items expected in the report: nine here, the two "-" items and the successes
    // excluded.
    int reported = 0;
    for (const auto& item : items) {
        SCOPED_TRACE(item.path);
        // A report line is the source's full path followed by " — " and the reason.
        const QString line = QString::fromStdString(Device(item.path)) + QStringLiteral(" \u2014 ");
        // An empty reason means success: files get a decrypted copy at the same relative path, and
        // nothing of the item is in the report.
        if (item.reason.empty()) {
            if (!item.folder) {
                EXPECT_EQ(ReadFile(stick + "/" + item.path), PlainFixture());
            }
            EXPECT_FALSE(report.contains(line)) << report.toStdString();
            continue;
        }
        // The long name exists at the destination with other content, so it is not checked for
        // absence.
        if (item.path != tooLong) {
            EXPECT_FALSE(Exists(stick + "/" + item.path));
        }
        // Items inside a refused folder are left out with it and are not reported on their own.
        if (item.reason == "-") continue;
        ++reported;
        EXPECT_TRUE(report.contains(line + QString::fromStdString(item.reason))) << report.toStdString();
        // Each reported item also has a log line with its quoted path and its error code.
        EXPECT_NE(logged.find("'" + Device(item.path) + "' failed: " + item.logged), std::string::npos) << logged;
    }
    // The separator count equals the reported items, so the report names nothing beyond them: nine
    // refused or missing items give nine " — ".
    EXPECT_EQ(report.count(QStringLiteral(" \u2014 ")), reported) << report.toStdString();
    // The existing file under the long name keeps its 13 bytes.
    EXPECT_EQ(ReadFile(stick + "/" + tooLong), Bytes(kAlreadyThere, kAlreadyThere + 13));
    // Sources on the device stay encrypted; "Decrypt to" only copies.
    EXPECT_EQ(ReadFile(Device("sub/fine.txt")), EncryptedFixture());
}

// One Decrypt fails three ways (a foreign file, a file gone after listing, a foreign file inside a
// folder), and all three go into one report while the rest of the job finishes.
TEST_F(FileListTest, FailuresAreNamedWithTheirReasonInOneMessageAtTheEnd)
{
    PutForeign(Device("foreign.txt"), Bytes(600, 'f'));
    PutEncrypted(Device("gone.txt"));
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    PutForeign(Device("Folder/inner.txt"), Bytes(700, 'i'));
    PutEncrypted(Device("Folder/fine.txt"));
    WriteText(Device("held.txt"), "held by another program");
    OpenMainWindow();
    // Gone after listing, so it can still be selected.
    ASSERT_EQ(::unlink(Device("gone.txt").c_str()), 0);

    Select({"foreign.txt", "gone.txt", "Folder"});
    QString decryptReport;
    Seam().Then(ReadReport(decryptReport));
    View().OnCommand(ID_DECRYPT);
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_TRUE(decryptReport.startsWith(QStringLiteral("These files could not be processed")))
        << decryptReport.toStdString();
    // Each failure has its own line: the path, " — ", then the reason in words.
    for (const auto& [file, reason] :
         {std::pair{"foreign.txt", kWrongPassword}, std::pair{"gone.txt", "the file no longer exists"},
          std::pair{"Folder/inner.txt", kWrongPassword}}) {
        EXPECT_TRUE(decryptReport.contains(QString::fromStdString(Device(file)) + QStringLiteral(" \u2014 ") +
                                           QString::fromUtf8(reason)))
            << file << "\n"
            << decryptReport.toStdString();
    }
    // The file that decrypted is not in the report.
    EXPECT_FALSE(decryptReport.contains(QString::fromStdString(Device("Folder/fine.txt"))));
    EXPECT_LT(Row("gone.txt"), 0) << "the row of a file gone goes";
    EXPECT_EQ(Cell("foreign.txt", Column::StatusColumn), QStringLiteral("Invalid password"));
    // The folder's good file was decrypted despite its sibling's failure.
    EXPECT_EQ(AccessOf(Device("Folder/fine.txt")), VAULTION_TYPE_NONE);

    // A file another opener holds is in use.
    QString heldReport;
    Seam().Then(ReadReport(heldReport));
    // Stops the test here if the helper hits a fatal assertion of its own.
    ASSERT_NO_FATAL_FAILURE(EncryptWhileHeld("held.txt"));
    EXPECT_TRUE(heldReport.contains(QString::fromStdString(Device("held.txt")) +
                                    QStringLiteral(" \u2014 the file is in use by another program")))
        << heldReport.toStdString();
    // The file held by another opener stays unencrypted.
    EXPECT_EQ(AccessOf(Device("held.txt")), VAULTION_TYPE_NONE);
}

// A device that stops taking one file's trailer past its first size, as one
// pulled half-way through it; the zeros that take the file's room where the
// file system cannot reserve it (exFAT) still go through.
class CPulledAtTheTrailer : public IVmTranslationFileObserver {
public:
    // Installs itself as the observer for CVmTranslationFile while it lives.
    CPulledAtTheTrailer(std::string path, LONGLONG size) : m_path(std::move(path)), m_size(size)
    {
        CVmTranslationFile::SetObserverForTest(this);
    }
    // Clears the observer, so writes after the object is gone are no longer refused.
    ~CPulledAtTheTrailer() override { CVmTranslationFile::SetObserverForTest(nullptr); }
    CPulledAtTheTrailer(const CPulledAtTheTrailer&) = delete;
    CPulledAtTheTrailer& operator=(const CPulledAtTheTrailer&) = delete;

    HRESULT OnCreate(const std::string&) override { return S_OK; }
    HRESULT OnWrite(const std::string& path, LONGLONG offset, const BYTE* data, DWORD count) override
    {
        // A write made only of zero bytes is let through even past the size; this is the
        // zero-filling the overview comment describes.
        const bool zeros = std::all_of(data, data + count, [](BYTE byte) { return byte == 0; });
        // Fails only writes to m_path that reach past m_size and carry non-zero data. With m_size
        // 65536, a 512-byte write at offset 65536 ends at 66048 > 65536 and fails; a write at
        // offset 0 passes.
        return path == m_path && offset + count > m_size && !zeros ? HRESULT_FROM_WIN32(ERROR_GEN_FAILURE) : S_OK;
    }
    HRESULT OnSetEnd(const std::string&, LONGLONG) override { return S_OK; }
    HRESULT OnFlush(const std::string&) override { return S_OK; }
    HRESULT OnRemove(const std::string&) override { return S_OK; }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }

private:
    // Only this path is ever refused.
    const std::string m_path;
    // Writes ending at or below this many bytes pass, so the body is written and the trailer is
    // refused.
    const LONGLONG m_size;
};

// A file whose work stopped half-way keeps its journal: the report names it
// under its own heading, never among the files left as they were, and the
// next look at it with the device back finishes the work.
TEST_F(FileListTest, AFileLeftHalfDoneIsReportedApartAndFinishedAtItsNextAccess)
{
    // A foreign file, so the report also has a line under the failed-files heading.
    PutForeign(Device("foreign.txt"), Bytes(600, 'f'));
    // 64 KiB of plaintext; the refusal begins at this size, where the trailer starts.
    const Bytes plain(64 * 1024, 'p');
    WriteFile(Device("big.bin"), plain);
    OpenMainWindow();
    Select({"big.bin", "foreign.txt"});
    QString report;
    {
        // The refusing observer lives only for this block, so the device is "back" for the
        // accesses after it.
        const CPulledAtTheTrailer pulled(Device("big.bin"), static_cast<LONGLONG>(plain.size()));
        Seam().Then(ReadReport(report));
        View().OnCommand(ID_ENCRYPT);
        // The scripted report dialog was consumed, so the report was shown.
        EXPECT_FALSE(Seam().ScriptsLeft());
        // The half-done work left its journal beside the file.
        EXPECT_TRUE(VmHasJournal(Device("big.bin")));
    }
    // Four lines expected: the failed heading, the foreign file, the half-done heading, then
    // big.bin.
    const QStringList lines = report.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << report.toStdString();
    EXPECT_EQ(lines[0], VmLoadString(IDS_FILES_FAILED));
    EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(Device("foreign.txt")))) << report.toStdString();
    EXPECT_EQ(lines[2], VmLoadString(IDS_FILES_HALF_DONE));
    EXPECT_TRUE(lines[3].startsWith(QString::fromStdString(Device("big.bin")) + QStringLiteral(" \u2014 ")))
        << report.toStdString();

    // This access, with the device back, finishes the encryption: the type reads as mobile and the
    // journal is gone.
    EXPECT_EQ(AccessOf(Device("big.bin")), VAULTION_TYPE_MOBILE);
    EXPECT_FALSE(VmHasJournal(Device("big.bin")));
    Select({"big.bin"});
    View().OnCommand(ID_DECRYPT);
    // Decrypting the finished file gives back the original 64 KiB.
    EXPECT_EQ(ReadFile(Device("big.bin")), plain);
}

// A device that refuses to remove one file, as a write-protected one does.
class CRemoveRefused : public IVmTranslationFileObserver {
public:
    // Installs itself as the observer for CVmTranslationFile while it lives.
    explicit CRemoveRefused(std::string path) : m_path(std::move(path))
    {
        CVmTranslationFile::SetObserverForTest(this);
    }
    ~CRemoveRefused() override { CVmTranslationFile::SetObserverForTest(nullptr); }
    CRemoveRefused(const CRemoveRefused&) = delete;
    CRemoveRefused& operator=(const CRemoveRefused&) = delete;

    HRESULT OnCreate(const std::string&) override { return S_OK; }
    HRESULT OnWrite(const std::string&, LONGLONG, const BYTE*, DWORD) override { return S_OK; }
    HRESULT OnSetEnd(const std::string&, LONGLONG) override { return S_OK; }
    HRESULT OnFlush(const std::string&) override { return S_OK; }
    HRESULT OnRemove(const std::string& path) override
    {
        // Only removal of this one path is refused with ERROR_ACCESS_DENIED; all other operations
        // pass.
        return path == m_path ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : S_OK;
    }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }

private:
    const std::string m_path;
};

// A file with a journal beside it that the command could not finish here
// is left as the command found it, and so is one whose journal never became
// whole: each stands among the files left as they were, with the reason in
// words, never under the heading of the files the next access finishes.
TEST_F(FileListTest, AJournalTheCommandCannotFinishIsReportedWithItsReasonAmongTheFilesAsTheyWere)
{
    // 256 KiB of plaintext for each row's file.
    const Bytes plain(256 * 1024, 'p');
    const struct {
        const char* name;
        // Lays the file and its journal; what it returns lives while the
        // command runs.
        std::function<std::shared_ptr<void>(const std::string& path)> put;
        const char* reason;
    } rows[] = {
        {"another file at the name",
         [&](const std::string& path) -> std::shared_ptr<void> {
             PutInterrupted(path, plain);
             WriteText(path, "another file since");
             return nullptr;
         },
         "the record of interrupted work beside it does not match this file"},
        {"another sector size",
         [&](const std::string& path) -> std::shared_ptr<void> {
             PutInterrupted(path, plain);
             // The sector size differs from the one the file was laid with; the null pointer's
             // deleter sets it back to 512 when the scope ends.
             vmplat::SetSectorSizeOverride(4096);
             return std::shared_ptr<void>(nullptr, [](void*) { vmplat::SetSectorSizeOverride(512); });
         },
         "it was left half done on a device with another sector size and can be finished only there"},
        {"another user's",
         [&](const std::string& path) -> std::shared_ptr<void> {
             PutInterrupted(path, plain, true);
             return nullptr;
         },
         "it was left half done by another user, and only that user's keys can finish it"},
        {"a torn journal the device keeps",
         [&](const std::string& path) -> std::shared_ptr<void> {
             // A plain file with a journal that holds only some text, so the journal was never
             // whole; the returned CRemoveRefused makes removing it fail.
             WriteFile(path, plain);
             WriteText(VmJournalPathFor(path), "journal");
             return std::make_shared<CRemoveRefused>(VmJournalPathFor(path));
         },
         "access denied: you may not change the file, or your password does not open it"},
        {"another instance at work",
         [&](const std::string& path) -> std::shared_ptr<void> {
             PutInterrupted(path, plain);
             // Opens both the file and its journal read-write and keeps them open while the
             // command runs.
             auto held = std::make_shared<std::pair<CVmTranslationFile, CVmTranslationFile>>();
             EXPECT_EQ(held->first.Open(path, CVmTranslationFile::Access::ReadWrite), S_OK);
             EXPECT_EQ(held->second.Open(VmJournalPathFor(path), CVmTranslationFile::Access::ReadWrite), S_OK);
             return held;
         },
         "another instance of this program is at work on it"},
    };
    OpenMainWindow();
    // Each row is laid, listed, selected and encrypted in turn; every row expects one failure line
    // and the file unchanged.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = std::string(row.name) + ".bin";
        const std::string path = Device(name);
        QString report;
        Bytes before;
        {
            // Whatever put returns lives to the end of this block, so overrides, observers and
            // open handles cover only the command.
            const std::shared_ptr<void> scope = row.put(path);
            before = ReadFile(path);
            // Relist so the newly laid file has a row to select.
            Relist();
            Select({name});
            Seam().Then(ReadReport(report));
            View().OnCommand(ID_ENCRYPT);
            EXPECT_FALSE(Seam().ScriptsLeft());
        }
        const QStringList lines = report.split(QLatin1Char('\n'));
        // Only the failed heading and this file's line; none under the half-done heading.
        ASSERT_EQ(lines.size(), 2) << report.toStdString();
        EXPECT_EQ(lines[0].toStdString(), VmLoadString(IDS_FILES_FAILED).toStdString());
        EXPECT_EQ(lines[1].toStdString(), path + " \u2014 " + row.reason);
        // The file's bytes are exactly what they were before the command.
        EXPECT_EQ(ReadFile(path), before);
        // The journal is kept too.
        EXPECT_TRUE(VmHasJournal(path));
    }
}

// Another program that holds a file open for writing without any lock (a
// shell's `exec 3>>file`, an editor, a logger) would write behind the
// trailer: Encrypt and Decrypt refuse the file as in use, name it in the one
// message and leave it byte for byte; a file another program only reads is
// translated. The job reads once what processes hold open where no lease
// can tell (the table).
class HeldFileCommand : public FileListTest, public testing::WithParamInterface<vmplat::WriterCheckMode> {
protected:
    // The report of the command.
    QString RunWhileHeld(int command, const std::vector<std::string>& names, const std::string& written,
                         const std::string& read)
    {
        // The report dialog is scripted before the holders open the files, so it is ready when the
        // job ends.
        QString report;
        Seam().Then(ReadReport(report));
        {
            // The writer opens for append and the reader read-only; both stay open only for this
            // block, so the command runs while both are held.
            const vmtest::ChildHolder writer(Device(written), O_WRONLY | O_APPEND);
            const vmtest::ChildHolder reader(Device(read), O_RDONLY);
            // If either open failed the test could not show anything, so this is checked first.
            EXPECT_TRUE(writer.Held() && reader.Held());
            Select(names);
            View().OnCommand(command);
        }
        // The report dialog must have been shown and consumed.
        EXPECT_FALSE(Seam().ScriptsLeft());
        return report;
    }

    // Built from the test's parameter and kept for the fixture's lifetime, so each instantiation
    // runs under its own writer-check mode.
    const vmtest::WriterCheckWay m_way{GetParam()};
};

TEST_P(HeldFileCommand, AFileAnotherProgramWritesIsRefusedAndOneItReadsIsNot)
{
    WriteText(Device("appended.txt"), "a program appends to this");
    WriteText(Device("read.txt"), "a program reads this");
    OpenMainWindow();
    const Bytes appended = ReadFile(Device("appended.txt"));
    const QString inUse = QStringLiteral(" \u2014 the file is in use by another program");

    // Encrypt both: appended.txt is held for writing and read.txt is held read-only.
    QString report = RunWhileHeld(ID_ENCRYPT, {"appended.txt", "read.txt"}, "appended.txt", "read.txt");
    EXPECT_TRUE(report.contains(QString::fromStdString(Device("appended.txt")) + inUse)) << report.toStdString();
    EXPECT_FALSE(report.contains(QString::fromStdString(Device("read.txt")))) << report.toStdString();
    // The refused file is left byte for byte.
    EXPECT_EQ(ReadFile(Device("appended.txt")), appended);
    EXPECT_EQ(AccessOf(Device("appended.txt")), VAULTION_TYPE_NONE);
    // The file another program only reads was encrypted.
    EXPECT_NE(AccessOf(Device("read.txt")), VAULTION_TYPE_NONE);

    // Now the encrypted file is written by another program, and read.
    const Bytes encrypted = ReadFile(Device("read.txt"));
    // The roles swap: now the encrypted read.txt is the one held for writing, and Decrypt must
    // refuse it.
    report = RunWhileHeld(ID_DECRYPT, {"read.txt"}, "read.txt", "appended.txt");
    EXPECT_TRUE(report.contains(QString::fromStdString(Device("read.txt")) + inUse)) << report.toStdString();
    EXPECT_EQ(ReadFile(Device("read.txt")), encrypted);
    {
        // With only a reader holding it, Decrypt goes ahead.
        const vmtest::ChildHolder reader(Device("read.txt"), O_RDONLY);
        ASSERT_TRUE(reader.Held());
        Select({"read.txt"});
        View().OnCommand(ID_DECRYPT);
    }
    EXPECT_EQ(AccessOf(Device("read.txt")), VAULTION_TYPE_NONE);
    const std::string text = "a program reads this";
    // The original text is back after Decrypt.
    EXPECT_EQ(ReadFile(Device("read.txt")), Bytes(text.begin(), text.end()));
}

// Runs the suite once for each writer-check mode that WriterCheckWays yields, named by
// WriterCheckWayName.
INSTANTIATE_TEST_SUITE_P(Ways, HeldFileCommand, vmtest::WriterCheckWays(), vmtest::WriterCheckWayName);

// A foreign file selected directly and one inside a selected folder fail Encrypt with the same
// wrong-password line in the report.
TEST_F(FileListTest, AFileAndAFileInAFolderFailToEncryptAndAreReportedAlike)
{
    PutForeign(Device("foreign.txt"), Bytes(600, 'f'));
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    PutForeign(Device("Folder/inner.txt"), Bytes(700, 'i'));
    OpenMainWindow();
    Select({"foreign.txt", "Folder"});
    QString report;
    Seam().Then(ReadReport(report));
    View().OnCommand(ID_ENCRYPT);
    EXPECT_TRUE(Seam().Messages().empty());
    for (const char* file : {"foreign.txt", "Folder/inner.txt"}) {
        EXPECT_TRUE(report.contains(QString::fromStdString(Device(file)) + QStringLiteral(" \u2014 ") +
                                    QString::fromUtf8(kWrongPassword)))
            << file << "\n"
            << report.toStdString();
    }
}

// Encrypt uses the type current when the job starts: the type is switched to none during the job,
// yet every file is still encrypted as mobile.
TEST_F(FileListTest, EncryptKeepsTheTypeItStartedWithForFilesAndFolders)
{
    WriteText(Device("a.txt"), "first");
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    WriteText(Device("Folder/inner.txt"), "inner");
    OpenMainWindow();
    // The job starts with the mobile type.
    ASSERT_EQ(App().GetCurrentVaultionType(), VAULTION_TYPE_MOBILE);
    // In list order the folder's file comes first; once the worker has
    // begun it, the application's type says "plain", which encrypting with
    // would leave a.txt as it is.
    bool changed = false;
    // The hook runs on the worker for each file. std::exchange returns the old flag, so only the
    // first call, Folder/inner.txt, switches the type.
    CVmFileJob::SetWorkerHookForTest([&](const std::string&) {
        if (std::exchange(changed, true)) return;
        std::promise<void> set;
        QMetaObject::invokeMethod(
            &Frame(),
            [&] {
                // Switched on the UI thread while the worker waits; a.txt, still to come, must
                // ignore this.
                App().SetCurrentVaultionType(VAULTION_TYPE_NONE);
                set.set_value();
            },
            Qt::QueuedConnection);
        // The worker blocks until the switch is done, so it is certain to happen before a.txt.
        set.get_future().wait();
    });
    Select({"a.txt", "Folder"});
    View().OnCommand(ID_ENCRYPT);
    ASSERT_TRUE(changed);
    // Both files are mobile-encrypted, so the type was taken once at the start.
    for (const char* file : {"a.txt", "Folder/inner.txt"})
        EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_MOBILE) << file;
    EXPECT_EQ(Cell("a.txt", Column::EncryptionColumn), QStringLiteral("M"));
}

// VmFailureReason turns a failure code, plus an optional cause from the file's state, into the
// words a report shows.
TEST_F(FileListTest, FailureReasonsAreWordsForTheCodesAUserCanActOn)
{
    const struct {
        HRESULT code;
        std::optional<VmFileCause> cause;
        const char* text;
    } rows[] = {
        {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), std::nullopt, "the file is in use by another program"},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), std::nullopt, kGone},
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), std::nullopt,
         "access denied: you may not change the file, or your password does not open it"},
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), VmFileCause::Plain,
         "access denied: you may not change the file, or your password does not open it"},
        // The file's state names the cause the code leaves open.
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), VmFileCause::NoKey, kWrongPassword},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), std::nullopt, "the disk is full"},
        // What the destination's device says of a name and a size.
        {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), std::nullopt, kNameRefused},
        {vmplat::HResultFromErrno(ENAMETOOLONG), std::nullopt, "the name is too long for this device"},
        {vmplat::HResultFromErrno(EFBIG), std::nullopt, "the file is too large for this device"},
        {vmplat::HResultFromErrno(ENOSPC), std::nullopt, "the disk is full"},
        // A name exFAT cannot store, and one a case-blind device takes for
        // an item already copied.
        {HRESULT_FROM_WIN32(vmplat::Win32ErrorFromCreateErrno(EILSEQ, "/tmp/bad\xff.txt")), std::nullopt, kNameRefused},
        {vmplat::HResultFromErrno(EEXIST), std::nullopt,
         "an item of that name is already there: the device does not tell upper from lower case in names"},
        {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), std::nullopt,
         "an item of that name is already there: the device does not tell upper from lower case in names"},
        {VM_E_NOT_FOUND, std::nullopt, kWrongPassword},
        {VM_E_SECTOR_SIZE, std::nullopt, "error 0x8023012B"},
    };
    // The code and optional cause must give exactly the row's words. ACCESS_DENIED with cause
    // Plain or no cause gives the general text, and NoKey narrows it to the wrong password; a code
    // with no words of its own comes out as "error" plus its hex form, as the VM_E_SECTOR_SIZE row
    // shows.
    for (const auto& row : rows)
        EXPECT_EQ(VmFailureReason(row.code, row.cause), QString::fromUtf8(row.text)) << row.text;
}

TEST_F(FileListTest, AFolderIsNeverDecryptedIntoItself)
{
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Device("Folder/Sub").c_str(), 0755), 0);
    PutEncrypted(Device("Folder/x.txt"));
    OpenMainWindow();
    Select({"Folder"});
    // The destination lies inside the selected folder.
    Seam().Then(PickFolder(Device("Folder/Sub")));
    View().OnCommand(ID_DECRYPT_TO);
    // Exactly one message: the refusal.
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_TRUE(Seam().Messages()[0].text.startsWith(QStringLiteral("A folder cannot be decrypted into itself")));
    // Refused before any copying, so nothing is created and the source stays encrypted.
    EXPECT_FALSE(Exists(Device("Folder/Sub/Folder")));
    EXPECT_EQ(ReadFile(Device("Folder/x.txt")), EncryptedFixture());
}

// Under flags 0x03, "Decrypt to" is refused for a destination on another drive, for a file or a
// folder, with the drive-disabled message, and allowed on the same drive.
TEST_F(FileListTest, SameDriveOnlyRefusesAnotherDriveForFilesAndFolders)
{
    vmtest::TestSysfsRoots roots;
    // Paths are made under the roots the test sets up; /data/stick and /media/card stand for
    // different drives, /data for the stick's own.
    const std::string device = roots.Under("/data/stick");
    const std::string other = roots.Under("/media/card");
    ASSERT_EQ(::mkdir(device.c_str(), 0755), 0);
    PutEncrypted(device + "/a.txt");
    ASSERT_EQ(::mkdir((device + "/Folder").c_str(), 0755), 0);
    PutEncrypted(device + "/Folder/x.txt");
    OpenMainWindow();
    // Set after the window opens, so it governs the commands below.
    Doc().SetPermissionFlags(0x03);
    View().NavigateTo(device);

    for (const char* item : {"a.txt", "Folder"}) {
        SCOPED_TRACE(item);
        Select({item});
        Seam().Then(PickFolder(other));
        View().OnCommand(ID_DECRYPT_TO);
        ASSERT_FALSE(Seam().Messages().empty());
        // Each refusal adds the drive-disabled message and copies nothing.
        EXPECT_EQ(Seam().Messages().back().text, VmLoadString(IDS_DRIVE_DISABLED));
        EXPECT_FALSE(Exists(other + "/" + item));
    }
    // The same drive is allowed.
    Select({"a.txt"});
    // /data is on the same drive as the stick, so the copy goes ahead.
    Seam().Then(PickFolder(roots.Under("/data")));
    View().OnCommand(ID_DECRYPT_TO);
    EXPECT_EQ(ReadFile(roots.Under("/data/a.txt")), PlainFixture());
    // Still two messages: one per refused item, none for the allowed copy.
    EXPECT_EQ(Seam().Messages().size(), 2u);
}

TEST_F(FileListTest, TheSettingsDialogShowsWithoutKeySets)
{
    OpenMainWindow();
    // The logged-in mobile key alone: no main type to choose.
    App().UpdateAllowedVaultionTypes(0x1A);
    ASSERT_EQ(App().GetAllowedVaultionTypes(), VAULTION_TYPE_MOBILE);
    App().SetCurrentVaultionType(0x0A);
    // Cancel returns VM_E_CANCELLED and leaves the current type as set.
    Seam().Then(PressButton(IDCANCEL));
    EXPECT_EQ(Frame().ShowSettingsDialog(), VM_E_CANCELLED);
    EXPECT_EQ(App().GetCurrentVaultionType(), 0x0Au);

    Seam().Then([](QDialog& dialog) {
        // With one allowed type, the radio button named "1003" is disabled.
        EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("1003"))->isEnabled());
        Click(dialog, IDOK);
    });
    EXPECT_EQ(Frame().ShowSettingsDialog(), S_OK);
    // Both runs opened CSettingsDlg, in order.
    EXPECT_EQ(Seam().DialogsRun(), (QStringList{QStringLiteral("CSettingsDlg"), QStringLiteral("CSettingsDlg")}));
}

}  // namespace
