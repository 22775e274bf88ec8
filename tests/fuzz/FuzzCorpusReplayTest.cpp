// covers the readers of outside input through their fuzz targets
// (FuzzTargets.h): every input of every committed corpus, the inputs fuzzing
// found interesting, is read again in every run.
#include "tests/fuzz/FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// Test names and failures show the target by its name.
static void PrintTo(const VmFuzzTargetEntry& target, std::ostream* os) { *os << target.name; }

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusOf(const std::string& name)
{
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(VM_TEST_DATA_DIR) / "fuzz" / name))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::uint8_t> BytesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class FuzzCorpus : public testing::TestWithParam<VmFuzzTargetEntry> {};

TEST_P(FuzzCorpus, EveryInputHoldsItsChecks)
{
    const VmFuzzTargetEntry target = GetParam();
    const std::vector<fs::path> inputs = CorpusOf(target.name);
    // A corpus that went missing would pass without reading anything.
    ASSERT_GE(inputs.size(), 10u);
    for (const fs::path& input : inputs) {
        const std::vector<std::uint8_t> bytes = BytesOf(input);
        EXPECT_EQ(target.run(bytes.data(), bytes.size()), "") << input.filename();
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpus, testing::ValuesIn(VmFuzzTargets()),
                         [](const testing::TestParamInfo<VmFuzzTargetEntry>& param) { return param.param.name; });

}  // namespace
