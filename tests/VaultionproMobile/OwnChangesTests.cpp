// covers the close of what "Decrypt to" made on a stick that tells no birth
// time (the FAT-like FUSE file system, and ext4 made with 128-byte inodes on
// a loop device): a copy counts as the program's as its own decryption's
// last write left it, so one the user edits while the job still decrypts the
// rest, or the moment its journal goes, is kept and named, and so is one
// whose decryption failed for the user's write; what the program itself
// does in its copied folder (a new copy, a rename, an encryption and a move
// to the trash) leaves the folder the program's, and so does a lock file
// another program makes there and takes away again between two of the
// close's questions: the folder goes at close without a word, while one that
// holds a file of the user's, or no longer any copy the program put there,
// is kept and named; a close that nobody watches begun during the close's
// questions still deletes the folder; a copy moved out of a folder the close
// deletes is named as not found. On every kind of stick, ext4 and ext2 with
// their default inodes, which tell birth times, as well: a copy another
// program changed after its own decryption (appended to, four bytes written
// over in the same second, saved over), holds open for writing or gave a
// second name stays and is named; a side file another program makes in a
// copied folder and takes away again (a lock file, an editor's swap file),
// while the command works elsewhere or after it, leaves the folder to go
// without a word, unless the user's own file stays beside it; a copy another
// program only reads goes, and a folder that only what the driver keeps of it
// keeps is named with that reason; a copy moved out whose name the program
// took again is named as not found; a copy put into a copied folder goes with
// it, and so does a copy away from its name the moment it was recorded.
#include "FileListTestSupport.h"
#include "StickTestSupport.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestClockTick.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestLoopExt4Folder.h"
#include "tests/support/TestScopedEnv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

using namespace apptest;

namespace {

class OwnChangesTest : public FileListTest, public ::testing::WithParamInterface<StickKind> {
protected:
    OwnChangesTest()
    {
        EXPECT_EQ(::mkdir(m_dataHome.c_str(), 0700), 0);
        EXPECT_EQ(::mkdir(Device("Docs").c_str(), 0700), 0);
        EXPECT_EQ(::mkdir(Device("Docs/sub").c_str(), 0700), 0);
        for (const char* file : {"Docs/a.txt", "Docs/b.txt", "Docs/sub/c.txt", "single.txt"})
            PutEncrypted(Device(file));
        OpenMainWindow();
    }
    ~OwnChangesTest() override
    {
        // The list lets go of the stick before it goes.
        View().NavigateTo(Device());
    }

    // "Decrypt to" of the device's item into the folder, with the script of
    // the dialog it shows at its end, where it shows one.
    void DecryptTo(const std::string& item, const std::string& folder, ScriptedSeam::DialogScript atEnd = nullptr,
                   const std::string& from = std::string())
    {
        View().NavigateTo(from.empty() ? Device() : from);
        Select({item});
        Seam().Then(PickFolder(folder));
        if (atEnd) Seam().Then(std::move(atEnd));
        View().OnCommand(ID_DECRYPT_TO);
    }
    // Encrypt of the file in the folder, in the program.
    void EncryptInPlace(const std::string& folder, const std::string& name)
    {
        View().NavigateTo(folder);
        Select({name});
        View().OnCommand(ID_ENCRYPT);
        EXPECT_EQ(AccessOf(folder + "/" + name), VAULTION_TYPE_MOBILE);
    }
    // The close, deleting every decrypted copy; what its report of the
    // copies kept says.
    QString CloseDeletingAllCopies()
    {
        Doc().SetCloseFlags(CVaultionproMobileDoc::kDefaultCloseFlags);
        Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_ALL_DECRYPTED));
        QString report;
        Seam().Then(ReadReport(report));
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        EXPECT_FALSE(Seam().ScriptsLeft());
        return report;
    }
    // What the close's report says of the copies it kept, changed or
    // replaced, and of those it did not find where the program made them.
    static QString Named(const std::vector<std::string>& changed, const std::vector<std::string>& notFound = {})
    {
        QStringList lines;
        for (const auto& [paths, id] :
             {std::pair(&changed, IDS_COPIES_CHANGED), std::pair(&notFound, IDS_COPIES_NOT_FOUND)}) {
            if (paths->empty()) continue;
            lines.append(VmLoadString(id));
            for (const std::string& path : *paths) lines.append(QString::fromStdString(path));
        }
        return lines.join(QLatin1Char('\n'));
    }
    // What is left of a copied folder after the close: nothing where it
    // went, else "/" and the paths of what it still holds.
    static std::vector<std::string> LeftOf(const std::string& folder)
    {
        std::vector<std::string> left;
        if (!Exists(folder)) return left;
        left.push_back("/");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            left.push_back(entry.path().string().substr(folder.size() + 1));
        return left;
    }
    // The fixture's plain bytes with the user's line after them.
    static Bytes EditedByTheUser()
    {
        Bytes edited = PlainFixture();
        for (const char c : std::string(kUsersLine)) edited.push_back(static_cast<BYTE>(c));
        return edited;
    }
    static constexpr const char* kUsersLine = "\nthe user's line";
    static void AppendUsersLine(const std::string& path) { AppendText(path, kUsersLine); }

    Stick m_stick{GetParam(), Elsewhere("stick"), Elsewhere("stick.img")};

private:
    const std::string m_dataHome = Elsewhere("xdg-data");
    vmtest::ScopedEnv m_dataHomeEnv{"XDG_DATA_HOME", m_dataHome.c_str()};
};

