// covers work in a folder of a live session's home, an overlay of a tmpfs
// over a folder of another file system mounted without xino, where a folder,
// a file written there and a file of the lower layer each tell a device
// number of their own, as in any other folder: "Decrypt to" of files and of
// a folder into it decrypts every copy, and the close deletes the untouched
// copies without a word and the copied folder holding nothing else, and
// names an edited copy, and the folder holding it, as changed; the Open's
// temporary copies in a private folder there go at close the same way; and
// Encrypt and Decrypt in place of files and folders there, of the lower layer
// or made in the session, work without a failure and what was decrypted is
// encrypted again at close.
#include "FileListTestSupport.h"
#include "StickTestSupport.h"

#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFailureReportDlg.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "tests/support/TestOverlayFolder.h"

#include <QApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;

// Named, as the unity build puts other tests' helpers beside these.
namespace overlaytests {
namespace {

std::string FileName(int number)
{
    const std::string digits = std::to_string(number);
    return "file" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits + ".txt";
}

// A live session's home: the overlay of a tmpfs over the folder `lower`,
// whose contents by then are its lower layer's, mounted on `folder`, made
// here, where only this test sees it. The test's thread, and the workers it
// starts, work inside while it lives.
class LiveHome {
public:
    LiveHome(const std::string& lower, const std::string& folder) : m_outside(ThreadsNamespace())
    {
        if (::mkdir(folder.c_str(), 0755) != 0) {
            m_unready = "no folder to mount on";
            return;
        }
        m_overlay.emplace(lower, folder);
        if (!m_overlay->Ready()) {
            m_unready = m_overlay->Reason();
            return;
        }
        m_inside.emplace(*m_overlay);
        if (!m_inside->Entered()) m_unready = "the overlay's mount cannot be entered";
    }

    ~LiveHome()
    {
        m_inside.reset();
        // Else the next home's holder would be forked in this one's
        // namespace, and see its mounts.
        EXPECT_EQ(ThreadsNamespace(), m_outside) << "the test's thread is still inside the home";
    }
    LiveHome(const LiveHome&) = delete;
    LiveHome& operator=(const LiveHome&) = delete;

    // Why the home is not there; empty once it is.
    const std::string& Unready() const { return m_unready; }
    const std::string& Folder() const { return m_overlay->Folder(); }
    std::string Path(const std::string& relative) const { return m_overlay->Path(relative); }

private:
    // The mount namespace the calling thread is in.
    static ino_t ThreadsNamespace()
    {
        struct stat ns {};
        return ::stat("/proc/thread-self/ns/mnt", &ns) == 0 ? ns.st_ino : 0;
    }

    ino_t m_outside;
    std::string m_unready;
    std::optional<vmtest::OverlayFolder> m_overlay;
    std::optional<vmtest::OverlayFolder::ThreadInside> m_inside;
};

// While it lives, every report at the end of a file command or of the close
// is read, its text kept, and closed, however many come. Every other dialog
// is answered by `answer`, however many come, and counted; without one, it
// goes on to the test's scripts, as messages do.
class ReportsRead : public CVmDialogSeam {
public:
    explicit ReportsRead(ScriptedSeam::DialogScript answer = nullptr)
        : m_answer(std::move(answer)), m_previous(CVmDialogSeam::Install(this))
    {}
    ~ReportsRead() override { CVmDialogSeam::Install(m_previous); }
    ReportsRead(const ReportsRead&) = delete;
    ReportsRead& operator=(const ReportsRead&) = delete;

    int ShowMessage(QWidget* parent, const VmMessage& message) override
    {
        return m_previous->ShowMessage(parent, message);
    }
    int RunModal(QDialog& dialog) override
    {
        auto* report = qobject_cast<CVmFailureReportDlg*>(&dialog);
        if (report == nullptr && !m_answer) return m_previous->RunModal(dialog);
        dialog.show();
        QApplication::processEvents();
        if (report != nullptr) {
            texts.push_back(report->GetText().toStdString());
            Click(dialog, IDOK);
        } else {
            ++answered;
            m_answer(dialog);
        }
        return dialog.result();
    }
    QAction* RunMenu(QMenu& menu, const QPoint& at) override { return m_previous->RunMenu(menu, at); }

