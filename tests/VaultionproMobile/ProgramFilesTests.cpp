// covers the program's own files on the device: what the bundle laid (named
// in its list), its data folder and the files the process has loaded are
// passed over by Encrypt and Decrypt, which name them in one line of the
// report, and stay out of the trash; and the report of a file command, of
// any length, fits the screen with its button.
#include "FileListTestSupport.h"

#include "VaultionproMobile/files/VmProgramFiles.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"
#include "platform/FileDescriptor.h"
#include "platform/ProgramFile.h"
#include "tests/support/TestFuseFatFolder.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace apptest;

namespace {

// A selection of what the bundle lays, as its list names them.
const std::vector<std::string> kLaid = {"VaultionMobile",
                                        "VaultionMobile.sh",
                                        "VaultionMobile.desktop",
                                        "VaultionMobile.png",
                                        "qt.conf",
                                        "lib/libQt6Core.so.6",
                                        "lib/compat/libstdc++.so.6",
                                        "lib/ossl-modules/legacy.so",
                                        "plugins/platforms/libqxcb.so"};
// A laid file that an earlier version of the program encrypted.
constexpr const char* kLaidEncrypted = "translations/qt_es.qm";
constexpr const char* kLog = "VaultionMobileData/Logs/VaultionMobile_20270301.log";

// A bundle laid onto the device, the program running from there, beside the
// user's own files.
class ProgramFilesTest : public FileListTest {
protected:
    ProgramFilesTest()
    {
        for (const char* folder : {"lib", "lib/compat", "lib/ossl-modules", "plugins", "plugins/platforms",
                                   "translations", "VaultionMobileData", "VaultionMobileData/Logs", "Photos"})
            EXPECT_EQ(::mkdir(Device(folder).c_str(), 0755), 0) << folder;
        std::string list;
        for (const std::string& file : kLaid) {
            WriteText(Device(file), "laid by the bundle: " + file + "\n");
            list += file + "\n";
        }
        PutEncrypted(Device(kLaidEncrypted));
        list += std::string(kLaidEncrypted) + "\n";
        WriteText(Device(kVmBundleListName), list);
        WriteText(Device(kLog), "the program's log\n");
        for (const std::string& file : kLaid) m_own[file] = ReadFile(Device(file));
        for (const char* file : {kLaidEncrypted, kVmBundleListName, kLog}) m_own[file] = ReadFile(Device(file));

        WriteText(Device("notes.txt"), "the user's notes");
        WriteText(Device("Photos/beach.txt"), "the user's photo");
        PutEncrypted(Device("letter.txt"));
        VmSetExecutableFolderForTest(Device() + "/");
    }

    void ExpectOwnFilesAsLaid()
    {
        for (const auto& [file, bytes] : m_own) EXPECT_EQ(ReadFile(Device(file)), bytes) << file;
    }
    // Ctrl+A in the list, as the user selects all.
    void SelectAll()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(&List(), &press);
        // Released as the user lets go (the application still counts Ctrl as
        // held until its next key press).
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(&List(), &release);
        ASSERT_EQ(List().GetSelectedRows().size(), static_cast<std::size_t>(List().GetModel()->rowCount()));
    }
    QString OwnFilesLine() const { return VmFormatString(IDS_OWN_FILES_LEFT, Device().c_str()); }
    // Select all, then the command: what its report says.
    QString OnAll(UINT command)
    {
        SelectAll();
        QString report;
        if (HasFatalFailure()) return report;
        Seam().Then(ReadReport(report));
        View().OnCommand(command);
        return report;
    }

private:
    std::map<std::string, Bytes> m_own;
};

TEST_F(ProgramFilesTest, SelectAllThenEncryptAndDecryptPassOverTheProgramsFilesInOneLine)
{
    OpenMainWindow();
    // Nothing failed: the report is the one line, and no file of the program
    // is said to be in use by another program.
    EXPECT_EQ(OnAll(ID_ENCRYPT), OwnFilesLine());
    ExpectOwnFilesAsLaid();
    for (const char* file : {"notes.txt", "Photos/beach.txt"})
        EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_MOBILE) << file;

    EXPECT_EQ(OnAll(ID_DECRYPT), OwnFilesLine());
    ExpectOwnFilesAsLaid();
    EXPECT_EQ(ReadFile(Device("letter.txt")), PlainFixture());
    for (const char* file : {"notes.txt", "Photos/beach.txt"})
        EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_NONE) << file;
    EXPECT_FALSE(Seam().ScriptsLeft());
}

