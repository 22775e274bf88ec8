// covers the document's close check: the re-encryption questions with Cancel,
// Yes and Yes for all, a re-encryption the device refuses, a file the user
// asks to encrypt again that the close can no longer read, what was decrypted
// on a device no longer there or cannot be read on one still there, what a
// close that nobody watches names in the log, and the deletion of decrypted
// copies with and without the question, secure erase on fixed volumes only,
// folders the program did not make, copies that stay on the disk, copies
// moved away unseen, and copies changed or replaced since the program made
// them, or whose names the user's own items took, named in a report that
// fits the screen however many they are; names that a device holds apart stay
// two files to the close.
#include "CreatedTreeTestSupport.h"
#include "FileListTestSupport.h"
#include "StickTestSupport.h"

#include "VaultionproMobile/files/VmCreatedTree.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmRenameItem.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "encryption/erase/BmSecureDeleteFile.h"
#include "encryption/trailer/VmOwnWriteMark.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/FileDescriptor.h"
#include "platform/FileNumbers.h"
#include "platform/ShareLock.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestClockTick.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestLoopExt4Folder.h"
#include "tests/support/TestScratchFolder.h"
#include "tests/support/TestSysfsRoots.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

using namespace apptest;

namespace {

class CloseCheckTest : public FileListTest {
protected:
    CloseCheckTest() { OpenMainWindow(); }

    // A plain file recorded in the list, as a decryption leaves it.
    std::string Recorded(CVpmUnencryptedFileHolder& list, const std::string& path)
    {
        WriteText(path, "decrypted " + path);
        list.HandleFile(path);
        return path;
    }
};

// While it lives, nothing can be made, removed or renamed in the folder,
// not even by root; `set` is false where the file system cannot do so.
struct ImmutableFolder {
    explicit ImmutableFolder(const std::string& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
    }
    ~ImmutableFolder()
    {
        flags &= ~FS_IMMUTABLE_FL;
        if (set) ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        if (fd >= 0) ::close(fd);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    int fd;
    int flags = 0;
    bool set = false;
};

std::uint64_t InodeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Makes the user's own file at the path of a file just deleted, giving it
// the deleted file's inode number where the file system hands that out
// again (ext4 does at once). Made once the clock the file system stamps
// birth times with has moved on, as it has for any file a person makes.
void PutInFreedPlace(const std::string& path, std::uint64_t freed, const std::string& text)
{
    vmtest::PassTheClockTickOfNow();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string made = path + ".mine" + std::to_string(attempt);
        std::ofstream(made) << text;
        if (InodeOf(made) == freed || attempt == 15) {
            ASSERT_EQ(::rename(made.c_str(), path.c_str()), 0);
            break;
        }
    }
}

// A device that is full: nothing in the folder may be written, grown or
// made.
class FullDevice : public IVmTranslationFileObserver {
public:
    explicit FullDevice(std::string folder) : m_folder(std::move(folder))
    {
        CVmTranslationFile::SetObserverForTest(this);
    }
    ~FullDevice() override { CVmTranslationFile::SetObserverForTest(nullptr); }
    HRESULT OnCreate(const std::string& path) override { return Refused(path); }
    HRESULT OnWrite(const std::string& path, LONGLONG, const BYTE*, DWORD) override { return Refused(path); }
    HRESULT OnSetEnd(const std::string& path, LONGLONG) override { return Refused(path); }
    HRESULT OnFlush(const std::string&) override { return S_OK; }
    HRESULT OnRemove(const std::string&) override { return S_OK; }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }
    HRESULT OnReserve(const std::string& path, LONGLONG, LONGLONG) override { return Refused(path); }

private:
    HRESULT Refused(const std::string& path) const
    {
        return VmIsAtOrBelow(path, m_folder) ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : S_OK;
    }

    std::string m_folder;
};

TEST_F(CloseCheckTest, NothingDecryptedClosesWithoutAQuestion)
{
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
    EXPECT_TRUE(Seam().Messages().empty());
}

TEST_F(CloseCheckTest, CancelKeepsTheProgramOpenAndDeletesNothing)
{
    const std::string decrypted = Recorded(Doc().GetDecryptedOnDevice(), Device("decrypted.txt"));
    const std::string copy = Recorded(Doc().GetTemporaryCopies(), Elsewhere("copy.txt"));
    QStringList questions;
    Seam().Then(Answer(IDCANCEL, &questions));
    EXPECT_FALSE(Doc().CanCloseFrame(&Frame()));
    EXPECT_EQ(questions, QStringList{QStringLiteral("Warning: during open/edit operations with files, those files were "
                                                    "decrypted. Now you storage contains 1 unencrypted file.")});
    EXPECT_TRUE(Exists(copy));
    EXPECT_EQ(AccessOf(decrypted), VAULTION_TYPE_NONE);
    EXPECT_EQ(Doc().GetTemporaryCopies().GetFiles().size(), 1u);
}

TEST_F(CloseCheckTest, YesThenYesForAllEncryptsTheRestWithoutQuestions)
{
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    Recorded(Doc().GetDecryptedOnDevice(), Device("a.txt"));
    WriteText(Device("Folder/b.txt"), "b");
    WriteText(Device("Folder/c.txt"), "c");
    Doc().AddDecryptedFolder(Device("Folder"));
    QStringList questions;
    Seam().Then(Answer(IDYES, &questions));
    Seam().Then(Answer(static_cast<int>(IDS_YES_FOR_ALL), &questions));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("contains 3 unencrypted")));
    EXPECT_TRUE(questions[1].contains(QStringLiteral("contains 2 unencrypted")));
    for (const char* file : {"a.txt", "Folder/b.txt", "Folder/c.txt"})
        EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_MOBILE) << file;
}

// The re-encryption at close refuses a file another program holds open for
// writing, as Encrypt does: its writes would land behind the trailer. The
// file stays plain, byte for byte, and the close names it with the reason.
TEST_F(CloseCheckTest, AFileAnotherProgramWritesStaysPlainAtClose)
{
    const std::string held = Recorded(Doc().GetDecryptedOnDevice(), Device("held.txt"));
    const std::string free = Recorded(Doc().GetDecryptedOnDevice(), Device("free.txt"));
    const Bytes before = ReadFile(held);
    QString report;
    {
        const vmtest::ChildHolder writer(held, O_WRONLY | O_APPEND);
        ASSERT_TRUE(writer.Held());
        Seam().Then(Answer(static_cast<int>(IDS_YES_FOR_ALL)));
        Seam().Then(ReadReport(report));
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    }
    EXPECT_TRUE(
        report.contains(QString::fromStdString(held) + QStringLiteral(" \u2014 the file is in use by another program")))
        << report.toStdString();
    EXPECT_EQ(ReadFile(held), before);
    EXPECT_EQ(AccessOf(held), VAULTION_TYPE_NONE);
    EXPECT_EQ(AccessOf(free), VAULTION_TYPE_MOBILE);
}