// While it lives, the worker's path is that of the file it began last.
class WorkerPath {
public:
    WorkerPath()
    {
        CVmFileJob::SetWorkerHookForTest([this](const std::string& path) { m_path = path; });
    }
    ~WorkerPath() { CVmFileJob::SetWorkerHookForTest(nullptr); }
    WorkerPath(const WorkerPath&) = delete;
    WorkerPath& operator=(const WorkerPath&) = delete;

    // On the worker.
    const std::string& Get() const { return m_path; }

private:
    std::string m_path;
};

// The user appends a line to the first copy once it reads plain, while the
// job still decrypts the rest (the worker held between two files): the edit
// is the user's. The close keeps and names that copy, and the folder that
// holds it, and deletes the untouched copies without a word. The job's steps
// come a while apart (the second file's copy, and the decryptions), so that
// each folder must follow every copy made in it and every decryption there.
TEST_P(OwnChangesTest, ACopyEditedWhileItsFolderIsStillDecryptedIsKeptAndNamed)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string copy = m_stick.Path("Docs");
    std::vector<std::string> begun;
    CVmFileJob::SetWorkerHookForTest([&](const std::string& path) {
        if (path == Device("Docs/b.txt") || path == copy + "/a.txt") m_stick.Later();
        if (!VmIsAtOrBelow(path, copy)) return;
        begun.push_back(path);
        if (begun.size() == 2) AppendUsersLine(begun.front());
    });
    DecryptTo("Docs", m_stick.Path());
    CVmFileJob::SetWorkerHookForTest(nullptr);
    ASSERT_EQ(begun, (std::vector<std::string>{copy + "/a.txt", copy + "/b.txt", copy + "/sub/c.txt"}));
    const Bytes edited = EditedByTheUser();
    ASSERT_EQ(ReadFile(copy + "/a.txt"), edited);
    ASSERT_EQ(ReadFile(copy + "/b.txt"), PlainFixture());

    EXPECT_EQ(CloseDeletingAllCopies().toStdString(), Named({copy + "/a.txt", copy + "/"}).toStdString());
    EXPECT_EQ(ReadFile(copy + "/a.txt"), edited);
    for (const char* gone : {"b.txt", "sub/c.txt", "sub"}) EXPECT_FALSE(Exists(copy + "/" + gone)) << gone;
    EXPECT_TRUE(Seam().Messages().empty());
}

// The user appends a line to a copy the moment its journal is gone, which
// on a stick takes the folder's flush, while the decryption has not yet
// returned: the program's own write ended before, so the edit is the
// user's. Each copy so edited, in a copied folder or alone, is kept and
// named, with the folder that holds it; the untouched copy goes without a
// word.
TEST_P(OwnChangesTest, AnEditTheMomentACopysJournalGoesIsTheUsers)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string copy = m_stick.Path("Docs");
    const std::string single = m_stick.Path("single.txt");
    {
        const WorkerPath decrypting;
        const AtJournalSteps edit([&](VmJournalStep step, DWORD) {
            if (step != VmJournalStep::JournalRemoved || decrypting.Get() == copy + "/b.txt") return;
            // A file's own "Decrypt to" begins with its source.
            const std::string edited = decrypting.Get() == Device("single.txt") ? single : decrypting.Get();
            AppendUsersLine(edited);
        });
        DecryptTo("Docs", m_stick.Path());
        DecryptTo("single.txt", m_stick.Path());
    }
    for (const std::string& edited : {copy + "/a.txt", copy + "/sub/c.txt", single})
        ASSERT_EQ(ReadFile(edited), EditedByTheUser()) << edited;
    ASSERT_EQ(ReadFile(copy + "/b.txt"), PlainFixture());

    EXPECT_EQ(CloseDeletingAllCopies().toStdString(),
              Named({single, copy + "/sub/c.txt", copy + "/a.txt", copy + "/"}).toStdString());
    for (const std::string& edited : {copy + "/a.txt", copy + "/sub/c.txt", single})
        EXPECT_EQ(ReadFile(edited), EditedByTheUser()) << edited;
    EXPECT_FALSE(Exists(copy + "/b.txt"));
    EXPECT_TRUE(Seam().Messages().empty());
}

// The user appends to a copy between two chunks of its decryption, in a
// copied folder and alone: the decryption stops as changed by another
// program, its journal left beside the copy, and the job names the file. A
// copy whose decryption failed is not the program's: it stays with the
// user's line, and the close keeps and names it, and its folder, which holds
// the journal; the other copy goes.
TEST_P(OwnChangesTest, ACopyWrittenToDuringItsOwnDecryptionIsKeptAndNamed)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    constexpr DWORD kChunk = 64 * 1024;
    Bytes plain(3 * kChunk + 100);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(::mkdir(Device("Big").c_str(), 0700), 0);
    PutEncrypted(Device("Big/big.bin"), plain);
    PutEncrypted(Device("Big/small.txt"));
    PutEncrypted(Device("alone.bin"), plain);
    const std::string copy = m_stick.Path("Big");
    const std::string alone = m_stick.Path("alone.bin");
    QString failed;
    QString failedAlone;
    {
        const WorkerPath decrypting;
        CVmTranslationJournal::SetChunkSizeForTest(kChunk);
        const AtJournalSteps write([&](VmJournalStep step, DWORD index) {
            if (step != VmJournalStep::ChunkWritten || index != 0) return;
            // A file's own "Decrypt to" begins with its source.
            if (decrypting.Get() == copy + "/big.bin") AppendUsersLine(decrypting.Get());
            if (decrypting.Get() == Device("alone.bin")) AppendUsersLine(alone);
        });
        DecryptTo("Big", m_stick.Path(), ReadReport(failed));
        DecryptTo("alone.bin", m_stick.Path(), ReadReport(failedAlone));
        CVmTranslationJournal::SetChunkSizeForTest(0);
    }
    EXPECT_TRUE(failed.contains(QString::fromStdString(copy + "/big.bin"))) << failed.toStdString();
    EXPECT_TRUE(failedAlone.contains(QString::fromStdString(Device("alone.bin")))) << failedAlone.toStdString();
    std::map<std::string, Bytes> written;
    for (const std::string& path : {copy + "/big.bin", alone}) {
        ASSERT_TRUE(Exists(VmJournalPathFor(path))) << path;
        written[path] = ReadFile(path);
    }
    ASSERT_EQ(ReadFile(copy + "/small.txt"), PlainFixture());

    EXPECT_EQ(CloseDeletingAllCopies().toStdString(), Named({alone, copy + "/big.bin", copy + "/"}).toStdString());
    for (const auto& [path, bytes] : written) {
        EXPECT_EQ(ReadFile(path), bytes) << path;
        EXPECT_TRUE(Exists(VmJournalPathFor(path))) << path;
    }
    EXPECT_FALSE(Exists(copy + "/small.txt"));
    EXPECT_TRUE(Seam().Messages().empty());
}

