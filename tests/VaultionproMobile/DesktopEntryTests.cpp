// covers the desktop entries of "Open with...": the Exec line split into a
// program and its arguments by the quoting rules, with the field codes, and
// the applications found for a file's type in the data folders.
#include "VaultionproMobile/desktop/VmDesktopApps.h"
#include "VaultionproMobile/desktop/VmDesktopEntry.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

// A name a shell would split, expand and run pieces of.
const QString kFile = QStringLiteral("/tmp/a \"b\" 'c' $HOME; rm -rf `x` | y & (z).txt");

// One row of the Exec table: the gtest name, the raw Exec value as it would stand in the entry,
// and the argument list VmSplitExecLine must return, or nullopt when it must refuse the line.
struct ExecCase {
    const char* name;
    const char* exec;
    // nullopt means the line must be refused, so the test compares whether a value is present
    // before it compares any contents.
    std::optional<QStringList> arguments;
};

class ExecLines : public testing::TestWithParam<ExecCase> {};

// The name, icon and path set here are what the field codes expand to: in the IconNameAndEntry row
// %i gives "--icon" and the icon, %c the name, %k the entry's path, and %% a single percent sign.
TEST_P(ExecLines, SplitAsTheQuotingRulesSay)
{
    VmDesktopEntry entry;
    entry.name = QStringLiteral("Viewer");
    entry.icon = QStringLiteral("viewer");
    entry.path = QStringLiteral("/usr/share/applications/viewer.desktop");
    entry.exec = QString::fromUtf8(GetParam().exec);
    const std::optional<QStringList> arguments = VmSplitExecLine(entry, kFile);
    // ASSERT rather than EXPECT, so the dereference below runs only when both sides hold a list.
    ASSERT_EQ(arguments.has_value(), GetParam().arguments.has_value());
    if (arguments) {
        EXPECT_EQ(*arguments, *GetParam().arguments);
    }
}

// Builds an expected list: the before items, then kFile as one whole argument unless file is
// false, then the after items; With({"viewer", "--open"}) gives {"viewer", "--open", kFile}, with
// the shell characters in kFile left as they are.
const QStringList With(std::initializer_list<const char*> before, bool file = true,
                       std::initializer_list<const char*> after = {})
{
    QStringList list;
    for (const char* item : before) list.append(QString::fromUtf8(item));
    if (file) list.append(kFile);
    for (const char* item : after) list.append(QString::fromUtf8(item));
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExecLines,
    testing::Values(
        ExecCase{"FileAlone", "viewer %f", With({"viewer"})},
        ExecCase{"QuotedProgramWithBlanks", "\"/opt/my viewer/run\" --open %f", With({"/opt/my viewer/run", "--open"})},
        ExecCase{"UrlAndLists", "viewer %U", With({"viewer"})},
        ExecCase{"FileInsideAWord", "viewer --file=%u", QStringList{"viewer", QStringLiteral("--file=") + kFile}},
        ExecCase{"EscapesInQuotes", "viewer \"a \\\"b\\\" \\$c \\`d\\` \\\\e\" %f",
                 With({"viewer", "a \"b\" $c `d` \\e"})},
        ExecCase{"EmptyQuotedArgument", "viewer \"\" %F", With({"viewer", ""})},
        ExecCase{"IconNameAndEntry", "viewer %i %c %k %% %f",
                 With({"viewer", "--icon", "viewer", "Viewer", "/usr/share/applications/viewer.desktop", "%"})},
        ExecCase{"DeprecatedCodesGo", "viewer %d %f %m", With({"viewer"})},
        ExecCase{"NoFileCode", "viewer --new-window", With({"viewer", "--new-window"}, false)},
        ExecCase{"CodeInsideQuotesStays", "sh -c \"cat %f\"", With({"sh", "-c", "cat %f"}, false)},
        ExecCase{"SeveralBlanks", "viewer   %f  ", With({"viewer"})},
        ExecCase{"UnclosedQuote", "viewer \"%f", std::nullopt},
        ExecCase{"ReservedOutsideQuotes", "viewer ; rm %f", std::nullopt},
        ExecCase{"RedirectOutsideQuotes", "viewer %f>out", std::nullopt},
        ExecCase{"UnknownCode", "viewer %z", std::nullopt}, ExecCase{"TwoFileCodes", "viewer %f %u", std::nullopt},
        ExecCase{"ListCodeNotAlone", "viewer x%F", std::nullopt},
        ExecCase{"BadEscapeInQuotes", "viewer \"\\n\"", std::nullopt},
        ExecCase{"EqualsInProgram", "LANG=C viewer %f", std::nullopt}, ExecCase{"NothingToRun", "  ", std::nullopt}),
    [](const testing::TestParamInfo<ExecCase>& row) { return std::string(row.param.name); });