// With no room on the device, the re-encryption the user asked for at close
// fails: the file stays in clear, and the close says so, as the commands
// do, before it goes on.
TEST_F(CloseCheckTest, AReEncryptionTheDeviceRefusesIsReportedBeforeTheCloseGoesOn)
{
    const std::string decrypted = Recorded(Doc().GetDecryptedOnDevice(), Device("decrypted.txt"));
    const Bytes before = ReadFile(decrypted);
    QString report;
    Seam().Then(Answer(IDYES));
    Seam().Then(ReadReport(report));
    {
        const FullDevice full(Device());
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    }
    EXPECT_EQ(Seam().DialogsRun().size(), 2);
    EXPECT_TRUE(report.contains(QString::fromStdString(decrypted) + QStringLiteral(" \u2014 the disk is full")))
        << report.toStdString();
    EXPECT_EQ(ReadFile(decrypted), before);
    EXPECT_EQ(AccessOf(decrypted), VAULTION_TYPE_NONE);
}

// The re-encryption at close refuses a file the user gave a second name (a
// hard link), as Encrypt does: its journal would lie beside one name only.
// The file stays plain under both names, and the close names it with that
// reason in words, not with the code the refusal shares with others.
TEST_F(CloseCheckTest, AReEncryptionOfAFileWithASecondNameIsReportedWithThatReason)
{
    const std::string decrypted = Recorded(Doc().GetDecryptedOnDevice(), Device("decrypted.txt"));
    ASSERT_EQ(::link(decrypted.c_str(), Device("second name.txt").c_str()), 0);
    const Bytes before = ReadFile(decrypted);
    QString report;
    Seam().Then(Answer(IDYES));
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_EQ(report.toStdString(), VmLoadString(IDS_FILES_FAILED).toStdString() + "\n" + decrypted +
                                        " \u2014 the file has more than one name (a hard link)");
    EXPECT_EQ(ReadFile(decrypted), before);
    EXPECT_EQ(ReadFile(Device("second name.txt")), before);
}

// A dialog of the close as the user meets it: a question answered with the
// button, or (button 0) the report, naming these files of the stick.
struct CloseStep {
    int button;
    std::vector<const char*> named;
};

// The stick taken away while the first question is open (its folder moved
// elsewhere, as a lazy unmount leaves its paths): every file the user asks
// to encrypt again, the one asked about or one of the rest, is named in the
// close's report with its reason; a file the close can no longer read is
// still asked about, and "No" leaves it without a word. A file found
// encrypted meanwhile is passed over without one.
TEST_F(CloseCheckTest, AFileTheUserAsksToEncryptAgainThatTheCloseCannotReadIsNamed)
{
    constexpr int kYesForAll = static_cast<int>(IDS_YES_FOR_ALL);
    const struct {
        const char* name;
        // At the first question: the stick goes, or letter.txt is encrypted.
        bool takenAway;
        std::vector<CloseStep> steps;
    } rows[] = {
        {"taken away, Yes for all", true, {{kYesForAll, {}}, {0, {"big.bin", "letter.txt"}}}},
        {"taken away, Yes and Yes", true, {{IDYES, {}}, {0, {"big.bin"}}, {IDYES, {}}, {0, {"letter.txt"}}}},
        {"taken away, Yes and No", true, {{IDYES, {}}, {0, {"big.bin"}}, {IDNO, {}}}},
        {"taken away, No for all", true, {{static_cast<int>(IDS_NO_FOR_ALL), {}}}},
        {"letter.txt encrypted meanwhile, Yes for all", false, {{kYesForAll, {}}}},
    };
    int stickNumber = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string stick = Device("stick " + std::to_string(++stickNumber));
        ASSERT_EQ(::mkdir(stick.c_str(), 0755), 0);
        for (const char* name : {"big.bin", "letter.txt"}) Recorded(Doc().GetDecryptedOnDevice(), stick + "/" + name);
        std::vector<QString> reports(row.steps.size());
        QStringList expected;
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const CloseStep& step = row.steps[i];
            if (step.button == 0) {
                Seam().Then(ReadReport(reports[i]));
                QStringList lines{VmLoadString(IDS_FILES_FAILED)};
                for (const char* name : step.named)
                    lines.append(QString::fromStdString(stick + "/" + name) +
                                 QStringLiteral(" \u2014 the file no longer exists"));
                expected.append(lines.join(QLatin1Char('\n')));
            } else if (i == 0) {
                Seam().Then([&, button = step.button](QDialog& dialog) {
                    if (row.takenAway) {
                        ASSERT_EQ(::rename(stick.c_str(), (stick + " gone").c_str()), 0);
                    } else {
                        PutEncrypted(stick + "/letter.txt");
                    }
                    Click(dialog, button);
                });
            } else {
                Seam().Then(Answer(step.button));
            }
        }
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        // A script left would meet the next row's dialogs.
        ASSERT_FALSE(Seam().ScriptsLeft());
        QStringList shown;
        for (const QString& report : reports) {
            if (!report.isEmpty()) shown.append(report);
        }
        EXPECT_EQ(shown.join(QStringLiteral("\n--\n")).toStdString(),
                  expected.join(QStringLiteral("\n--\n")).toStdString());
        if (!row.takenAway) {
            for (const char* name : {"big.bin", "letter.txt"})
                EXPECT_EQ(AccessOf(stick + "/" + name), VAULTION_TYPE_MOBILE) << name;
        }
        Doc().GetDecryptedOnDevice().Forget(CVmItemPath(stick));
    }
}

// A stick whose driver fails every request from the first question on, as
// the kernel's driver of a pulled stick does: the file asked about and the
// rest the user asks for are named for the device, which the close met as
// it collected them, though no encryption met it before.
TEST_F(CloseCheckTest, AFileWhoseDriverFailsOnceAskedForIsNamedForItsDevice)
{
    const std::string folder = Device("stick");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const vmtest::FuseFatFolder stick(folder);
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const vmtest::FuseFatFolder::ThreadInside inside(stick);
    ASSERT_TRUE(inside.Entered());
    for (const char* name : {"big.bin", "letter.txt"}) Recorded(Doc().GetDecryptedOnDevice(), folder + "/" + name);
    WriteText(folder + "/trigger", "");
    ASSERT_TRUE(stick.PullAfterNextRename());
    QString report;
    Seam().Then([&](QDialog& dialog) {
        ASSERT_EQ(::rename((folder + "/trigger").c_str(), (folder + "/pulled").c_str()), 0);
        Click(dialog, static_cast<int>(IDS_YES_FOR_ALL));
    });
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_FALSE(Seam().ScriptsLeft());
    QStringList lines{VmLoadString(IDS_FILES_FAILED)};
    for (const char* name : {"big.bin", "letter.txt"})
        lines.append(QString::fromStdString(folder + "/" + name) + QStringLiteral(" \u2014 ") +
                     VmLoadString(IDS_FAILED_DEVICE_GONE));
    EXPECT_EQ(report.toStdString(), lines.join(QLatin1Char('\n')).toStdString());
}

