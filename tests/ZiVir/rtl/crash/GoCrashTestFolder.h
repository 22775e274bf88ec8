// A temporary debug-log folder for one test, set as "debuglogdir" of the
// process profile (with "debuglogfilename" "Crash_Debug.log"); the previous
// settings come back and the folder goes when the test ends.
#pragma once

#include "ZiVir/rtl/settings/GoProfile.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class CGoCrashTestFolder {
public:
    CGoCrashTestFolder()
    {
        // Reads the old values before Use overwrites them; a key that was never set comes back as
        // "", and that empty value is what the destructor writes back.
        GoProfileReadString("", "debuglogdir", m_previousDir, "");
        GoProfileReadString("", "debuglogfilename", m_previousName, "");
        // Points the profile at the scratch folder; the trailing "/" on m_folder makes the last
        // part count as a folder rather than a file name.
        Use(m_folder.c_str(), "Crash_Debug.log");
    }
    // Members are destroyed after this body runs, so the profile stops naming the scratch folder
    // before m_scratch removes it.
    ~CGoCrashTestFolder() { Use(m_previousDir.c_str(), m_previousName.c_str()); }
    // Copies are deleted because each copy's destructor would write the saved settings back again.
    CGoCrashTestFolder(const CGoCrashTestFolder&) = delete;
    CGoCrashTestFolder& operator=(const CGoCrashTestFolder&) = delete;

    // Static so a test can point the profile at any folder and name; the EXPECT checks are
    // non-fatal, so a failed write is reported and the test goes on.
    static void Use(const char* folder, const char* fileName)
    {
        EXPECT_EQ(S_OK, GoProfileWriteString("", "debuglogdir", folder));
        EXPECT_EQ(S_OK, GoProfileWriteString("", "debuglogfilename", fileName));
    }

    const std::string& Folder() const { return m_folder; }

    // The names in the folder, sorted.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // A folder that cannot be opened gives an empty list.
        if (DIR* dir = opendir(m_folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
        }
        // Sorted because readdir returns entries in no set order; tests compare whole vectors.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Read(const std::string& name) const
    {
        // The name is appended straight to m_folder, which already ends in "/"; a missing file
        // yields an empty string.
        std::ifstream in(m_folder + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // Must stay declared before m_folder, whose initializer calls m_scratch.Path().
    vmtest::TestScratchFolder m_scratch{"GoCrash"};
    const std::string m_folder = m_scratch.Path() + "/";
    std::string m_previousDir;
    std::string m_previousName;
};