// The user moves a copy out of its copied folder to a folder beside it: while
// the program writes a new copy into the folder ("Decrypt to" of a file
// there, later than the folder's copy), or where the file system keeps the
// folder's time too coarsely to tell the move. The folder's other copies are
// as the program left them, so it is still the program's, and goes; the copy
// missing from it is named as not found where the program made it. Nothing
// moved is touched.
TEST_P(OwnChangesTest, ACopyMovedOutOfItsCopiedFolderIsNamed)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string whileWritten = m_stick.Path("Docs");
    const std::string unseen = m_stick.Path("Docs (1)");
    for (int i = 0; i < 2; ++i) DecryptTo("Docs", m_stick.Path());
    for (const char* beside : {"moved", "moved unseen"}) ASSERT_EQ(::mkdir(m_stick.Path(beside).c_str(), 0755), 0);
    m_stick.Later();
    {
        const AtJournalSteps move([&](VmJournalStep step, DWORD) {
            if (step != VmJournalStep::JournalWritten) return;
            ASSERT_EQ(::rename((whileWritten + "/a.txt").c_str(), m_stick.Path("moved/a.txt").c_str()), 0);
        });
        DecryptTo("single.txt", whileWritten);
    }
    ASSERT_EQ(ReadFile(whileWritten + "/single.txt"), PlainFixture());
    struct stat folder {};
    ASSERT_EQ(::lstat(unseen.c_str(), &folder), 0);
    ASSERT_EQ(::rename((unseen + "/a.txt").c_str(), m_stick.Path("moved unseen/a.txt").c_str()), 0);
    const timespec times[2] = {folder.st_atim, folder.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, unseen.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    View().NavigateTo(Device());

    EXPECT_EQ(CloseDeletingAllCopies().toStdString(),
              Named({}, {whileWritten + "/a.txt", unseen + "/a.txt"}).toStdString());
    EXPECT_FALSE(Exists(whileWritten));
    EXPECT_FALSE(Exists(unseen));
    for (const char* moved : {"moved/a.txt", "moved unseen/a.txt"})
        EXPECT_EQ(ReadFile(m_stick.Path(moved)), PlainFixture()) << moved;
    EXPECT_TRUE(Seam().Messages().empty());
}

// Each copied folder is changed, a while after its copy, by the program
// alone, or by the user too: the program's own changes leave it the
// program's, a change of the user's before or after them does not. Each
// change of the program's in a folder comes later than the one before, so
// that each must be followed on its own.
TEST_P(OwnChangesTest, WhatTheProgramDoesInItsCopiedFolderLeavesTheFolderItsOwn)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const struct {
        const char* name;
        // The change, in the copy of "Docs".
        std::function<void(const std::string& copy)> change;
        // What stays of the copy at close ("/" for the folder itself), kept
        // and named.
        std::vector<std::string> left;
    } rows[] = {
        {"a second Decrypt to of a file into its subfolder",
         [this](const std::string& copy) {
             DecryptTo("single.txt", copy + "/sub");
             EXPECT_EQ(ReadFile(copy + "/sub/single.txt"), PlainFixture());
         },
         {}},
        {"a second Decrypt to of a folder into its subfolder",
         [this](const std::string& copy) {
             DecryptTo("Docs", copy + "/sub");
             EXPECT_EQ(ReadFile(copy + "/sub/Docs/sub/c.txt"), PlainFixture());
         },
         {}},
        {"a rename in the program",
         [this](const std::string& copy) {
             View().NavigateTo(copy);
             RenameWithF2("a.txt", QStringLiteral("renamed.txt"));
             EXPECT_TRUE(Exists(copy + "/renamed.txt"));
         },
         {}},
        {"an encryption in the program", [this](const std::string& copy) { EncryptInPlace(copy, "b.txt"); }, {}},
        {"an encryption, then a move to the trash, in the program",
         [this](const std::string& copy) {
             EncryptInPlace(copy, "b.txt");
             m_stick.Later();
             MoveToTrash({"b.txt"});
             EXPECT_FALSE(Exists(copy + "/b.txt"));
         },
         {}},
        {"a file of the user's after a rename in the program",
         [this](const std::string& copy) {
             View().NavigateTo(copy);
             RenameWithF2("a.txt", QStringLiteral("renamed.txt"));
             EXPECT_TRUE(Exists(copy + "/renamed.txt"));
             WriteText(copy + "/mine.txt", "the user's own");
         },
         {"/", "mine.txt"}},
        {"the user's own folder in its place, then a Decrypt to into it",
         [this](const std::string& copy) {
             std::filesystem::remove_all(copy);
             ASSERT_EQ(::mkdir(copy.c_str(), 0755), 0);
             DecryptTo("single.txt", copy);
             EXPECT_EQ(ReadFile(copy + "/single.txt"), PlainFixture());
         },
         {"/"}},
    };
    std::vector<std::string> copies;
    for (const auto& row : rows) {
        copies.push_back(m_stick.Path(copies.empty() ? "Docs" : "Docs (" + std::to_string(copies.size()) + ")"));
        DecryptTo("Docs", m_stick.Path());
        ASSERT_EQ(ReadFile(copies.back() + "/sub/c.txt"), PlainFixture()) << row.name;
    }
    m_stick.Later();
    std::vector<std::string> named;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        rows[i].change(copies[i]);
        if (!rows[i].left.empty()) named.push_back(copies[i] + "/");
    }
    ASSERT_TRUE(Seam().Messages().empty()) << Seam().MessageTexts().join(QLatin1Char('\n')).toStdString();
    View().NavigateTo(Device());

    // The close's own deletions come later still.
    m_stick.Later();
    EXPECT_EQ(CloseDeletingAllCopies().toStdString(), Named(named).toStdString());
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(LeftOf(copies[i]), rows[i].left) << rows[i].name;
    EXPECT_TRUE(Seam().Messages().empty());
}

