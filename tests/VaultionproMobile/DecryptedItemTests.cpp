// covers what the run decrypted in place or made by "Decrypt to" once the user
// renames it or moves it to the trash: the close check's offer to encrypt it
// again follows a rename by F2 and by the row menu, of a file, of a folder
// decrypted as a whole and of a folder around a file decrypted alone (and not
// a name that merely begins with the renamed one), and so does its deletion
// of a "Decrypt to" folder, renamed itself, inside or around; Move to Trash
// refuses a file or folder that is or holds such a file or a "Decrypt to"
// copy, and takes it once it is encrypted. A rename that stops half way on a
// device pulled says where the item is, and its records follow it there.
#include "FileListTestSupport.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmPathIndex.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestScopedEnv.h"

#include <QLabel>

#include <sys/stat.h>

using namespace apptest;

namespace {

class DecryptedItemTest : public FileListTest {
protected:
    DecryptedItemTest()
    {
        EXPECT_EQ(::mkdir(m_dataHome.c_str(), 0700), 0);
        for (const char* folder : {"Whole", "Around"}) EXPECT_EQ(::mkdir(Device(folder).c_str(), 0700), 0);
        PutEncrypted(Device("letter.txt"));
        PutEncrypted(Device("Whole/inner.txt"));
        PutEncrypted(Device("Around/alone.txt"));
        WriteText(Device("plain.txt"), "never encrypted");
        OpenMainWindow();
        // The file in "Around" is decrypted alone, from inside its folder.
        View().NavigateTo(Device("Around"));
        Select({"alone.txt"});
        View().OnCommand(ID_DECRYPT);
        View().NavigateTo(Device());
        Select({"letter.txt", "Whole"});
        View().OnCommand(ID_DECRYPT);
        EXPECT_EQ(AccessOf(Device("letter.txt")), VAULTION_TYPE_NONE);
    }

    std::string Trashed(const std::string& name) const { return m_dataHome + "/Trash/files/" + name; }
    // The close check's questions, each answered with Yes for all.
    QStringList CloseAnsweringYesForAll()
    {
        QStringList questions;
        Seam().Then([&questions](QDialog& dialog) {
            questions.append(dialog.findChild<QLabel*>(QStringLiteral("mainInstruction"))->text());
            Click(dialog, static_cast<int>(IDS_YES_FOR_ALL));
        });
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
        return questions;
    }

private:
    const std::string m_dataHome = Elsewhere("xdg-data");
    vmtest::ScopedEnv m_dataHomeEnv{"XDG_DATA_HOME", m_dataHome.c_str()};
};

// A name that merely begins with the renamed one is another item.
TEST(DecryptedItemPaths, ARenameMovesTheItemAndWhatLiesBelowItOnly)
{
    CVmPathIndex paths;
    for (const char* path : {"/d/A", "/d/A/x", "/d/A/s/y", "/d/AB/z", "/d/A.txt", "/d/B"}) paths.Insert(path);
    paths.Rename("/d/A/", "/d/C");
    EXPECT_EQ(paths.Paths(), (std::set<std::string>{"/d/A.txt", "/d/AB/z", "/d/B", "/d/C", "/d/C/s/y", "/d/C/x"}));
    EXPECT_EQ(paths.Named(CVmItemPath("/d/C/s")), (std::vector<std::string>{"/d/C/s/y"}));
    EXPECT_TRUE(VmIsAtOrBelow("/d/C/s/y", "/d/C"));
    EXPECT_FALSE(VmIsAtOrBelow("/d/AB/z", "/d/A"));
    EXPECT_FALSE(VmIsAtOrBelow("/d", "/d/A"));
    EXPECT_TRUE(VmIsAtOrBelow("/d", "/"));
}

TEST_F(DecryptedItemTest, TheCloseCheckFollowsRenamedFilesAndFolders)
{
    RenameWithF2("letter.txt", QStringLiteral("renamed.txt"));
    // The row menu's Rename opens the same editor.
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_RENAME));
    RightClickRow("Whole");
    QLineEdit* editor = List().viewport()->findChild<QLineEdit*>(QStringLiteral("renameEditor"));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Whole renamed"));
    PressKey(editor, Qt::Key_Return);
    FlushClosedEditors();
    RenameWithF2("Around", QStringLiteral("Around renamed"));
    ASSERT_TRUE(Seam().Messages().empty());

    const QStringList questions = CloseAnsweringYesForAll();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("contains 3 unencrypted"))) << questions[0].toStdString();
    for (const char* file : {"renamed.txt", "Whole renamed/inner.txt", "Around renamed/alone.txt"})
        EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_MOBILE) << file;
    EXPECT_EQ(ReadFile(Device("plain.txt")),
              Bytes({'n', 'e', 'v', 'e', 'r', ' ', 'e', 'n', 'c', 'r', 'y', 'p', 't', 'e', 'd'}));
}