    std::vector<std::string> texts;
    int answered = 0;

private:
    ScriptedSeam::DialogScript m_answer;
    CVmDialogSeam* m_previous;
};

// A report naming the lines under the heading.
std::string Report(UINT heading, const std::vector<std::string>& lines)
{
    std::string text = VmLoadString(heading).toStdString();
    for (const std::string& line : lines) text += "\n" + line;
    return text;
}

// The kernel lets go of every entry nothing holds: on the overlay, a folder
// nothing holds tells another inode number from then on.
void DropTheKernelsEntries()
{
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "2", 1), 1);
    ::close(fd);
}

const BYTE kEdit[] = {',', ' ', 'e', 'd', 'i', 't', 'e', 'd'};

class OverlayFolderTest : public FileListTest {
protected:
    OverlayFolderTest() { OpenMainWindow(); }

    // Those of the files that are not in clear with the fixture's plain
    // bytes.
    static std::vector<std::string> NotInClear(const std::vector<std::string>& files)
    {
        std::vector<std::string> left;
        for (const std::string& file : files)
            if (AccessOf(file) != VAULTION_TYPE_NONE || ReadFile(file) != PlainFixture()) left.push_back(file);
        return left;
    }
    // Those of the files that are not encrypted.
    static std::vector<std::string> NotEncrypted(const std::vector<std::string>& files)
    {
        std::vector<std::string> left;
        for (const std::string& file : files)
            if (AccessOf(file) == VAULTION_TYPE_NONE) left.push_back(file);
        return left;
    }
    // The fixture's plain bytes as the user's edit leaves them.
    static Bytes Edited()
    {
        Bytes bytes = PlainFixture();
        bytes.insert(bytes.end(), std::begin(kEdit), std::end(kEdit));
        return bytes;
    }

    // The program forgets what it recorded at or below the folder, so that
    // what one case left does not reach the next.
    void ForgetAt(const std::string& folder)
    {
        const CVmItemPath item(folder);
        for (CVpmUnencryptedFileHolder* files :
             {&Doc().GetDecryptedOnDevice(), &Doc().GetDecryptedToComputer(), &Doc().GetTemporaryCopies()})
            files->Forget(item);
        Doc().GetCopiedFolders().Forget(item);
        Doc().GetDecryptedFolders().Forget(item);
    }
};

// Where the copies go: a disk's folder, for comparison; a folder of the
// home's lower layer, as the folders a live image brings; one made in the
// session; the home itself.
enum class Place { Disk, LowerFolder, MadeFolder, Home };