// A stick gone before the close: detached (a lazy unmount, as a pull
// leaves it), its driver killed (every call that reaches it answers
// ENOTCONN, while the kernel still answers for a while from what the driver
// told it), or its driver failing every call (EIO, as the kernel's driver
// of a pulled stick does); or a stick still there whose files another
// program holds with the lock the program's own opens take.
// The close cannot ask about what was decrypted on it: it names each file,
// and each folder decrypted in place on a stick that is gone, with the
// reason before it goes on, or, when nobody watches, logs it. A file and a
// folder the user deleted from a stick that is still there are passed over
// without a word.
TEST_F(CloseCheckTest, WhatWasDecryptedInPlaceAndCannotBeReadAtCloseIsNamedWithTheReason)
{
    enum class Fate { Detached, DriverKilled, DriverFails, Deleted, Held };
    const struct {
        const char* name;
        Fate fate;
    } devices[] = {
        {"detached", Fate::Detached},
        {"its driver killed", Fate::DriverKilled},
        {"its driver failing", Fate::DriverFails},
        {"still there, the items deleted", Fate::Deleted},
        {"still there, the files held by another program", Fate::Held},
    };
    int stickNumber = 0;
    for (const auto& device : devices) {
        for (const bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(device.name) + (unattended ? ", unattended" : ", attended"));
            const std::string folder = Device("stick " + std::to_string(++stickNumber));
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            vmtest::FuseFatFolder stick(folder);
            if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
            const vmtest::FuseFatFolder::ThreadInside inside(stick);
            ASSERT_TRUE(inside.Entered());
            // As FUSE drivers let the kernel keep what they told it.
            if (device.fate == Fate::DriverKilled) {
                ASSERT_TRUE(stick.LetTheKernelCache());
            }
            const std::string letter = Recorded(Doc().GetDecryptedOnDevice(), folder + "/letter.txt");
            ASSERT_EQ(::mkdir((folder + "/Docs").c_str(), 0755), 0);
            WriteText(folder + "/Docs/inner.txt", "decrypted in its folder");
            Doc().AddDecryptedFolder(folder + "/Docs");
            WriteText(folder + "/trigger", "");
            // Closed on every way out, so that a failed assertion leaves no
            // holder.
            std::optional<vmplat::UniqueFd> holders[2];
            std::vector<std::string> named{folder + "/Docs/", folder + "/letter.txt"};
            QString reason = VmLoadString(IDS_FAILED_DEVICE_GONE);
            switch (device.fate) {
            case Fate::Deleted:
                ASSERT_EQ(::unlink(letter.c_str()), 0);
                std::filesystem::remove_all(folder + "/Docs");
                named.clear();
                break;
            case Fate::Held:
                named = {folder + "/Docs/inner.txt", letter};
                reason = VmLoadString(IDS_FAILED_IN_USE);
                for (std::size_t i = 0; i < named.size(); ++i) {
                    holders[i].emplace(::open(named[i].c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                    ASSERT_TRUE(holders[i]->Valid()) << named[i];
                    ASSERT_EQ(vmplat::LockShareMode(holders[i]->Get(), true), DWORD{ERROR_SUCCESS}) << named[i];
                }
                break;
            case Fate::Detached: ASSERT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0); break;
            case Fate::DriverKilled: ASSERT_TRUE(stick.KillDriver()); break;
            case Fate::DriverFails:
                ASSERT_TRUE(stick.PullAfterNextRename());
                ASSERT_EQ(::rename((folder + "/trigger").c_str(), (folder + "/pulled").c_str()), 0);
                break;
            }
            QString report;
            if (!unattended && !named.empty()) Seam().Then(ReadReport(report));
            Doc().SetUnattended(unattended);
            const qsizetype dialogsBefore = Seam().DialogsRun().size();
            std::string text;
            {
                vmtest::TestLogCapture log;
                EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
                text = log.Take();
            }
            Doc().SetUnattended(false);
            // A script left would meet the next row's dialogs.
            ASSERT_FALSE(Seam().ScriptsLeft());
            EXPECT_EQ(Seam().DialogsRun().size() - dialogsBefore, unattended || named.empty() ? 0 : 1);
            QStringList lines{VmLoadString(IDS_FILES_FAILED)};
            for (const std::string& path : named) {
                lines.append(QString::fromStdString(path) + QStringLiteral(" \u2014 ") + reason);
                EXPECT_EQ(vmtest::CountOf(text, "CanCloseFrame - left in clear on the device: '" + path +
                                                    "': " + reason.toStdString()),
                          unattended ? 1u : 0u)
                    << text;
            }
            EXPECT_EQ(report.toStdString(),
                      unattended || named.empty() ? std::string() : lines.join(QLatin1Char('\n')).toStdString());
            EXPECT_EQ(vmtest::CountOf(text, "left in clear"), unattended ? named.size() : 0u) << text;
            EXPECT_TRUE(Seam().Messages().empty());
            Doc().GetDecryptedOnDevice().Forget(CVmItemPath(folder));
            Doc().GetDecryptedFolders().Forget(CVmItemPath(folder));
        }
    }
}

TEST_F(CloseCheckTest, TheQuestionCanDeleteOnlyTemporaryCopies)
{
    Doc().SetCloseFlags(0x07);
    const std::string copy = Recorded(Doc().GetTemporaryCopies(), Elsewhere("copy.txt"));
    const std::string outside = Recorded(Doc().GetDecryptedToComputer(), Elsewhere("outside.txt"));
    QStringList questions;
    Seam().Then(Answer(IDYES, &questions, IDC_DELETE_TEMPORARY_ONLY));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_EQ(questions, QStringList{QStringLiteral("Would you like to delete temporary decrypted files and files "
                                                    "that were decrypted to the computer?")});
    EXPECT_FALSE(Exists(copy));
    EXPECT_TRUE(Exists(outside));

    // "No" deletes nothing and still closes.
    Recorded(Doc().GetTemporaryCopies(), copy);
    Seam().Then(Answer(IDNO));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(Exists(copy));
}

TEST_F(CloseCheckTest, WithoutTheQuestionEveryCopyGoesAndFixedVolumesAreErased)
{
    vmtest::TestSysfsRoots roots;
    ASSERT_EQ(::mkdir(roots.Under("/data/out").c_str(), 0755), 0);
    const std::string fixed = Recorded(Doc().GetDecryptedToComputer(), roots.Under("/data/out/fixed.txt"));
    const std::string removable = Recorded(Doc().GetTemporaryCopies(), roots.Under("/media/card/removable.txt"));
    std::vector<std::string> erased;
    SetBmSecureDeleteBeforeUnlinkHook([&](const std::string& path) { erased.push_back(path); });
    Doc().SetCloseFlags(0x0A);
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    SetBmSecureDeleteBeforeUnlinkHook(nullptr);
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
    EXPECT_EQ(erased, std::vector<std::string>{fixed});
    EXPECT_FALSE(Exists(fixed));
    EXPECT_FALSE(Exists(removable));
    EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
}

TEST_F(CloseCheckTest, AFolderTheProgramDidNotMakeSurvives)
{
    ASSERT_EQ(::mkdir(Elsewhere("Mine").c_str(), 0755), 0);
    WriteText(Elsewhere("Mine/keep.txt"), "keep");
    Doc().GetCopiedFolders().HandleFile(Elsewhere("Mine"));
    Doc().SetCloseFlags(0x02);
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(Exists(Elsewhere("Mine/keep.txt")));
    EXPECT_TRUE(Seam().Messages().empty());
}

