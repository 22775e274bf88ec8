#include "ZiVir/rtl/xml/GoXmlArchiveStorage.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "platform/ReplacementFile.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps a name and a count in its section.
class CSettings : public CGoXmlArchiveStorage {
public:
    std::string name;
    int count = 0;
    int loads = 0;

protected:
    void LoadSection(CGoXmlTag* section) override
    {
        ++loads;
        GoXmlReadString(section, "Name", name, "");
        GoXmlReadInt(section, "Count", &count, 0);
    }
    void SaveSection(CGoXmlTag* section) override
    {
        GoXmlWriteString(section, "Name", name.c_str());
        GoXmlWriteInt(section, "Count", count);
    }
};

class GoXmlArchiveStorageTest : public testing::Test {
protected:
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    vmtest::TestScratchFolder m_folder{"GoXmlArchive"};
    const std::string m_dir = m_folder.Path() + "/";
};

TEST_F(GoXmlArchiveStorageTest, SaveThenLoadHandsBackTheSection)
{
    const std::string folder = m_dir + "a/b/";
    CSettings saved;
    ASSERT_TRUE(saved.Open("Window", folder.c_str(), "settings.xml"));
    EXPECT_EQ(folder + "settings.xml", saved.GetPath());
    saved.name = "main";
    saved.count = 3;
    ASSERT_TRUE(saved.Save());
    EXPECT_NE(std::string::npos, ReadFile(saved.GetPath()).find("<Window>"));

    CSettings loaded;
    ASSERT_TRUE(loaded.Open("WINDOW", folder.c_str(), "settings.xml"));
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(1, loaded.loads);
    EXPECT_EQ("main", loaded.name);
    EXPECT_EQ(3, loaded.count);

    // Saving again replaces the file; no side file stays.
    saved.count = 4;
    ASSERT_TRUE(saved.Save());
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(4, loaded.count);
    EXPECT_EQ(std::vector<std::string>{"settings.xml"}, Entries(folder));
}

TEST_F(GoXmlArchiveStorageTest, MissingFileOrSectionLoadsNothing)
{
    CSettings settings;
    ASSERT_TRUE(settings.Open("S", m_dir.c_str(), "none.xml"));
    EXPECT_TRUE(settings.Load());
    EXPECT_EQ(0, settings.loads);

    CSettings other;
    ASSERT_TRUE(other.Open("Other", m_dir.c_str(), "none.xml"));
    ASSERT_TRUE(other.Save());
    EXPECT_TRUE(settings.Load());
    EXPECT_EQ(0, settings.loads);
}

TEST_F(GoXmlArchiveStorageTest, FailuresAreReported)
{
    // A directory that cannot be made: a file stands in its way.
    std::ofstream(m_dir + "file") << "x";
    CSettings settings;
    EXPECT_FALSE(settings.Open("S", (m_dir + "file/sub/").c_str(), "s.xml"));
    CSettings unopened;
    EXPECT_FALSE(unopened.Save());

    // A save that cannot be written says so and keeps the previous file: the
    // new one may not grow as far as its content (the write past the limit
    // fails with EFBIG instead of raising SIGXFSZ).
    CSettings writer;
    ASSERT_TRUE(writer.Open("S", m_dir.c_str(), "s.xml"));
    writer.count = 1;
    ASSERT_TRUE(writer.Save());
    const std::string before = ReadFile(writer.GetPath());
    writer.count = 2;
    rlimit previous{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &previous));
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    const rlimit small{16, previous.rlim_max};
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const bool saved = writer.Save();
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(before, ReadFile(writer.GetPath()));
    EXPECT_EQ((std::vector<std::string>{"file", "s.xml"}), Entries(m_dir)) << "a side file stayed";
}

// What the save's replacement reported, for the path it replaced.
std::vector<std::pair<vmplat::ReplacementStep, std::string>> g_steps;
void RecordStep(vmplat::ReplacementStep step, const std::string& target) { g_steps.emplace_back(step, target); }

// A save lasts once it returns: the new content is on the device before it
// takes the file's name, and the folder after; and the file keeps the
// permissions it was given.
TEST_F(GoXmlArchiveStorageTest, ASaveLastsAndKeepsTheFilesPermissions)
{
    CSettings settings;
    ASSERT_TRUE(settings.Open("S", m_dir.c_str(), "s.xml"));
    ASSERT_TRUE(settings.Save());
    ASSERT_EQ(0, chmod(settings.GetPath().c_str(), 0640));

    g_steps.clear();
    const vmplat::ReplacementStepHook previous = vmplat::SetReplacementStepHookForTest(&RecordStep);
    settings.count = 5;
    const bool saved = settings.Save();
    vmplat::SetReplacementStepHookForTest(previous);
    ASSERT_TRUE(saved);
    using Step = vmplat::ReplacementStep;
    const std::vector<std::pair<Step, std::string>> expected = {{Step::ContentFlushed, settings.GetPath()},
                                                                {Step::Renamed, settings.GetPath()},
                                                                {Step::FolderFlushed, settings.GetPath()}};
    EXPECT_EQ(expected, g_steps);
    struct stat status {};
    ASSERT_EQ(0, stat(settings.GetPath().c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777u);
    CSettings loaded;
    ASSERT_TRUE(loaded.Open("S", m_dir.c_str(), "s.xml"));
    loaded.Load();
    EXPECT_EQ(5, loaded.count);
}

}  // namespace
