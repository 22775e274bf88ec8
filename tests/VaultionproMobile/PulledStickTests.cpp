// covers a stick pulled while a command works in place on it, the moment a
// file's journal is written: the job's report names that file with the
// reason, among the files left half done, and the files the command reached
// after it with the same reason among those left as they were, while a file
// deleted from the stick before the pull no longer exists; after a
// decryption the close names each file decrypted before the pull, that file
// and the folder decrypted, as left in clear on a device no longer there, in
// its report and in the log of a close nobody watches; a stick pulled once
// the job is done has the close name the folder and each of its files so.
// A "Decrypt to" onto the stick it decrypts from, pulled while it copies or
// decrypts, names every file it did not reach with that reason (also where
// it copies into the stick's root folder, whose place the folder beneath
// shows once the stick is gone), and the copy under way: one whose copying
// the stick's driver ended as one left unfinished, one whose decryption it
// stopped as one left half done; the close names the copied folder, or each
// single copy, as on a device no longer there, never as moved away. A stick
// pulled while the close's offer encrypts again, answered "Yes for all" or
// file by file, has every file it did not reach, in whatever folder, named
// with that reason among the files left as they were, and the one under way
// among those left half done; a stick put back while the offer is open, as a
// device numbered above or below the one it was, has the files answered
// after it encrypted again and none named, unless it goes again for good. A
// copy that nothing opened, which the pull kept on the stick, is named at
// close as on a device no longer there, also with another stick at its
// place, whose file at the copy's path stays, and deleted there once the
// stick is back. Every copy a stick whose driver ends during the close's
// deletion still holds is named for the device, whatever the kernel still
// tells of it. The copies "Decrypt to" made on a stick, and the files and
// folder decrypted in place there, are known by the stick's file system at
// close: the stick put back as another device number has its untouched
// copies deleted, an edited one named as changed, and its files encrypted
// again by the offer, none named; another stick at its place, as the very
// device number or another, has nothing of its own deleted or encrypted,
// while the pulled stick's copies and files are named for the device; Move
// to Trash refuses a folder decrypted on the stick while it is in clear
// there, the stick put back too, but takes another stick's folder at its
// place.
#include "FileListTestSupport.h"
#include "StickTestSupport.h"

#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/jobs/VmFailureReportDlg.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "platform/FileDescriptor.h"
#include "tests/support/TestLogCapture.h"

#include <QLabel>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <compare>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace apptest;

namespace {

// The name of the folder's file of the number (from 1).
std::string FileName(int number)
{
    const std::string digits = std::to_string(number);
    return "file" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits + ".txt";
}

class PulledStickTest : public FileListTest, public ::testing::WithParamInterface<StickKind> {
protected:
    PulledStickTest() { OpenMainWindow(); }

    // The files, from 1 to `count`, in the stick's "Docs/A" or, from
    // `firstInB` on (0: none), in "Docs/B", encrypted and then decrypted by
    // the Decrypt command of "Docs", the stick still there.
    void DecryptOnStick(const Stick& stick, int count, int firstInB, std::vector<std::string>& files)
    {
        for (const char* folder : {"Docs", "Docs/A", "Docs/B"}) {
            ASSERT_EQ(::mkdir(stick.Path(folder).c_str(), 0755), 0);
        }
        for (int file = 1; file <= count; ++file) {
            const bool inB = firstInB != 0 && file >= firstInB;
            files.push_back(stick.Path(inB ? "Docs/B/" : "Docs/A/") + FileName(file));
            PutEncrypted(files.back());
        }
        View().NavigateTo(stick.Path());
        Select({"Docs"});
        View().OnCommand(ID_DECRYPT);
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        for (const std::string& file : files) ASSERT_EQ(AccessOf(file), VAULTION_TYPE_NONE) << file;
    }

    // The close's offer of what the program decrypted, or with `scanned` of
    // the files the stick's "Docs" holds, its dialogs' scripts queued before.
    void OfferAtClose(const Stick& stick, bool scanned)
    {
        Doc().SetCloseFlags(
            CVaultionproMobileDoc::kCloseChecks |
            (scanned ? CVaultionproMobileDoc::kCloseScanFolder : CVaultionproMobileDoc::kCloseOfferDecrypted));
        if (scanned) Doc().SetCurrentFolder(stick.Path("Docs"));
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        Doc().SetCurrentFolder(Device());
    }

    // The program forgets what it decrypted on the stick, for the next.
    void ForgetStick(const Stick& stick)
    {
        Doc().GetDecryptedOnDevice().Forget(CVmItemPath(stick.Path()));
        Doc().GetDecryptedFolders().Forget(CVmItemPath(stick.Path()));
    }

    // The close, nobody watching or attended, its dialogs' scripts queued
    // before; what it logged.
    std::string CloseLogging(bool unattended)
    {
        Doc().SetUnattended(unattended);
        std::string log;
        {
            vmtest::TestLogCapture capture;
            EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
            log = capture.Take();
        }
        Doc().SetUnattended(false);
        return log;
    }
};

// What a report names under each heading: the lines below it.
using Sections = std::map<std::string, std::vector<std::string>>;

Sections NamedIn(const QString& report)
{
    Sections sections;
    std::vector<std::string>* section = nullptr;
    for (const QString& line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char(':'))) {
            section = &sections[line.toStdString()];
        } else if (section != nullptr) {
            section->push_back(line.toStdString());
        }
    }
    return sections;
}

// What each report names under each of its headings, in the order shown.
std::vector<Sections> NamedInEach(const std::vector<QString>& reports)
{
    std::vector<Sections> named;
    for (const QString& report : reports) named.push_back(NamedIn(report));
    return named;
}

// The heading a question of the close's offer is noted under, beside the
// reports' own: its main instruction, then what it asks.
const std::string kAsked = "asked:";

// Notes what the close shows in `shown` up to its offer's question, which it
// answers "Yes for all": a report by what it names under each heading, after
// which it waits for the next dialog, and the question under kAsked.
ScriptedSeam::DialogScript NoteUpToTheQuestion(ScriptedSeam& seam, std::vector<Sections>& shown)
{
    return [&seam, &shown](QDialog& dialog) {
        if (const auto* report = qobject_cast<CVmFailureReportDlg*>(&dialog)) {
            shown.push_back(NamedIn(report->GetText()));
            Click(dialog, IDOK);
            seam.Then(NoteUpToTheQuestion(seam, shown));
            return;
        }
        const auto text = [&](const char* name) {
            const QLabel* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
            return label != nullptr ? label->text().toStdString() : std::string();
        };
        shown.push_back({{kAsked, {text("mainInstruction"), text("content")}}});
        Click(dialog, static_cast<int>(IDS_YES_FOR_ALL));
    };
}