TEST_F(DecryptedItemTest, ADecryptToFolderIsDeletedAtCloseAndKeptFromTheTrashUnderItsNewNames)
{
    ASSERT_EQ(::mkdir(Device("Secret").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Device("Copies").c_str(), 0700), 0);
    PutEncrypted(Device("Secret/x.txt"));
    Relist();
    Select({"Secret"});
    Seam().Then(PickFolder(Device("Copies")));
    View().OnCommand(ID_DECRYPT_TO);
    ASSERT_EQ(ReadFile(Device("Copies/Secret/x.txt")), PlainFixture());

    // The copy, a file in it and the folder around it each take a new name.
    View().NavigateTo(Device("Copies"));
    RenameWithF2("Secret", QStringLiteral("Renamed"));
    View().NavigateTo(Device("Copies/Renamed"));
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_RENAME));
    RightClickRow("x.txt");
    QLineEdit* editor = List().viewport()->findChild<QLineEdit*>(QStringLiteral("renameEditor"));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("y.txt"));
    PressKey(editor, Qt::Key_Return);
    FlushClosedEditors();
    View().NavigateTo(Device());
    RenameWithF2("Copies", QStringLiteral("Copies renamed"));
    const std::string copy = Device("Copies renamed/Renamed/y.txt");
    ASSERT_EQ(ReadFile(copy), PlainFixture());
    ASSERT_TRUE(Seam().Messages().empty());

    View().NavigateTo(Device("Copies renamed"));
    MoveToTrash({"Renamed"});
    ASSERT_EQ(Seam().MessageTexts(), QStringList{VmFormatString(IDS_TRASH_DECRYPTED, "Renamed")});
    EXPECT_TRUE(Exists(copy));

    // No to the offer for what the fixture decrypted in place; the deletion
    // question's Yes takes every copy.
    Seam().Then(PressButton(static_cast<int>(IDS_NO_FOR_ALL)));
    Seam().Then(PressButton(IDYES));
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_EQ(Seam().Messages().size(), 1u);
    EXPECT_FALSE(Exists(copy));
    EXPECT_FALSE(Exists(Device("Copies renamed/Renamed")));
    // The folder it went into is the user's.
    EXPECT_TRUE(Exists(Device("Copies renamed")));
}

// A copy that left (encrypted again and trashed) hides no other copy that
// takes its name: the one there at close is deleted, without a message.
TEST_F(DecryptedItemTest, ACopyRenamedToTheNameOfOneThatWentToTheTrashIsDeletedAtClose)
{
    ASSERT_EQ(::mkdir(Device("Secret").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Device("Copies").c_str(), 0700), 0);
    PutEncrypted(Device("Secret/b.txt"));
    Relist();
    for (int copy = 0; copy < 2; ++copy) {
        Select({"Secret"});
        Seam().Then(PickFolder(Device("Copies")));
        View().OnCommand(ID_DECRYPT_TO);
    }
    ASSERT_EQ(ReadFile(Device("Copies/Secret (1)/b.txt")), PlainFixture());
    View().NavigateTo(Device("Copies"));
    Select({"Secret"});
    View().OnCommand(ID_ENCRYPT);
    MoveToTrash({"Secret"});
    ASSERT_TRUE(Exists(Trashed("Secret/b.txt")));
    RenameWithF2("Secret (1)", QStringLiteral("Secret"));
    ASSERT_EQ(ReadFile(Device("Copies/Secret/b.txt")), PlainFixture());
    ASSERT_TRUE(Seam().Messages().empty());

    View().NavigateTo(Device());
    Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
    EXPECT_TRUE(Doc().CanCloseFrame(&Frame()));
    EXPECT_TRUE(Seam().Messages().empty()) << Seam().MessageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(Exists(Device("Copies/Secret")));
    EXPECT_TRUE(Exists(Device("Copies")));
}