TEST_F(CloseCheckTest, ACopyThatCannotBeDeletedIsNamed)
{
    ASSERT_EQ(::mkdir(Elsewhere("held").c_str(), 0755), 0);
    const std::string copy = Recorded(Doc().GetTemporaryCopies(), Elsewhere("held/copy.txt"));
    // Nothing can be removed from its folder now.
    const ImmutableFolder immutable(Elsewhere("held"));
    if (!immutable.set)
        GTEST_SKIP() << "a folder cannot be made immutable here (needs root and a file system that can)";
    Doc().SetCloseFlags(0x02);
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_EQ(report, VmLoadString(IDS_COPIES_NOT_DELETED) + QLatin1Char('\n') + QString::fromStdString(copy));
    EXPECT_TRUE(Exists(copy));
}

// Moved away where the program did not see it, a copy may still be readable
// elsewhere: the deletion that finds nothing at its path says so.
TEST_F(CloseCheckTest, ACopyMovedAwayUnseenIsNamedAndNotCountedAsDeleted)
{
    CVmCreatedTree tree;
    ASSERT_TRUE(tree.CreateRoot(Elsewhere(), "Folder copy"));
    WriteText(Elsewhere("Folder copy/x.txt"), "in clear");
    tree.Record(Elsewhere("Folder copy/x.txt"));
    Doc().AddCopiedFolder(tree);
    const std::string copy = Recorded(Doc().GetTemporaryCopies(), Elsewhere("copy.txt"));
    ASSERT_EQ(::rename(Elsewhere("Folder copy").c_str(), Elsewhere("Moved").c_str()), 0);
    ASSERT_EQ(::rename(copy.c_str(), Elsewhere("moved.txt").c_str()), 0);
    Doc().SetCloseFlags(0x02);
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_EQ(report.toStdString(),
              VmLoadString(IDS_COPIES_NOT_FOUND).toStdString() + "\n" + copy + "\n" + Elsewhere("Folder copy/"));
    // Nothing of the user's is touched where it went.
    EXPECT_TRUE(Exists(Elsewhere("Moved/x.txt")));
    EXPECT_TRUE(Exists(Elsewhere("moved.txt")));
}

// A single-file copy goes at close only while it is still the file the
// program wrote (ext4 keeps numbers and tells birth times): changed in place
// it still goes; a file of the user's at its path, even one given the
// copy's freed number, stays and is named; an item the program renamed onto
// its path is no longer a copy at all.
TEST_F(CloseCheckTest, ASingleFileCopyGoesOnlyWhileItIsTheFileTheProgramWrote)
{
    const struct {
        const char* name;
        // What happens to the copy after the program made it.
        void (*after)(CVaultionproMobileDoc& doc, const std::string& copy);
        bool deleted;
        bool named;
    } rows[] = {
        {"untouched.txt", [](CVaultionproMobileDoc&, const std::string&) {}, true, false},
        {"edited.txt", [](CVaultionproMobileDoc&, const std::string& copy) { AppendText(copy, " more"); }, false, true},
        {"linked.txt",
         [](CVaultionproMobileDoc&, const std::string& copy) {
             ASSERT_EQ(::link(copy.c_str(), (copy + ".mine").c_str()), 0);
         },
         false, true},
        {"made anew.txt",
         [](CVaultionproMobileDoc&, const std::string& copy) {
             const std::uint64_t freed = InodeOf(copy);
             ASSERT_EQ(::unlink(copy.c_str()), 0);
             PutInFreedPlace(copy, freed, "the user's own");
         },
         false, true},
        {"saved over.txt",
         [](CVaultionproMobileDoc&, const std::string& copy) {
             std::ofstream(copy + ".tmp") << "the user's own";
             ASSERT_EQ(::rename((copy + ".tmp").c_str(), copy.c_str()), 0);
         },
         false, true},
        {"renamed onto.txt",
         [](CVaultionproMobileDoc& doc, const std::string& copy) {
             ASSERT_EQ(::unlink(copy.c_str()), 0);
             const std::string mine = copy + ".mine";
             std::ofstream(mine) << "the user's own";
             ASSERT_EQ(::rename(mine.c_str(), copy.c_str()), 0);
             doc.OnItemRenamed(mine, copy);
         },
         false, false},
    };
    QStringList named;
    for (const auto& row : rows) {
        const std::string copy = Recorded(Doc().GetDecryptedToComputer(), Elsewhere(row.name));
        row.after(Doc(), copy);
        if (row.named) named.append(QString::fromStdString(copy));
    }
    Doc().SetCloseFlags(0x02);
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    for (const auto& row : rows) EXPECT_EQ(Exists(Elsewhere(row.name)), !row.deleted) << row.name;
    // The copy whose record the program's rename took had gone unseen.
    EXPECT_EQ(report,
              QStringList({VmLoadString(IDS_COPIES_CHANGED), named.join(QLatin1Char('\n')),
                           VmLoadString(IDS_COPIES_NOT_FOUND), QString::fromStdString(Elsewhere("renamed onto.txt"))})
                  .join(QLatin1Char('\n')));
    EXPECT_TRUE(Seam().Messages().empty());

    // Nobody there to read it: the log names the copies kept.
    for (const char* name : {"untouched.txt", "made anew.txt"})
        Recorded(Doc().GetDecryptedToComputer(), Elsewhere(name));
    ASSERT_EQ(::unlink(Elsewhere("made anew.txt").c_str()), 0);
    WriteText(Elsewhere("made anew.txt"), "the user's own again");
    Doc().SetUnattended(true);
    vmtest::TestLogCapture log;
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_EQ(vmtest::CountOf(log.Take(),
                              "copy kept, changed or replaced since it was made: '" + Elsewhere("made anew.txt") + "'"),
              1u);
    EXPECT_FALSE(Exists(Elsewhere("untouched.txt")));
    EXPECT_TRUE(Exists(Elsewhere("made anew.txt")));
}

