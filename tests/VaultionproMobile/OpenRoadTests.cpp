// covers opening files from the list: plain and unreadable files handed to
// the desktop as they are, the warning before a temporary copy and its
// switch, numbered copies in the run's private folder, decrypting in place
// for 0x10, a decryption that fails, a desktop that opens nothing, and
// folders browsed into.
#include "FileListTestSupport.h"

#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "tests/support/TestSysfsRoots.h"

#include <QCheckBox>
#include <QLabel>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// Builds a dialog script for the temporary-copy warning: when `tick` is set it clicks the "don't
// show again" box, then it presses OK either way.
ScriptedSeam::DialogScript TickAndClose(bool tick)
{
    return [tick](QDialog& dialog) {
        if (tick) {
            // The box is looked up by an object name that is its resource id written in decimal.
            auto* box = dialog.findChild<QCheckBox*>(QString::number(IDC_DONT_SHOW_AGAIN));
            // A failed ASSERT inside the lambda only returns from it, so a missing box leaves the
            // dialog without its OK click.
            ASSERT_NE(box, nullptr);
            box->click();
        }
        Click(dialog, IDOK);
    };
}

// The only folder in the test's temporary folder: the run's private one.
std::string PrivateFolderIn(const std::string& temp)
{
    std::string found;
    // Each entry overwrites `found`, so an empty folder gives an empty string, which the tests
    // read as no private folder made.
    for (const auto& entry : std::filesystem::directory_iterator(temp)) found = entry.path().string();
    return found;
}

// Files that need no decryption are opened at their own device paths, with no warning and no
// private folder.
TEST_F(FileListTest, PlainAndUnreadableFilesAreHandedOverAsTheyAre)
{
    WriteText(Device("plain.txt"), "plain");
    PutForeign(Device("foreign.txt"), Bytes(300, 'f'));
    OpenMainWindow();
    EXPECT_TRUE(List().OpenItem(Row("plain.txt"), QStringLiteral("open")));
    EXPECT_TRUE(List().OpenItem(Row("foreign.txt"), QStringLiteral("open")));
    EXPECT_EQ(Opened().opened, (std::vector<std::string>{Device("plain.txt"), Device("foreign.txt")}));
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
    EXPECT_TRUE(PrivateFolderIn(TempFolder()).empty());
}

TEST_F(FileListTest, AnEncryptedFileOpensAsNumberedPrivateCopies)
{
    PutEncrypted(Device("report.pdf"));
    OpenMainWindow();
    // Scripts answer dialogs in order: the first warning is closed unticked and the second ticked,
    // so the switch is saved only by the second open.
    Seam().Then(TickAndClose(false));
    Seam().Then(TickAndClose(true));
    ASSERT_TRUE(List().OpenItem(Row("report.pdf"), QStringLiteral("open")));
    ASSERT_TRUE(List().OpenItem(Row("report.pdf"), QStringLiteral("open")));
    EXPECT_EQ(Seam().DialogsRun().size(), 2) << "the warning before each copy";
    EXPECT_EQ(SettingsValue(L"HideTempWarning"), 1u);

    const std::string folder = PrivateFolderIn(TempFolder());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(Mode(folder), 0700u);
    // The second copy takes the number (1) because the first copy still holds the plain name.
    EXPECT_EQ(Opened().opened, (std::vector<std::string>{folder + "/report.pdf", folder + "/report (1).pdf"}));
    for (const std::string& copy : Opened().opened) {
        EXPECT_EQ(Mode(copy), 0600u) << copy;
        EXPECT_EQ(ReadFile(copy), PlainFixture()) << copy;
    }
    EXPECT_EQ(ReadFile(Device("report.pdf")), EncryptedFixture());
    // Both copies stay recorded so that the close can deal with them.
    EXPECT_EQ(Doc().GetTemporaryCopies().GetFiles().size(), 2u);

    // A later run honours the switch.
    OpenMainWindow();
    ASSERT_TRUE(List().OpenItem(Row("report.pdf"), QStringLiteral("open")));
    // The new run reads the saved switch, so this third open adds a copy but no warning dialog.
    EXPECT_EQ(Seam().DialogsRun().size(), 2);
    EXPECT_EQ(Opened().opened.size(), 3u);
}

TEST_F(FileListTest, OpeningDecryptsInPlaceWith0x10AndRefreshesTheOpenedRow)
{
    PutEncrypted(Device("letter.txt"));
    WriteText(Device("other.txt"), "other");
    OpenMainWindow();
    // 0x17 has the 0x10 bit set, so opening decrypts the file where it lies instead of copying it.
    Doc().SetPermissionFlags(0x17);
    // Another row is selected first, so the status check below follows the opened row, not the
    // selection.
    Select({"other.txt"});
    ASSERT_TRUE(List().OpenItem(Row("letter.txt"), QStringLiteral("open")));
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
    EXPECT_EQ(ReadFile(Device("letter.txt")), PlainFixture());
    EXPECT_EQ(Opened().opened, std::vector<std::string>{Device("letter.txt")});
    EXPECT_TRUE(Cell("letter.txt", Column::StatusColumn).isEmpty());
    EXPECT_EQ(Doc().GetDecryptedOnDevice().GetFiles().count(Device("letter.txt")), 1u);
}

