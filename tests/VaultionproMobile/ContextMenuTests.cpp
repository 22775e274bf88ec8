// covers the file list's menus: the row menu's Open and Open with... (the
// program chooser before any decryption, a fixture program started without
// a shell, and the chooser offered where the desktop opens nothing), Rename in
// place, Move to Trash, Properties and the entries' help texts, and the
// header's column menu with sorting, alignment and the password-title
// column.
#include "FileListTestSupport.h"

#include "VaultionproMobile/desktop/VmDesktopApps.h"
#include "VaultionproMobile/dialogs/VmOpenWithDlg.h"
#include "VaultionproMobile/files/VmRenameItem.h"
#include "VaultionproMobile/list/VMHeaderCtrl.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "tests/support/TestScopedEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>

#include <sys/stat.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QStatusBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace apptest;

namespace {

class ContextMenuTest : public FileListTest {
protected:
    void RightClickHeader(int section)
    {
        CVMHeaderCtrl* header = List().GetHeader();
        // The click lands 5 pixels inside the section's left edge, at half the header's height, so
        // it falls on that section; the global position is mapped from the same point.
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
        // The event goes to the header's viewport, the widget that receives the mouse, not to the
        // header itself.
        QApplication::sendEvent(header->viewport(), &event);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // Column 0 is read row by row from the model, so the result follows the current sort
        // order.
        for (int row = 0; row < List().GetModel()->rowCount(); ++row)
            names.push_back(List().GetModel()->index(row, 0).data().toString().toStdString());
        return names;
    }
};

TEST_F(ContextMenuTest, OpenRunsTheOpenRoadForTheClickedRowThenTheOtherSelected)
{
    WriteText(Device("a.txt"), "a");
    WriteText(Device("b.txt"), "b");
    OpenMainWindow();
    Select({"a.txt", "b.txt"});
    QStringList entries;
    // The menu script records the text of every entry, then returns Open as the entry to trigger.
    // The empty strings in the expected list are the separators.
    Seam().ThenMenu([&](QMenu& menu) {
        for (QAction* action : menu.actions()) entries.append(action->text());
        return MenuEntry(menu, IDS_MENU_OPEN);
    });

    RightClickRow("b.txt");

    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Open"), QStringLiteral("Open with..."), QString(), QStringLiteral("Rename"),
                           QStringLiteral("Move to Trash"), QString(), QStringLiteral("Properties")}));
    // The clicked row is opened first, then the other selected row, even though a.txt comes first
    // in the list.
    EXPECT_EQ(Opened().opened, (std::vector<std::string>{Device("b.txt"), Device("a.txt")}));

    // The menu key opens the menu of the focused row.
    List().setCurrentIndex(List().GetModel()->index(Row("a.txt"), 0));
    Select({"a.txt"});
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_OPEN));
    // A keyboard event carries no row under its point, so the menu follows the current index set
    // above. MenusShown counts both menus, the mouse one and this one.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), List().mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&List(), &key);
    EXPECT_EQ(Opened().opened.back(), Device("a.txt"));
    EXPECT_EQ(Seam().MenusShown(), 2);
}

TEST_F(ContextMenuTest, AFolderOnlyGetsNoOpeningAndOffTheRowsThereIsNoMenu)
{
    ::mkdir(Device("Fotos").c_str(), 0700);
    OpenMainWindow();
    bool openEnabled = true;
    // Returning nullptr closes the menu without triggering any entry; the script only reads
    // whether Open is enabled.
    Seam().ThenMenu([&](QMenu& menu) {
        openEnabled = MenuEntry(menu, IDS_MENU_OPEN)->isEnabled();
        return nullptr;
    });
    RightClickRow("Fotos");
    EXPECT_FALSE(openEnabled);

    // The point is 5 pixels above the viewport's bottom, below the single row. The menu count
    // stays at 1, so no second menu was shown for the empty area.
    const QPoint below(10, List().viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, List().viewport()->mapToGlobal(below));
    QApplication::sendEvent(List().viewport(), &event);
    EXPECT_EQ(Seam().MenusShown(), 1);
}