// A temporary copy that the list's Open made is the program's only while it
// holds what the program wrote. At close, one that the program which opened
// it saved the user's edit into, even one saved within the second keeping
// its size, one saved over, and one deleted and made anew at its path (given
// the freed number where the file system hands it out again) stay and are
// named; one untouched or only read goes without a word. So in the run's
// private folder and in a stick's own "VM_Temp", on ext4 that keeps times to
// the second or tells birth times, on ext2 and on exFAT, and so when the
// close's question is answered "Delete only temporary decrypted files".
TEST_F(CloseCheckTest, ATemporaryCopyGoesAtCloseOnlyWhileItHoldsWhatTheProgramWrote)
{
    using After = void (*)(const std::string& copy);
    const struct {
        const char* name;
        // What the program that opened the copy, or the user, did to it.
        After after;
        bool kept;
    } rows[] = {
        {"untouched.txt", [](const std::string&) {}, false},
        {"read.txt", [](const std::string& copy) { EXPECT_EQ(ReadFile(copy), PlainFixture()); }, false},
        {"edited.txt", [](const std::string& copy) { AppendText(copy, ", edited"); }, true},
        {"edited within the second.txt",
         [](const std::string& copy) {
             Bytes bytes = ReadFile(copy);
             bytes.front() ^= 0x20;
             const vmplat::UniqueFd fd(::open(copy.c_str(), O_WRONLY | O_CLOEXEC));
             ASSERT_TRUE(fd.Valid());
             ASSERT_EQ(::pwrite(fd.Get(), bytes.data(), 1, 0), 1);
         },
         true},
        {"saved over.txt",
         [](const std::string& copy) {
             std::ofstream(copy + ".tmp") << "the user's own";
             ASSERT_EQ(::rename((copy + ".tmp").c_str(), copy.c_str()), 0);
         },
         true},
        {"made anew.txt",
         [](const std::string& copy) {
             const std::uint64_t freed = InodeOf(copy);
             ASSERT_EQ(::unlink(copy.c_str()), 0);
             PutInFreedPlace(copy, freed, "the user's own");
         },
         true},
    };
    const struct {
        const char* name;
        // The copies go into the stick's "VM_Temp", else into the run's
        // private folder.
        std::optional<StickKind> stick;
    } places[] = {
        {"the run's private folder", std::nullopt},
        {"ext4 with 128-byte inodes", StickKind::Ext4},
        {"ext4 with its default inodes", StickKind::Ext4WithBirthTimes},
        {"ext2", StickKind::Ext2},
        {"exFAT over FUSE", StickKind::ExFat},
    };
    int stickNumber = 0;
    for (const auto& place : places) {
        for (const bool asked : {false, true}) {
            SCOPED_TRACE(std::string(place.name) + (asked ? ", the question answered" : ""));
            std::optional<Stick> stick;
            std::string folder = Elsewhere("files " + std::to_string(++stickNumber));
            if (place.stick) {
                stick.emplace(*place.stick, folder, folder + ".img");
                if (!stick->Unready().empty()) GTEST_SKIP() << stick->Unready();
            } else {
                ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            }
            Doc().SetPermissionFlags(place.stick ? 0x27 : 0x07);
            View().NavigateTo(folder);
            std::vector<std::string> copies;
            for (const auto& row : rows) {
                PutEncrypted(folder + "/" + row.name);
                Relist();
                if (!place.stick) Seam().Then([](QDialog& warning) { Click(warning, IDOK); });
                ASSERT_TRUE(List().OpenItem(Row(row.name), QStringLiteral("open"))) << row.name;
                copies.push_back(Opened().opened.back());
            }
            ASSERT_FALSE(Seam().ScriptsLeft());
            QStringList named;
            std::map<std::string, Bytes> left;
            for (std::size_t index = 0; index < copies.size(); ++index) {
                rows[index].after(copies[index]);
                if (!rows[index].kept) continue;
                named.append(QString::fromStdString(copies[index]));
                left.emplace(copies[index], ReadFile(copies[index]));
            }
            named.sort();
            View().NavigateTo(Device());

            Doc().SetCloseFlags(asked ? 0x06 : 0x02);
            if (asked) Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_TEMPORARY_ONLY));
            QString report;
            Seam().Then(ReadReport(report));
            EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
            ASSERT_FALSE(Seam().ScriptsLeft());
            EXPECT_EQ(
                report.toStdString(),
                (VmLoadString(IDS_COPIES_CHANGED) + QLatin1Char('\n') + named.join(QLatin1Char('\n'))).toStdString());
            for (std::size_t index = 0; index < copies.size(); ++index)
                EXPECT_EQ(Exists(copies[index]), rows[index].kept) << copies[index];
            for (const auto& [copy, bytes] : left) EXPECT_EQ(ReadFile(copy), bytes) << copy;
            EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
            EXPECT_TRUE(Seam().Messages().empty());
            Opened().opened.clear();
        }
    }
}

// ext2, ext3 and ext4 made with small inodes keep inode numbers but tell no
// birth time, and ext4 hands a freed number out again at once: there a copy
// is the copy only while it also has the size and the modification time the
// program left. A file the user put at a copy's path, given the copy's freed
// number, stays, a single-file copy's or one in a copied folder, and so does
// a copy changed since and the folder that holds the user's file; each is
// named. An untouched copy still goes.
TEST_F(CloseCheckTest, WithoutABirthTimeAFileGivenACopysFreedNumberIsNotTheCopy)
{
    const std::string stick = Elsewhere("stick");
    ASSERT_EQ(::mkdir(stick.c_str(), 0755), 0);
    const vmtest::LoopExt4Folder ext4(Elsewhere("ext4.img"), stick);
    if (!ext4.Ready()) GTEST_SKIP() << ext4.Reason();
    const vmtest::LoopExt4Folder::ThreadInside inside(ext4);
    ASSERT_TRUE(inside.Entered());
    struct statx info {};
    ASSERT_EQ(::statx(AT_FDCWD, stick.c_str(), 0, STATX_BTIME | STATX_INO, &info), 0);
    ASSERT_EQ(info.stx_mask & STATX_BTIME, 0u) << "the file system tells a birth time";

    const std::string untouched = Recorded(Doc().GetDecryptedToComputer(), stick + "/untouched.txt");
    const std::string replaced = Recorded(Doc().GetDecryptedToComputer(), stick + "/replaced.txt");
    const std::string edited = Recorded(Doc().GetDecryptedToComputer(), stick + "/edited.txt");
    CVmCreatedTree tree;
    ASSERT_TRUE(tree.CreateRoot(stick, "Docs"));
    for (const char* name : {"a.txt", "b.txt"})
        ASSERT_TRUE(MakeInTree(tree, tree.GetRoot() + "/" + name, std::string("decrypted ") + name));
    {
        // Decrypted there an hour before the close.
        const CVmOwnChange decryption(&tree, {tree.GetRoot(), tree.GetRoot() + "/a.txt", tree.GetRoot() + "/b.txt"});
        const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        for (const char* item : {"/a.txt", "/b.txt", ""})
            ASSERT_EQ(::utimensat(AT_FDCWD, (tree.GetRoot() + item).c_str(), hourAgo, 0), 0);
        for (const char* item : {"/a.txt", "/b.txt"}) WriteLeftAsItIs(decryption, tree.GetRoot() + item);
    }
    Doc().AddCopiedFolder(tree);

    // Each removed outside the program, and a file of the user's saved at
    // its path.
    for (const std::string& path : {replaced, tree.GetRoot() + "/a.txt"}) {
        const std::uint64_t freed = InodeOf(path);
        ASSERT_EQ(::unlink(path.c_str()), 0);
        PutInFreedPlace(path, freed, "the user's own text");
        EXPECT_EQ(InodeOf(path), freed) << path << ": the freed number went elsewhere";
    }
    AppendText(edited, ", edited");
    Doc().SetCloseFlags(0x02);
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    for (const std::string& gone : {untouched, tree.GetRoot() + "/b.txt"}) EXPECT_FALSE(Exists(gone)) << gone;
    for (const std::string& kept : {replaced, edited, tree.GetRoot() + "/a.txt"}) EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_EQ(report.toStdString(), VmLoadString(IDS_COPIES_CHANGED).toStdString() + "\n" + edited + "\n" + replaced +
                                        "\n" + tree.GetRoot() + "/a.txt\n" + tree.GetRoot() + "/");
    EXPECT_TRUE(Seam().Messages().empty());
}