TEST_P(PulledStickTest, AFileWhoseDeviceWentDuringItsWorkIsNamedWithTheReasonAndWhatWasDecryptedAtClose)
{
    constexpr int kFiles = 10;
    const struct {
        const char* name;
        UINT command;
        // The folder selected, else its files.
        bool folder;
        // The file whose journal the stick goes at (from 1, counting the
        // journals written), or 0 for once the job is done.
        int pulledAt;
        // The file the user deletes as the second file's journal is
        // written, the stick still there (0 for none).
        int deleted;
        // The stick's driver is killed instead, where the kernel answers
        // for a while from what it told it (the FAT-like stick only).
        bool driverKilled;
    } commands[] = {
        {"Decrypt of the folder", ID_DECRYPT, true, 6, 0, false},
        {"Decrypt of its files", ID_DECRYPT, false, 6, 0, false},
        {"Encrypt of the folder", ID_ENCRYPT, true, 6, 0, false},
        {"Decrypt of the folder, a file of it deleted before the pull", ID_DECRYPT, true, 6, 4, false},
        {"Decrypt of the folder, its driver killed", ID_DECRYPT, true, 6, 0, true},
        {"Decrypt of the folder, the stick pulled after it", ID_DECRYPT, true, 0, 0, false},
    };
    int stickNumber = 0;
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        if (command.driverKilled && GetParam() != StickKind::FatLike) continue;
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"));
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        if (command.driverKilled) {
            ASSERT_TRUE(stick.LetTheKernelCache());
        }
        const bool decrypt = command.command == ID_DECRYPT;
        const std::string folder = stick.Path("Docs");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        std::vector<std::string> files;
        for (int file = 1; file <= kFiles; ++file) {
            files.push_back(FileName(file));
            if (decrypt) {
                PutEncrypted(folder + "/" + files.back());
            } else {
                WriteText(folder + "/" + files.back(), "in clear " + files.back());
            }
        }
        View().NavigateTo(command.folder ? stick.Path() : folder);
        Select(command.folder ? std::vector<std::string>{"Docs"} : files);
        const int pulledAt = command.pulledAt;
        QString report;
        int journals = 0;
        {
            // The stick goes the moment the file's journal is written, as one
            // pulled: every look-up by path fails, while the descriptors open
            // on it still work; or its driver ends, and every call fails but
            // for what the kernel answers from what it kept.
            const AtJournalSteps pull([&](VmJournalStep step, DWORD) {
                if (step != VmJournalStep::JournalWritten) return;
                if (++journals == 2 && command.deleted != 0) {
                    EXPECT_EQ(::unlink((folder + "/" + FileName(command.deleted)).c_str()), 0);
                }
                if (journals != pulledAt) return;
                if (command.driverKilled) {
                    EXPECT_TRUE(stick.KillDriver());
                } else {
                    EXPECT_TRUE(stick.Pull());
                }
            });
            if (pulledAt != 0) Seam().Then(ReadReport(report));
            View().OnCommand(command.command);
        }
        // The list lets go of the stick before it goes.
        View().NavigateTo(Device());
        if (pulledAt == 0) {
            ASSERT_TRUE(stick.Pull());
        }
        ASSERT_FALSE(Seam().ScriptsLeft());
        const int begun = kFiles - (command.deleted != 0 ? 1 : 0);
        ASSERT_EQ(journals, pulledAt != 0 ? pulledAt : begun);

        // Each file by what became of it: deleted, done before the pull,
        // under way as the stick went, or reached after.
        const QString gone = VmLoadString(IDS_FAILED_DEVICE_GONE);
        const auto line = [&](int file, const QString& reason) {
            return folder + "/" + FileName(file) + " \u2014 " + reason.toStdString();
        };
        std::vector<std::string> asTheyWere;
        std::vector<std::string> halfDone;
        std::vector<int> decryptedFiles;
        for (int file = 1, journal = 0; file <= kFiles; ++file) {
            if (file == command.deleted) {
                asTheyWere.push_back(line(file, VmLoadString(IDS_FAILED_NOT_FOUND)));
                continue;
            }
            ++journal;
            if (pulledAt != 0 && journal > pulledAt) {
                asTheyWere.push_back(line(file, gone));
                continue;
            }
            if (journal == pulledAt) halfDone.push_back(line(file, gone));
            if (decrypt) decryptedFiles.push_back(file);
        }
        // The file the stick went under is named with that reason among
        // those left half done, never among those left as they were, where
        // the files after it, never begun, are, with the same reason; a file
        // deleted while the stick was there no longer exists.
        if (pulledAt != 0) {
            Sections sections = NamedIn(report);
            EXPECT_EQ(sections.size(), 2u) << report.toStdString();
            EXPECT_EQ(sections[VmLoadString(IDS_FILES_FAILED).toStdString()], asTheyWere) << report.toStdString();
            EXPECT_EQ(sections[VmLoadString(IDS_FILES_HALF_DONE).toStdString()], halfDone) << report.toStdString();
        }

        // What the close names, attended and not: the folder decrypted, the
        // files decrypted before the pull and the one decrypted as it came,
        // each once.
        std::vector<std::string> named;
        if (decrypt && command.folder) named.push_back(folder + "/");
        for (const int file : decryptedFiles) named.push_back(folder + "/" + FileName(file));
        QStringList lines{VmLoadString(IDS_FILES_FAILED)};
        for (const std::string& path : named)
            lines.append(QString::fromStdString(path) + QStringLiteral(" \u2014 ") + gone);
        Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseChecks | CVaultionproMobileDoc::kCloseOfferDecrypted);
        for (const bool unattended : {true, false}) {
            SCOPED_TRACE(unattended ? "unattended" : "attended");
            QString closeReport;
            if (!unattended && !named.empty()) Seam().Then(ReadReport(closeReport));
            const std::string log = CloseLogging(unattended);
            ASSERT_FALSE(Seam().ScriptsLeft());
            EXPECT_EQ(closeReport.toStdString(),
                      unattended || named.empty() ? std::string() : lines.join(QLatin1Char('\n')).toStdString());
            for (const std::string& path : named) {
                EXPECT_EQ(vmtest::CountOf(log, "CanCloseFrame - left in clear on the device: '" + path +
                                                   "': " + gone.toStdString()),
                          unattended ? 1u : 0u)
                    << log;
            }
            EXPECT_EQ(vmtest::CountOf(log, "left in clear"), unattended ? named.size() : 0u) << log;
        }
        EXPECT_TRUE(Seam().Messages().empty());
        ForgetStick(stick);
    }
}

TEST_P(PulledStickTest, ADecryptToOntoTheStickItDecryptsFromNamesWhatThePullLeftWithTheReason)
{
    constexpr int kFiles = 10;
    enum class Pull {
        // Detached as the file's copy is about to be made.
        BeforeCopy,
        // The driver ends once the file's copy is made, before a byte of it
        // is written (the FAT-like stick only).
        DriverEndsInCopy,
        // Detached as the copy's decryption writes its journal.
        AtJournal,
    };
    enum class Selected { Folder, FirstFile, Files };
    const struct {
        const char* name;
        // What is selected, copied into the stick's root folder.
        Selected selected;
        Pull pull;
        // The file (from 1) under way as the stick goes.
        int at;
    } commands[] = {
        {"the folder, pulled before its 6th file is copied", Selected::Folder, Pull::BeforeCopy, 6},
        {"the folder, its driver ended as its 6th file is copied", Selected::Folder, Pull::DriverEndsInCopy, 6},
        {"the folder, pulled as its 3rd copy is decrypted", Selected::Folder, Pull::AtJournal, 3},
        {"a file, pulled as its copy is decrypted", Selected::FirstFile, Pull::AtJournal, 1},
        // The root folder the copies go into is the stick's mount point,
        // which the folder below it shows once the stick is gone.
        {"its files, pulled before the 6th is copied", Selected::Files, Pull::BeforeCopy, 6},
    };
    const QString gone = VmLoadString(IDS_FAILED_DEVICE_GONE);
    const auto line = [&](const std::string& path) { return path + " \u2014 " + gone.toStdString(); };
    int stickNumber = 0;
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        if (command.pull == Pull::DriverEndsInCopy && GetParam() != StickKind::FatLike) continue;
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"));
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        if (command.pull == Pull::DriverEndsInCopy) {
            ASSERT_TRUE(stick.LetTheKernelCache());
        }
        const std::string folder = stick.Path("Docs");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (int file = 1; file <= kFiles; ++file) PutEncrypted(folder + "/" + FileName(file));
        const bool isFolder = command.selected == Selected::Folder;
        const std::string copy = isFolder ? stick.Path("Docs (1)") : stick.Path(FileName(1));
        const auto copyOf = [&](int file) { return (isFolder ? copy : stick.Path()) + "/" + FileName(file); };
        std::vector<std::string> selection{isFolder ? "Docs" : FileName(1)};
        for (int file = 2; command.selected == Selected::Files && file <= kFiles; ++file)
            selection.push_back(FileName(file));
        View().NavigateTo(isFolder ? stick.Path() : folder);
        Select(selection);
        Seam().Then(PickFolder(stick.Path()));
        QString report;
        Seam().Then(ReadReport(report));
        {
            CVmFileJob::SetWorkerHookForTest([&](const std::string& path) {
                if (path != folder + "/" + FileName(command.at)) return;
                if (command.pull == Pull::BeforeCopy) {
                    EXPECT_TRUE(stick.Pull());
                } else if (command.pull == Pull::DriverEndsInCopy) {
                    EXPECT_TRUE(stick.EndDriverAfterNextCreate());
                }
            });
            int journals = 0;
            const AtJournalSteps pull([&](VmJournalStep step, DWORD) {
                if (command.pull != Pull::AtJournal || step != VmJournalStep::JournalWritten) return;
                if (++journals == command.at) {
                    EXPECT_TRUE(stick.Pull());
                }
            });
            View().OnCommand(ID_DECRYPT_TO);
            CVmFileJob::SetWorkerHookForTest(nullptr);
        }
        // The list lets go of the stick before it goes.
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());

        // Never copied, each source is on the stick as it was; once copied,
        // the copies never decrypted are, and the one under way is left
        // unfinished or half done.
        std::vector<std::string> asTheyWere;
        std::vector<std::string> halfDone;
        std::vector<std::string> unfinished;
        if (command.pull != Pull::AtJournal) {
            for (int file = command.at; file <= kFiles; ++file)
                asTheyWere.push_back(line(folder + "/" + FileName(file)));
            if (command.pull == Pull::DriverEndsInCopy) unfinished.push_back(line(copyOf(command.at)));
        } else if (isFolder) {
            for (int file = command.at + 1; file <= kFiles; ++file) asTheyWere.push_back(line(copyOf(file)));
            halfDone.push_back(line(copyOf(command.at)));
        } else {
            asTheyWere.push_back(line(folder + "/" + FileName(1)));
            halfDone.push_back(line(copy));
        }
        Sections sections = NamedIn(report);
        EXPECT_EQ(sections.size(), 1u + !halfDone.empty() + !unfinished.empty()) << report.toStdString();
        EXPECT_EQ(sections[VmLoadString(IDS_FILES_FAILED).toStdString()], asTheyWere) << report.toStdString();
        EXPECT_EQ(sections[VmLoadString(IDS_FILES_HALF_DONE).toStdString()], halfDone) << report.toStdString();
        EXPECT_EQ(sections[VmLoadString(IDS_COPIES_UNFINISHED).toStdString()], unfinished) << report.toStdString();

        // The close, nobody watching and then attended: the copied folder is
        // among the copies not deleted, for its device; a single copy, on the
        // stick it was decrypted from, among what is left in clear there.
        std::vector<std::string> named;
        if (isFolder) named.push_back(copy + "/");
        else if (command.selected == Selected::FirstFile) named.push_back(copy);
        for (int file = 1; command.selected == Selected::Files && file < command.at; ++file)
            named.push_back(copyOf(file));
        Doc().SetCloseFlags(CVaultionproMobileDoc::kDefaultCloseFlags);
        for (const bool unattended : {true, false}) {
            SCOPED_TRACE(unattended ? "unattended" : "attended");
            QString closeReport;
            if (!unattended && isFolder) Seam().Then(Answer(IDYES, nullptr, IDC_DELETE_ALL_DECRYPTED));
            if (!unattended) Seam().Then(ReadReport(closeReport));
            const std::string log = CloseLogging(unattended);
            ASSERT_FALSE(Seam().ScriptsLeft());
            std::string lines = VmLoadString(isFolder ? IDS_COPIES_NOT_DELETED : IDS_FILES_FAILED).toStdString();
            for (const std::string& path : named) lines += "\n" + line(path);
            EXPECT_EQ(closeReport.toStdString(), unattended ? std::string() : lines);
            for (const std::string& path : named) {
                const std::string logged = isFolder ? "CanCloseFrame - copy left on the disk: '" + path + "': "
                                                    : "CanCloseFrame - left in clear on the device: '" + path + "': ";
                EXPECT_EQ(vmtest::CountOf(log, logged + gone.toStdString()), unattended ? 1u : 0u) << log;
            }
            EXPECT_EQ(vmtest::CountOf(log, "not found"), 0u) << log;
        }
        EXPECT_TRUE(Seam().Messages().empty());
        Doc().GetCopiedFolders().Forget(CVmItemPath(stick.Path()));
        Doc().GetDecryptedOnDevice().Forget(CVmItemPath(stick.Path()));
    }
}