// A program of the test's own, registered for plain text in a data folder of
// the test: it writes each argument it gets on a line of its own.
class OpenWithTest : public ContextMenuTest {
protected:
    // Builds an application layout under a folder of the test: a user and a system applications
    // folder, and a program folder whose name holds a space. The script writes to a .part file and
    // then moves it into place, so the output file appears only once it is complete. The .desktop
    // entry quotes the program path because of the space, and passes the file through %f after a
    // fixed --file. The application lookup is pointed at the two folders, and the destructor
    // resets it with an empty list.
    OpenWithTest()
    {
        const std::filesystem::path root = Elsewhere("xdg");
        std::filesystem::create_directories(root / "home/applications");
        std::filesystem::create_directories(root / "system/applications");
        std::filesystem::create_directories(root / "bin dir");
        m_output = (root / "arguments.txt").string();
        const std::string program = (root / "bin dir/record args").string();
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >'" << m_output
                               << ".part'\nmv '" << m_output << ".part' '" << m_output << "'\n";
        // owner_all gives the owner read, write and execute, so the script can be started.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        std::ofstream(root / "home/applications/test-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nName[es]=Grabadora\nExec=\"" << program
            << "\" --file %f\nMimeType=text/plain;\n";
        VmSetApplicationFoldersForTest({QString::fromStdString((root / "home/applications").string()),
                                        QString::fromStdString((root / "system/applications").string())});
    }
    ~OpenWithTest() override { VmSetApplicationFoldersForTest({}); }

    // The copies of the file in the test's temporary folder.
    std::vector<std::string> CopiesOf(const std::string& name)
    {
        std::vector<std::string> copies;
        // The search walks the whole temporary folder recursively and matches the file name
        // exactly, so a copy is found in any subfolder.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TempFolder())) {
            if (entry.path().filename() == name) copies.push_back(entry.path().string());
        }
        return copies;
    }
    // The fixture program's arguments, once it has written them.
    std::vector<std::string> RecordedArguments()
    {
        // Waits at most 200 × 50 ms = 10 s for the file. If it never appears, the stream fails to
        // open and the result is empty.
        for (int i = 0; i < 200 && !Exists(m_output); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(m_output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string m_output;
};

TEST_F(OpenWithTest, AnEncryptedFileIsDecryptedOnlyForTheProgramChosenAndTheNameIsOneArgument)
{
    // The name holds double and single quotes, a $ variable, a semicolon and spaces. The expected
    // arguments show it reaches the program as one argument, unsplit and unexpanded.
    const std::string name = "notas \"final\" 'v2' $HOME; x.txt";
    PutEncrypted(Device(name));
    // HideTempWarning is set to 1 so that the only dialog in the script queue is the chooser.
    VmWriteProfileInt(kVmSettingsSection, L"HideTempWarning", 1);
    OpenMainWindow();
    Select({name});
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_OPEN_WITH));
    QStringList offered;
    bool clearWhileOffered = true;
    Seam().Then([&](QDialog& dialog) {
        // Records whether a decrypted copy already exists while the chooser is still open.
        clearWhileOffered = !CopiesOf(name).empty();
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("applications"));
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < list->count(); ++row) offered.append(list->item(row)->text());
        // Row 0 is Recorder, the one program offered. It is shown under its plain Name, not the
        // Name[es] value.
        list->setCurrentRow(0);
        Click(dialog, IDOK);
    });

    RightClickRow(name);

    EXPECT_FALSE(clearWhileOffered) << "nothing is decrypted before a program is chosen";
    EXPECT_EQ(offered, QStringList{QStringLiteral("Recorder")});
    const std::vector<std::string> copies = CopiesOf(name);
    ASSERT_EQ(copies.size(), 1u);
    // The program gets the fixed --file from its Exec line, then the path of the single decrypted
    // copy.
    EXPECT_EQ(RecordedArguments(), (std::vector<std::string>{"--file", copies[0]}));
    EXPECT_EQ(ReadFile(copies[0]), PlainFixture());
    EXPECT_EQ(ReadFile(Device(name)), EncryptedFixture());
    // The file on the device stays encrypted. Nothing goes through the desktop's own opening, so
    // its record is empty.
    EXPECT_TRUE(Opened().opened.empty());
}

