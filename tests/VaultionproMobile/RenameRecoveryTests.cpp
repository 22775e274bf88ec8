// covers renaming and trashing items that hold an interrupted encryption (a
// child process killed half-way through, its journal left live): F2's rename
// in place, the refusal while the file's journal is live and the recovery
// after it, the rename of the recovered file and of a folder around an
// interrupted file, the refusal of a name a journal still claims, and Move to
// Trash of a folder with such a file inside.
#include "FileListTestSupport.h"
#include "FileTranslationTestSupport.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/TextConv.h"
#include "tests/support/TestScopedEnv.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <sys/stat.h>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// Several chunks of the interrupted encryption, and a part of one.
const Bytes& Original()
{
    static const Bytes bytes = enctest::PatternBytes(5 * 64 * 1024 + 777, 33);
    return bytes;
}

class RenameRecoveryTest : public FileListTest {
protected:
    // The file's plain bytes, decrypted in place by the application's
    // manager; the decryption finishes an interrupted encryption first.
    Bytes DecryptedContent(const std::string& path)
    {
        EXPECT_EQ(App().GetVaultionManager()->DecryptFile(vmplat::Utf8ToWide(path)), S_OK) << path;
        return ReadFile(path);
    }
};

TEST_F(RenameRecoveryTest, F2EditsTheSelectedRowsNameAndEscapeLeavesIt)
{
    WriteText(Device("letter.txt"), "text");
    ASSERT_EQ(::mkdir(Device("Folder.d").c_str(), 0700), 0);
    OpenMainWindow();

    QLineEdit* editor = PressF2("letter.txt");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("letter.txt"));
    // A file's extension is kept out of the selection, a folder's name is
    // selected whole.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("letter"));
    EXPECT_TRUE(editor->hasFocus());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
    FlushClosedEditors();
    EXPECT_TRUE(Exists(Device("letter.txt")));

    editor = PressF2("Folder.d");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Folder.d"));
    // A second F2 leaves one editor, on the row now pressed.
    PressF2("letter.txt");
    EXPECT_EQ(List().viewport()->findChildren<QLineEdit*>(QStringLiteral("renameEditor")).size(), 1);

    RenameWithF2("letter.txt", QStringLiteral("carta.txt"));
    EXPECT_EQ(ReadFile(Device("carta.txt")), Bytes({'t', 'e', 'x', 't'}));
    EXPECT_FALSE(Exists(Device("letter.txt")));
    EXPECT_GE(Row("carta.txt"), 0);
    EXPECT_TRUE(Seam().Messages().empty());

    // F2 with no row selected opens nothing.
    List().clearSelection();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(&List(), &f2);
    FlushClosedEditors();
    EXPECT_TRUE(List().viewport()->findChildren<QLineEdit*>(QStringLiteral("renameEditor")).isEmpty());
}

TEST_F(RenameRecoveryTest, AnInterruptedEncryptionIsRecoveredAfterARefusedRenameAndSurvivesTheLaterRename)
{
    WriteText(Device("other.txt"), "other");
    WriteFile(Device("half.bin"), Original());
    OpenMainWindow();
    // Killed while the list shows the file, so no reading has finished it.
    PutInterrupted(Device("half.bin"), Original());

    RenameWithF2("half.bin", QStringLiteral("moved.bin"));
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_TRUE(Seam().Messages()[0].text.startsWith(QStringLiteral("An interrupted encryption of \"half.bin\"")))
        << Seam().Messages()[0].text.toStdString();
    EXPECT_FALSE(Exists(Device("moved.bin")));
    EXPECT_TRUE(Exists(VmJournalPathFor(Device("half.bin"))));
    EXPECT_FALSE(Exists(VmJournalPathFor(Device("moved.bin"))));

    // The next listing's reading finishes the encryption where it stands.
    Relist();
    EXPECT_FALSE(Exists(VmJournalPathFor(Device("half.bin"))));
    EXPECT_EQ(Cell("half.bin", Column::StatusColumn), QStringLiteral("Encrypted"));

    // With no journal left, the rename goes through and the encrypted file
    // keeps every byte under its new name.
    RenameWithF2("half.bin", QStringLiteral("whole.bin"));
    EXPECT_EQ(Seam().Messages().size(), 1u);
    EXPECT_FALSE(Exists(Device("half.bin")));
    EXPECT_EQ(Cell("whole.bin", Column::StatusColumn), QStringLiteral("Encrypted"));
    EXPECT_TRUE(DecryptedContent(Device("whole.bin")) == Original());
    EXPECT_EQ(ReadFile(Device("other.txt")), Bytes({'o', 't', 'h', 'e', 'r'}));
}