// After Select all -> Decrypt, the close's offer to encrypt again and its
// scan of the folder count and ask about the user's files only, and Yes
// encrypts each one asked about.
TEST_F(ProgramFilesTest, TheClosesOffersAndScansPassOverTheProgramsFiles)
{
    const struct {
        const char* name;
        DWORD flags;
        std::vector<std::string> asked;
    } rows[] = {
        {"offer",
         CVaultionproMobileDoc::kCloseChecks | CVaultionproMobileDoc::kCloseOfferDecrypted,
         {"Photos/beach.txt", "letter.txt", "notes.txt"}},
        {"scan",
         CVaultionproMobileDoc::kCloseChecks | CVaultionproMobileDoc::kCloseScanFolder,
         {"Photos/beach.txt", "letter.txt", "notes.txt"}},
    };
    OpenMainWindow();
    for (const auto& row : rows) {
        ASSERT_NO_FATAL_FAILURE(SelectAll());
        QString report;
        Seam().Then(ReadReport(report));
        View().OnCommand(ID_DECRYPT);
        for (const std::string& file : row.asked) ASSERT_EQ(AccessOf(Device(file)), VAULTION_TYPE_NONE) << file;
        Doc().SetCurrentFolder(Device());
        Doc().SetCloseFlags(row.flags);
        QStringList questions;
        for (std::size_t i = 0; i < row.asked.size(); ++i) {
            Seam().Then([&questions](QDialog& dialog) {
                questions.append(dialog.findChild<QLabel*>(QStringLiteral("mainInstruction"))->text());
                Click(dialog, IDYES);
            });
        }
        EXPECT_TRUE(Doc().CanCloseFrame(&Frame())) << row.name;
        EXPECT_FALSE(Seam().ScriptsLeft()) << row.name;
        ASSERT_EQ(questions.size(), static_cast<qsizetype>(row.asked.size())) << row.name;
        EXPECT_TRUE(questions[0].contains(QStringLiteral("contains %1 unencrypted").arg(row.asked.size())))
            << row.name << ": " << questions[0].toStdString();
        for (const std::string& file : row.asked)
            EXPECT_EQ(AccessOf(Device(file)), VAULTION_TYPE_MOBILE) << row.name << ": " << file;
        ExpectOwnFilesAsLaid();
        EXPECT_TRUE(Seam().Messages().empty()) << row.name;
    }
}

