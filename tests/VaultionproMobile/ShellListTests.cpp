// covers the file list: its encryption columns and colours, the Size and
// Modified texts, what a listing shows and leaves out, names that are not
// UTF-8, the columns built again, and the folder listing with kinds only.
#include "FileListTestSupport.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/list/ShellListFormat.h"
#include "VaultionproMobile/list/VMHeaderCtrl.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "encryption/base/VmHResult.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// A default-constructed QColor is invalid; the table uses it for rows that are expected to carry
// no colour of their own.
const QColor kNormal;
const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(200, 0, 0);

struct StateCase {
    const char* name;
    HRESULT code;
    VaultionType fileState;
    VaultionType userAccess;
    const char* status;
    // The Encryption column after "GM" was shown before.
    const char* letters;
    QColor colour;
};

// Each row gives the HRESULT, the file's kinds and the user's access passed to SetVaultionColumns,
// then the texts and the colour that must result. The four failure rows keep "GM" from the earlier
// state, and the "every kind in order" row shows the letters always come out in C, G, I, M order.
const StateCase kStateCases[] = {
    {"path not found", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x08, 0x08, "Access denied", "GM", kGrey},
    {"file not opened", VM_E_STATE_OPEN, 0, 0, "Access denied", "GM", kGrey},
    {"unsupported trailer", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), 0, 0, "Unsupported version", "GM", kGrey},
    {"any other failure", VM_E_FAIL, 0, 0, "File corrupted", "GM", kGrey},
    {"plain file", S_OK, 0x01, 0x01, "", "", kNormal},
    {"mobile, readable", S_OK, 0x08, 0x08, "Encrypted", "M", kGreen},
    {"group and mobile, readable", S_OK, 0x18, 0x08, "Encrypted", "GM", kGreen},
    {"every kind in order", S_OK, 0x1E, 0x02, "Encrypted", "CGIM", kGreen},
    {"master and session add nothing", S_OK, 0x68, 0x08, "Encrypted", "M", kGreen},
    {"mobile, another password", S_OK, 0x08, 0, "Invalid password", "M", kRed},
    {"common only, no company keys", S_OK, 0x02, 0, "Encrypted", "C", kRed},
};

TEST_F(FileListTest, SetVaultionColumnsShowsEachStateOfTheTable)
{
    WriteText(Device("row.txt"), "x");
    OpenMainWindow();
    const int row = Row("row.txt");
    ASSERT_GE(row, 0);
    for (const StateCase& test : kStateCases) {
        SCOPED_TRACE(test.name);
        // A known state is set first, "GM" in green per the "group and mobile" row, so a failing
        // code's untouched Encryption column can be told apart from one that was cleared.
        List().SetVaultionColumns(row, S_OK, 0x18, 0x08);
        List().SetVaultionColumns(row, test.code, test.fileState, test.userAccess);
        EXPECT_EQ(Cell("row.txt", Column::StatusColumn), QString::fromUtf8(test.status));
        EXPECT_EQ(Cell("row.txt", Column::EncryptionColumn), QString::fromLatin1(test.letters));
        EXPECT_EQ(Colour("row.txt"), test.colour);
    }
}

// Sizes show as whole kilobytes rounded up: 1025 bytes is 1 KB plus one byte, so 2 KB. 209715200 /
// 1024 = 204800, grouped with the separator of each language: a comma, a dot, or for Russian a
// no-break space with its own unit text.
TEST(ShellListFormat, SizesAreKilobytesRoundedUpInTheLanguageShown)
{
    const struct {
        LANGID language;
        std::uint64_t bytes;
        const char* shown;
    } rows[] = {
        {kLangEnglish, 0, "0 KB"},
        {kLangEnglish, 1, "1 KB"},
        {kLangEnglish, 1024, "1 KB"},
        {kLangEnglish, 1025, "2 KB"},
        {kLangEnglish, 209715200, "204,800 KB"},
        {kLangGerman, 209715200, "204.800 KB"},
        {kLangSpanish, 209715200, "204.800 KB"},
        {kLangRussian, 1024, "1 \u041A\u0411"},
        {kLangRussian, 209715200, "204\u00A0800 \u041A\u0411"},
    };
    for (const auto& row : rows) {
        // The translation decides both the number format and the unit text, so it is installed
        // again for each row.
        ASSERT_TRUE(VmInstallTranslation(row.language));
        EXPECT_EQ(VmFormatSizeKb(row.bytes), QString::fromUtf8(row.shown))
            << VmLanguageSuffix(row.language).toStdString() << " " << row.bytes;
    }
    // Restores English so that tests run afterwards see the English texts and formats.
    VmInstallTranslation(kLangEnglish);
}

