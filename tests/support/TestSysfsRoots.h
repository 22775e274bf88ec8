// The volume lookups pointed at the fixture sysfs tree (tests/data/sysfs) and
// at a mount table whose mount points lie in a scratch folder of the test's
// own, so that path resolution never depends on the machine's folders. Every
// mount point of the table exists as a folder; the real roots come back and
// the folder goes when the object does.
#pragma once

#include "platform/Volume.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vmtest {

class TestSysfsRoots {
public:
    static std::filesystem::path Fixture() { return std::filesystem::path(VM_TEST_DATA_DIR) / "sysfs"; }

    TestSysfsRoots() { Enter(); }
    ~TestSysfsRoots() { vmplat::SetSysRootsForTest("", ""); }
    TestSysfsRoots(const TestSysfsRoots&) = delete;
    TestSysfsRoots& operator=(const TestSysfsRoots&) = delete;

    // The scratch folder that stands for the file system's root.
    const std::string& Root() const { return m_root; }
    const std::string& MountTable() const { return m_mountinfo; }
    // A path below the scratch root; "/" alone is the real root.
    std::string Under(const std::string& relative) const { return relative == "/" ? "/" : m_root + relative; }

    // Escapes a path the way the mount table does.
    static std::string EscapeMountField(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            switch (c) {
            case ' ': out += "\\040"; break;
            case '\t': out += "\\011"; break;
            case '\n': out += "\\012"; break;
            case '\\': out += "\\134"; break;
            default: out += c;
            }
        }
        return out;
    }

private:
    // A fatal failure here ends the test before its body runs.
    void Enter()
    {
        namespace fs = std::filesystem;
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << "no scratch folder";
        std::ifstream in(Fixture() / "mountinfo.in");
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        std::string table = text.str();
        const std::string escapedRoot = EscapeMountField(m_root);
        for (std::size_t at = table.find("@ROOT@"); at != std::string::npos; at = table.find("@ROOT@", at))
            table.replace(at, 6, escapedRoot);
        m_mountinfo = (fs::path(m_root) / "mountinfo").string();
        std::ofstream(m_mountinfo) << table;

        for (const char* point : {"/boot/efi", "/data/sub\\dir", "/media/usb stick", "/media/card", "/media/fw",
                                  "/media/reader", "/media/cdrom", "/mnt/nfs", "/srv/vault", "/srv/image"})
            fs::create_directories(m_root + point);

        vmplat::SetSysRootsForTest((Fixture() / "sys").string(), m_mountinfo);
    }

    TestScratchFolder m_folder{"vmvolume"};
    const std::string& m_root = m_folder.Path();
    std::string m_mountinfo;
};

}  // namespace vmtest