// "Decrypt to" from the computer's disk into the home, of single files and a
// folder holding a subfolder, leaves every copy in clear. The close deletes
// the untouched copies without a word, and the copied folder while it holds
// nothing else; an edited copy stays, named as changed, and so does the
// folder holding it, named after its copies: as onto another disk, whose
// rows show what the home's must.
TEST_F(OverlayFolderTest, DecryptToIntoTheHomeDecryptsEveryCopyAndTheCloseDeletesTheUntouchedOnesWithoutAWord)
{
    constexpr int kFiles = 20;
    // The single copy and the copy in the copied folder the user edits.
    constexpr int kEditedFile = 3;
    const struct {
        const char* name;
        Place place;
        bool edited;
        // The close asks first, answered "Delete all decrypted files" and
        // Yes; else it deletes without a question.
        bool asked;
        // The kernel lets go of the folders' entries before the close.
        bool dropped;
    } rows[] = {
        {"onto another disk", Place::Disk, false, false, false},
        {"onto another disk, copies edited", Place::Disk, true, false, false},
        {"into a folder of the lower layer", Place::LowerFolder, false, false, false},
        {"into a folder of the lower layer, copies edited", Place::LowerFolder, true, false, false},
        {"into a folder made there, asked", Place::MadeFolder, false, true, false},
        {"into a folder made there, copies edited, asked", Place::MadeFolder, true, true, false},
        {"into the home itself, copies edited", Place::Home, true, false, false},
        {"into a folder of the lower layer, entries dropped", Place::LowerFolder, false, false, true},
        {"into a folder made there, copies edited, entries dropped", Place::MadeFolder, true, false, true},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string n = std::to_string(++number);
        const std::string from = Device("from " + n);
        for (const std::string& folder : {from, from + "/Notes", from + "/Notes/Sub"})
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        std::vector<std::string> selected;
        for (int file = 1; file <= kFiles; ++file) {
            selected.push_back(FileName(file));
            PutEncrypted(from + "/" + selected.back());
        }
        const std::vector<std::string> inFolder{"Notes/a.txt", "Notes/b.txt", "Notes/Sub/c.txt"};
        for (const std::string& file : inFolder) PutEncrypted(from + "/" + file);
        selected.push_back("Notes");

        std::optional<LiveHome> home;
        std::optional<Stick> disk;
        std::string target;
        if (row.place == Place::Disk) {
            disk.emplace(StickKind::Ext4WithBirthTimes, Elsewhere("disk " + n), Elsewhere("disk " + n + ".img"));
            if (!disk->Unready().empty()) GTEST_SKIP() << disk->Unready();
            target = disk->Path();
        } else {
            const std::string lower = Elsewhere("lower " + n);
            for (const std::string& folder : {lower, lower + "/Documents"}) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            home.emplace(lower, Elsewhere("home " + n));
            if (!home->Unready().empty()) GTEST_SKIP() << home->Unready();
            target = row.place == Place::LowerFolder  ? home->Path("Documents")
                     : row.place == Place::MadeFolder ? home->Path("Made")
                                                      : home->Folder();
            if (row.place == Place::MadeFolder) {
                ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
            }
        }

        View().NavigateTo(from);
        Select(selected);
        Seam().Then(PickFolder(target));
        {
            ReportsRead reports;
            View().OnCommand(ID_DECRYPT_TO);
            EXPECT_EQ(reports.texts, std::vector<std::string>{});
        }
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        std::vector<std::string> singles;
        for (int file = 1; file <= kFiles; ++file) singles.push_back(target + "/" + FileName(file));
        std::vector<std::string> copies = singles;
        for (const std::string& file : inFolder) copies.push_back(target + "/" + file);
        EXPECT_EQ(NotInClear(copies), std::vector<std::string>{});

        const std::string copiedFolder = target + "/Notes";
        const std::string editedSingle = singles[kEditedFile - 1];
        const std::string editedInFolder = copiedFolder + "/a.txt";
        if (row.edited) {
            for (const std::string& copy : {editedSingle, editedInFolder})
                AppendText(copy, std::string(std::begin(kEdit), std::end(kEdit)));
        }
        if (row.dropped) DropTheKernelsEntries();

        Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies |
                            (row.asked ? CVaultionproMobileDoc::kCloseAskBeforeDeleting : 0));
        if (row.asked) Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_ALL_DECRYPTED));
        std::vector<std::string> closeReports;
        {
            ReportsRead reports;
            EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
            closeReports = reports.texts;
        }
        ASSERT_FALSE(Seam().ScriptsLeft());
        std::vector<std::string> expected;
        if (row.edited)
            expected.push_back(Report(IDS_COPIES_CHANGED, {editedSingle, editedInFolder, copiedFolder + "/"}));
        EXPECT_EQ(closeReports, expected);
        std::vector<std::string> left;
        for (const std::string& copy : copies)
            if (Exists(copy)) left.push_back(copy);
        if (Exists(copiedFolder + "/Sub")) left.push_back(copiedFolder + "/Sub");
        if (Exists(copiedFolder)) left.push_back(copiedFolder);
        EXPECT_EQ(left, (row.edited ? std::vector<std::string>{editedSingle, editedInFolder, copiedFolder}
                                    : std::vector<std::string>{}));
        if (row.edited) {
            EXPECT_TRUE(ReadFile(editedSingle) == Edited()) << editedSingle;
            EXPECT_TRUE(ReadFile(editedInFolder) == Edited()) << editedInFolder;
        }
        EXPECT_TRUE(Seam().Messages().empty());
        ForgetAt(target);
    }
}

