// The repeated prime search against Initialize for the whole generated set of
// passwords. Minutes of work: its own program, run on demand.
#include "tests/encryption/SeededRsaKeyDifferential.h"

#include <gtest/gtest.h>

#include <iostream>
#include <numeric>

using namespace enctest;

namespace {

TEST(SeededRsaKeySearchFullSet, EveryPasswordGivesInitializesKeys)
{
    const std::vector<unsigned> sizes = {1024, 2048, 4096};
    std::vector<unsigned> passwords(kGeneratedPasswords);
    std::iota(passwords.begin(), passwords.end(), 0u);
    const std::map<unsigned, DifferentialTally> tallies = CompareWithInitialize(passwords, sizes);
    for (const unsigned bits : sizes) {
        const DifferentialTally& tally = tallies.at(bits);
        EXPECT_EQ(tally.keys, kGeneratedPasswords) << bits;
        EXPECT_GT(tally.withRedrawnStart, 0u) << bits;
        EXPECT_GT(tally.withEmptyWindow, 0u) << bits;
        std::cout << bits << " bits: " << tally.keys << " keys, " << tally.withRedrawnStart
                  << " with a start drawn again, " << tally.withEmptyWindow << " with an empty window\n";
    }
}

}  // namespace