// "Decrypt to" passes over them as well: none of them is copied, the live
// log among them, and the report says so in its one line.
TEST_F(ProgramFilesTest, SelectAllThenDecryptToCopiesNoneOfTheProgramsFiles)
{
    const std::string out = Elsewhere("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    OpenMainWindow();
    Doc().SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
    ASSERT_NO_FATAL_FAILURE(SelectAll());
    Seam().Then(PickFolder(out));
    QString report;
    Seam().Then(ReadReport(report));
    View().OnCommand(ID_DECRYPT_TO);
    EXPECT_EQ(report, OwnFilesLine());
    ExpectOwnFilesAsLaid();
    for (const std::string& file : kLaid) EXPECT_FALSE(Exists(out + "/" + file)) << file;
    for (const char* file : {kLaidEncrypted, kVmBundleListName, kVmDataFolderName})
        EXPECT_FALSE(Exists(out + "/" + file)) << file;
    EXPECT_EQ(ReadFile(out + "/letter.txt"), PlainFixture());
    EXPECT_EQ(ReadFile(out + "/notes.txt"), ReadFile(Device("notes.txt")));
    EXPECT_EQ(ReadFile(out + "/Photos/beach.txt"), ReadFile(Device("Photos/beach.txt")));

    // The folders it copied go at close, without a word.
    EXPECT_TRUE(Frame().close());
    for (const char* folder : {"Photos", "lib", "translations"}) EXPECT_FALSE(Exists(out + "/" + folder)) << folder;
    EXPECT_TRUE(Seam().Messages().empty());
}

// The list lies on the device: a line through a link to the user's folder
// names no file of the program's, so Select all -> Encrypt encrypts what
// lies there and the report's one line is for the program's files alone.
TEST_F(ProgramFilesTest, AListedLineThroughALinkedFolderNamesNoFileOfTheProgramsOwn)
{
    ASSERT_EQ(::symlink("Photos", Device("share").c_str()), 0);
    std::ofstream(Device(kVmBundleListName), std::ios::app) << "share/beach.txt\n";
    OpenMainWindow();
    EXPECT_EQ(OnAll(ID_ENCRYPT), OwnFilesLine());
    EXPECT_EQ(AccessOf(Device("Photos/beach.txt")), VAULTION_TYPE_MOBILE);
}

// A file the process has mapped (a library or plugin it loaded, wherever it
// lies) is the program's own, not one that another program uses.
TEST_F(ProgramFilesTest, AFileTheProcessHasLoadedIsPassedOverAsTheProgramsOwn)
{
    const std::string loaded = Device("Photos/plugin.so");
    WriteText(loaded, "loaded by the program");
    const Bytes bytes = ReadFile(loaded);
    const vmplat::UniqueFd fd(::open(loaded.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.Valid());
    void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    OpenMainWindow();
    Select({"Photos"});
    QString report;
    Seam().Then(ReadReport(report));
    View().OnCommand(ID_ENCRYPT);
    ::munmap(mapped, bytes.size());
    EXPECT_EQ(report, OwnFilesLine());
    EXPECT_EQ(ReadFile(loaded), bytes);
    EXPECT_EQ(AccessOf(Device("Photos/beach.txt")), VAULTION_TYPE_MOBILE);
}

TEST_F(ProgramFilesTest, MoveToTrashLeavesThemAndTheFoldersHoldingThemInOneLine)
{
    const std::string dataHome = Elsewhere("xdg-data");
    const vmtest::ScopedEnv dataHomeEnv("XDG_DATA_HOME", dataHome.c_str());
    OpenMainWindow();
    Select({"VaultionMobile.sh", "lib", "VaultionMobileData", "notes.txt"});
    Seam().ThenMenu(PickMenuEntry(IDS_MENU_TRASH));
    RightClickRow("notes.txt");
    ASSERT_EQ(Seam().Messages().size(), 1u);
    const QString message = Seam().Messages()[0].text;
    EXPECT_TRUE(message.startsWith(VmFormatString(IDS_TRASH_OWN_FILES, ""))) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1Char('\n'))) << message.toStdString();
    for (const char* name : {"VaultionMobile.sh", "lib", "VaultionMobileData"})
        EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(name)))) << name;
    ExpectOwnFilesAsLaid();
    EXPECT_FALSE(Exists(Device("notes.txt")));
    EXPECT_TRUE(Exists(dataHome + "/Trash/files/notes.txt"));
}