TEST_F(RenameRecoveryTest, NoFileTakesANameThatALiveJournalStillClaims)
{
    WriteFile(Device("other.bin"), Original());
    OpenMainWindow();
    // The interrupted file is deleted by someone else; its journal stays.
    PutInterrupted(Device("gone.bin"), Original());
    ASSERT_EQ(::unlink(Device("gone.bin").c_str()), 0);

    // Of the journal's file's size, it would pass for that file.
    RenameWithF2("other.bin", QStringLiteral("gone.bin"));
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(Seam().Messages()[0].text,
              QStringLiteral("The name \"gone.bin\" still belongs to an interrupted encryption whose file is gone; "
                             "choose another name."));
    EXPECT_FALSE(Exists(Device("gone.bin")));
    EXPECT_TRUE(ReadFile(Device("other.bin")) == Original());
}

TEST_F(RenameRecoveryTest, ARenamedFolderTakesItsInterruptedFileAndItsJournalAlong)
{
    ASSERT_EQ(::mkdir(Device("Docs").c_str(), 0700), 0);
    OpenMainWindow();
    PutInterrupted(Device("Docs/inner.bin"), Original());

    RenameWithF2("Docs", QStringLiteral("Papers"));
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_FALSE(Exists(Device("Docs")));
    EXPECT_TRUE(Exists(VmJournalPathFor(Device("Papers/inner.bin"))));
    EXPECT_TRUE(DecryptedContent(Device("Papers/inner.bin")) == Original());
    EXPECT_FALSE(Exists(VmJournalPathFor(Device("Papers/inner.bin"))));
}

TEST_F(RenameRecoveryTest, MoveToTrashRefusesAFolderHoldingALiveJournalAndNamesTheFile)
{
    const std::string trash = Elsewhere("xdg-data");
    ASSERT_EQ(::mkdir(trash.c_str(), 0700), 0);
    vmtest::ScopedEnv dataHome("XDG_DATA_HOME", trash.c_str());
    for (const char* folder : {"Keep", "Keep/sub", "Done"}) ASSERT_EQ(::mkdir(Device(folder).c_str(), 0700), 0);
    WriteText(Device("Keep/plain.txt"), "plain");
    WriteText(Device("Done/plain.txt"), "plain");
    OpenMainWindow();
    PutInterrupted(Device("Keep/sub/deep.bin"), Original());

    Select({"Keep", "Done"});
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_TRASH));
    RightClickRow("Keep");
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(
        Seam().Messages()[0].text,
        QStringLiteral("The folder \"Keep\" stays where it is: an interrupted encryption of \"Keep/sub/deep.bin\" "
                       "inside it has not been finished yet."));
    EXPECT_TRUE(Exists(VmJournalPathFor(Device("Keep/sub/deep.bin"))));
    EXPECT_GE(Row("Keep"), 0);
    // The folder without a journal went.
    EXPECT_FALSE(Exists(Device("Done")));
    EXPECT_TRUE(Exists(trash + "/Trash/files/Done/plain.txt"));

    // Once the encryption is finished, the folder may go.
    EXPECT_TRUE(DecryptedContent(Device("Keep/sub/deep.bin")) == Original());
    Select({"Keep"});
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_TRASH));
    RightClickRow("Keep");
    EXPECT_EQ(Seam().Messages().size(), 1u);
    EXPECT_FALSE(Exists(Device("Keep")));
    EXPECT_TRUE(Exists(trash + "/Trash/files/Keep/sub/deep.bin"));
}

}  // namespace