TEST_F(FileListTest, AFileGoneWhenItsDecryptionBeginsOpensNothingAndIsNotRecorded)
{
    // 0x07 lacks the 0x10 bit and goes through a temporary copy; 0x17 has it and decrypts in
    // place.
    for (const DWORD flags : {DWORD{0x07}, DWORD{0x17}}) {
        SCOPED_TRACE(flags);
        PutEncrypted(Device("letter.txt"));
        OpenMainWindow();
        Doc().SetPermissionFlags(flags);
        // Only the copy path shows the warning, so a script is queued only then; an unused script
        // would be left over.
        if ((flags & CVaultionproMobileDoc::kOpenDecryptsInPlace) == 0) Seam().Then(TickAndClose(false));
        // The hook runs in the worker as decryption begins and deletes the source; it is cleared
        // again so later opens run normally.
        CVmFileJob::SetWorkerHookForTest([](const std::string& path) { ::unlink(path.c_str()); });
        EXPECT_FALSE(List().OpenItem(Row("letter.txt"), QStringLiteral("open")));
        CVmFileJob::SetWorkerHookForTest(nullptr);
        EXPECT_TRUE(Opened().opened.empty());
        EXPECT_TRUE(Doc().GetDecryptedOnDevice().IsEmpty());
        EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
        const std::string folder = PrivateFolderIn(TempFolder());
        // The private folder may not exist at all, or may exist and be empty.
        EXPECT_TRUE(folder.empty() || std::filesystem::is_empty(folder)) << "no copy is left";
    }
}

// Notes the main instruction of the message that nothing opened the file,
// and gives up.
ScriptedSeam::DialogScript NoteAndCancel(QStringList& told)
{
    // `told` is captured by reference, so the caller's list must outlive the queued script.
    return [&told](QDialog& dialog) {
        told.append(dialog.findChild<QLabel*>(QStringLiteral("mainInstruction"))->text());
        Click(dialog, IDCANCEL);
    };
}

TEST_F(FileListTest, WhenNothingOpensAFileTheUserIsToldAndNoCopyIsLeft)
{
    PutEncrypted(Device("photo.jpg"));
    WriteText(Device("plain.txt"), "plain");
    // Hiding the warning leaves the failure message as the only dialog each open shows.
    VmWriteProfileInt(kVmSettingsSection, L"HideTempWarning", 1);
    OpenMainWindow();
    // With `refuses` set, the desktop opener reports that nothing opened the file.
    Opened().refuses = true;
    QStringList told;
    // `photo.jpg` is opened twice to show that the second copy gets the plain name again.
    for (const char* name : {"photo.jpg", "photo.jpg", "plain.txt"}) {
        Seam().Then(NoteAndCancel(told));
        EXPECT_FALSE(List().OpenItem(Row(name), QStringLiteral("open"))) << name;
    }
    EXPECT_EQ(told, (QStringList{QStringLiteral("No program could open \"photo.jpg\"."),
                                 QStringLiteral("No program could open \"photo.jpg\"."),
                                 QStringLiteral("No program could open \"plain.txt\".")}));
    // The copy nothing opened went, so the retry made no numbered one.
    const std::string folder = PrivateFolderIn(TempFolder());
    ASSERT_FALSE(folder.empty());
    // The opener records each attempt, including those it refused.
    EXPECT_EQ(Opened().opened,
              (std::vector<std::string>{folder + "/photo.jpg", folder + "/photo.jpg", Device("plain.txt")}));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
    EXPECT_EQ(ReadFile(Device("photo.jpg")), EncryptedFixture());

    // Decrypted in place, the file stays so, for the close-time offer.
    Doc().SetPermissionFlags(0x17);
    // With in-place decryption, the failure message is still shown once more, making four.
    Seam().Then(NoteAndCancel(told));
    EXPECT_FALSE(List().OpenItem(Row("photo.jpg"), QStringLiteral("open")));
    EXPECT_EQ(told.size(), 4);
    EXPECT_EQ(ReadFile(Device("photo.jpg")), PlainFixture());
    EXPECT_EQ(Doc().GetDecryptedOnDevice().GetFiles().count(Device("photo.jpg")), 1u);
    EXPECT_TRUE(Cell("photo.jpg", Column::StatusColumn).isEmpty());
}

TEST_F(FileListTest, CopiesOnTheDeviceGoIntoItsOwnVmTempFolder)
{
    vmtest::TestSysfsRoots roots;
    const std::string device = roots.Under("/media/card/device");
    ASSERT_EQ(::mkdir(device.c_str(), 0755), 0);
    PutEncrypted(device + "/letter.txt");
    OpenMainWindow();
    View().NavigateTo(device);
    // 0x27 & 0x10 is 0, so opening makes copies; these go to a VM_Temp folder beside the device
    // folder on the same medium, not to TMPDIR.
    Doc().SetPermissionFlags(0x27);
    ASSERT_TRUE(List().OpenItem(Row("letter.txt"), QStringLiteral("open")));
    ASSERT_TRUE(List().OpenItem(Row("letter.txt"), QStringLiteral("open")));
    const std::string folder = roots.Under("/media/card/VM_Temp");
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Opened().opened, (std::vector<std::string>{folder + "/letter.txt", folder + "/letter (1).txt"}));
    EXPECT_EQ(ReadFile(folder + "/letter (1).txt"), PlainFixture());
    // Copies on the device are made without the warning that copies in the private folder get.
    EXPECT_TRUE(Seam().DialogsRun().isEmpty()) << "no warning for copies on the device";

    // A link in the folder's place is refused.
    std::filesystem::remove_all(folder);
    // The symlink replaces the VM_Temp folder with a link to the temporary folder; the open fails
    // and the opened list stays at two.
    ASSERT_EQ(::symlink(TempFolder().c_str(), folder.c_str()), 0);
    EXPECT_FALSE(List().OpenItem(Row("letter.txt"), QStringLiteral("open")));
    EXPECT_EQ(Opened().opened.size(), 2u);
}

}  // namespace