// Whether the chooser shows the text whole: in a label, all the lines it
// wraps to; in a row of its list, the text within the list's width.
bool ShowsWhole(QDialog& dialog, const QString& text)
{
    // The first visible label with exactly this text decides. It must fit in width, have enough
    // height for its wrapped lines, and lie inside the dialog.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() != text || !label->isVisible()) continue;
        return label->minimumSizeHint().width() <= label->width() &&
               label->heightForWidth(label->width()) <= label->height() && dialog.rect().contains(label->geometry());
    }
    for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
        const QList<QListWidgetItem*> rows = list->findItems(text, Qt::MatchExactly);
        if (rows.isEmpty() || !list->isVisible()) continue;
        // For a list row, the row's left edge plus the text's pixel width must not pass the
        // viewport's right edge. If no label or row holds the text, the result is false.
        return list->visualItemRect(rows.front()).left() + list->fontMetrics().horizontalAdvance(text) <=
               list->viewport()->width();
    }
    return false;
}

TEST_F(OpenWithTest, WithoutAProgramTheChooserSaysSoInFullInEveryLanguage)
{
    // Nothing is registered for this type.
    WriteFile(Device("bild.png"), Bytes(16, 0));
    for (const LANGID language : {kLangGerman, kLangEnglish, kLangSpanish, kLangRussian}) {
        App().SetLanguage(language);
        bool whole = false;
        bool okEnabled = true;
        Seam().Then([&](QDialog& dialog) {
            whole = ShowsWhole(dialog, VmLoadString(IDS_OPEN_WITH_NONE));
            // The OK button is found by an object name equal to IDOK's number.
            okEnabled = dialog.findChild<QAbstractButton*>(QString::number(IDOK))->isEnabled();
            Click(dialog, IDCANCEL);
        });
        // The chooser is built directly, with no parent, so it is checked apart from the file
        // list. Cancel makes DoModal return IDCANCEL and leaves nothing chosen.
        CVmOpenWithDlg chooser(Device("bild.png"), nullptr);
        EXPECT_EQ(chooser.DoModal(), IDCANCEL);
        EXPECT_TRUE(whole) << VmLanguageSuffix(language).toStdString();
        EXPECT_FALSE(okEnabled);
        EXPECT_EQ(chooser.GetChosen(), nullptr);
    }
}

TEST_F(OpenWithTest, CancellingTheChooserStartsAndDecryptsNothing)
{
    WriteText(Device("a.txt"), "a");
    PutEncrypted(Device("b.txt"));
    OpenMainWindow();
    Select({"a.txt", "b.txt"});
    // Open with... runs once per selected file, so two choosers are shown and each is cancelled.
    // ScriptsLeft being false shows both scripts were used.
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_OPEN_WITH));
    Seam().Then(PressButton(IDCANCEL));
    Seam().Then(PressButton(IDCANCEL));
    RightClickRow("a.txt");
    EXPECT_FALSE(Seam().ScriptsLeft());
    // No warning about a copy either: none is made.
    EXPECT_EQ(Seam().DialogsRun(), (QStringList{QStringLiteral("CVmOpenWithDlg"), QStringLiteral("CVmOpenWithDlg")}));
    EXPECT_TRUE(CopiesOf("b.txt").empty());
    EXPECT_EQ(ReadFile(Device("b.txt")), EncryptedFixture());
    EXPECT_TRUE(Doc().GetTemporaryCopies().IsEmpty());
    // The pause gives any program that was wrongly started time to write its output before the
    // check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Exists(m_output));
    EXPECT_TRUE(Opened().opened.empty());
}