TEST_P(PulledStickTest, APullDuringTheClosesOfferNamesEveryFileItDidNotReachWithTheReason)
{
    constexpr int kFiles = 10;
    enum class Pull {
        Detached,
        // Every call that reaches the driver fails (the FAT-like stick
        // only).
        DriverKilled,
        // The same, while the kernel answers a look-up from what the driver
        // told it.
        DriverKilledKernelKeeps,
    };
    const struct {
        const char* name;
        // "Yes for all", else "Yes" to each question.
        bool forAll;
        Pull pull;
        // The file (from 1) whose re-encryption writes its journal as the
        // stick goes.
        int at;
        // The first file (from 1) that lies in "Docs/B" rather than
        // "Docs/A"; 0 for none.
        int firstInB;
        // The offer is the one of the files the current folder holds, else
        // the one of what the program decrypted.
        bool scanned;
    } closes[] = {
        {"Yes for all", true, Pull::Detached, 6, 0, false},
        {"Yes to each", false, Pull::Detached, 6, 0, false},
        {"Yes for all, the driver killed", true, Pull::DriverKilled, 6, 0, false},
        {"Yes to each, the driver killed", false, Pull::DriverKilled, 6, 0, false},
        {"Yes to each, the driver killed, the kernel keeping", false, Pull::DriverKilledKernelKeeps, 6, 0, false},
        // The files after the pull lie in a folder the offer has not reached.
        {"Yes for all, the rest in another folder", true, Pull::Detached, 3, 4, false},
        {"Yes for all, the folder scanned", true, Pull::Detached, 6, 0, true},
        {"Yes to each, the folder scanned, the rest in another folder", false, Pull::Detached, 3, 4, true},
    };
    const QString gone = VmLoadString(IDS_FAILED_DEVICE_GONE);
    int stickNumber = 0;
    for (const auto& close : closes) {
        SCOPED_TRACE(close.name);
        if (close.pull != Pull::Detached && GetParam() != StickKind::FatLike) continue;
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"));
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        if (close.pull == Pull::DriverKilledKernelKeeps) {
            ASSERT_TRUE(stick.LetTheKernelCache());
        }
        std::vector<std::string> files;
        DecryptOnStick(stick, kFiles, close.firstInB, files);
        if (HasFatalFailure()) return;

        // The files the offer did not reach are left as they were, the one
        // under way half done, each for its device: said once at the end
        // after "Yes for all", else in a report after each answer from the
        // pull on.
        const auto line = [&](int file) { return files[file - 1] + " \u2014 " + gone.toStdString(); };
        std::vector<std::string> asTheyWere;
        for (int file = close.at + 1; file <= kFiles; ++file) asTheyWere.push_back(line(file));
        std::vector<QString> reports(close.forAll ? 1 : kFiles - close.at + 1);
        if (close.forAll) {
            Seam().Then(Answer(static_cast<int>(IDS_YES_FOR_ALL)));
        } else {
            for (int file = 1; file < close.at; ++file) Seam().Then(Answer(IDYES));
        }
        for (QString& report : reports) {
            if (!close.forAll) Seam().Then(Answer(IDYES));
            Seam().Then(ReadReport(report));
        }
        int journals = 0;
        {
            const AtJournalSteps pull([&](VmJournalStep step, DWORD) {
                if (step != VmJournalStep::JournalWritten || ++journals != close.at) return;
                if (close.pull != Pull::Detached) {
                    EXPECT_TRUE(stick.KillDriver());
                } else {
                    EXPECT_TRUE(stick.Pull());
                }
            });
            OfferAtClose(stick, close.scanned);
        }
        ASSERT_FALSE(Seam().ScriptsLeft());
        EXPECT_EQ(journals, close.at);
        std::vector<Sections> expected;
        if (close.forAll) {
            expected.push_back({{VmLoadString(IDS_FILES_FAILED).toStdString(), asTheyWere},
                                {VmLoadString(IDS_FILES_HALF_DONE).toStdString(), {line(close.at)}}});
        } else {
            expected.push_back({{VmLoadString(IDS_FILES_HALF_DONE).toStdString(), {line(close.at)}}});
            for (const std::string& file : asTheyWere)
                expected.push_back({{VmLoadString(IDS_FILES_FAILED).toStdString(), {file}}});
        }
        EXPECT_EQ(NamedInEach(reports), expected);
        EXPECT_TRUE(Seam().Messages().empty());
        ForgetStick(stick);
    }
}