// The user's own folder, renamed in the program onto the name of a "Decrypt
// to" copy that went outside it, is not the copy: nothing in it goes, and
// the copy is named as not found where the program made it.
TEST_F(CloseCheckTest, AFolderRenamedInTheProgramOntoACopysNameIsNotTheCopy)
{
    CVmCreatedTree tree;
    ASSERT_TRUE(tree.CreateRoot(Elsewhere(), "Fotos"));
    const std::string copy = tree.GetRoot();
    WriteText(copy + "/file 003", "in clear");
    tree.Record(copy + "/file 003");
    Doc().AddCopiedFolder(tree);
    ASSERT_EQ(::unlink((copy + "/file 003").c_str()), 0);
    ASSERT_EQ(::rmdir(copy.c_str()), 0);
    const std::string mine = Elsewhere("Mis fotos");
    ASSERT_EQ(::mkdir(mine.c_str(), 0755), 0);
    WriteText(mine + "/file 003", "the user's own");
    WriteText(mine + "/otra.txt", "the user's own");
    ASSERT_EQ(::rename(mine.c_str(), copy.c_str()), 0);
    Doc().OnItemRenamed(mine, copy);
    Doc().SetCloseFlags(0x02);
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(Exists(copy + "/file 003"));
    EXPECT_TRUE(Exists(copy + "/otra.txt"));
    EXPECT_EQ(report, VmLoadString(IDS_COPIES_NOT_FOUND) + QLatin1Char('\n') + QString::fromStdString(copy + "/"));
    EXPECT_EQ(Seam().MessageTexts(), QStringList());
}

// However many copies the close keeps, its report names each of them in a
// list that scrolls, and stays within the screen with its button. Runs on a
// screen of 1,280x900 only, as the child of the test below.
TEST_F(CloseCheckTest, EightHundredKeptCopiesAreNamedInAReportThatFitsTheScreen)
{
    if (QGuiApplication::primaryScreen()->size() != QSize(1280, 900))
        GTEST_SKIP() << "runs on a 1280x900 screen only, as the child of the test below";
    for (int index = 0; index < 800; ++index) {
        const std::string copy = Recorded(Doc().GetDecryptedToComputer(),
                                          Elsewhere("Informe anual de la cooperativa, versión " +
                                                    std::to_string(index) + " revisada por la asamblea.txt"));
        // Saved over by the user's editor.
        WriteText(copy + ".new", "the user's own");
        ASSERT_EQ(::rename((copy + ".new").c_str(), copy.c_str()), 0);
    }
    Doc().SetCloseFlags(0x02);
    bool shown = false;
    Seam().Then([&](QDialog& dialog) {
        shown = true;
        const QRect screen = dialog.screen()->availableGeometry();
        const QRect frame = dialog.frameGeometry();
        std::cout << "the report: " << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y()
                  << " on " << screen.width() << "x" << screen.height() << "\n";
        EXPECT_TRUE(screen.contains(frame));
        auto* ok = dialog.findChild<QWidget*>(QString::number(IDOK));
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(dialog.rect().contains(QRect(ok->mapTo(&dialog, QPoint(0, 0)), ok->size())));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("changedCopies"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 800);
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Seam().Messages().empty());
}

// The test program's own screen is the offscreen platform's default: the
// test above runs in a fresh copy of it given a screen of 1,280x900.
TEST(CloseReport, FitsAScreenOf1280x900WithEightHundredCopiesKept)
{
    const vmtest::TestScratchFolder folder("screen");
    std::ofstream(folder / "screen.json")
        << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 900}]})";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=%1").arg(QString::fromStdString(folder / "screen.json")));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=CloseCheckTest.EightHundredKeptCopiesAreNamedInAReportThatFitsTheScreen")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// A copied folder that stays is named with the copies kept, and only a folder
// of the program's that holds nothing but what it made and still could not
// be deleted is said to have failed: kept for a copy kept or a file the user
// added, or a folder of the user's at a copy's name, it is not. A copy beside
// the journal of a decryption stopped half-way is kept, whatever the file
// system tells of it.
TEST_F(CloseCheckTest, ACopiedFolderKeptOnPurposeIsNamedWithTheCopiesKept)
{
    const struct {
        const char* name;
        // What happens to the copied folder, holding "a.txt" and "b.txt",
        // after the program made it.
        void (*after)(const std::string& folder);
        // What is in the folder at the end.
        std::vector<std::string> left;
        // Named before the folder.
        std::vector<std::string> named;
    } rows[] = {
        {"Added",
         [](const std::string& folder) { std::ofstream(folder + "/mine.txt") << "the user's own"; },
         {"mine.txt"},
         {}},
        {"Kept copy",
         [](const std::string& folder) {
             std::ofstream(folder + "/a.txt.new") << "the user's own";
             ASSERT_EQ(::rename((folder + "/a.txt.new").c_str(), (folder + "/a.txt").c_str()), 0);
         },
         {"a.txt"},
         {"a.txt"}},
        {"Replaced",
         [](const std::string& folder) {
             std::filesystem::remove_all(folder);
             ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
             std::ofstream(folder + "/a.txt") << "the user's own";
         },
         {"a.txt"},
         {}},
        // As a decryption stopped half-way leaves it, another program having
        // written to the copy meanwhile.
        {"Stopped",
         [](const std::string& folder) {
             std::ofstream(VmJournalPathFor(folder + "/a.txt")) << "the decryption's journal";
         },
         {".a.txt.vmjournal", "a.txt"},
         {"a.txt"}},
    };
    std::string named = VmLoadString(IDS_COPIES_CHANGED).toStdString();
    for (const auto& row : rows) {
        CVmCreatedTree tree;
        ASSERT_TRUE(tree.CreateRoot(Elsewhere(), row.name));
        for (const char* name : {"a.txt", "b.txt"}) ASSERT_TRUE(MakeInTree(tree, tree.GetRoot() + "/" + name));
        Doc().AddCopiedFolder(tree);
        row.after(tree.GetRoot());
        for (const std::string& file : row.named) named += "\n" + tree.GetRoot() + "/" + file;
        named += "\n" + tree.GetRoot() + "/";
    }
    Doc().SetCloseFlags(0x02);
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_EQ(report.toStdString(), named);
    EXPECT_TRUE(Seam().Messages().empty());
    for (const auto& row : rows) {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(Elsewhere(row.name)))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, row.left) << row.name;
    }
}

// A folder the program made, holding nothing but what it made, that cannot
// be deleted (here, made immutable) is the one said to have failed.
TEST_F(CloseCheckTest, AFolderOfTheProgramsOwnThatCannotBeDeletedIsSaidToHaveFailed)
{
    CVmCreatedTree tree;
    ASSERT_TRUE(tree.CreateRoot(Elsewhere(), "Folder"));
    ASSERT_TRUE(MakeInTree(tree, tree.GetRoot() + "/a.txt"));
    Doc().AddCopiedFolder(tree);
    const ImmutableFolder immutable(tree.GetRoot());
    if (!immutable.set)
        GTEST_SKIP() << "a folder cannot be made immutable here (needs root and a file system that can)";
    Doc().SetCloseFlags(0x02);
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_EQ(Seam().MessageTexts(),
              QStringList{QStringLiteral("Failed to Delete Folder :") + QString::fromStdString(tree.GetRoot() + "/")});
    EXPECT_TRUE(Exists(tree.GetRoot() + "/a.txt"));
}