TEST_F(OpenWithTest, WhenTheDesktopOpensNothingItsMessageOffersTheChooser)
{
    PutEncrypted(Device("letter.txt"));
    VmWriteProfileInt(kVmSettingsSection, L"HideTempWarning", 1);
    OpenMainWindow();
    // With refuses set, the desktop's opening fails. Its message then offers the chooser through a
    // button whose id is IDS_MENU_OPEN_WITH.
    Opened().refuses = true;
    Seam().Then(PressButton(static_cast<int>(IDS_MENU_OPEN_WITH)));
    // OK in the chooser takes the preselected program.
    Seam().Then(PressButton(IDOK));

    EXPECT_TRUE(List().OpenItem(Row("letter.txt"), QStringLiteral("open")));

    EXPECT_EQ(Seam().DialogsRun(), (QStringList{QStringLiteral("CVmTaskDialog"), QStringLiteral("CVmOpenWithDlg")}));
    const std::vector<std::string> copies = CopiesOf("letter.txt");
    ASSERT_EQ(copies.size(), 1u);
    // The decrypted copy was first handed to the desktop, and the refused attempt is still
    // recorded. The copy is then passed to the chosen program and kept once among the document's
    // temporary copies.
    EXPECT_EQ(Opened().opened, copies);
    EXPECT_EQ(RecordedArguments(), (std::vector<std::string>{"--file", copies[0]}));
    EXPECT_EQ(Doc().GetTemporaryCopies().GetFiles().count(copies[0]), 1u);
}