TEST_P(PulledStickTest, AStickPutBackDuringTheClosesOfferHasItsFilesEncryptedAgain)
{
    if (GetParam() == StickKind::FatLike)
        GTEST_SKIP() << "the FAT-like stick lives in its driver's process: it cannot be put back";
    constexpr int kFiles = 10;
    const struct {
        const char* name;
        // "Yes for all", else "Yes" to each question.
        bool forAll;
        // Put back as another device numbered above the one the close met,
        // below it, or as that device again.
        LoopNumber number;
        // The file (from 1) whose re-encryption writes its journal as the
        // stick goes, put back as the report of that file shows; 0: pulled
        // and put back at the first question.
        int pulledAt;
        // The first file (from 1) that lies in "Docs/B"; 0 for none.
        int firstInB;
        // The file whose journal the stick put back goes at, for good; 0 for
        // none.
        int goneAt;
    } closes[] = {
        {"Yes for all, put back above at the first question", true, LoopNumber::Above, 0, 0, 0},
        {"Yes to each, put back above at the first question", false, LoopNumber::Above, 0, 0, 0},
        {"Yes for all, put back below at the first question", true, LoopNumber::Below, 0, 0, 0},
        {"Yes to each, put back below at the first question", false, LoopNumber::Below, 0, 0, 0},
        {"Yes for all, put back as the same device at the first question", true, LoopNumber::Same, 0, 0, 0},
        {"Yes to each, pulled at the 6th, put back above as its report shows", false, LoopNumber::Above, 6, 0, 0},
        {"Yes to each, pulled at the 6th, put back below as its report shows", false, LoopNumber::Below, 6, 0, 0},
        {"Yes to each, pulled at the 6th, put back as the same device as its report shows", false, LoopNumber::Same, 6,
         0, 0},
        {"Yes for all, in two folders, put back above at the first question", true, LoopNumber::Above, 0, 4, 0},
        {"Yes to each, put back above at the first question, pulled for good at the 8th", false, LoopNumber::Above, 0,
         0, 8},
    };
    const QString gone = VmLoadString(IDS_FAILED_DEVICE_GONE);
    int stickNumber = 0;
    for (const auto& close : closes) {
        SCOPED_TRACE(close.name);
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"), true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        std::vector<std::string> files;
        DecryptOnStick(stick, kFiles, close.firstInB, files);
        if (HasFatalFailure()) return;

        // The stick comes back as another device, above or below the one
        // the close met, or as that one mounted anew.
        const dev_t met = stick.Device();
        const auto putBack = [&] {
            EXPECT_EQ(stick.PutBack(close.number), "");
            EXPECT_EQ(stick.Device() <=> met, close.number == LoopNumber::Above   ? std::strong_ordering::greater
                                              : close.number == LoopNumber::Below ? std::strong_ordering::less
                                                                                  : std::strong_ordering::equal)
                << stick.Device() << " against " << met;
        };
        const auto line = [&](int file) { return files[file - 1] + " \u2014 " + gone.toStdString(); };
        // Only the stick pulled for good has files named: the one under way
        // half done, each after it as it was, a report after each answer.
        std::vector<Sections> expected;
        if (close.goneAt != 0) {
            expected.push_back({{VmLoadString(IDS_FILES_HALF_DONE).toStdString(), {line(close.goneAt)}}});
            for (int file = close.goneAt + 1; file <= kFiles; ++file)
                expected.push_back({{VmLoadString(IDS_FILES_FAILED).toStdString(), {line(file)}}});
        }
        // The file the pull caught is named before the stick is back.
        if (close.pulledAt != 0)
            expected.push_back({{VmLoadString(IDS_FILES_HALF_DONE).toStdString(), {line(close.pulledAt)}}});
        std::vector<QString> reports(expected.size());
        auto report = reports.begin();
        for (int file = 1; file <= (close.forAll ? 1 : kFiles); ++file) {
            const int answer = close.forAll ? static_cast<int>(IDS_YES_FOR_ALL) : IDYES;
            Seam().Then([&, file, answer](QDialog& dialog) {
                if (file == 1 && close.pulledAt == 0) {
                    EXPECT_TRUE(stick.Pull());
                    putBack();
                }
                Answer(answer)(dialog);
            });
            if (file == close.pulledAt) {
                Seam().Then([&, read = ReadReport(*report++)](QDialog& dialog) {
                    read(dialog);
                    putBack();
                });
            } else if (close.goneAt != 0 && file >= close.goneAt) {
                Seam().Then(ReadReport(*report++));
            }
        }
        int journals = 0;
        {
            const AtJournalSteps pull([&](VmJournalStep step, DWORD) {
                if (step != VmJournalStep::JournalWritten) return;
                ++journals;
                if (journals == close.pulledAt || journals == close.goneAt) {
                    EXPECT_TRUE(stick.Pull());
                }
            });
            OfferAtClose(stick, false);
        }
        ASSERT_FALSE(Seam().ScriptsLeft());
        EXPECT_EQ(journals, close.goneAt != 0 ? close.goneAt : kFiles);
        EXPECT_EQ(NamedInEach(reports), expected);
        EXPECT_TRUE(Seam().Messages().empty());

        // Every file the offer reached is encrypted again, the one a pull
        // caught too once its journal finished it on the stick back; those
        // after the pull for good are in clear as they were.
        if (close.goneAt != 0) {
            ASSERT_EQ(stick.PutBack(LoopNumber::Above), "");
        }
        for (int file = 1; file <= kFiles; ++file) {
            const bool reached = close.goneAt == 0 || file <= close.goneAt;
            EXPECT_EQ(AccessOf(files[file - 1]) != VAULTION_TYPE_NONE, reached) << files[file - 1];
        }
        ForgetStick(stick);
    }
}

// Once a stick is pulled, the empty folder it was mounted on shows the
// computer's disk, where a program the user has open may save a file of the
// name of one of the stick's (the document the user had open there). That
// file is not the stick's: the work that meets it names it, and every other
// file it did not reach, for the device, the one under way half done, and
// leaves the computer's file as it is, in clear. So in the close's offer,
// answered "Yes for all" or file by file, and in an Encrypt command.
TEST_P(PulledStickTest, TheComputersDiskBeneathAPulledSticksFolderIsNotTheStick)
{
    constexpr int kFiles = 10;
    // The file whose journal the stick goes at, and the name the computer's
    // file takes then.
    constexpr int kPulledAt = 6;
    constexpr int kSavedAs = 8;
    enum class Work { OfferForAll, OfferToEach, Encrypt };
    const struct {
        const char* name;
        Work work;
    } works[] = {
        {"the close's offer, Yes for all", Work::OfferForAll},
        {"the close's offer, Yes to each", Work::OfferToEach},
        {"an Encrypt of the files", Work::Encrypt},
    };
    const QString gone = VmLoadString(IDS_FAILED_DEVICE_GONE);
    const std::string failed = VmLoadString(IDS_FILES_FAILED).toStdString();
    const std::string halfDone = VmLoadString(IDS_FILES_HALF_DONE).toStdString();
    int stickNumber = 0;
    for (const auto& row : works) {
        SCOPED_TRACE(row.name);
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"));
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        // The files in the stick's top folder, in clear for the Encrypt,
        // else decrypted there by the Decrypt command.
        std::vector<std::string> names;
        for (int file = 1; file <= kFiles; ++file) {
            names.push_back(FileName(file));
            if (row.work == Work::Encrypt) {
                WriteText(stick.Path(names.back()), "in clear " + names.back());
            } else {
                PutEncrypted(stick.Path(names.back()));
            }
        }
        View().NavigateTo(stick.Path());
        Select(names);
        if (row.work != Work::Encrypt) {
            View().OnCommand(ID_DECRYPT);
            ASSERT_FALSE(Seam().ScriptsLeft());
            View().NavigateTo(Device());
        }

        // Said once at the end of the command, or after "Yes for all", else
        // in a report after each answer from the pull on.
        const auto line = [&](int file) { return stick.Path(FileName(file)) + " \u2014 " + gone.toStdString(); };
        std::vector<Sections> expected;
        if (row.work == Work::OfferToEach) {
            expected.push_back({{halfDone, {line(kPulledAt)}}});
            for (int file = kPulledAt + 1; file <= kFiles; ++file) expected.push_back({{failed, {line(file)}}});
        } else {
            std::vector<std::string> asTheyWere;
            for (int file = kPulledAt + 1; file <= kFiles; ++file) asTheyWere.push_back(line(file));
            expected.push_back({{failed, asTheyWere}, {halfDone, {line(kPulledAt)}}});
        }
        std::vector<QString> reports(expected.size());
        if (row.work == Work::OfferForAll) {
            Seam().Then(Answer(static_cast<int>(IDS_YES_FOR_ALL)));
        } else if (row.work == Work::OfferToEach) {
            for (int file = 1; file < kPulledAt; ++file) Seam().Then(Answer(IDYES));
        }
        for (QString& report : reports) {
            if (row.work == Work::OfferToEach) Seam().Then(Answer(IDYES));
            Seam().Then(ReadReport(report));
        }
        const std::string saved = stick.Path(FileName(kSavedAs));
        const std::string text = "the computer's " + FileName(kSavedAs);
        int journals = 0;
        {
            const AtJournalSteps pull([&](VmJournalStep step, DWORD) {
                if (step != VmJournalStep::JournalWritten || ++journals != kPulledAt) return;
                EXPECT_TRUE(stick.Pull());
                WriteText(saved, text);
            });
            if (row.work == Work::Encrypt) {
                View().OnCommand(ID_ENCRYPT);
            } else {
                OfferAtClose(stick, false);
            }
        }
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        EXPECT_EQ(journals, kPulledAt);
        EXPECT_EQ(NamedInEach(reports), expected);
        EXPECT_EQ(ReadFile(saved), Bytes(text.begin(), text.end()));
        EXPECT_EQ(AccessOf(saved), VAULTION_TYPE_NONE);
        EXPECT_TRUE(Seam().Messages().empty());
        ForgetStick(stick);
    }
}