// Two files decrypted with "Decrypt to" into a folder the program copied on
// the same stick are offered at close, and something is done in the folder
// between the two questions: nothing, a lock file another program makes
// there and takes away again, a file of the user's made there and kept, or
// the folder's own copy deleted. The re-encryptions are the program's own,
// and what another program made and took away again leaves nothing of
// anybody's, so those folders go without a word; one that holds a file of
// the user's, or that no copy the program put there is left in, is kept and
// named. The copies the program left as they were still go.
TEST_P(OwnChangesTest, WhatTheUserDoesInACopiedFolderBetweenTheClosesQuestionsIsTheUsers)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const struct {
        const char* name;
        // What is done in the copy, before the second question's answer.
        std::function<void(const std::string& copy)> between;
        // What stays of the copy ("/" for the folder itself, named).
        std::vector<std::string> left;
    } rows[] = {
        {"nothing", [](const std::string&) {}, {}},
        {"another program's lock file made and taken away",
         [this](const std::string& copy) {
             m_stick.Later();
             WriteText(copy + "/.~lock.a.txt#", "a lock");
             ASSERT_EQ(::unlink((copy + "/.~lock.a.txt#").c_str()), 0);
         },
         {}},
        {"a file of the user's made and kept",
         [this](const std::string& copy) {
             m_stick.Later();
             WriteText(copy + "/mine.txt", "the user's own");
         },
         {"/", "mine.txt"}},
        {"the copy of the folder's own deleted",
         [this](const std::string& copy) {
             m_stick.Later();
             ASSERT_EQ(::unlink((copy + "/a.txt").c_str()), 0);
         },
         {"/"}},
    };
    const std::string sources = m_stick.Path("src");
    for (const char* folder : {"", "/Docs"}) ASSERT_EQ(::mkdir((sources + folder).c_str(), 0755), 0);
    for (const char* file : {"Docs/a.txt", "first.txt", "second.txt"}) PutEncrypted(sources + "/" + file);
    // The questions come in the order of the copies' paths.
    std::map<std::string, std::function<void()>> questions;
    std::vector<std::string> copies;
    std::vector<std::string> named;
    for (const auto& row : rows) {
        const std::string copy = m_stick.Path(copies.empty() ? "Docs" : "Docs (" + std::to_string(copies.size()) + ")");
        copies.push_back(copy);
        DecryptTo("Docs", m_stick.Path(), nullptr, sources);
        for (const char* file : {"first.txt", "second.txt"}) DecryptTo(file, copy, nullptr, sources);
        ASSERT_EQ(ReadFile(copy + "/second.txt"), PlainFixture()) << row.name;
        questions[copy + "/first.txt"] = [] {};
        questions[copy + "/second.txt"] = [&row, copy] { row.between(copy); };
        if (!row.left.empty()) named.push_back(copy + "/");
    }
    View().NavigateTo(Device());
    m_stick.Later();

    Doc().SetCloseFlags(CVaultionproMobileDoc::kDefaultCloseFlags);
    std::vector<std::string> asked;
    for (const auto& [path, between] : questions) {
        Seam().Then([&, path = path, between = between](QDialog& dialog) {
            asked.push_back(path);
            between();
            Click(dialog, IDYES);
        });
    }
    Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_ALL_DECRYPTED));
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_EQ(asked.size(), questions.size());
    EXPECT_EQ(report.toStdString(), Named(named).toStdString());
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(LeftOf(copies[i]), rows[i].left) << rows[i].name;
    EXPECT_TRUE(Seam().Messages().empty());
}

