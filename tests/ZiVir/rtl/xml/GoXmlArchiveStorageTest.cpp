#include "ZiVir/rtl/xml/GoXmlArchiveStorage.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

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
    EXPECT_FALSE(CGoPath::Exists((saved.GetPath() + ".new").c_str()));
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

    // A save that cannot be written says so and keeps the previous file:
    // a folder stands where the new file would be written.
    CSettings writer;
    ASSERT_TRUE(writer.Open("S", m_dir.c_str(), "s.xml"));
    writer.count = 1;
    ASSERT_TRUE(writer.Save());
    ASSERT_EQ(0, mkdir((writer.GetPath() + ".new").c_str(), 0700));
    writer.count = 2;
    EXPECT_FALSE(writer.Save());
    EXPECT_TRUE(CGoPath::Exists((writer.GetPath() + ".new").c_str()));
    CSettings reader;
    ASSERT_TRUE(reader.Open("S", m_dir.c_str(), "s.xml"));
    reader.Load();
    EXPECT_EQ(1, reader.count);
}

}  // namespace