TEST_F(ContextMenuTest, TheHeaderMenuSwitchesThePasswordTitleColumnAndTheColumnsShareTheWidth)
{
    // The column starts hidden, so the entry is unchecked, and triggering it turns the column on.
    App().SetPasswordTitleShown(false);
    PutEncrypted(Device("carta.txt"));
    OpenMainWindow();
    // The resize is handled before the menu so that the columns are shared out over a real
    // viewport width.
    Frame().resize(900, 600);
    QApplication::processEvents();
    bool titleChecked = true;
    Seam().ThenMenu([&](QMenu& menu) {
        titleChecked = MenuEntry(menu, ID_SHOW_PASSWORD_TITLE)->isChecked();
        return MenuEntry(menu, ID_SHOW_PASSWORD_TITLE);
    });

    RightClickHeader(2);

    EXPECT_FALSE(titleChecked);
    EXPECT_TRUE(App().IsPasswordTitleShown());
    ASSERT_EQ(List().GetModel()->columnCount(), 7);
    EXPECT_EQ(List().GetModel()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Password title"));
    // Filled: the encrypted file's title was read (it has none).
    EXPECT_TRUE(List().GetModel()->index(Row("carta.txt"), 6).data().isValid());
    EXPECT_EQ(Cell("carta.txt", CShellListModel::StatusColumn), QStringLiteral("Encrypted"));
    const int width = List().GetHeader()->sectionSize(0);
    // Every section gets the viewport width divided by the column count, rounded down. For
    // example, a 700-pixel viewport gives seven columns of 100 pixels.
    EXPECT_EQ(width, List().viewport()->width() / 7);
    for (int column = 1; column < 7; ++column) EXPECT_EQ(List().GetHeader()->sectionSize(column), width);

    Seam().ThenMenu([&](QMenu& menu) {
        titleChecked = MenuEntry(menu, ID_SHOW_PASSWORD_TITLE)->isChecked();
        return MenuEntry(menu, ID_SHOW_PASSWORD_TITLE);
    });
    // The second click is on another section. It shows that the entry sits in every section's menu
    // and that it now unchecks and removes the column, leaving 6 columns.
    RightClickHeader(0);
    EXPECT_TRUE(titleChecked);
    EXPECT_EQ(List().GetModel()->columnCount(), 6);
    EXPECT_EQ(List().GetHeader()->sectionSize(5), List().viewport()->width() / 6);
    EXPECT_FALSE(App().IsPasswordTitleShown());
}

TEST_F(ContextMenuTest, TheHeaderMenuSortsAndAlignsWithTheCurrentOnesChecked)
{
    ::mkdir(Device("zeta").c_str(), 0700);
    WriteText(Device("a.txt"), "a");
    // b.txt is 3000 bytes and a.txt 1 byte, so a sort by size gives a different order than a sort
    // by name.
    WriteText(Device("b.txt"), std::string(3000, 'b'));
    OpenMainWindow();
    QStringList checked;
    Seam().ThenMenu([&](QMenu& menu) {
        // findChildren also reaches actions in submenus, which actions() would miss. Each entry's
        // object name is its string id's number.
        for (QAction* action : menu.findChildren<QAction*>()) {
            if (action->isChecked()) checked.append(action->objectName());
        }
        return MenuEntry(menu, IDS_MENU_SORT_DESCENDING);
    });
    RightClickHeader(CShellListModel::NameColumn);
    checked.sort();
    EXPECT_EQ(checked, (QStringList{QString::number(IDS_MENU_SORT_ASCENDING), QString::number(IDS_MENU_ALIGN_LEFT)}));
    // Folders stay before files.
    EXPECT_EQ(Names(), (std::vector<std::string>{"zeta", "b.txt", "a.txt"}));

    Seam().ThenMenu(PickMenuEntry(IDS_MENU_SORT_DESCENDING));
    RightClickHeader(CShellListModel::SizeColumn);
    // Sorting the size column descending puts b.txt (3000 bytes) before a.txt (1 byte), the same
    // order as before. Ascending then swaps them.
    EXPECT_EQ(Names(), (std::vector<std::string>{"zeta", "b.txt", "a.txt"}));
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_SORT_ASCENDING));
    RightClickHeader(CShellListModel::SizeColumn);
    EXPECT_EQ(Names(), (std::vector<std::string>{"zeta", "a.txt", "b.txt"}));
    // A new listing keeps the order.
    Relist();
    EXPECT_EQ(Names(), (std::vector<std::string>{"zeta", "a.txt", "b.txt"}));

    Seam().ThenMenu(PickMenuEntry(IDS_MENU_ALIGN_CENTER));
    RightClickHeader(CShellListModel::TypeColumn);
    // The alignment role is masked to its horizontal bits, so any vertical flag does not affect
    // the compare.
    EXPECT_EQ(List().GetModel()->index(Row("a.txt"), CShellListModel::TypeColumn).data(Qt::TextAlignmentRole).toInt() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);

    // A list that does not sort by its header shows no menu.
    List().setSortingEnabled(false);
    RightClickHeader(CShellListModel::NameColumn);
    // The count stays at 4, the menus for name, size, size and type, so no menu was shown for the
    // last click.
    EXPECT_EQ(Seam().MenusShown(), 4);
}