// Makes a home and a system applications folder in a scratch folder and hands them to the lookup
// with home first; the destructor hands an empty list back.
class ApplicationFolders : public testing::Test {
protected:
    ApplicationFolders()
    {
        std::filesystem::create_directories(m_root / "home/applications/vendor");
        std::filesystem::create_directories(m_root / "system/applications");
        VmSetApplicationFoldersForTest({QString::fromStdString((m_root / "home/applications").string()),
                                        QString::fromStdString((m_root / "system/applications").string())});
    }
    ~ApplicationFolders() override { VmSetApplicationFoldersForTest({}); }
    // Prepends the group header and Type=Application, so body supplies only the keys under test;
    // the folder of relative must already exist.
    void Entry(const std::string& relative, const std::string& body)
    {
        std::ofstream(m_root / relative) << "[Desktop Entry]\nType=Application\n" << body;
    }
    // Creates the file with some text so it exists when looked up, and returns the names of the
    // entries found in the order they are returned.
    QStringList NamesFor(const std::string& file)
    {
        const std::filesystem::path path = m_root / file;
        std::ofstream(path) << "text";
        QStringList names;
        for (const VmDesktopEntry& entry : VmFindApplicationsFor(path.string())) names.append(entry.name);
        return names;
    }

    // m_folder is declared before m_root because m_root is initialised from m_folder.Path(), and
    // members are initialised in declaration order.
    vmtest::TestScratchFolder m_folder{"vmapps"};
    const std::filesystem::path m_root{m_folder.Path()};
};

TEST_F(ApplicationFolders, TheEntriesForTheTypeAndTheTypesItDerivesFrom)
{
    // The expected names show that Name[en] wins over Name for this entry.
    Entry("home/applications/editor.desktop",
          "Name=Editor\nName[en]=Text Editor\nExec=editor %F\nMimeType=text/plain;\n");
    // The user's entry hides the system's of the same ID.
    Entry("system/applications/editor.desktop", "Name=System Editor\nExec=editor %F\nMimeType=text/plain;\n");
    // Under the Desktop Entry rules the subfolder becomes part of the ID, giving
    // vendor-sheet.desktop, so this home entry hides the system entry of that ID and "Old Sheet"
    // never appears.
    Entry("home/applications/vendor/sheet.desktop", "Name=Sheet\nExec=sheet %f\nMimeType=text/csv;\n");
    Entry("system/applications/vendor-sheet.desktop", "Name=Old Sheet\nExec=sheet %f\nMimeType=text/csv;\n");
    // Each of the following entries must be left out: Hidden=true, a TryExec program that is not
    // there, an Exec line the splitter refuses, another MIME type, and a Type=Link entry.
    Entry("system/applications/hidden.desktop", "Name=Hidden\nHidden=true\nExec=h %f\nMimeType=text/plain;\n");
    Entry("system/applications/missing.desktop",
          "Name=Missing\nTryExec=/nonexistent/program\nExec=m %f\nMimeType=text/plain;\n");
    Entry("system/applications/broken.desktop", "Name=Broken\nExec=b ; %f\nMimeType=text/plain;\n");
    Entry("system/applications/image.desktop", "Name=Image\nExec=i %f\nMimeType=image/png;\n");
    std::ofstream(m_root / "system/applications/link.desktop")
        << "[Desktop Entry]\nType=Link\nName=Link\nURL=x\nMimeType=text/plain;\n";

    EXPECT_EQ(NamesFor("notes.txt"), QStringList{QStringLiteral("Text Editor")});
    // A table is plain text too.
    EXPECT_EQ(NamesFor("table.csv"), (QStringList{QStringLiteral("Sheet"), QStringLiteral("Text Editor")}));
}