// Another stick mounted at a pulled stick's place while the close's offer is
// open, as the same device number or another (a second stick of the same
// label, the user's other stick with the same folders), is not the stick:
// every file of the pulled stick the offer reaches is named for the device,
// and the other stick's files are left as they are, whether it holds every
// name or one of them.
TEST_P(PulledStickTest, AnotherStickAtAPulledSticksPlaceIsNotIt)
{
    if (GetParam() == StickKind::FatLike)
        GTEST_SKIP() << "the FAT-like stick lives in its driver's process: no other takes its place";
    constexpr int kFiles = 10;
    const struct {
        const char* name;
        // "Yes for all", else "Yes" to each question.
        bool forAll;
        LoopNumber number;
        // The other stick holds every name, else only the 5th file's.
        bool everyName;
    } closes[] = {
        {"Yes for all, another stick above", true, LoopNumber::Above, true},
        {"Yes to each, another stick above", false, LoopNumber::Above, true},
        {"Yes for all, another stick below", true, LoopNumber::Below, true},
        {"Yes for all, another stick as the same device", true, LoopNumber::Same, true},
        {"Yes to each, another stick as the same device", false, LoopNumber::Same, true},
        {"Yes to each, another stick above with one name in common", false, LoopNumber::Above, false},
    };
    const QString gone = VmLoadString(IDS_FAILED_DEVICE_GONE);
    const std::string failed = VmLoadString(IDS_FILES_FAILED).toStdString();
    int stickNumber = 0;
    for (const auto& close : closes) {
        SCOPED_TRACE(close.name);
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"), true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        std::vector<std::string> files;
        DecryptOnStick(stick, kFiles, 0, files);
        if (HasFatalFailure()) return;
        // The other stick's files, of the same names.
        const std::string other = Elsewhere("other " + number);
        std::map<std::string, std::string> others;
        for (const char* folder : {"", "/Docs", "/Docs/A"}) ASSERT_EQ(::mkdir((other + folder).c_str(), 0755), 0);
        for (int file = 1; file <= kFiles; ++file) {
            if (!close.everyName && file != 5) continue;
            const std::string text = "the other stick's " + FileName(file);
            WriteText(other + "/Docs/A/" + FileName(file), text);
            others.emplace(files[file - 1], text);
        }

        // The other stick comes at the first question; every file is named,
        // once after "Yes for all", else a report after each answer.
        const auto line = [&](int file) { return files[file - 1] + " \u2014 " + gone.toStdString(); };
        std::vector<Sections> expected;
        if (close.forAll) {
            std::vector<std::string> all;
            for (int file = 1; file <= kFiles; ++file) all.push_back(line(file));
            expected.push_back({{failed, all}});
        } else {
            for (int file = 1; file <= kFiles; ++file) expected.push_back({{failed, {line(file)}}});
        }
        std::vector<QString> reports(expected.size());
        for (std::size_t answer = 0; answer < reports.size(); ++answer) {
            const int button = close.forAll ? static_cast<int>(IDS_YES_FOR_ALL) : IDYES;
            Seam().Then([&, answer, button](QDialog& dialog) {
                if (answer == 0) {
                    EXPECT_TRUE(stick.Pull());
                    EXPECT_EQ(stick.PutOther(close.number, other + ".img", other), "");
                }
                Answer(button)(dialog);
            });
            Seam().Then(ReadReport(reports[answer]));
        }
        int journals = 0;
        {
            const AtJournalSteps count([&](VmJournalStep step, DWORD) {
                if (step == VmJournalStep::JournalWritten) ++journals;
            });
            OfferAtClose(stick, false);
        }
        ASSERT_FALSE(Seam().ScriptsLeft());
        EXPECT_EQ(journals, 0);
        EXPECT_EQ(NamedInEach(reports), expected);
        EXPECT_TRUE(Seam().Messages().empty());
        for (const auto& [path, text] : others) {
            EXPECT_EQ(ReadFile(path), Bytes(text.begin(), text.end())) << path;
        }

        // The stick, back in its place, holds its files as the pull left
        // them.
        ASSERT_TRUE(stick.Pull());
        ASSERT_EQ(stick.PutBack(LoopNumber::Above), "");
        for (const std::string& file : files) EXPECT_EQ(AccessOf(file), VAULTION_TYPE_NONE) << file;
        ForgetStick(stick);
    }
}

TEST_P(PulledStickTest, ACopyNothingOpenedThatThePullKeptOnTheStickIsACopyForTheClose)
{
    enum class Pull { Detached, DriverKilled, PutBack, OtherPut };
    const struct {
        const char* name;
        // How the stick goes while the message that nothing opened the copy
        // shows, and what is at its place by the close: nothing, the stick
        // put back, or another stick with a file at the copy's path.
        Pull pull;
        LoopNumber number;
        // The copy is edited on the stick put back.
        bool edited;
    } opens[] = {
        {"pulled", Pull::Detached, LoopNumber::Above, false},
        {"its driver killed", Pull::DriverKilled, LoopNumber::Above, false},
        {"pulled and put back before the close", Pull::PutBack, LoopNumber::Above, false},
        {"pulled and put back as the same device before the close", Pull::PutBack, LoopNumber::Same, false},
        {"pulled and put back, the copy edited", Pull::PutBack, LoopNumber::Above, true},
        {"pulled and put back as the same device, the copy edited", Pull::PutBack, LoopNumber::Same, true},
        {"pulled, another stick at its place as the same device", Pull::OtherPut, LoopNumber::Same, false},
        {"pulled, another stick at its place as another device", Pull::OtherPut, LoopNumber::Above, false},
    };
    const QString gone = VmLoadString(IDS_FAILED_DEVICE_GONE);
    int stickNumber = 0;
    for (const auto& open : opens) {
        SCOPED_TRACE(open.name);
        // Only the FAT-like stick's driver can be killed, and only a stick
        // on a loop device put back.
        if (open.pull == Pull::DriverKilled && GetParam() != StickKind::FatLike) continue;
        if (open.pull >= Pull::PutBack && GetParam() == StickKind::FatLike) continue;
        const std::string number = std::to_string(++stickNumber);
        // Not on the first free loop device, which another test's stick
        // would take as soon as the pull lets it go, before the put-back as
        // the same device.
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"), true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        ASSERT_EQ(::mkdir(stick.Path("Docs").c_str(), 0755), 0);
        PutEncrypted(stick.Path("Docs/letter.txt"));
        // Opened as a copy in the stick's own "VM_Temp", which nothing opens;
        // the stick goes while the user is told so.
        Doc().SetPermissionFlags(0x27);
        Opened().refuses = true;
        View().NavigateTo(stick.Path("Docs"));
        Seam().Then([&](QDialog& dialog) {
            if (open.pull == Pull::DriverKilled) {
                EXPECT_TRUE(stick.KillDriver());
            } else {
                EXPECT_TRUE(stick.Pull());
            }
            Click(dialog, IDCANCEL);
        });
        EXPECT_FALSE(List().OpenItem(Row("letter.txt"), QStringLiteral("open")));
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        const std::string copy = stick.Path("VM_Temp/letter.txt");
        ASSERT_EQ(Opened().opened, std::vector<std::string>{copy});
        EXPECT_EQ(Doc().GetTemporaryCopies().GetFiles(), std::set<std::string>{copy});

        // By the close, the stick is back, perhaps with the copy edited, or
        // another stick with a file of its own at the copy's path is there.
        const std::string other = Elsewhere("other " + number);
        const std::string othersLetter = "the other stick's letter";
        if (open.pull == Pull::PutBack) {
            ASSERT_EQ(stick.PutBack(open.number), "");
            if (open.edited) AppendText(copy, ", edited");
        } else if (open.pull == Pull::OtherPut) {
            for (const std::string& folder : {other, other + "/VM_Temp"}) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            WriteText(other + "/VM_Temp/letter.txt", othersLetter);
            ASSERT_EQ(stick.PutOther(open.number, other + ".img", other), "");
        }
        const Bytes left = open.pull >= Pull::PutBack ? ReadFile(copy) : Bytes();
        // The close deletes the copies: one on the stick that is gone, with
        // or without another stick at its place, is named for that, and the
        // other stick's file at its path stays; an untouched one on the
        // stick put back goes; one edited there stays and is named.
        const bool deleted = open.pull == Pull::PutBack && !open.edited;
        QString report;
        if (!deleted) Seam().Then(ReadReport(report));
        Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        ASSERT_FALSE(Seam().ScriptsLeft());
        if (open.pull != Pull::PutBack) {
            EXPECT_EQ(report.toStdString(), VmLoadString(IDS_COPIES_NOT_DELETED).toStdString() + "\n" + copy +
                                                " \u2014 " + gone.toStdString());
        } else if (deleted) {
            EXPECT_FALSE(Exists(copy));
        } else {
            EXPECT_EQ(report.toStdString(), VmLoadString(IDS_COPIES_CHANGED).toStdString() + "\n" + copy);
            EXPECT_EQ(ReadFile(copy), left);
        }
        if (open.pull == Pull::PutBack) {
            EXPECT_NE(AccessOf(stick.Path("Docs/letter.txt")), VAULTION_TYPE_NONE);
        } else if (open.pull == Pull::OtherPut) {
            EXPECT_EQ(ReadFile(copy), Bytes(othersLetter.begin(), othersLetter.end()));
        }
        EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
        EXPECT_TRUE(Seam().Messages().empty());
        Opened().opened.clear();
    }
}