// A close nobody watches (the display gone) begins while the offer's second
// question is open, after the first copy put into a copied folder was
// encrypted again: it asks nothing more and deletes the folder, which only
// the program changed, with its copies, as a close after the offer would.
TEST_P(OwnChangesTest, ACloseNobodyWatchesDuringTheOfferDeletesTheCopiedFolderTheOfferChanged)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string sources = m_stick.Path("src");
    for (const char* folder : {"", "/Docs"}) ASSERT_EQ(::mkdir((sources + folder).c_str(), 0755), 0);
    for (const char* file : {"Docs/a.txt", "first.txt", "second.txt"}) PutEncrypted(sources + "/" + file);
    const std::string copy = m_stick.Path("Docs");
    DecryptTo("Docs", m_stick.Path(), nullptr, sources);
    for (const char* file : {"first.txt", "second.txt"}) DecryptTo(file, copy, nullptr, sources);
    View().NavigateTo(Device());
    m_stick.Later();

    Doc().SetCloseFlags(CVaultionproMobileDoc::kDefaultCloseFlags);
    Seam().Then(Answer(IDYES));
    bool closedUnwatched = false;
    Seam().Then([&](QDialog& dialog) {
        Doc().SetUnattended(true);
        closedUnwatched = Doc().CanCloseFrame(nullptr);
        dialog.reject();
    });
    bool closed = false;
    std::string text;
    {
        // Read once the close is done: what the log takes, the test's own
        // output would lose.
        vmtest::TestLogCapture log;
        closed = Doc().CanCloseFrame(&Frame());
        text = log.Take();
    }
    EXPECT_TRUE(closed && closedUnwatched);
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_FALSE(Exists(copy));
    EXPECT_EQ(vmtest::CountOf(text, "copy kept"), 0u) << text;
    EXPECT_EQ(vmtest::CountOf(text, "copy left on the disk"), 0u) << text;
    Doc().SetUnattended(false);
}

// The same close on every kind of stick, whether its file system tells
// birth times or not: ext4 and ext2 with their default inodes tell them.
class EveryStickTest : public OwnChangesTest {
protected:
    // Writes four bytes over the start of the file, as another program
    // that keeps its size does; never through a link at its name.
    static void OverwriteFourBytes(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        EXPECT_TRUE(fd >= 0 && ::pwrite(fd, "EDIT", 4, 0) == 4) << path;
        if (fd >= 0) ::close(fd);
    }
    // Saves a file of another program's over the path, as editors do: a
    // new file renamed onto the name.
    static void SaveOver(const std::string& path, const std::string& text)
    {
        const std::string saved = path + ".saving";
        const int fd = ::open(saved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        EXPECT_TRUE(fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) << path;
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(::rename(saved.c_str(), path.c_str()), 0) << path;
    }
    static std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
};

// Another program makes a side file in a copied folder and takes it away
// again (an office suite's lock file while a copy is open, an editor's swap
// file), which moves the folder's time where no birth time is told: while
// "Decrypt to" still works elsewhere (in the folder's subfolder,
// or on another item of the same command), or after it, in the folder or in
// its subfolder. Nothing of anybody's is left, so the close deletes the folder
// with its copies without a word; beside a file the user makes there and
// keeps, the folder stays with that file and is named.
TEST_P(EveryStickTest, ASideFileAnotherProgramMadeAndTookAwayLeavesACopiedFolderTheProgramsOwn)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    enum class When { WhileInItsSubfolder, WhileOnAnotherItem, After };
    const struct {
        const char* name;
        When when;
        // Where in the copy the side file comes and goes.
        const char* sideFile;
    } moments[] = {
        {"a lock file while the command decrypts its subfolder", When::WhileInItsSubfolder, "/.~lock.a.txt#"},
        {"a swap file while the command works on another item", When::WhileOnAnotherItem, "/.a.txt.swp"},
        {"a lock file after the command", When::After, "/.~lock.b.txt#"},
        {"a swap file in its subfolder after the command", When::After, "/sub/.c.txt.swp"},
    };
    std::vector<std::string> copies;
    std::vector<std::string> named;
    std::vector<std::vector<std::string>> left;
    for (const auto& moment : moments) {
        for (const bool usersFile : {false, true}) {
            SCOPED_TRACE(std::string(moment.name) + (usersFile ? ", beside a file of the user's" : ""));
            const std::string target = m_stick.Path("row " + std::to_string(copies.size()));
            ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
            const std::string copy = target + "/Docs";
            copies.push_back(copy);
            const auto sideFile = [&] {
                m_stick.Later();
                WriteText(copy + moment.sideFile, "another program's");
                EXPECT_EQ(::unlink((copy + moment.sideFile).c_str()), 0);
            };
            bool made = false;
            CVmFileJob::SetWorkerHookForTest([&](const std::string& path) {
                const bool now = moment.when == When::WhileInItsSubfolder  ? path == copy + "/sub/c.txt"
                                 : moment.when == When::WhileOnAnotherItem ? path == Device("single.txt")
                                                                           : false;
                if (!now) return;
                EXPECT_TRUE(Exists(copy + "/sub/c.txt"));
                sideFile();
                made = true;
            });
            View().NavigateTo(Device());
            Select(moment.when == When::WhileOnAnotherItem ? std::vector<std::string>{"Docs", "single.txt"}
                                                           : std::vector<std::string>{"Docs"});
            Seam().Then(PickFolder(target));
            View().OnCommand(ID_DECRYPT_TO);
            CVmFileJob::SetWorkerHookForTest(nullptr);
            ASSERT_EQ(ReadFile(copy + "/sub/c.txt"), PlainFixture());
            if (moment.when == When::After) {
                sideFile();
                made = true;
            }
            ASSERT_TRUE(made);
            if (usersFile) WriteText(copy + "/mine.txt", "the user's own");
            if (usersFile) named.push_back(copy + "/");
            left.push_back(usersFile ? std::vector<std::string>{"/", "mine.txt"} : std::vector<std::string>{});
        }
    }
    ASSERT_TRUE(Seam().Messages().empty()) << Seam().MessageTexts().join(QLatin1Char('\n')).toStdString();
    View().NavigateTo(Device());

