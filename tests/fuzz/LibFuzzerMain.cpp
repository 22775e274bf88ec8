// One libFuzzer program per target (VM_FUZZ_TARGET names it), to grow the
// committed corpora; a target's finding ends the run like a crash.
#include "tests/fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const VmFuzzTarget target = VmFindFuzzTarget(VM_FUZZ_TARGET);
    if (target == nullptr) std::abort();
    const std::string finding = target(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
