// covers names that are not UTF-8 beside their look-alikes (the same name
// with U+FFFD's own bytes, which shows the same): rename in place, Move to
// Trash, the address box, Change password's relist and the folder picked for
// "Decrypt to". Each acts on the item the user chose, or refuses with a
// message.
#include "FileListTestSupport.h"

#include "VaultionproMobile/desktop/VmPathText.h"
#include "VaultionproMobile/frame/PvComboBox.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "tests/support/TestScopedEnv.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// U+FFFD as bytes: what a byte that is not text turns into through text.
const std::string kReplaced = "\xEF\xBF\xBD";

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The desktop's trash lies in a folder of the test's own.
class NameBytesTest : public FileListTest {
protected:
    NameBytesTest() { EXPECT_EQ(::mkdir(m_dataHome.c_str(), 0700), 0); }

    std::string Trashed(const std::string& name) const { return m_dataHome + "/Trash/files/" + name; }
    void MoveToTrash(const std::vector<std::string>& names)
    {
        Select(names);
        Seam().ThenMenu(PickMenuEntry(IDS_MENU_TRASH));
        RightClickRow(names.front());
    }
    CPvComboBox& AddressBox() { return *Frame().GetAddressBox(); }

private:
    const std::string m_dataHome = Elsewhere("xdg-data");
    vmtest::ScopedEnv m_dataHomeEnv{"XDG_DATA_HOME", m_dataHome.c_str()};
};

TEST_F(NameBytesTest, EnterOnANameAsShownRenamesNothingAndATypedNameRenamesTheRowsOwnFile)
{
    const std::string latin1 = "caf\xE9.txt";
    const std::string lookAlike = "caf" + kReplaced + ".txt";
    const std::string alone = "ni\xF1o.txt";
    WriteText(Device(latin1), "latin-1");
    WriteText(Device(lookAlike), "look-alike");
    WriteText(Device(alone), "alone");
    OpenMainWindow();

    for (const std::string& name : {latin1, lookAlike, alone}) {
        QLineEdit* editor = PressF2(name);
        ASSERT_NE(editor, nullptr) << name;
        EXPECT_EQ(editor->text(), VmPathText(name));
        PressKey(editor, Qt::Key_Return);
        FlushClosedEditors();
    }
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_EQ(ReadFile(Device(latin1)), BytesOf("latin-1"));
    EXPECT_EQ(ReadFile(Device(lookAlike)), BytesOf("look-alike"));
    EXPECT_EQ(ReadFile(Device(alone)), BytesOf("alone"));
    EXPECT_FALSE(Exists(Device("ni" + kReplaced + "o.txt")));

    // A name typed anew is text, and the file renamed is the row's.
    RenameWithF2(latin1, QStringLiteral("caf\u00E9 nuevo.txt"));
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_FALSE(Exists(Device(latin1)));
    EXPECT_EQ(ReadFile(Device("caf\xC3\xA9 nuevo.txt")), BytesOf("latin-1"));
    EXPECT_EQ(ReadFile(Device(lookAlike)), BytesOf("look-alike"));

    // An edit that keeps U+FFFD would write its bytes for those it stood for.
    RenameWithF2(alone, QStringLiteral("ni\uFFFDo 2.txt"));
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(Seam().Messages()[0].text, VmLoadString(IDS_RENAME_NOT_TEXT));
    EXPECT_EQ(ReadFile(Device(alone)), BytesOf("alone"));
    EXPECT_FALSE(Exists(Device("ni" + kReplaced + "o 2.txt")));
}