    EXPECT_EQ(CloseDeletingAllCopies().toStdString(), Named(named).toStdString());
    for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(LeftOf(copies[i]), left[i]) << copies[i];
    EXPECT_TRUE(Seam().Messages().empty());
}

// Another program changes copies once their own decryption has ended: it
// appends to a copy while the job still decrypts the rest, writes four
// bytes over one the moment its journal goes (within the second of the
// decryption's own last write, where times are kept to the second), and
// saves a file of its own over a single-file copy the moment its journal
// goes. Each is kept and named at close, with the folder that holds them,
// birth time or not; the untouched copy goes without a word.
TEST_P(EveryStickTest, ACopyChangedAfterItsOwnDecryptionIsKeptAndNamed)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string copy = m_stick.Path("Docs");
    const std::string single = m_stick.Path("single.txt");
    const std::string others = "another program's own";
    {
        std::vector<std::string> begun;
        CVmFileJob::SetWorkerHookForTest([&](const std::string& path) {
            begun.push_back(path);
            // The first copy's decryption has ended once the next begins.
            if (path == copy + "/b.txt") AppendUsersLine(copy + "/a.txt");
        });
        const AtJournalSteps change([&](VmJournalStep step, DWORD) {
            if (step != VmJournalStep::JournalRemoved || begun.empty()) return;
            if (begun.back() == copy + "/sub/c.txt") OverwriteFourBytes(begun.back());
            // A file's own "Decrypt to" begins with its source.
            if (begun.back() == Device("single.txt")) SaveOver(single, others);
        });
        DecryptTo("Docs", m_stick.Path());
        DecryptTo("single.txt", m_stick.Path());
        CVmFileJob::SetWorkerHookForTest(nullptr);
    }
    Bytes overwritten = PlainFixture();
    std::copy_n("EDIT", 4, overwritten.begin());
    ASSERT_EQ(ReadFile(copy + "/a.txt"), EditedByTheUser());
    ASSERT_EQ(ReadFile(copy + "/sub/c.txt"), overwritten);
    ASSERT_EQ(TextOf(ReadFile(single)), others);
    ASSERT_EQ(ReadFile(copy + "/b.txt"), PlainFixture());

    EXPECT_EQ(CloseDeletingAllCopies().toStdString(),
              Named({single, copy + "/sub/c.txt", copy + "/a.txt", copy + "/"}).toStdString());
    EXPECT_EQ(ReadFile(copy + "/a.txt"), EditedByTheUser());
    EXPECT_EQ(ReadFile(copy + "/sub/c.txt"), overwritten);
    EXPECT_EQ(TextOf(ReadFile(single)), others);
    EXPECT_FALSE(Exists(copy + "/b.txt"));
    EXPECT_TRUE(Seam().Messages().empty());
}

// Another program moves a single-file copy away from its name the moment
// its journal goes, and back once the decryption has returned, as exFAT's
// driver leaves a name empty for a moment while a file is saved over it:
// the program records the copy as its own write left it, not by what its
// name held then, so the close still deletes it without a word.
TEST_P(EveryStickTest, ACopyAwayFromItsNameAsItsJournalGoesIsStillDeleted)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string single = m_stick.Path("single.txt");
    const std::string away = m_stick.Path("single.txt.away");
    {
        const AtJournalSteps move([&](VmJournalStep step, DWORD) {
            if (step != VmJournalStep::JournalRemoved) return;
            EXPECT_EQ(::rename(single.c_str(), away.c_str()), 0);
        });
        DecryptTo("single.txt", m_stick.Path());
    }
    ASSERT_EQ(::rename(away.c_str(), single.c_str()), 0);
    ASSERT_EQ(ReadFile(single), PlainFixture());

    Doc().SetCloseFlags(CVaultionproMobileDoc::kDefaultCloseFlags);
    Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_ALL_DECRYPTED));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_FALSE(Exists(single));
    EXPECT_FALSE(Seam().DialogsRun().contains(QStringLiteral("CVmFailureReportDlg")));
    EXPECT_TRUE(Seam().Messages().empty());
}

// Copies another program holds open for writing (a log, an editor that
// keeps its file) stay at close, named with the reason: deleted, they would
// leave that program writing to a file without a name. The folder that
// holds one stays for it, unnamed; the other copies go.
TEST_P(EveryStickTest, ACopyAnotherProgramHoldsForWritingStaysAndIsNamedWithTheReason)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string copy = m_stick.Path("Docs");
    const std::string single = m_stick.Path("single.txt");
    DecryptTo("Docs", m_stick.Path());
    DecryptTo("single.txt", m_stick.Path());
    QString report;
    {
        const vmtest::ChildHolder log(copy + "/a.txt", O_WRONLY | O_APPEND);
        const vmtest::ChildHolder editor(single, O_RDWR);
        ASSERT_TRUE(log.Held() && editor.Held());
        report = CloseDeletingAllCopies();
    }
    const QString inUse = VmLoadString(IDS_FAILED_IN_USE);
    EXPECT_EQ(report.toStdString(),
              QStringList({VmLoadString(IDS_COPIES_NOT_DELETED),
                           QString::fromStdString(single) + QStringLiteral(" \u2014 ") + inUse,
                           QString::fromStdString(copy + "/a.txt") + QStringLiteral(" \u2014 ") + inUse})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    for (const std::string& held : {copy + "/a.txt", single}) EXPECT_EQ(ReadFile(held), PlainFixture()) << held;
    for (const char* gone : {"b.txt", "sub"}) EXPECT_FALSE(Exists(copy + "/" + gone)) << gone;
    EXPECT_TRUE(Seam().Messages().empty());
}