// FAT and exFAT ignore the case of names. The user's own folder, renamed in
// the program onto another spelling of the name of a copied folder that
// went outside it, is not the copy: nothing in it goes, and the copy is
// named as not found where the program made it. The program's own copy
// renamed to another spelling of its name is still the copy, and goes.
TEST_F(CloseCheckTest, AFolderRenamedInTheProgramOntoAnotherSpellingOfACopysNameIsNotTheCopy)
{
    const std::string folder = Elsewhere("stick");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const vmtest::FuseFatFolder stick(folder);
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const vmtest::FuseFatFolder::ThreadInside inside(stick);
    ASSERT_TRUE(inside.Entered());
    for (const char* name : {"Docs", "Fotos"}) {
        CVmCreatedTree tree;
        ASSERT_TRUE(tree.CreateRoot(folder, name));
        for (const char* item : {"/sub/", "/a.txt"}) ASSERT_TRUE(MakeInTree(tree, tree.GetRoot() + item)) << item;
        {
            // Decrypted there two hours before the close.
            const CVmOwnChange decryption(&tree, {tree.GetRoot(), tree.GetRoot() + "/sub", tree.GetRoot() + "/a.txt"});
            const timespec made[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
            for (const char* item : {"/a.txt", "/sub", ""})
                ASSERT_EQ(::utimensat(AT_FDCWD, (tree.GetRoot() + item).c_str(), made, 0), 0);
            WriteLeftAsItIs(decryption, tree.GetRoot() + "/a.txt");
        }
        Doc().AddCopiedFolder(tree);
    }
    std::filesystem::remove_all(folder + "/Docs");
    for (const char* mine : {"Mine", "Mine/sub"}) ASSERT_EQ(::mkdir((folder + "/" + mine).c_str(), 0755), 0);
    WriteText(folder + "/Mine/a.txt", "the user's own");
    for (const auto& [from, to] : {std::pair("Mine", "DOCS"), std::pair("Fotos", "FOTOS")}) {
        std::string renamed;
        ASSERT_EQ(VmRenameItem(folder + "/" + from, to, renamed), S_OK) << from;
        Doc().OnItemRenamed(folder + "/" + from, renamed);
    }
    EXPECT_EQ(Doc().GetCopiedFolders().GetFolders(), std::set<std::string>{folder + "/FOTOS"});

    Doc().SetCloseFlags(0x02);
    QString report;
    Seam().Then(ReadReport(report));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    for (const char* mine : {"DOCS/sub", "DOCS/a.txt"}) EXPECT_TRUE(Exists(folder + "/" + mine)) << mine;
    EXPECT_FALSE(Exists(folder + "/FOTOS"));
    EXPECT_EQ(report.toStdString(),
              (VmLoadString(IDS_COPIES_NOT_FOUND) + QLatin1Char('\n')).toStdString() + folder + "/Docs/");
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_TRUE(Seam().Messages().empty());
}

// Pairs of names that exFAT holds as two, though Unicode's case folding
// takes each for one name.
const struct {
    const char* name;
    const char* one;
    const char* other;
} kNamesHeldApart[] = {
    {"micro sign and mu", "scan 10\u00B5m.txt", "scan 10\u03BCm.txt"},
    {"sharp s and capital sharp s", "Stra\u00DFe.txt", "STRA\u1E9EE.txt"},
    {"Kelvin sign and K", "\u212A\u00E4lte.txt", "K\u00E4lte.txt"},
    {"long s and s", "\u017Fommer.txt", "sommer.txt"},
    {"Dz with caron, title and small", "\u01C5ep.txt", "\u01C6ep.txt"},
};

// A stick on the folder that compares names as exFAT's up-case table does
// and numbers every spelling apart, as exFAT over FUSE does, with the calling
// thread in its mount's namespace while it lives.
class ExfatLikeStick {
public:
    explicit ExfatLikeStick(const std::string& folder)
        : m_stick(folder, vmtest::FuseFatFolder::Numbering::PerName, vmtest::FuseFatFolder::Folding::UpCaseTable)
    {
        if (m_stick.Ready()) m_inside.emplace(m_stick);
    }

    // False where nothing can be mounted.
    bool Ready() const { return m_stick.Ready(); }
    bool Entered() const { return m_inside && m_inside->Entered(); }

private:
    vmtest::FuseFatFolder m_stick;
    std::optional<vmtest::FuseFatFolder::ThreadInside> m_inside;
};

// One "Decrypt to" of both names of each pair onto a device that compares
// names as exFAT does: the device holds ten copies, and the close deletes
// every one of them, not only the last made of each pair.
TEST_F(CloseCheckTest, CopiesWhoseNamesTheDeviceHoldsApartAreEachDeletedAtClose)
{
    const std::string folder = Elsewhere("stick");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const ExfatLikeStick stick(folder);
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    ASSERT_TRUE(stick.Entered());
    std::vector<std::string> names;
    for (const auto& pair : kNamesHeldApart) {
        for (const char* name : {pair.one, pair.other}) {
            PutEncrypted(Device(name));
            names.push_back(name);
        }
    }
    // Its readers in the mount's namespace.
    OpenMainWindow();
    Select(names);
    Seam().Then(PickFolder(folder));
    View().OnCommand(ID_DECRYPT_TO);
    for (const std::string& name : names) EXPECT_EQ(ReadFile(folder + "/" + name), PlainFixture()) << name;

    Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
    // The folder picker.
    ASSERT_EQ(Seam().DialogsRun().size(), 1);
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    for (const auto& pair : kNamesHeldApart) {
        for (const char* name : {pair.one, pair.other}) EXPECT_FALSE(Exists(folder + "/" + name)) << pair.name;
    }
    EXPECT_EQ(Seam().DialogsRun().size(), 1);
    EXPECT_TRUE(Seam().Messages().empty());
}

// On a device that compares names as exFAT does, a file decrypted in place
// and a copy "Decrypt to" made beside it under a name the device holds apart
// are two files to encrypt again at close. Where the device takes the two
// spellings for one (ä and Ä), the copy stands where the user's deleted file
// stood, and only the copy is asked about.
TEST_F(CloseCheckTest, AFileDecryptedInPlaceIsOfferedBesideACopyOfANameTheDeviceHoldsApart)
{
    const std::string folder = Device("stick");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const ExfatLikeStick stick(folder);
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    ASSERT_TRUE(stick.Entered());
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    const char* const deleted = "k\u00E4se.txt";
    const char* const oneName = "K\u00C4SE.txt";
    std::vector<std::string> inPlace{deleted};
    std::vector<std::string> copied{oneName};
    for (const auto& pair : kNamesHeldApart) {
        inPlace.push_back(pair.one);
        copied.push_back(pair.other);
    }
    for (const std::string& name : inPlace) PutEncrypted(folder + "/" + name);
    for (const std::string& name : copied) PutEncrypted(folder + "/sub/" + name);
    OpenMainWindow();
    View().NavigateTo(folder);
    Select(inPlace);
    View().OnCommand(ID_DECRYPT);
    ASSERT_TRUE(Exists(folder + "/" + oneName)) << "the device takes the two spellings for one";
    ASSERT_EQ(::unlink((folder + "/" + deleted).c_str()), 0);
    View().NavigateTo(folder + "/sub");
    Select(copied);
    Seam().Then(PickFolder(folder));
    View().OnCommand(ID_DECRYPT_TO);
    for (const std::string& name : copied) ASSERT_EQ(AccessOf(folder + "/" + name), VAULTION_TYPE_NONE) << name;

    Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseChecks | CVaultionproMobileDoc::kCloseOfferDecrypted);
    QStringList questions;
    Seam().Then(Answer(static_cast<int>(IDS_YES_FOR_ALL), &questions));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("contains 11 unencrypted"))) << questions[0].toStdString();
    for (const auto& pair : kNamesHeldApart) {
        for (const char* name : {pair.one, pair.other})
            EXPECT_EQ(AccessOf(folder + "/" + name), VAULTION_TYPE_MOBILE) << pair.name << ": " << name;
    }
    EXPECT_EQ(AccessOf(folder + "/" + oneName), VAULTION_TYPE_MOBILE);
    EXPECT_FALSE(Seam().ScriptsLeft());
}

