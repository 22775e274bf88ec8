#include "platform/ProgramFile.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string kHelper = std::string(VM_TOOLS_DIR) + "/VmPrintProgramFile";

// The dynamic loader this test program was linked for (its PT_INTERP).
std::string OwnInterpreter()
{
    std::string interpreter;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_INTERP) continue;
                *static_cast<std::string*>(data) =
                    reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            }
            return 1;
        },
        &interpreter);
    return interpreter;
}

// What the helper prints when the shell runs the command.
std::string HelperOutput(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "(failed)";
    return output;
}

TEST(ProgramFile, IsTheExecutableTheKernelStarted)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(vmplat::GetProgramFile(), self.string());
    EXPECT_EQ(vmplat::GetProgramFolder(), self.parent_path().string());
}

// Started through the loader, /proc/self/exe names the loader; the program
// must still find its own file, also when it was named by a relative path.
TEST(ProgramFile, IsTheProgramWhenStartedThroughTheLoader)
{
    const std::string interpreter = OwnInterpreter();
    ASSERT_FALSE(interpreter.empty());
    const std::string expected = std::filesystem::canonical(kHelper).string() + "\n";
    const std::string folder = std::filesystem::path(kHelper).parent_path().string();
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"directly", "'" + kHelper + "'"},
        {"loader, absolute path", "'" + interpreter + "' '" + kHelper + "'"},
        {"loader, relative path", "cd '" + folder + "' && '" + interpreter + "' ./VmPrintProgramFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelperOutput(c.command), expected);
    }
}

}  // namespace