// What counts as the program's own: the list's plain names inside the
// program's folder that are regular files there, reached without a link on
// the way, the list, the data folder
// when it is a real folder, and what the process has mapped; a folder holds
// them when one lies at any depth below it.
TEST(ProgramFiles, TheListCountsOnlyRegularFilesInsideTheProgramsFolder)
{
    namespace fs = std::filesystem;
    vmtest::TestScratchFolder root("program-files");
    const std::string stick = root / "stick";
    const std::string outside = root / "outside.txt";
    for (const char* folder :
         {"stick", "stick/Tools", "stick/Tools/lib", "stick/Tools/VaultionMobileData", "stick/Mine", "elsewhere"})
        ASSERT_TRUE(fs::create_directory(root / folder)) << folder;
    const std::string program = stick + "/Tools";
    for (const std::string& file :
         {program + "/VaultionMobile.sh", program + "/lib/libA.so", program + "/VaultionMobileData/a.log",
          stick + "/Mine/notes.txt", outside, root / "elsewhere/x.log"})
        std::ofstream(file) << "x";
    fs::create_symlink(stick + "/Mine/notes.txt", program + "/linked.txt");
    fs::create_directory_symlink("../Mine", program + "/share");
    std::ofstream(program + "/" + kVmBundleListName) << "VaultionMobile.sh\nlib/libA.so\nlinked.txt\nshare/notes.txt\n"
                                                        "../../outside.txt\n/etc/hostname\n./lib/libA.so\n";

    const CVmProgramFiles files(program + "/");
    const struct {
        std::string path;
        bool own;
        bool holds;
    } rows[] = {
        {program + "/VaultionMobile.sh", true, true},
        {program + "/lib/libA.so", true, true},
        {program + "/" + kVmBundleListName, true, true},
        {program + "/VaultionMobileData", true, true},
        {program + "/VaultionMobileData/a.log", true, true},
        // A link at a listed name is no file of the program's, nor is what
        // it points at; a line that leaves the folder, or passes through a
        // link to a folder, names nothing.
        {program + "/linked.txt", false, false},
        {program + "/share", false, false},
        {stick + "/Mine/notes.txt", false, false},
        {outside, false, false},
        {stick + "/Mine", false, false},
        {program + "/lib", false, true},
        {program, false, true},
        {stick, false, true},
        {vmplat::GetProgramFile(), true, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(files.IsOwnFile(row.path), row.own) << row.path;
        EXPECT_EQ(files.HoldsOwnFile(row.path), row.holds) << row.path;
    }

    // A link at the data folder's name is no data folder.
    fs::remove_all(program + "/VaultionMobileData");
    fs::create_directory_symlink(root / "elsewhere", program + "/VaultionMobileData");
    const CVmProgramFiles linked(program);
    EXPECT_FALSE(linked.IsOwnFile(program + "/VaultionMobileData/x.log"));
    EXPECT_FALSE(linked.IsOwnFile(root / "elsewhere/x.log"));
}

// With a usable list the list alone names the bundle's files, so a user's
// file put in one of its folders stays the user's; without one (none, a
// link, over the bound, naming no file there) the fixed layout is the
// program's own. A list whose lines end in CR LF is the same list.
TEST(ProgramFiles, TheBundlesLayoutIsItsOwnOnlyWithoutAUsableList)
{
    namespace fs = std::filesystem;
    std::vector<std::string> layout = kLaid;
    layout.push_back(kLaidEncrypted);
    const struct {
        const char* name;
        // Writes the list (or what stands in its place) into the folder.
        void (*write)(const std::string& program, const std::string& list);
        // Whether the file the list alone names is the program's own.
        bool listed;
    } rows[] = {
        {"no list", [](const std::string&, const std::string&) {}, false},
        {"CR LF lines",
         [](const std::string& program, const std::string& list) {
             std::string crlf;
             for (char c : list) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             std::ofstream(program + "/" + kVmBundleListName) << crlf;
         },
         true},
        {"a list over the size bound",
         [](const std::string& program, const std::string& list) {
             std::ofstream(program + "/" + kVmBundleListName) << list << std::string(2 << 20, '\n');
         },
         false},
        {"a link",
         [](const std::string& program, const std::string& list) {
             std::ofstream(program + "/../list.txt") << list;
             fs::create_symlink(program + "/../list.txt", program + "/" + kVmBundleListName);
         },
         false},
        {"a list naming no file there",
         [](const std::string& program, const std::string&) {
             std::ofstream(program + "/" + kVmBundleListName) << "gone.so\n\n";
         },
         false},
    };
    for (const auto& row : rows) {
        vmtest::TestScratchFolder root("program-layout");
        const std::string program = root / "stick";
        for (const char* folder :
             {"", "/lib", "/lib/compat", "/lib/ossl-modules", "/plugins", "/plugins/platforms", "/translations"})
            ASSERT_TRUE(fs::create_directory(program + folder)) << folder;
        for (const std::string& file : layout) std::ofstream(program + "/" + file) << "laid";
        std::ofstream(program + "/extra.bin") << "laid";
        std::ofstream(program + "/notes.txt") << "the user's";
        // The user's, in the layout's folders and at a layout name the
        // list leaves out.
        const std::vector<std::string> users = {"translations/mine.txt", "lib/notes.txt", "VaultionMobile.sh"};
        for (const std::string& file : users) std::ofstream(program + "/" + file) << "the user's";
        std::string listed;
        for (const std::string& file : layout) {
            if (file != "VaultionMobile.sh") listed += file + "\n";
        }
        row.write(program, listed + "extra.bin\n");

        const CVmProgramFiles files(program);
        for (const std::string& file : layout) {
            if (file == "VaultionMobile.sh") continue;
            EXPECT_TRUE(files.IsOwnFile(program + "/" + file)) << row.name << ": " << file;
        }
        EXPECT_EQ(files.IsOwnFile(program + "/extra.bin"), row.listed) << row.name;
        EXPECT_FALSE(files.IsOwnFile(program + "/notes.txt")) << row.name;
        for (const std::string& file : users)
            EXPECT_EQ(files.IsOwnFile(program + "/" + file), !row.listed) << row.name << ": " << file;
        EXPECT_TRUE(files.HoldsOwnFile(program + "/plugins")) << row.name;
    }
}

// Where the device hands numbers out anew, a number kept from a listed file
// that nothing holds open may later name a user's file: the list's files
// are known there by their paths alone. The file system keeps an entry's
// number across a rename, as the drivers do, so a listed file renamed to a
// name of the user's carries its number there.
TEST(ProgramFiles, WhereNumbersAreHandedOutAnewAListedFileIsKnownByItsPathAlone)
{
    vmtest::TestScratchFolder root("program-renumbered");
    const vmtest::FuseFatFolder stick(root.Path());
    if (!stick.Ready()) GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    const std::string failures = stick.Inside([&]() -> std::string {
        const std::string program = stick.Folder();
        for (const char* name : {"qt.conf", "extra.bin"}) std::ofstream(program + "/" + name) << "laid";
        std::ofstream(program + "/" + kVmBundleListName) << "qt.conf\nextra.bin\n";
        const CVmProgramFiles own(program);
        if (::rename((program + "/extra.bin").c_str(), (program + "/mine.txt").c_str()) != 0)
            return "cannot rename the listed file";

        std::string found;
        if (own.IsOwnFile(program + "/mine.txt")) found += "the user's mine.txt is the program's; ";
        if (!stick.Renumber()) return "the file system did not renumber";
        for (const char* name : {"qt.conf", "QT.CONF", kVmBundleListName}) {
            if (!own.IsOwnFile(program + "/" + name)) found += std::string(name) + " is not the program's; ";
        }
        return found;
    });
    EXPECT_EQ(failures, "");
}

TEST_F(FileListTest, AReportOfAnyLengthFitsTheScreenWithItsButtonAndTheProgramsLine)
{
    OpenMainWindow();
    std::vector<VmFileFailure> failures;
    for (int index = 0; index < 400; ++index) {
        failures.push_back(
            {Device("Archive of the whole year with a long name/document number " + std::to_string(index) + ".txt"),
             HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), std::nullopt, false});
    }
    failures.push_back({Device("qt.conf"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), std::nullopt, true});
    bool shown = false;
    Seam().Then([&](QDialog& dialog) {
        shown = true;
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(dialog.frameGeometry()))
            << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y() << " " << dialog.frameGeometry().width()
            << "x" << dialog.frameGeometry().height() << " on " << screen.x() << "," << screen.y() << " "
            << screen.width() << "x" << screen.height();
        for (const char* name : {"1", "ownFiles"}) {
            auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_TRUE(widget->isVisible()) << name;
            EXPECT_TRUE(dialog.rect().contains(QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size()))) << name;
        }
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("failedFiles"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 400);
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        Click(dialog, IDOK);
    });
    VmReportFailures(failures, &Frame());
    EXPECT_TRUE(shown);
}

}  // namespace