TEST(ShellListFormat, ModifiedTimesInTheShortFormOfTheLanguageShownAndTheirRange)
{
    // Fixes the zone so the epoch seconds map to the wall-clock times in the table on any machine.
    const vmtest::ScopedTimeZone utc("UTC");
    const struct {
        LANGID language;
        std::int64_t time;
        const char* shown;
    } rows[] = {
        {kLangEnglish, 1700000000, "11/14/23 10:13 PM"},
        {kLangGerman, 1700000000, "14.11.23 22:13"},
        {kLangSpanish, 1700000000, "14/11/23 22:13"},
        {kLangRussian, 1700000000, "14.11.2023 22:13"},
        {kLangEnglish, 0, "1/1/70 12:00 AM"},
        {kLangGerman, 2147483647, "19.01.38 03:14"},
        {kLangEnglish, -1, ""},
        {kLangEnglish, 2240611200, ""},  // 2041
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(VmInstallTranslation(row.language));
        EXPECT_EQ(VmFormatModified(row.time), QString::fromUtf8(row.shown))
            << VmLanguageSuffix(row.language).toStdString() << " " << row.time;
    }
    VmInstallTranslation(kLangEnglish);
}

TEST_F(FileListTest, ListingShowsItemsWithTheirStatesAndLeavesOutHiddenOnes)
{
    WriteText(Device("empty.txt"), "");
    WriteFile(Device("kilo.bin"), Bytes(1024, 'k'));
    PutEncrypted(Device("letter.txt"));
    PutForeign(Device("foreign.txt"), Bytes(700, 'f'));
    ASSERT_EQ(::mkdir(Device("Folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("empty.txt", Device("link.txt").c_str()), 0);
    WriteText(Device(".hidden"), "dot-file");
    // A journal beside letter.txt, which must not appear as a row of its own.
    WriteText(VmJournalPathFor(Device("letter.txt")), "journal");
    OpenMainWindow();

    // Six rows: Folder, empty.txt, kilo.bin, letter.txt, foreign.txt and link.txt; the dot file
    // and the journal are left out.
    EXPECT_EQ(List().GetModel()->rowCount(), 6);
    EXPECT_EQ(Row(".hidden"), -1);
    EXPECT_EQ(Row("Folder"), 0) << "folders come first";
    EXPECT_TRUE(List().IsFolderItem(Row("Folder")));
    // A symbolic link counts as neither a file nor a folder, so it gets no status either.
    EXPECT_FALSE(List().IsFileItem(Row("link.txt")));
    EXPECT_FALSE(List().IsFolderItem(Row("link.txt")));

    EXPECT_EQ(Cell("empty.txt", Column::SizeColumn), QStringLiteral("0 KB"));
    EXPECT_EQ(Cell("kilo.bin", Column::SizeColumn), QStringLiteral("1 KB"));
    EXPECT_TRUE(Cell("Folder", Column::SizeColumn).isEmpty());
    EXPECT_FALSE(Cell("empty.txt", Column::ModifiedColumn).isEmpty());

    EXPECT_EQ(Cell("letter.txt", Column::StatusColumn), QStringLiteral("Encrypted"));
    EXPECT_EQ(Cell("letter.txt", Column::EncryptionColumn), QStringLiteral("M"));
    EXPECT_EQ(Colour("letter.txt"), kGreen);
    EXPECT_EQ(Cell("foreign.txt", Column::StatusColumn), QStringLiteral("Invalid password"));
    EXPECT_EQ(Colour("foreign.txt"), kRed);
    EXPECT_TRUE(Cell("empty.txt", Column::StatusColumn).isEmpty());
    EXPECT_EQ(Colour("empty.txt"), kNormal);
    EXPECT_TRUE(Cell("Folder", Column::StatusColumn).isEmpty());
    EXPECT_TRUE(Cell("link.txt", Column::StatusColumn).isEmpty());
}

TEST_F(FileListTest, ANameThatIsNotUtf8ReachesItsOwnFile)
{
    // Latin-1 "café.txt" beside the name it would become if read as UTF-8.
    const std::string latin1 = "caf\xE9.txt";
    // The bytes EF BF BD are the UTF-8 encoding of U+FFFD, the replacement character, so a name
    // decoded lossily would collide with this real file.
    const std::string replaced = "caf\xEF\xBF\xBD.txt";
    PutEncrypted(Device(latin1));
    WriteText(Device(replaced), "plain");
    OpenMainWindow();
    EXPECT_EQ(Cell(latin1, Column::StatusColumn), QStringLiteral("Encrypted"));
    EXPECT_TRUE(Cell(replaced, Column::StatusColumn).isEmpty());

    // Decrypting by the Latin-1 row must touch only that file's bytes; the look-alike stays plain.
    Select({latin1});
    View().OnCommand(ID_DECRYPT);
    EXPECT_EQ(ReadFile(Device(latin1)), PlainFixture());
    EXPECT_EQ(ReadFile(Device(replaced)), Bytes({'p', 'l', 'a', 'i', 'n'}));
    EXPECT_TRUE(Cell(latin1, Column::StatusColumn).isEmpty());
}

TEST_F(FileListTest, RefreshListBuildsTheColumnsAgainEquallyWide)
{
    PutEncrypted(Device("letter.txt"));
    OpenMainWindow();
    // At 980 pixels the Name column has its default width of 200, before any rebuild.
    Frame().resize(980, 600);
    EXPECT_EQ(List().GetModel()->columnCount(), 6);
    EXPECT_EQ(List().GetHeader()->sectionSize(Column::NameColumn), 200);

    App().SetPasswordTitleShown(true);
    View().RefreshList();
    // Showing the password title adds a seventh column, and the rebuild divides the width equally
    // among all seven, each wider than the header's minimum.
    ASSERT_EQ(List().GetModel()->columnCount(), 7);
    EXPECT_EQ(List().GetModel()->headerData(Column::PasswordTitleColumn, Qt::Horizontal).toString(),
              QStringLiteral("Password title"));
    const int width = List().GetHeader()->sectionSize(0);
    EXPECT_GT(width, CVMHeaderCtrl::kMinColumnWidth);
    for (int column = 1; column < 7; ++column) EXPECT_EQ(List().GetHeader()->sectionSize(column), width) << column;
    EXPECT_EQ(Cell("letter.txt", Column::StatusColumn), QStringLiteral("Encrypted"));
    // Resets the application-wide setting so that later tests get the six-column list.
    App().SetPasswordTitleShown(false);
}

// A folder of its own with a file, a folder, a link and a FIFO.
class ListingFolder : public ::testing::Test {
protected:
    // Every test starts with a folder, a link to it and a FIFO, so a listing always holds three
    // entries that are not regular files.
    void SetUp() override
    {
        // The texts of the language shown, as wherever a list exists.
        VmInstallTranslation(kLangEnglish);
        ASSERT_EQ(::mkdir(Path("Folder").c_str(), 0755), 0);
        ASSERT_EQ(::symlink("Folder", Path("link").c_str()), 0);
        ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    }
    std::string Path(const std::string& name) const { return m_folder / name; }
    static void Write(const std::string& path, std::size_t bytes)
    {
        // The unnamed stream writes the bytes and closes at the end of the statement, so the size
        // is on disk before anything is listed.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }

    vmtest::TestScratchFolder m_folder{"vm-listing"};
};

TEST_F(ListingFolder, KindsOnlyGivesTheNamesAndKindsOfAFullListing)
{
    Write(Path("file.txt"), 10);
    std::vector<VmFolderEntry> full;
    std::vector<VmFolderEntry> kinds;
    ASSERT_TRUE(VmListFolder(m_folder.Path(), full));
    ASSERT_TRUE(VmListFolder(m_folder.Path(), kinds, VmListDetail::KindsOnly));
    // Four entries: Folder, file.txt, link and pipe. Names compare as bytes, so uppercase "Folder"
    // sorts before "file.txt".
    ASSERT_EQ(kinds.size(), 4u);
    ASSERT_EQ(full.size(), kinds.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(full[i].name);
        EXPECT_EQ(kinds[i].name, full[i].name);
        EXPECT_EQ(kinds[i].kind, full[i].kind);
        EXPECT_TRUE(full[i].hasDetails);
    }
    EXPECT_EQ(full[0].name, "Folder");
    EXPECT_EQ(full[0].kind, VmEntryKind::Folder);
    EXPECT_EQ(full[1].kind, VmEntryKind::File);
    // The link points at a folder but is reported as Other, so the listing does not follow it.
    EXPECT_EQ(full[2].kind, VmEntryKind::Other) << "a link is not followed";
    EXPECT_EQ(full[3].kind, VmEntryKind::Other);
}

TEST_F(ListingFolder, AListingHoldsEveryEntryOnceInNameOrderWithItsOwnDetails)
{
    // Enough names that the folder's own order is far from theirs; each
    // file's size tells which it is.
    std::map<std::string, std::size_t> sizes;
    for (std::size_t i = 0; i < 300; ++i) {
        // 7919 mod 1000 is 919, which shares no factor with 1000, so i * 919 mod 1000 differs for
        // every i below 1000 and the 300 names are unique; for example i = 3 gives 23757 % 1000 =
        // 757, so "757.doc". Each file's size equals its i.
        const std::string name = std::to_string((i * 7919) % 1000) + (i % 3 == 0 ? ".doc" : "-x");
        Write(Path(name), i);
        sizes[name] = i;
    }
    for (const VmListDetail detail : {VmListDetail::Full, VmListDetail::KindsOnly}) {
        std::vector<VmFolderEntry> entries;
        ASSERT_TRUE(VmListFolder(m_folder.Path(), entries, detail));
        std::vector<std::string> files;
        for (const VmFolderEntry& entry : entries) {
            if (entry.kind != VmEntryKind::File) continue;
            files.push_back(entry.name);
            if (detail == VmListDetail::Full) {
                EXPECT_EQ(entry.size, sizes[entry.name]) << entry.name;
            }
        }
        std::vector<std::string> expected;
        // The std::map iterates in byte order of the names, which is the order the listing must
        // produce.
        for (const auto& [name, size] : sizes) expected.push_back(name);
        EXPECT_EQ(files, expected);
        // The three extra entries are Folder, link and pipe from SetUp.
        ASSERT_EQ(entries.size(), sizes.size() + 3);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                                   [](const VmFolderEntry& a, const VmFolderEntry& b) { return a.name < b.name; }));
    }
}

TEST_F(ListingFolder, ARowsSizeIsReadWhenAskedAndSortingBySizeReadsThemAll)
{
    Write(Path("big.txt"), 3000);
    Write(Path("small.txt"), 10);
    Write(Path("gone.txt"), 5000);
    CShellListModel model;
    ASSERT_TRUE(model.ListFolder(m_folder.Path()));
    // The file is deleted after the listing, so its row exists but its details can only be read,
    // and come back empty, when asked.
    ASSERT_EQ(::unlink(Path("gone.txt").c_str()), 0);
    // A file gone since the listing keeps its row, without size and date.
    const auto cell = [&](const std::string& name, int column) {
        return model.index(model.FindRow(name), column).data().toString();
    };
    EXPECT_TRUE(cell("gone.txt", Column::SizeColumn).isEmpty());
    EXPECT_TRUE(cell("gone.txt", Column::ModifiedColumn).isEmpty());
    EXPECT_FALSE(cell("Folder", Column::ModifiedColumn).isEmpty());
    EXPECT_TRUE(cell("Folder", Column::SizeColumn).isEmpty());
    // Sorting by size has to read every size. Folders stay first, then 3000 bytes (3000 / 1024
    // rounded up is 3 KB) before 10 bytes (1 KB).
    model.sort(Column::SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(model.FindRow("Folder"), 0) << "folders come first";
    EXPECT_EQ(model.FindRow("big.txt"), 1);
    EXPECT_EQ(model.FindRow("small.txt"), 2);
    EXPECT_EQ(cell("big.txt", Column::SizeColumn), QStringLiteral("3 KB"));
    EXPECT_EQ(cell("small.txt", Column::SizeColumn), QStringLiteral("1 KB"));
}

// Rows sorted by each column: folders first, equal values in name order
// (reversed with the column), whatever order the rows stood in before.
struct SortCase {
    int column;
    Qt::SortOrder order;
    std::vector<std::string> rows;
};

TEST_F(FileListTest, EachColumnSortsFoldersFirstAndEqualValuesByName)
{
    // Sizes 3000, 10, 3000, 10: equal sizes and letters in pairs.
    WriteFile(Device("b.txt"), Bytes(3000, 'b'));
    WriteFile(Device("a.doc"), Bytes(10, 'a'));
    WriteFile(Device("d.doc"), Bytes(3000, 'd'));
    WriteFile(Device("c.txt"), Bytes(10, 'c'));
    ASSERT_EQ(::mkdir(Device("Zoo").c_str(), 0755), 0);
    CShellListModel model;
    ASSERT_TRUE(model.ListFolder(Device()));
    const auto setState = [&](const std::string& name, HRESULT code, VaultionType state, VaultionType access) {
        model.SetVaultionColumns(model.FindRow(name), VmDescribeVaultionState(code, state, access));
    };
    setState("a.doc", S_OK, VAULTION_TYPE_MOBILE, VAULTION_TYPE_MOBILE);  // "Encrypted", "M"
    setState("b.txt", S_OK, VAULTION_TYPE_NONE, VAULTION_TYPE_NONE);      // "", ""
    setState("c.txt", S_OK, VAULTION_TYPE_MOBILE, 0);                     // "Invalid password", "M"
    // A failure code sets the status but, as in the state table, leaves the letters as they were,
    // which here is empty, so d ties with b on letters and the two fall back to name order.
    setState("d.doc", VM_E_FAIL, 0, 0);                                   // "File corrupted", unchanged ""
    // a and b have no title, so they come first in ascending title order, by name, ahead of
    // "Alpha" and then "beta".
    model.SetPasswordTitle(model.FindRow("c.txt"), QStringLiteral("beta"));
    model.SetPasswordTitle(model.FindRow("d.doc"), QStringLiteral("Alpha"));

    const std::vector<std::string> byName = {"Zoo", "a.doc", "b.txt", "c.txt", "d.doc"};
    const SortCase cases[] = {
        {Column::NameColumn, Qt::AscendingOrder, byName},
        {Column::NameColumn, Qt::DescendingOrder, {"Zoo", "d.doc", "c.txt", "b.txt", "a.doc"}},
        {Column::SizeColumn, Qt::AscendingOrder, {"Zoo", "a.doc", "c.txt", "b.txt", "d.doc"}},
        {Column::SizeColumn, Qt::DescendingOrder, {"Zoo", "d.doc", "b.txt", "c.txt", "a.doc"}},
        {Column::StatusColumn, Qt::AscendingOrder, {"Zoo", "b.txt", "a.doc", "d.doc", "c.txt"}},
        {Column::StatusColumn, Qt::DescendingOrder, {"Zoo", "c.txt", "d.doc", "a.doc", "b.txt"}},
        {Column::EncryptionColumn, Qt::AscendingOrder, {"Zoo", "b.txt", "d.doc", "a.doc", "c.txt"}},
        {Column::EncryptionColumn, Qt::DescendingOrder, {"Zoo", "c.txt", "a.doc", "d.doc", "b.txt"}},
        {Column::PasswordTitleColumn, Qt::AscendingOrder, {"Zoo", "a.doc", "b.txt", "d.doc", "c.txt"}},
        // An out-of-range column sorts by name.
        {42, Qt::AscendingOrder, byName},
    };
    for (const SortCase& sorted : cases) {
        // Qt::AscendingOrder is 0 and Qt::DescendingOrder is 1, so the order converts directly to
        // the label.
        SCOPED_TRACE(testing::Message() << "column " << sorted.column << (sorted.order ? " descending" : " ascending"));
        // A persistent index follows its item through the sort.
        const QPersistentModelIndex tracked(model.index(model.FindRow("c.txt"), Column::SizeColumn));
        model.sort(sorted.column, sorted.order);
        std::vector<std::string> rows;
        for (int row = 0; row < model.rowCount(); ++row) rows.push_back(model.GetName(row));
        EXPECT_EQ(rows, sorted.rows);
        // FindRow has to agree with the new row order after every sort, so the name lookup follows
        // the rows rather than their earlier positions.
        for (const std::string& name : rows) EXPECT_EQ(model.GetName(model.FindRow(name)), name);
        EXPECT_EQ(tracked.row(), model.FindRow("c.txt"));
        EXPECT_EQ(tracked.column(), Column::SizeColumn);
    }
    // Neither an unknown name nor an empty one matches a row; both give -1.
    EXPECT_EQ(model.FindRow("missing.txt"), -1);
    EXPECT_EQ(model.FindRow(""), -1);
}

}  // namespace