// A copy another program only reads (a viewer, a mapped file) is deleted at
// close like any other. Where the driver keeps a file deleted while open
// under a hidden name until that program closes it (libfuse under the exFAT
// and FAT drivers, and the FAT-like stick), that alone keeps the folder the
// copy was in: the folder is named with that reason among what could not be
// deleted, in the report or the log of a close nobody watches, never as
// changed; elsewhere the close says nothing. A file of the user's that bears
// such a name is the user's, and keeps its folder as changed, on every stick.
TEST_P(EveryStickTest, ACopiedFolderKeptOnlyByADeletedCopyAViewerHoldsIsNamedWithThatReason)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const bool keptWhileOpen = GetParam() == StickKind::FatLike;
    const std::string reason = VmLoadString(IDS_COPIES_DELETED_HELD).toStdString();
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        const std::string target = m_stick.Path(unattended ? "unattended" : "attended");
        ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
        // Viewers on a copy in the folder and on one in its subfolder; in
        // the other copy, a viewer beside the user's file.
        const std::string viewed = target + "/Docs";
        const std::string mixed = target + "/Docs (1)";
        DecryptTo("Docs", target);
        DecryptTo("Docs", target);
        View().NavigateTo(Device());
        WriteText(mixed + "/.fuse_hidden0000000100000001", "the user's own");

        Doc().SetCloseFlags(CVaultionproMobileDoc::kDefaultCloseFlags);
        Doc().SetUnattended(unattended);
        if (!unattended) Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_ALL_DECRYPTED));
        QString report;
        if (!unattended) Seam().Then(ReadReport(report));
        std::string log;
        std::vector<std::string> remains;
        {
            const vmtest::ChildHolder viewer(viewed + "/a.txt", O_RDONLY);
            const vmtest::ChildHolder mapped(viewed + "/sub/c.txt", O_RDONLY);
            const vmtest::ChildHolder beside(mixed + "/a.txt", O_RDONLY);
            ASSERT_TRUE(viewer.Held() && mapped.Held() && beside.Held());
            vmtest::TestLogCapture capture;
            EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
            log = capture.Take();
            for (const std::string& folder : {viewed, viewed + "/sub", mixed}) {
                std::vector<VmFolderEntry> entries;
                VmListFolder(folder, entries);
                for (const VmFolderEntry& entry : entries) {
                    if (entry.name.starts_with(".fuse_hidden") && entry.name != ".fuse_hidden0000000100000001")
                        remains.push_back(folder);
                }
            }
        }
        Doc().SetUnattended(false);
        EXPECT_FALSE(Seam().ScriptsLeft());
        const std::vector<std::string> kept{viewed, viewed + "/sub", mixed};
        EXPECT_EQ(remains, keptWhileOpen ? kept : std::vector<std::string>{});

        const std::vector<std::string> held =
            keptWhileOpen ? std::vector<std::string>{viewed + "/sub/", viewed + "/"} : std::vector<std::string>{};
        if (!unattended) {
            QStringList lines{VmLoadString(IDS_COPIES_CHANGED), QString::fromStdString(mixed + "/")};
            if (!held.empty()) lines.append(VmLoadString(IDS_COPIES_NOT_DELETED));
            for (const std::string& folder : held) lines.append(QString::fromStdString(folder + " \u2014 " + reason));
            EXPECT_EQ(report.toStdString(), lines.join(QLatin1Char('\n')).toStdString());
        }
        EXPECT_EQ(vmtest::CountOf(log, "copy kept, changed or replaced since it was made: '" + mixed + "/'"),
                  unattended ? 1u : 0u)
            << log;
        for (const std::string& folder : held) {
            EXPECT_EQ(vmtest::CountOf(log, "copy left on the disk: '" + folder + "': " + reason), unattended ? 1u : 0u)
                << log;
        }
        EXPECT_EQ(vmtest::CountOf(log, "copy left on the disk"), unattended ? held.size() : 0u) << log;
        // The viewers gone, what the driver kept goes with them, and the
        // folders stay emptied of every copy.
        for (const char* file : {"a.txt", "b.txt", "sub/c.txt"}) {
            EXPECT_FALSE(Exists(viewed + "/" + file)) << file;
            EXPECT_FALSE(Exists(mixed + "/" + file)) << file;
        }
        std::vector<VmFolderEntry> left;
        EXPECT_EQ(VmListFolder(viewed, left), keptWhileOpen);
        EXPECT_EQ(left.size(), keptWhileOpen ? 1u : 0u);
        EXPECT_TRUE(Exists(mixed + "/.fuse_hidden0000000100000001"));
        EXPECT_TRUE(Seam().Messages().empty());
        for (const std::string& copy : {viewed, mixed}) Doc().GetCopiedFolders().Forget(CVmItemPath(copy));
    }
}

