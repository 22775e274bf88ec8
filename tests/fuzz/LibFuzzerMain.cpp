// One libFuzzer program per target (VM_FUZZ_TARGET names it), to grow the
// committed corpora; a target's finding ends the run like a crash.
#include "tests/fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const VmFuzzTargetEntry& Target()
{
    static const VmFuzzTargetEntry* const target = VmFindFuzzTarget(VM_FUZZ_TARGET);
    if (target == nullptr) std::abort();
    return *target;
}

}  // namespace

// libFuzzer reads its flags after this call: a target with a longest input
// of its own gets it as -max_len unless the command line gives one, since
// libFuzzer would otherwise stop at the corpus's longest input, which the
// small committed corpora keep far below what the target takes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::size_t longest = Target().maxLength;
    if (longest == 0) return 0;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    }
    static std::string flag = "-max_len=" + std::to_string(longest);
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, flag.data());
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string finding = Target().run(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