// Set variables are joined with "/applications" as they stand, so "/b/" gives "/b//applications";
// when they are unset the defaults under HOME, /usr/local and /usr are used.
TEST(ApplicationFolderList, TheUsersDataFolderThenTheSystemsAsTheEnvironmentSays)
{
    {
        // The inner block ends these ScopedEnv objects before the second half sets the variables
        // again.
        vmtest::ScopedEnv home("XDG_DATA_HOME", "/h");
        vmtest::ScopedEnv dirs("XDG_DATA_DIRS", "/a:/b/");
        EXPECT_EQ(VmApplicationFolders(),
                  (QStringList{QStringLiteral("/h/applications"), QStringLiteral("/a/applications"),
                               QStringLiteral("/b//applications")}));
    }
    vmtest::ScopedEnv home("XDG_DATA_HOME", nullptr);
    vmtest::ScopedEnv dirs("XDG_DATA_DIRS", nullptr);
    vmtest::ScopedEnv user("HOME", "/home/u");
    EXPECT_EQ(VmApplicationFolders(), (QStringList{QStringLiteral("/home/u/.local/share/applications"),
                                                   QStringLiteral("/usr/local/share/applications"),
                                                   QStringLiteral("/usr/share/applications")}));
}

// The file holds /opt/tool\sdir/run and a\\\\b; undoing the value escapes gives "/opt/tool
// dir/run" and a\\b, and then the quoting turns a\\b into a\b, so both passes must run in that
// order.
TEST_F(ApplicationFolders, AnEntrysValueEscapesAreUndoneBeforeTheQuoting)
{
    Entry("home/applications/tool.desktop",
          "Name=Tool\nIcon=tool\nExec=\"/opt/tool\\sdir/run\" \"a\\\\\\\\b\" %f\nMimeType=text/plain;\n");
    VmDesktopEntry entry;
    // Reads the entry with "en" as the locale and fills entry; false means the file was not taken
    // as an entry.
    ASSERT_TRUE(VmReadDesktopEntry(QString::fromStdString((m_root / "home/applications/tool.desktop").string()),
                                   QStringLiteral("en"), entry));
    EXPECT_TRUE(entry.isApplication);
    EXPECT_EQ(entry.mimeTypes, QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(VmSplitExecLine(entry, QStringLiteral("/f")),
              (QStringList{QStringLiteral("/opt/tool dir/run"), QStringLiteral("a\\b"), QStringLiteral("/f")}));
}

// TERMINAL is unset and PATH points at an empty bin, so at first no terminal emulator can be found
// and the Terminal=true entry must be missing.
TEST_F(ApplicationFolders, ATerminalProgramRunsInTheTerminalEmulatorOrIsLeftOut)
{
    Entry("home/applications/vim.desktop", "Name=Vim\nTerminal=true\nExec=vim %F\nMimeType=text/plain;\n");
    Entry("home/applications/editor.desktop", "Name=Editor\nExec=editor %F\nMimeType=text/plain;\n");
    const std::filesystem::path bin = m_root / "bin";
    std::filesystem::create_directories(bin);
    vmtest::ScopedEnv terminalVariable("TERMINAL", nullptr);
    vmtest::ScopedEnv path("PATH", bin.c_str());
    EXPECT_EQ(NamesFor("notes.txt"), QStringList{QStringLiteral("Editor")});

    // A terminal that notes what it was asked to run.
    const std::filesystem::path terminal = bin / "x-terminal-emulator";
    const std::filesystem::path noted = m_root / "noted";
    // The script writes its arguments to a .part file and then renames it, so the polling loop
    // never reads a half-written list.
    std::ofstream(terminal) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << noted.string() << ".part' && /bin/mv '"
                            << noted.string() << ".part' '" << noted.string() << "'\n";
    // owner_all includes the owner's execute bit, which lets the script be found and run from
    // PATH.
    std::filesystem::permissions(terminal, std::filesystem::perms::owner_all);
    EXPECT_EQ(NamesFor("notes.txt"), (QStringList{QStringLiteral("Editor"), QStringLiteral("Vim")}));

    const std::vector<VmDesktopEntry> found = VmFindApplicationsFor((m_root / "notes.txt").string());
    ASSERT_EQ(found.size(), 2u);
    // found[1] is Vim, going by the order the name check just above expects.
    ASSERT_TRUE(VmLaunchApplication(found[1], (m_root / "notes.txt").string()));
    std::string text;
    // Polls up to 100 times at 50 ms, about 5 seconds, since the file may appear only after the
    // launch call has returned.
    for (int turn = 0; turn < 100 && text.empty(); ++turn) {
        ::usleep(50000);
        std::ifstream in(noted);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The terminal gets -e, then the program, then the file that %F expanded to.
    EXPECT_EQ(text, "-e\nvim\n" + (m_root / "notes.txt").string() + "\n");
}

}  // namespace