TEST_F(DecryptedItemTest, MoveToTrashRefusesWhatTheRunDecryptedUntilItIsEncryptedAgain)
{
    RenameWithF2("letter.txt", QStringLiteral("renamed.txt"));
    // "Decrypt to" on the device: its copies are decrypted files too.
    ASSERT_EQ(::mkdir(Device("Copies").c_str(), 0700), 0);
    Select({"Around"});
    Seam().Then(PickFolder(Device("Copies")));
    View().OnCommand(ID_DECRYPT_TO);
    ASSERT_TRUE(Exists(Device("Copies/Around/alone.txt")));
    Relist();
    MoveToTrash({"renamed.txt", "Whole", "Around", "Copies", "plain.txt"});
    ASSERT_EQ(Seam().Messages().size(), 1u);
    QStringList refused = Seam().Messages()[0].text.split(QLatin1Char('\n'));
    refused.sort();
    EXPECT_EQ(refused,
              QStringList({VmFormatString(IDS_TRASH_DECRYPTED, "Around"), VmFormatString(IDS_TRASH_DECRYPTED, "Copies"),
                           VmFormatString(IDS_TRASH_DECRYPTED, "Whole"),
                           VmFormatString(IDS_TRASH_DECRYPTED, "renamed.txt")}));
    EXPECT_TRUE(Exists(Device("Copies/Around/alone.txt")));
    for (const char* file : {"renamed.txt", "Whole/inner.txt", "Around/alone.txt"}) {
        EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_NONE) << file;
        EXPECT_FALSE(Exists(Trashed(file))) << file;
    }
    // What the run did not decrypt goes as before.
    EXPECT_FALSE(Exists(Device("plain.txt")));
    EXPECT_TRUE(Exists(Trashed("plain.txt")));

    // Inside a folder decrypted as a whole, its files are refused one by one.
    View().NavigateTo(Device("Whole"));
    MoveToTrash({"inner.txt"});
    ASSERT_EQ(Seam().Messages().size(), 2u);
    EXPECT_EQ(Seam().Messages()[1].text, VmFormatString(IDS_TRASH_DECRYPTED, "inner.txt"));
    EXPECT_TRUE(Exists(Device("Whole/inner.txt")));

    // Encrypted again, they go.
    View().NavigateTo(Device());
    Select({"renamed.txt", "Whole", "Around"});
    View().OnCommand(ID_ENCRYPT);
    MoveToTrash({"renamed.txt", "Whole", "Around"});
    EXPECT_EQ(Seam().Messages().size(), 2u);
    for (const char* file : {"renamed.txt", "Whole/inner.txt", "Around/alone.txt"}) {
        EXPECT_FALSE(Exists(Device(file))) << file;
        EXPECT_TRUE(Exists(Trashed(file))) << file;
    }
}

}  // namespace

// A rename that changes only the case goes by a passing name: the device
// pulled after that first step, the item can go neither on nor back.
TEST_F(FileListTest, ARenameStoppedAtItsPassingNameSaysWhereTheItemIsAndItsRecordsFollowIt)
{
    const std::string folder = Device("stick");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const vmtest::FuseFatFolder stick(folder, vmtest::FuseFatFolder::Numbering::PerName);
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const vmtest::FuseFatFolder::ThreadInside inside(stick);
    ASSERT_TRUE(inside.Entered());
    WriteText(Device("stick/notes.txt"), "notes");
    OpenMainWindow();
    View().NavigateTo(folder);
    Doc().AddDecryptedFile(Device("stick/notes.txt"));
    ASSERT_TRUE(stick.PullAfterNextRename());

    RenameWithF2("notes.txt", QStringLiteral("NOTES.TXT"));
    const std::set<std::string> recorded = Doc().GetDecryptedOnDevice().GetFiles();
    ASSERT_EQ(recorded.size(), 1U);
    const std::string passing = *recorded.begin();
    EXPECT_EQ(VmParentOf(passing), folder);
    EXPECT_EQ(VmFileNameOf(passing).rfind(".vm-rename-", 0), 0U) << passing;
    const QStringList messages = Seam().MessageTexts();
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("\"notes.txt\" could not be renamed: ")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("is now named \"%1\".").arg(VmFileNameOf(passing).c_str())))
        << messages[0].toStdString();
}