TEST_F(NameBytesTest, MoveToTrashRefusesAPathThatIsNotTextAndTakesOnlyTheLookAlikeAskedFor)
{
    const std::string bytes = "a\xFF.txt";
    const std::string lookAlike = "a" + kReplaced + ".txt";
    const std::string folder = "D\xE9p";
    WriteText(Device(bytes), "bytes");
    WriteText(Device(lookAlike), "look-alike");
    ASSERT_EQ(::mkdir(Device(folder).c_str(), 0700), 0);
    WriteText(Device(folder + "/inner.txt"), "inner");
    OpenMainWindow();
    // The look-alike's translation is unfinished: it may not go either.
    WriteText(VmJournalPathFor(Device(lookAlike)), "journal");

    MoveToTrash({bytes, folder});
    WaitForStates();
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(Seam().Messages()[0].text, VmFormatString(IDS_TRASH_NOT_TEXT, bytes.c_str()) + QLatin1Char('\n') +
                                             VmFormatString(IDS_TRASH_NOT_TEXT, folder.c_str()));
    EXPECT_EQ(ReadFile(Device(bytes)), BytesOf("bytes"));
    EXPECT_EQ(ReadFile(Device(lookAlike)), BytesOf("look-alike"));
    EXPECT_EQ(ReadFile(Device(folder + "/inner.txt")), BytesOf("inner"));
    EXPECT_FALSE(Exists(Trashed(lookAlike)));

    // Its own name is text: once its journal is gone, the look-alike goes,
    // and only it.
    ::unlink(VmJournalPathFor(Device(lookAlike)).c_str());
    MoveToTrash({lookAlike});
    EXPECT_EQ(Seam().Messages().size(), 1u);
    EXPECT_FALSE(Exists(Device(lookAlike)));
    EXPECT_EQ(ReadFile(Trashed(lookAlike)), BytesOf("look-alike"));
    EXPECT_EQ(ReadFile(Device(bytes)), BytesOf("bytes"));
}

TEST_F(NameBytesTest, TheAddressBoxAndChangePasswordKeepAFolderWhoseNameIsNotText)
{
    const std::string folder = Device("D\xE9p");
    const std::string lookAlike = Device("D" + kReplaced + "p");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(lookAlike.c_str(), 0700), 0);
    PutEncrypted(folder + "/carta.txt");
    WriteText(lookAlike + "/otro.txt", "otro");
    OpenMainWindow();
    DoubleClickRow("D\xE9p");
    ASSERT_EQ(List().GetCurrentFolder(), folder);
    EXPECT_EQ(AddressBox().currentText(), VmPathText(folder));

    // Enter on the address as shown goes to the folder shown.
    PressKey(&AddressBox(), Qt::Key_Return);
    EXPECT_EQ(List().GetCurrentFolder(), folder);
    EXPECT_EQ(Doc().GetCurrentFolder(), folder);

    // The states follow the new password in the same folder.
    Seam().Then(TypePassword(QStringLiteral("Otro p\u00E4ssword 2")));
    Frame().OnCommand(ID_CHANGE_PASSWORD);
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_EQ(List().GetCurrentFolder(), folder);
    EXPECT_EQ(Doc().GetCurrentFolder(), folder);
    EXPECT_EQ(Cell("carta.txt", Column::StatusColumn), QStringLiteral("Invalid password"));

    // A typed path that keeps U+FFFD cannot say which folder it means.
    const QString typed = VmPathText(folder) + QStringLiteral("/sub");
    AddressBox().lineEdit()->setText(typed);
    PressKey(&AddressBox(), Qt::Key_Return);
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(Seam().Messages()[0].text, VmFormatString(IDS_PATH_NOT_TEXT, typed.toUtf8().constData()));
    EXPECT_EQ(List().GetCurrentFolder(), folder);
    EXPECT_EQ(Doc().GetCurrentFolder(), folder);
}

TEST_F(NameBytesTest, DecryptToAFolderWhosePathIsNotTextIsRefused)
{
    const std::string target = Elsewhere("Ziel\xE9");
    const std::string lookAlike = Elsewhere("Ziel" + kReplaced);
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(lookAlike.c_str(), 0700), 0);
    PutEncrypted(Device("carta.txt"));
    OpenMainWindow();
    Select({"carta.txt"});
    // The picker shows both as one text, and answers with it.
    Seam().Then(PickFolder(lookAlike));

    View().OnCommand(ID_DECRYPT_TO);

    EXPECT_FALSE(Exists(target + "/carta.txt"));
    EXPECT_FALSE(Exists(lookAlike + "/carta.txt"));
    EXPECT_EQ(ReadFile(Device("carta.txt")), EncryptedFixture());
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(Seam().Messages()[0].text, VmFormatString(IDS_PATH_NOT_TEXT, VmPathText(lookAlike).toUtf8().constData()));
}

}  // namespace