// The Open's temporary copies go into a private folder the run makes under
// TMPDIR, here in the home: at close the untouched ones go without a word
// and the edited one stays, named as changed, as on the computer's disk.
TEST_F(OverlayFolderTest, TheOpensTemporaryCopiesInTheHomeGoAtCloseButTheEditedOne)
{
    constexpr int kFiles = 6;
    constexpr int kEdited = 2;
    const struct {
        const char* name;
        // Where TMPDIR points.
        Place place;
        // The close asks first, answered "Delete only temporary decrypted
        // files" and Yes; else it deletes without a question.
        bool asked;
        bool dropped;
    } rows[] = {
        {"a folder of the computer's disk", Place::Disk, false, false},
        {"a folder of the lower layer", Place::LowerFolder, false, false},
        {"a folder made there, asked", Place::MadeFolder, true, false},
        {"the home itself", Place::Home, false, false},
        {"a folder of the lower layer, entries dropped", Place::LowerFolder, false, true},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string n = std::to_string(++number);
        const std::string from = Device("open " + n);
        ASSERT_EQ(::mkdir(from.c_str(), 0755), 0);
        std::vector<std::string> names;
        for (int file = 1; file <= kFiles; ++file) {
            names.push_back(FileName(file));
            PutEncrypted(from + "/" + names.back());
        }
        std::optional<LiveHome> home;
        std::string temp = Elsewhere("tmp " + n);
        if (row.place != Place::Disk) {
            const std::string lower = Elsewhere("lower " + n);
            for (const std::string& folder : {lower, lower + "/tmp"}) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            home.emplace(lower, Elsewhere("home " + n));
            if (!home->Unready().empty()) GTEST_SKIP() << home->Unready();
            temp = row.place == Place::LowerFolder  ? home->Path("tmp")
                   : row.place == Place::MadeFolder ? home->Path("made tmp")
                                                    : home->Folder();
        }
        if (row.place == Place::Disk || row.place == Place::MadeFolder) {
            ASSERT_EQ(::mkdir(temp.c_str(), 0755), 0);
        }
        const vmtest::ScopedEnv tmpDir("TMPDIR", temp.c_str());
        // A run of its own, which makes its private folder there at the
        // first copy.
        OpenMainWindow();
        Doc().SetPermissionFlags(0x07);
        View().NavigateTo(from);
        for (const std::string& name : names) {
            // The warning that the copy goes into the run's own folder.
            Seam().Then([](QDialog& warning) { Click(warning, IDOK); });
            ASSERT_TRUE(List().OpenItem(Row(name), QStringLiteral("open"))) << name;
        }
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        const std::vector<std::string> copies = Opened().opened;
        Opened().opened.clear();
        ASSERT_EQ(copies.size(), names.size());
        for (const std::string& copy : copies) EXPECT_EQ(copy.rfind(temp + "/", 0), 0u) << copy;
        EXPECT_EQ(NotInClear(copies), std::vector<std::string>{});
        const std::string edited = copies[kEdited - 1];
        AppendText(edited, std::string(std::begin(kEdit), std::end(kEdit)));
        if (row.dropped) DropTheKernelsEntries();

        Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies |
                            (row.asked ? CVaultionproMobileDoc::kCloseAskBeforeDeleting : 0));
        if (row.asked) Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_TEMPORARY_ONLY));
        std::vector<std::string> closeReports;
        {
            ReportsRead reports;
            EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
            closeReports = reports.texts;
        }
        ASSERT_FALSE(Seam().ScriptsLeft());
        EXPECT_EQ(closeReports, std::vector<std::string>{Report(IDS_COPIES_CHANGED, {edited})});
        std::vector<std::string> left;
        for (const std::string& copy : copies)
            if (Exists(copy)) left.push_back(copy);
        EXPECT_EQ(left, std::vector<std::string>{edited});
        EXPECT_TRUE(ReadFile(edited) == Edited()) << edited;
        EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
        EXPECT_TRUE(Seam().Messages().empty());
        ForgetAt(temp);
    }
}