TEST_F(CloseCheckTest, AnUnattendedCloseAsksNothingAndDeletesTheCopiesAsTheFlagsSay)
{
    const std::string decrypted = Recorded(Doc().GetDecryptedOnDevice(), Device("decrypted.txt"));
    const std::string copy = Recorded(Doc().GetTemporaryCopies(), Elsewhere("copy.txt"));
    const std::string decryptedTo = Recorded(Doc().GetDecryptedToComputer(), Elsewhere("to.txt"));
    Doc().SetUnattended(true);
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
    EXPECT_TRUE(Seam().Messages().empty());
    // The deletion question's default: every decrypted copy goes.
    EXPECT_FALSE(Exists(copy));
    EXPECT_FALSE(Exists(decryptedTo));
    // What was decrypted on the device is not re-encrypted unasked.
    EXPECT_TRUE(Exists(decrypted));
}

// Nobody is there to answer, from the start or from the first question on:
// the close encrypts nothing and names in the log each file decrypted on the
// device that it leaves in clear, alone or in a folder decrypted in place,
// and each copy the close-time flags keep.
TEST_F(CloseCheckTest, AnUnattendedCloseLogsEachFileItLeavesInClear)
{
    const struct {
        const char* name;
        DWORD flags;
        bool atQuestion;
        bool copiesKept;
    } rows[] = {
        {"the default flags", 0x17, false, false},
        {"flags that keep the copies", 0x11, false, true},
        {"from the first question on", 0x17, true, false},
    };
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Elsewhere("Folder copy").c_str(), 0755), 0);
    PutEncrypted(Device("Folder/done.txt"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string decrypted = Recorded(Doc().GetDecryptedOnDevice(), Device("decrypted.txt"));
        WriteText(Device("Folder/inner.txt"), "decrypted in its folder");
        Doc().AddDecryptedFolder(Device("Folder"));
        const std::vector<std::string> copies = {Recorded(Doc().GetTemporaryCopies(), Elsewhere("copy.txt")),
                                                 Recorded(Doc().GetDecryptedToComputer(), Elsewhere("to.txt")),
                                                 Elsewhere("Folder copy")};
        Doc().GetCopiedFolders().HandleFile(copies[2]);
        Doc().SetCloseFlags(row.flags);
        Doc().SetUnattended(!row.atQuestion);
        // As a signal's close dismisses the question.
        if (row.atQuestion) {
            Seam().Then([this](QDialog& dialog) {
                Doc().SetUnattended(true);
                dialog.reject();
            });
        }
        vmtest::TestLogCapture log;
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        const std::string text = log.Take();
        EXPECT_FALSE(Seam().ScriptsLeft());
        EXPECT_TRUE(Seam().Messages().empty());
        for (const std::string& file : {decrypted, Device("Folder/inner.txt")}) {
            EXPECT_EQ(vmtest::CountOf(text, "CanCloseFrame - left in clear on the device: '" + file + "'"), 1u) << text;
            EXPECT_EQ(AccessOf(file), VAULTION_TYPE_NONE) << file;
        }
        EXPECT_EQ(vmtest::CountOf(text, "left in clear"), 2u) << text;
        for (const std::string& copy : copies) {
            EXPECT_EQ(vmtest::CountOf(
                          text, "CanCloseFrame - copy kept, the close-time flags do not delete copies: '" + copy + "'"),
                      row.copiesKept ? 1u : 0u)
                << text;
        }
        EXPECT_EQ(Exists(copies[0]), row.copiesKept);
        Doc().SetUnattended(false);
    }
}

// The copies a run's decryption wrote carry its mark as their last write
// (VmOwnWriteMark.h): of an ended run's folder, those go, and the folder
// once nothing else is left; a copy the user edited or saved over since
// stays, and so does its folder. Where the temporary folder lies on FAT or
// exFAT, which keep no change time of their own, nothing proves a copy the
// run's, and every copy stays.
TEST_F(CloseCheckTest, CopiesFoldersOfEndedRunsAreRemovedAtTheNextStart)
{
    // Two runs that have ended, one that still runs, and a name of another
    // kind.
    std::vector<pid_t> ended;
    for (int run = 0; run < 2; ++run) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ASSERT_GT(child, 0);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        ended.push_back(child);
    }
    const std::string endedFolder = TempFolder() + "/VaultionMobile-" + std::to_string(ended[0]) + "-a1B2c3";
    const std::string editedFolder = TempFolder() + "/VaultionMobile-" + std::to_string(ended[1]) + "-g7H8i9";
    const std::string liveFolder = TempFolder() + "/VaultionMobile-" + std::to_string(::getppid()) + "-d4E5f6";
    const std::string otherFolder = TempFolder() + "/VaultionMobile-x1y2z3";
    // As a run's decryption leaves a copy: its last write marked.
    const auto written = [](const std::string& path) {
        WriteText(path, "in clear");
        const vmplat::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(fd.Valid() && VmMarkOwnWrite(fd.Get())) << path;
    };
    for (const std::string& folder : {endedFolder, editedFolder, liveFolder, otherFolder}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        written(folder + "/report.txt");
    }
    written(endedFolder + "/letter.txt");
    written(editedFolder + "/untouched.txt");
    written(editedFolder + "/edited.txt");
    AppendText(editedFolder + "/edited.txt", ", edited");
    written(editedFolder + "/saved over.txt");
    std::ofstream(editedFolder + "/saved over.tmp") << "the user's own";
    ASSERT_EQ(::rename((editedFolder + "/saved over.tmp").c_str(), (editedFolder + "/saved over.txt").c_str()), 0);
    OpenMainWindow();
    const auto text = [](const std::string& path) {
        const Bytes bytes = ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    // FAT and exFAT keep no change time apart from the modification time:
    // there no copy shows the mark as its last write, and every one stays.
    const bool told = vmplat::RenumberedTimeStep(TempFolder()) == 0;
    EXPECT_NE(Exists(endedFolder), told);
    EXPECT_NE(Exists(editedFolder + "/report.txt"), told);
    EXPECT_NE(Exists(editedFolder + "/untouched.txt"), told);
    EXPECT_EQ(text(editedFolder + "/edited.txt"), "in clear, edited");
    EXPECT_EQ(text(editedFolder + "/saved over.txt"), "the user's own");
    EXPECT_TRUE(Exists(liveFolder + "/report.txt"));
    EXPECT_TRUE(Exists(otherFolder + "/report.txt"));
    // This run's own folder names it, so the next run can tell.
    std::string destination;
    ASSERT_TRUE(Doc().GetTempCopyDestination(Device("a.txt"), destination));
    EXPECT_NE(destination.find("/VaultionMobile-" + std::to_string(::getpid()) + "-"), std::string::npos);
}

}  // namespace