// A stick whose driver ends while the close deletes the copies on it (a
// FUSE driver that crashed or was killed) no longer answers, while the kernel
// still tells the copies' attributes from its cache for a while: every copy
// the close reaches from then on is named for the device, never as changed
// or replaced, those whose attributes the kernel still tells included, and
// so is the folder "Decrypt to" copied there. Up to then, the stick still
// there, a copy the user edited is named as changed and the untouched ones
// go. So with the copies "Decrypt to" made on the stick from the computer's
// disk and with the temporary copies that opening the stick's files made in
// its "VM_Temp"; the exFAT stick, put back, holds every copy the close did
// not reach as the program wrote it.
TEST_P(PulledStickTest, EveryCopyAStickWhoseDriverEndedStillHoldsIsNamedForTheDeviceAtClose)
{
    if (GetParam() == StickKind::Ext4) GTEST_SKIP() << "the kernel's ext4 driver cannot be ended";
    constexpr int kCopies = 24;
    // The copy (from 1) the user edited, and the one whose deletion the
    // driver ends at.
    constexpr int kEdited = 3;
    constexpr int kEndsAt = 9;
    enum class Copies { DecryptTo, Temporary };
    const struct {
        const char* name;
        Copies copies;
    } rows[] = {
        {"copies Decrypt to made from the computer's disk", Copies::DecryptTo},
        {"temporary copies in the stick's VM_Temp", Copies::Temporary},
    };
    const std::string gone = VmLoadString(IDS_FAILED_DEVICE_GONE).toStdString();
    int stickNumber = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"));
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        // The FAT-like stick's kernel keeps what the driver told it for an
        // hour; the exFAT driver lets it keep that for a second.
        if (GetParam() == StickKind::FatLike) {
            ASSERT_TRUE(stick.LetTheKernelCache());
        }
        std::vector<std::string> names;
        for (int file = 1; file <= kCopies; ++file) names.push_back(FileName(file));
        std::vector<std::string> copies;
        // With the copies, "Decrypt to" copies a folder.
        const std::string copiedFolder = stick.Path("Notes");
        if (row.copies == Copies::DecryptTo) {
            const std::string from = Device("from " + number);
            ASSERT_EQ(::mkdir(from.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((from + "/Notes").c_str(), 0755), 0);
            for (const std::string& name : names) PutEncrypted(from + "/" + name);
            for (const char* name : {"a.txt", "b.txt"}) PutEncrypted(from + "/Notes/" + name);
            View().NavigateTo(from);
            std::vector<std::string> selected = names;
            selected.push_back("Notes");
            Select(selected);
            Seam().Then(PickFolder(stick.Path()));
            View().OnCommand(ID_DECRYPT_TO);
            for (const std::string& name : names) copies.push_back(stick.Path(name));
            ASSERT_EQ(ReadFile(copiedFolder + "/a.txt"), PlainFixture());
        } else {
            ASSERT_EQ(::mkdir(stick.Path("Docs").c_str(), 0755), 0);
            for (const std::string& name : names) PutEncrypted(stick.Path("Docs/" + name));
            Doc().SetPermissionFlags(0x27);
            View().NavigateTo(stick.Path("Docs"));
            for (const std::string& name : names)
                ASSERT_TRUE(List().OpenItem(Row(name), QStringLiteral("open"))) << name;
            copies = Opened().opened;
            Opened().opened.clear();
        }
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        ASSERT_EQ(copies.size(), static_cast<std::size_t>(kCopies));
        for (const std::string& copy : copies) ASSERT_EQ(ReadFile(copy), PlainFixture()) << copy;
        AppendText(copies[kEdited - 1], ", edited");

        // As the close is about to delete the copy, the driver ends: every
        // copy the close has not reached is held open by a viewer, so that
        // the kernel cannot drop its entry, and read, so that the kernel
        // holds its attributes; the kernel still tells that copy's
        // attributes as the close looks.
        bool cached = false;
        std::vector<vmplat::UniqueFd> viewed;
        CVmFileJob::SetWorkerHookForTest([&](const std::string& path) {
            if (path != copies[kEndsAt - 1]) return;
            // The exFAT driver's second counts from the kernel's last look-up
            // of an entry, not from its last use: once the entries the close
            // looked up have run out, the viewer's opens look the copies up
            // anew, and the second covers what follows.
            if (GetParam() == StickKind::ExFat) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            for (int copy = kEndsAt; copy <= kCopies; ++copy) {
                viewed.emplace_back(::open(copies[copy - 1].c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
                EXPECT_TRUE(viewed.back().Valid()) << copies[copy - 1];
            }
            for (int copy = 1; copy <= kCopies; ++copy)
                EXPECT_EQ(Exists(copies[copy - 1]), copy == kEdited || copy >= kEndsAt) << copies[copy - 1];
            EXPECT_TRUE(stick.KillDriver());
            cached = Exists(path);
        });
        QString report;
        Seam().Then(ReadReport(report));
        Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        CVmFileJob::SetWorkerHookForTest(nullptr);
        viewed.clear();
        ASSERT_FALSE(Seam().ScriptsLeft());
        EXPECT_TRUE(cached);
        std::vector<std::string> left;
        for (int copy = kEndsAt; copy <= kCopies; ++copy) left.push_back(copies[copy - 1] + " \u2014 " + gone);
        if (row.copies == Copies::DecryptTo) left.push_back(copiedFolder + "/ \u2014 " + gone);
        EXPECT_EQ(NamedIn(report), (Sections{{VmLoadString(IDS_COPIES_CHANGED).toStdString(), {copies[kEdited - 1]}},
                                             {VmLoadString(IDS_COPIES_NOT_DELETED).toStdString(), left}}))
            << report.toStdString();
        EXPECT_TRUE(Seam().Messages().empty());
        EXPECT_TRUE(Doc().GetDecryptedToComputer().IsEmpty());
        EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
        Doc().GetCopiedFolders().Forget(CVmItemPath(stick.Path()));
        if (GetParam() != StickKind::ExFat) continue;

        ASSERT_TRUE(stick.Pull());
        ASSERT_EQ(stick.PutBack(LoopNumber::Above), "");
        for (int copy = 1; copy <= kCopies; ++copy) {
            const std::string& path = copies[copy - 1];
            if (copy == kEdited) {
                Bytes edited = PlainFixture();
                for (const char c : std::string(", edited")) edited.push_back(static_cast<BYTE>(c));
                EXPECT_EQ(ReadFile(path), edited);
            } else if (copy >= kEndsAt) {
                EXPECT_EQ(ReadFile(path), PlainFixture()) << path;
            } else {
                EXPECT_FALSE(Exists(path)) << path;
            }
        }
        if (row.copies == Copies::DecryptTo) {
            EXPECT_EQ(ReadFile(copiedFolder + "/b.txt"), PlainFixture());
        }
    }
}

// The copies "Decrypt to" made on a stick from the computer's disk, single
// files and a folder, are known by the stick's file system: the stick put
// back before the close, as whatever device number, or as the close deletes
// them, has its untouched copies deleted, and an edited one kept and named as
// changed, as a stick that never went has; pulled for good, or with another
// stick at its place, as the very device number or another, every copy and
// the folder are named for the device, and the other stick's files at their
// paths stay as they are.
TEST_P(PulledStickTest, TheClosesDeletionKnowsTheCopiesDecryptToMadeOnAStickByItsFileSystem)
{
    if (GetParam() == StickKind::FatLike)
        GTEST_SKIP() << "the FAT-like stick lives in its driver's process: it cannot be put back";
    constexpr int kFiles = 4;
    // The single copy (from 1) a row edits, and the one the close is about
    // to delete as the stick goes and comes back.
    constexpr int kEdited = 3;
    constexpr int kPutBackAt = 2;
    enum class Place {
        Stays,
        PulledForGood,
        PutBack,
        // Pulled and put back as the close is about to delete the copy.
        PutBackWhileDeleting,
        OtherPut,
    };
    enum class Edited { None, Copy, InFolder };
    const struct {
        const char* name;
        Place place;
        LoopNumber number;
        Edited edited;
        // The other stick holds a file at every copy's path, else at one
        // single copy's and one of the folder's.
        bool everyName;
    } rows[] = {
        {"the stick there, a copy edited", Place::Stays, LoopNumber::Above, Edited::Copy, true},
        {"the stick there, a copy in the folder edited", Place::Stays, LoopNumber::Above, Edited::InFolder, true},
        {"pulled for good, a copy edited", Place::PulledForGood, LoopNumber::Above, Edited::Copy, true},
        {"another stick as the same device, every name", Place::OtherPut, LoopNumber::Same, Edited::None, true},
        {"another stick as the same device, some names, a copy edited", Place::OtherPut, LoopNumber::Same, Edited::Copy,
         false},
        {"another stick above, every name", Place::OtherPut, LoopNumber::Above, Edited::None, true},
        {"put back above, a copy edited", Place::PutBack, LoopNumber::Above, Edited::Copy, true},
        {"put back below", Place::PutBack, LoopNumber::Below, Edited::None, true},
        {"put back above, a copy in the folder edited", Place::PutBack, LoopNumber::Above, Edited::InFolder, true},
        {"put back above as the close deletes, a copy edited", Place::PutBackWhileDeleting, LoopNumber::Above,
         Edited::Copy, true},
    };
    const std::string gone = " \u2014 " + VmLoadString(IDS_FAILED_DEVICE_GONE).toStdString();
    const std::string edit = ", edited";
    Bytes edited = PlainFixture();
    edited.insert(edited.end(), edit.begin(), edit.end());
    int stickNumber = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string number = std::to_string(++stickNumber);
        // Not on the first free loop device, which another test's stick would
        // take as soon as the pull lets it go.
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"), true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        // Copied from the computer's disk into the stick's top folder.
        const std::string from = Device("from " + number);
        ASSERT_EQ(::mkdir(from.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((from + "/Notes").c_str(), 0755), 0);
        std::vector<std::string> selected;
        for (int file = 1; file <= kFiles; ++file) {
            selected.push_back(FileName(file));
            PutEncrypted(from + "/" + selected.back());
        }
        for (const char* name : {"a.txt", "b.txt"}) PutEncrypted(from + "/Notes/" + name);
        selected.push_back("Notes");
        View().NavigateTo(from);
        Select(selected);
        Seam().Then(PickFolder(stick.Path()));
        View().OnCommand(ID_DECRYPT_TO);
        View().NavigateTo(Device());
        ASSERT_FALSE(Seam().ScriptsLeft());
        std::vector<std::string> copies;
        for (int file = 1; file <= kFiles; ++file) copies.push_back(stick.Path(FileName(file)));
        const std::string folder = stick.Path("Notes");
        for (const std::string& copy : copies) ASSERT_EQ(ReadFile(copy), PlainFixture()) << copy;
        ASSERT_EQ(ReadFile(folder + "/b.txt"), PlainFixture());
        std::string editedCopy;
        if (row.edited != Edited::None) {
            editedCopy = row.edited == Edited::Copy ? copies[kEdited - 1] : folder + "/b.txt";
            AppendText(editedCopy, edit);
        }

        // The other stick's files at the copies' paths.
        const std::string other = Elsewhere("other " + number);
        std::map<std::string, std::string> others;
        if (row.place == Place::OtherPut) {
            for (const std::string& made : {other, other + "/Notes"}) ASSERT_EQ(::mkdir(made.c_str(), 0755), 0);
            std::vector<std::string> names{FileName(2), "Notes/a.txt"};
            if (row.everyName)
                names = {FileName(1), FileName(2), FileName(3), FileName(4), "Notes/a.txt", "Notes/b.txt"};
            for (const std::string& name : names) {
                const std::string text = "the other stick's " + name;
                WriteText(other + "/" + name, text);
                others.emplace(stick.Path(name), text);
            }
        }
        const dev_t met = stick.Device();
        const auto putBack = [&] {
            EXPECT_TRUE(stick.Pull());
            EXPECT_EQ(stick.PutBack(row.number), "");
            EXPECT_EQ(stick.Device() <=> met,
                      row.number == LoopNumber::Above ? std::strong_ordering::greater : std::strong_ordering::less)
                << stick.Device() << " against " << met;
        };
        if (row.place == Place::PulledForGood) {
            ASSERT_TRUE(stick.Pull());
        } else if (row.place == Place::PutBack) {
            putBack();
        } else if (row.place == Place::OtherPut) {
            ASSERT_TRUE(stick.Pull());
            ASSERT_EQ(stick.PutOther(row.number, other + ".img", other), "");
        }

        // The close deletes the copies: those of a stick that is gone, in
        // its place another or none, are named for its device; of the stick
        // there, the untouched ones go and an edited one is kept and named
        // among those changed, with the copied folder it keeps.
        const bool isGone = row.place == Place::PulledForGood || row.place == Place::OtherPut;
        Sections expected;
        if (isGone) {
            std::vector<std::string>& left = expected[VmLoadString(IDS_COPIES_NOT_DELETED).toStdString()];
            for (const std::string& copy : copies) left.push_back(copy + gone);
            left.push_back(folder + "/" + gone);
        } else if (row.edited == Edited::Copy) {
            expected[VmLoadString(IDS_COPIES_CHANGED).toStdString()] = {editedCopy};
        } else if (row.edited == Edited::InFolder) {
            expected[VmLoadString(IDS_COPIES_CHANGED).toStdString()] = {editedCopy, folder + "/"};
        }
        QString report;
        if (!expected.empty()) Seam().Then(ReadReport(report));
        CVmFileJob::SetWorkerHookForTest([&](const std::string& path) {
            if (row.place == Place::PutBackWhileDeleting && path == copies[kPutBackAt - 1]) putBack();
        });
        Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        CVmFileJob::SetWorkerHookForTest(nullptr);
        EXPECT_EQ(NamedIn(report), expected) << report.toStdString();
        if (!isGone) {
            for (const std::string& copy : copies) EXPECT_EQ(Exists(copy), copy == editedCopy) << copy;
            EXPECT_EQ(Exists(folder), row.edited == Edited::InFolder);
            if (!editedCopy.empty()) {
                EXPECT_EQ(ReadFile(editedCopy), edited);
            }
            if (row.edited == Edited::InFolder) {
                EXPECT_FALSE(Exists(folder + "/a.txt"));
            }
        }
        for (const auto& [path, text] : others) EXPECT_EQ(ReadFile(path), Bytes(text.begin(), text.end())) << path;
        EXPECT_TRUE(Doc().GetDecryptedToComputer().IsEmpty());
        EXPECT_TRUE(Seam().Messages().empty());
        Doc().GetCopiedFolders().Forget(CVmItemPath(stick.Path()));
        ASSERT_FALSE(Seam().ScriptsLeft());
    }
}

// Files decrypted in place on a stick are known by its file system at close:
// with another stick at the pulled stick's place, as the very device number
// or another, holding files of the same names (every one, or one), the close
// names the pulled stick's files for the device before it asks anything, as
// it does for a stick pulled for good, and its offer, answered "Yes for all",
// encrypts the file decrypted on the computer's disk and nothing of the other
// stick; the stick put back as another device number has its files encrypted
// again, none named.
TEST_P(PulledStickTest, TheClosesOfferKnowsTheFilesDecryptedOnAStickByItsFileSystem)
{
    if (GetParam() == StickKind::FatLike)
        GTEST_SKIP() << "the FAT-like stick lives in its driver's process: it cannot be put back";
    // Two files in "Docs/A", two in "Docs/B".
    constexpr int kFiles = 4;
    constexpr int kFirstInB = 3;
    enum class Place { PulledForGood, PutBack, OtherPut };
    const struct {
        const char* name;
        Place place;
        LoopNumber number;
        // The other stick holds every name, else only the second file's.
        bool everyName;
    } rows[] = {
        {"pulled for good", Place::PulledForGood, LoopNumber::Above, true},
        {"put back above", Place::PutBack, LoopNumber::Above, true},
        {"put back below", Place::PutBack, LoopNumber::Below, true},
        {"another stick as the same device, every name", Place::OtherPut, LoopNumber::Same, true},
        {"another stick as the same device, one name", Place::OtherPut, LoopNumber::Same, false},
        {"another stick above, every name", Place::OtherPut, LoopNumber::Above, true},
        {"another stick above, one name", Place::OtherPut, LoopNumber::Above, false},
    };
    const std::string gone = " \u2014 " + VmLoadString(IDS_FAILED_DEVICE_GONE).toStdString();
    int stickNumber = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string number = std::to_string(++stickNumber);
        // Not on the first free loop device, which another test's stick would
        // take as soon as the pull lets it go.
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"), true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        std::vector<std::string> files;
        DecryptOnStick(stick, kFiles, kFirstInB, files);
        if (HasFatalFailure()) return;
        // A file decrypted in place on the computer's disk too.
        const std::string letterName = "letter " + number + ".txt";
        const std::string letter = Device(letterName);
        PutEncrypted(letter);
        Relist();
        Select({letterName});
        View().OnCommand(ID_DECRYPT);
        ASSERT_FALSE(Seam().ScriptsLeft());
        ASSERT_EQ(AccessOf(letter), VAULTION_TYPE_NONE);

        const std::string other = Elsewhere("other " + number);
        std::map<std::string, std::string> others;
        if (row.place == Place::OtherPut) {
            for (const char* folder : {"", "/Docs", "/Docs/A", "/Docs/B"})
                ASSERT_EQ(::mkdir((other + folder).c_str(), 0755), 0);
            for (int file = 1; file <= kFiles; ++file) {
                if (!row.everyName && file != 2) continue;
                const std::string relative = files[file - 1].substr(stick.Path().size());
                const std::string text = "the other stick's " + FileName(file);
                WriteText(other + relative, text);
                others.emplace(files[file - 1], text);
            }
        }
        ASSERT_TRUE(stick.Pull());
        if (row.place == Place::PutBack) {
            ASSERT_EQ(stick.PutBack(row.number), "");
        } else if (row.place == Place::OtherPut) {
            ASSERT_EQ(stick.PutOther(row.number, other + ".img", other), "");
        }

        // The stick that is gone, another in its place or none, has the
        // folder decrypted and its files named before the question, which
        // then asks of the computer's file alone; of the stick back, every
        // file is offered.
        const bool isGone = row.place != Place::PutBack;
        std::set<std::string> offered{letter};
        std::vector<Sections> expected;
        if (isGone) {
            std::vector<std::string> named{stick.Path("Docs/") + gone};
            for (const std::string& file : files) named.push_back(file + gone);
            expected.push_back({{VmLoadString(IDS_FILES_FAILED).toStdString(), named}});
        } else {
            offered.insert(files.begin(), files.end());
        }
        expected.push_back(
            {{kAsked,
              {VmFormatCount(IDS_UNENCRYPTED_FILES_LEFT, static_cast<unsigned>(offered.size())).toStdString(),
               VmFormatString(IDS_ENCRYPT_DECRYPTED_FILE, offered.begin()->c_str()).toStdString()}}});
        std::vector<Sections> shown;
        Seam().Then(NoteUpToTheQuestion(Seam(), shown));
        OfferAtClose(stick, false);
        EXPECT_EQ(shown, expected);
        EXPECT_NE(AccessOf(letter), VAULTION_TYPE_NONE);
        for (const auto& [path, text] : others) EXPECT_EQ(ReadFile(path), Bytes(text.begin(), text.end())) << path;
        if (row.place == Place::PutBack) {
            for (const std::string& file : files) EXPECT_NE(AccessOf(file), VAULTION_TYPE_NONE) << file;
        } else {
            // The stick, back in its place, holds its files as the pull left
            // them.
            if (row.place == Place::OtherPut) {
                ASSERT_TRUE(stick.Pull());
            }
            ASSERT_EQ(stick.PutBack(LoopNumber::Above), "");
            for (const std::string& file : files) EXPECT_EQ(AccessOf(file), VAULTION_TYPE_NONE) << file;
        }
        EXPECT_TRUE(Seam().Messages().empty());
        ForgetStick(stick);
        Doc().GetDecryptedOnDevice().Forget(CVmItemPath(letter));
        ASSERT_FALSE(Seam().ScriptsLeft());
    }
}

// Move to Trash refuses a folder the program decrypted on a stick while it
// is in clear there, on the stick put back as another device number too; a
// folder of the name on another stick at the stick's place, as the very
// device number or another, is that stick's own and goes.
TEST_P(PulledStickTest, MoveToTrashRefusesWhatWasDecryptedOnAStickButNotAnotherSticksFolderAtItsPlace)
{
    if (GetParam() == StickKind::FatLike)
        GTEST_SKIP() << "the FAT-like stick lives in its driver's process: it cannot be put back";
    enum class Place { Stays, PutBack, OtherPut };
    const struct {
        const char* name;
        Place place;
        LoopNumber number;
    } rows[] = {
        {"the stick there", Place::Stays, LoopNumber::Above},
        {"put back above", Place::PutBack, LoopNumber::Above},
        {"another stick as the same device", Place::OtherPut, LoopNumber::Same},
        {"another stick above", Place::OtherPut, LoopNumber::Above},
    };
    int stickNumber = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string number = std::to_string(++stickNumber);
        Stick stick(GetParam(), Elsewhere("stick " + number), Elsewhere("stick " + number + ".img"), true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        std::vector<std::string> files;
        DecryptOnStick(stick, 2, 0, files);
        if (HasFatalFailure()) return;
        const std::string other = Elsewhere("other " + number);
        for (const char* folder : {"", "/Docs", "/Docs/A"}) ASSERT_EQ(::mkdir((other + folder).c_str(), 0755), 0);
        WriteText(other + "/Docs/A/" + FileName(1), "the other stick's");
        if (row.place != Place::Stays) {
            ASSERT_TRUE(stick.Pull());
        }
        if (row.place == Place::PutBack) {
            ASSERT_EQ(stick.PutBack(row.number), "");
        } else if (row.place == Place::OtherPut) {
            ASSERT_EQ(stick.PutOther(row.number, other + ".img", other), "");
        }

        const std::size_t shown = Seam().Messages().size();
        View().NavigateTo(stick.Path());
        MoveToTrash({"Docs"});
        View().NavigateTo(Device());
        const bool refused = row.place != Place::OtherPut;
        ASSERT_EQ(Seam().Messages().size(), shown + (refused ? 1 : 0))
            << Seam().MessageTexts().join('\n').toStdString();
        if (refused) {
            EXPECT_EQ(Seam().Messages().back().text, VmFormatString(IDS_TRASH_DECRYPTED, "Docs"));
        }
        EXPECT_EQ(Exists(stick.Path("Docs/A/" + FileName(1))), refused);
        ASSERT_FALSE(Seam().ScriptsLeft());
        ForgetStick(stick);
    }
}

INSTANTIATE_TEST_SUITE_P(OnASticksFileSystem, PulledStickTest,
                         ::testing::Values(StickKind::FatLike, StickKind::Ext4, StickKind::ExFat), KindName);

}  // namespace