// A hard link the user makes to a copy leaves its bytes under a name the
// program never made: a copy with a second name is not the program's alone,
// and stays, named, with its folder.
TEST_P(EveryStickTest, ACopyGivenASecondNameStaysAndIsNamed)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    if (GetParam() == StickKind::FatLike) GTEST_SKIP() << "FAT has no links";
    const std::string copy = m_stick.Path("Docs");
    const std::string single = m_stick.Path("single.txt");
    DecryptTo("Docs", m_stick.Path());
    DecryptTo("single.txt", m_stick.Path());
    ASSERT_EQ(::link((copy + "/a.txt").c_str(), m_stick.Path("a link.txt").c_str()), 0);
    ASSERT_EQ(::link(single.c_str(), m_stick.Path("single link.txt").c_str()), 0);

    EXPECT_EQ(CloseDeletingAllCopies().toStdString(), Named({single, copy + "/a.txt", copy + "/"}).toStdString());
    for (const std::string& kept : {copy + "/a.txt", single, m_stick.Path("a link.txt")})
        EXPECT_EQ(ReadFile(kept), PlainFixture()) << kept;
    EXPECT_FALSE(Exists(copy + "/b.txt"));
    EXPECT_TRUE(Seam().Messages().empty());
}

// The user moves a copy out of its copied folder where the folder's time
// does not change for it (as exFAT's FUSE driver leaves it), and the program
// then puts another item at its name: a second "Decrypt to" of the file
// into the folder, or a rename in the program. The moved copy is still
// named at close, as not found where the program made it; the folder and
// the rest go, and nothing moved is touched.
TEST_P(EveryStickTest, ACopyMovedOutWhoseNameTheProgramTakesAgainIsNamed)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const struct {
        const char* name;
        std::function<void(const std::string& copy)> takeTheName;
    } rows[] = {
        {"a second Decrypt to of the file",
         [this](const std::string& copy) { DecryptTo("a.txt", copy, nullptr, Device("Docs")); }},
        {"a rename in the program",
         [this](const std::string& copy) {
             View().NavigateTo(copy);
             RenameWithF2("b.txt", QStringLiteral("a.txt"));
         }},
    };
    std::vector<std::string> copies;
    std::vector<std::string> moved;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        copies.push_back(m_stick.Path(copies.empty() ? "Docs" : "Docs (" + std::to_string(copies.size()) + ")"));
        moved.push_back(m_stick.Path("moved " + std::to_string(moved.size())));
        DecryptTo("Docs", m_stick.Path());
        ASSERT_EQ(::mkdir(moved.back().c_str(), 0755), 0);
        struct stat folder {};
        ASSERT_EQ(::lstat(copies.back().c_str(), &folder), 0);
        ASSERT_EQ(::rename((copies.back() + "/a.txt").c_str(), (moved.back() + "/a.txt").c_str()), 0);
        const timespec times[2] = {folder.st_atim, folder.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, copies.back().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        row.takeTheName(copies.back());
        ASSERT_TRUE(Exists(copies.back() + "/a.txt"));
    }
    ASSERT_TRUE(Seam().Messages().empty()) << Seam().MessageTexts().join(QLatin1Char('\n')).toStdString();
    View().NavigateTo(Device());

    std::vector<std::string> notFound;
    for (const std::string& copy : copies) notFound.push_back(copy + "/a.txt");
    EXPECT_EQ(CloseDeletingAllCopies().toStdString(), Named({}, notFound).toStdString());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_FALSE(Exists(copies[i])) << copies[i];
        EXPECT_EQ(ReadFile(moved[i] + "/a.txt"), PlainFixture()) << moved[i];
    }
    EXPECT_TRUE(Seam().Messages().empty());
}

// A file decrypted with "Decrypt to" into a folder the program copied on the
// same stick is one of that folder's copies. The close offers to encrypt it
// again, as any copy on its source's device; once it has (the program's own
// write), the folder is still the program's and goes with everything in it,
// without a word.
TEST_P(EveryStickTest, ACopyPutIntoACopiedFolderGoesWithIt)
{
    if (!m_stick.Unready().empty()) GTEST_SKIP() << m_stick.Unready();
    const std::string sources = m_stick.Path("src");
    ASSERT_EQ(::mkdir(sources.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((sources + "/Docs").c_str(), 0755), 0);
    for (const char* file : {"Docs/a.txt", "Docs/b.txt", "letter.txt"}) PutEncrypted(sources + "/" + file);
    const std::string copy = m_stick.Path("Docs");
    DecryptTo("Docs", m_stick.Path(), nullptr, sources);
    DecryptTo("letter.txt", copy, nullptr, sources);
    ASSERT_EQ(ReadFile(copy + "/letter.txt"), PlainFixture());
    View().NavigateTo(Device());

    Doc().SetCloseFlags(CVaultionproMobileDoc::kDefaultCloseFlags);
    QStringList questions;
    Seam().Then(Answer(IDYES, &questions));
    Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_ALL_DECRYPTED));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(Exists(copy));
    EXPECT_FALSE(Seam().DialogsRun().contains(QStringLiteral("CVmFailureReportDlg")));
    for (const char* file : {"Docs/a.txt", "Docs/b.txt", "letter.txt"})
        EXPECT_EQ(AccessOf(sources + "/" + file), VAULTION_TYPE_MOBILE) << file;
    EXPECT_TRUE(Seam().Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(OnASticksFileSystem, EveryStickTest,
                         ::testing::Values(StickKind::FatLike, StickKind::Ext4, StickKind::Ext4WithBirthTimes,
                                           StickKind::Ext2),
                         KindName);

INSTANTIATE_TEST_SUITE_P(OnASticksFileSystem, OwnChangesTest, ::testing::Values(StickKind::FatLike, StickKind::Ext4),
                         KindName);

}  // namespace