// Renames the row in place as a user does: the menu's Rename, the name
// typed into the editor over the row, Enter.
class RenameTest : public ContextMenuTest {
protected:
    // RenameRow works in several steps. The editor is found under the viewport by its object name.
    // ASSERT_NE returns only from this helper when the editor is missing. processEvents lets the
    // rename finish after Enter.
    void RenameRow(const std::string& name, const QString& newName)
    {
        Seam().ThenMenu(PickMenuEntry(IDS_MENU_RENAME));
        RightClickRow(name);
        auto* editor = List().viewport()->findChild<QLineEdit*>(QStringLiteral("renameEditor"));
        ASSERT_NE(editor, nullptr);
        editor->setText(newName);
        PressKey(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
};

TEST_F(RenameTest, ARenameInPlaceNeverReplacesNeverTakesALinkAndLeavesAJournalledFile)
{
    WriteText(Device("a.txt"), "a");
    WriteText(Device("b.txt"), "b");
    // link.txt is a symbolic link to a.txt, used below to show that links are not renamed.
    ASSERT_EQ(::symlink("a.txt", Device("link.txt").c_str()), 0);
    PutEncrypted(Device("half.txt"));
    OpenMainWindow();

    RenameRow("a.txt", QStringLiteral("c.txt"));
    EXPECT_FALSE(Exists(Device("a.txt")));
    EXPECT_EQ(ReadFile(Device("c.txt")), Bytes({'a'}));
    // A row index of 0 or more means the renamed row is listed under its new name.
    EXPECT_GE(Row("c.txt"), 0);
    EXPECT_TRUE(Seam().Messages().empty());

    const struct {
        const char* from;
        QString to;
        const char* message;
    } refusals[] = {
        {"c.txt", QStringLiteral("b.txt"), "An item named \"b.txt\" already exists here."},
        {"c.txt", QStringLiteral("../up.txt"), "\"../up.txt\" cannot be used as a name."},
        {"half.txt", QStringLiteral("moved.txt"), "An interrupted encryption of \"half.txt\" has not been finished"},
    };
    // Each listing's state read finishes or clears a journal, so it is put
    // back before each try.
    for (const auto& refusal : refusals) {
        // Waits until the listing's state reads are done, so that the journal written next is not
        // finished or cleared by one of them before the rename.
        WaitForStates();
        WriteText(VmJournalPathFor(Device("half.txt")), "journal");
        const std::size_t before = Seam().Messages().size();
        RenameRow(refusal.from, refusal.to);
        // Each refusal adds exactly one message. The text is checked only for its start, and the
        // source file must still exist.
        ASSERT_EQ(Seam().Messages().size(), before + 1) << refusal.from;
        EXPECT_TRUE(Seam().Messages().back().text.startsWith(QString::fromUtf8(refusal.message)))
            << Seam().Messages().back().text.toStdString();
        EXPECT_TRUE(Exists(Device(refusal.from))) << refusal.from;
    }
    EXPECT_EQ(ReadFile(Device("b.txt")), Bytes({'b'}));
    EXPECT_TRUE(Exists(VmJournalPathFor(Device("half.txt"))));
    // A link is never renamed: the menu does not offer it, nor does the
    // rename itself take one.
    bool offered = true;
    Seam().ThenMenu([&](QMenu& menu) {
        offered = MenuEntry(menu, IDS_MENU_RENAME)->isEnabled();
        return nullptr;
    });
    RightClickRow("link.txt");
    EXPECT_FALSE(offered);
    std::string renamed;
    // Called directly, the rename refuses a link with HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) and
    // creates no target.
    EXPECT_EQ(VmRenameItem(Device("link.txt"), "other.txt", renamed), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(Exists(Device("other.txt")));
    EXPECT_FALSE(Exists(Device("moved.txt")));
}

// A name the device cannot hold is refused by the device, and the message
// says so through the file commands' reasons; an item gone since the listing
// still reads as gone. The file stays as it was.
TEST_F(RenameTest, ARenameTheDeviceRefusesSaysWhyAndLeavesTheFile)
{
    WriteText(Device("a.txt"), "a");
    WriteText(Device("gone.txt"), "gone");
    OpenMainWindow();
    // gone.txt is removed after the listing, so its row is still shown when it is renamed.
    ASSERT_EQ(::unlink(Device("gone.txt").c_str()), 0);
    const ExfatNames exfat;
    const struct {
        const char* from;
        std::string to;
        const char* message;
    } rows[] = {
        {"a.txt", "a:b.txt", "\"a.txt\" could not be renamed: the name cannot be used on this device"},
        {"a.txt", "what?.txt", "\"a.txt\" could not be renamed: the name cannot be used on this device"},
        {"a.txt", "w<x>.txt", "\"a.txt\" could not be renamed: the name cannot be used on this device"},
        {"a.txt", std::string(300, 'n'), "\"a.txt\" could not be renamed: the name is too long for this device"},
        {"gone.txt", "b.txt", "\"gone.txt\" could not be renamed: the file no longer exists"},
    };
    for (const auto& row : rows) {
        // Tags any failure with the target name, so a failed row in the loop can be told apart.
        SCOPED_TRACE(row.to);
        const std::size_t before = Seam().Messages().size();
        RenameRow(row.from, QString::fromStdString(row.to));
        ASSERT_EQ(Seam().Messages().size(), before + 1);
        EXPECT_EQ(Seam().Messages().back().text, QString::fromUtf8(row.message));
        // No refused target is created on the device.
        EXPECT_FALSE(Exists(Device(row.to)));
    }
    EXPECT_EQ(ReadFile(Device("a.txt")), Bytes({'a'}));
}

TEST_F(ContextMenuTest, MoveToTrashLeavesAJournalledFileAndPropertiesShowsTheItem)
{
    WriteText(Device("old.txt"), "old");
    PutEncrypted(Device("carta.txt"));
    PutEncrypted(Device("half.txt"));
    ::chmod(Device("carta.txt").c_str(), 0640);
    const std::string trash = Elsewhere("xdg-data");
    ASSERT_EQ(::mkdir(trash.c_str(), 0700), 0);
    // With XDG_DATA_HOME pointed at the test's folder, the trash goes to its Trash/files
    // subfolder, as the freedesktop trash layout places it. ScopedEnv restores the variable when
    // the test ends.
    vmtest::ScopedEnv dataHome("XDG_DATA_HOME", trash.c_str());
    OpenMainWindow();
    WaitForStates();
    // The journal is written after the state reads, so the listing does not clear it before the
    // move.
    WriteText(VmJournalPathFor(Device("half.txt")), "journal");

    Select({"old.txt", "half.txt"});
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_TRASH));
    // old.txt goes to the trash. half.txt stays because of its journal and gives the one message.
    RightClickRow("old.txt");
    EXPECT_FALSE(Exists(Device("old.txt")));
    EXPECT_TRUE(Exists(Device("half.txt")));
    EXPECT_LT(Row("old.txt"), 0);
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_TRUE(Seam().Messages()[0].text.contains(QStringLiteral("An interrupted encryption of \"half.txt\"")));
    EXPECT_TRUE(Exists(trash + "/Trash/files/old.txt"));

    QMap<QString, QString> shown;
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_PROPERTIES));
    Seam().Then([&](QDialog& dialog) {
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // Only labels with an object name are collected; each name is a property's string id
            // number.
            if (!label->objectName().isEmpty()) shown[label->objectName()] = label->text();
        }
        dialog.accept();
    });
    WaitForStates();
    Select({"carta.txt"});
    RightClickRow("carta.txt");
    EXPECT_EQ(shown[QString::number(IDS_PROP_NAME)], QStringLiteral("carta.txt"));
    EXPECT_EQ(shown[QString::number(IDS_PROP_FOLDER)], QString::fromStdString(Device()));
    // Mode 0640 is shown as rw-r----- followed by the octal value.
    EXPECT_EQ(shown[QString::number(IDS_PROP_PERMISSIONS)], QStringLiteral("rw-r----- (0640)"));
    EXPECT_TRUE(shown[QString::number(IDS_PROP_ENCRYPTION)].startsWith(QStringLiteral("Encrypted (")))
        << shown[QString::number(IDS_PROP_ENCRYPTION)].toStdString();
    EXPECT_FALSE(shown[QString::number(IDS_PROP_SIZE)].isEmpty());
}

TEST_F(ContextMenuTest, TheHoveredEntrysHelpTextShowsInTheStatusBar)
{
    WriteText(Device("a.txt"), "a");
    OpenMainWindow();
    QString tip;
    Seam().ThenMenu([&](QMenu& menu) {
        // Hovering the Rename entry puts its status tip into the main window's status bar while
        // the menu is still open.
        MenuEntry(menu, IDS_MENU_RENAME)->hover();
        tip = Frame().statusBar()->currentMessage();
        return nullptr;
    });
    RightClickRow("a.txt");
    EXPECT_EQ(tip, QStringLiteral("Gives the item a new name"));
}

}  // namespace