// Encrypt and Decrypt in place work in the home as anywhere, on files made
// in the session and on files of the lower layer, which the first write
// copies up to the tmpfs, and on folders of either: no failure is named, and
// what was decrypted is encrypted again at close, answered "Yes for all".
TEST_F(OverlayFolderTest, EncryptAndDecryptInPlaceWorkInTheHomeAndTheCloseEncryptsAgainWhatWasDecrypted)
{
    constexpr int kFiles = 4;
    // Where the files lie: in a folder of the computer's disk, for
    // comparison; in the home, made in the session; in its lower layer.
    enum class Lying { OnDisk, MadeThere, LowerLayer };
    const struct {
        const char* name;
        Lying lying;
        // The folder is selected, else its files.
        bool folder;
        // The files are encrypted to begin with; else they are in clear, and
        // are encrypted first.
        bool encrypted;
        bool dropped;
    } rows[] = {
        {"files on the computer's disk, encrypted", Lying::OnDisk, false, true, false},
        {"a folder on the computer's disk, in clear", Lying::OnDisk, true, false, false},
        {"files made there, encrypted", Lying::MadeThere, false, true, false},
        {"a folder made there, in clear", Lying::MadeThere, true, false, false},
        {"files of the lower layer, encrypted", Lying::LowerLayer, false, true, false},
        {"files of the lower layer, in clear", Lying::LowerLayer, false, false, false},
        {"a folder of the lower layer, encrypted", Lying::LowerLayer, true, true, false},
        {"a folder of the lower layer, in clear, entries dropped", Lying::LowerLayer, true, false, true},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string n = std::to_string(++number);
        // The files, in "Docs" and, for a folder, its "Sub" too.
        std::vector<std::string> names;
        for (int file = 1; file <= kFiles; ++file) names.push_back(FileName(file));
        std::vector<std::string> relative;
        for (const std::string& name : names) relative.push_back("Docs/" + name);
        if (row.folder) relative.push_back("Docs/Sub/inner.txt");
        const auto put = [&](const std::string& root) {
            for (const char* folder : {"/Docs", "/Docs/Sub"}) ASSERT_EQ(::mkdir((root + folder).c_str(), 0755), 0);
            for (const std::string& file : relative) {
                if (row.encrypted) {
                    PutEncrypted(root + "/" + file);
                } else {
                    WriteFile(root + "/" + file, PlainFixture());
                }
            }
        };
        const std::string lower = Elsewhere("lower " + n);
        ASSERT_EQ(::mkdir(lower.c_str(), 0755), 0);
        std::optional<LiveHome> home;
        std::string root = Elsewhere("disk " + n);
        if (row.lying == Lying::OnDisk) {
            ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
            put(root);
        } else {
            if (row.lying == Lying::LowerLayer) put(lower);
            home.emplace(lower, Elsewhere("home " + n));
            if (!home->Unready().empty()) GTEST_SKIP() << home->Unready();
            root = home->Folder();
            if (row.lying == Lying::MadeThere) put(root);
        }
        std::vector<std::string> files;
        for (const std::string& file : relative) files.push_back(root + "/" + file);

        const auto run = [&](UINT command) {
            View().NavigateTo(row.folder ? root : root + "/Docs");
            Select(row.folder ? std::vector<std::string>{"Docs"} : names);
            ReportsRead reports;
            View().OnCommand(command);
            EXPECT_EQ(reports.texts, std::vector<std::string>{}) << (command == ID_ENCRYPT ? "Encrypt" : "Decrypt");
        };
        if (!row.encrypted) {
            run(ID_ENCRYPT);
            EXPECT_EQ(NotEncrypted(files), std::vector<std::string>{});
        }
        run(ID_DECRYPT);
        EXPECT_EQ(NotInClear(files), std::vector<std::string>{});
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        if (row.dropped) DropTheKernelsEntries();

        // The offer's first question, answered "Yes for all", is the last.
        Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseChecks | CVaultionproMobileDoc::kCloseOfferDecrypted);
        {
            ReportsRead reports(Answer(static_cast<int>(IDS_YES_FOR_ALL)));
            EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
            EXPECT_EQ(reports.answered, 1);
            EXPECT_EQ(reports.texts, std::vector<std::string>{});
        }
        EXPECT_EQ(NotEncrypted(files), std::vector<std::string>{});
        EXPECT_TRUE(Seam().Messages().empty());
        ForgetAt(root);
    }
}

}  // namespace
}  // namespace overlaytests
