/*
 * Tests CRsaPrimeWindows against Crypto++'s own prime search for 1024-bit keys. It checks how many
 * random bytes a start request takes and how they map to a window start in the prime range. It
 * also checks which odd numbers of a window become candidates, and that the first candidate
 * passing its tests is the prime FirstPrime finds. Requests above the range yield no start and
 * must be drawn again, and windows near the range's end are cut off at kMax.
 */
#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"
#include "encryption/keys/RsaPrimeWindows.h"

#include <cryptopp/nbtheory.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using CryptoPP::Integer;

namespace {

// The primes of a 1024-bit key lie in [182 * 2^504, 2^512 - 1]; a window is
// 512 wide.
const Integer kMin = Integer(182) << 504;
const Integer kMax = Integer::Power2(512) - Integer::One();
const Integer kWindowLength(512);

TEST(RsaPrimeWindows, RequestsAreReadAsTheLibraryDrawsAStart)
{
    struct Size {
        unsigned bits;
        std::size_t drawSize;
    };
    // The draw size is half the modulus bits, rounded down, in whole bytes rounded up. So 1025
    // bits give 512 bits and 64 bytes, and 31 bits give 15 bits and 2 bytes.
    for (const Size& s : {Size{1024, 64}, Size{2048, 128}, Size{4096, 256}, Size{1025, 64}, Size{31, 2}}) {
        EXPECT_EQ(CRsaPrimeWindows(s.bits).DrawSize(), s.drawSize) << s.bits;
    }

    // The range is 74 * 2^504 - 1 wide: 511 bits, so the first byte keeps 7.
    struct Case {
        const char* name;
        BYTE first;
        BYTE rest;
        std::optional<Integer> start;
    };
    // 0x49 followed by 63 bytes of 0xFF is 73·2^504 + 2^504 − 1, the range's full width, so it
    // lands on kMax. 0x4A followed by zeros is one past it, so it yields no start. 0xC9 and 0xCA
    // show that the masked top bit plays no part.
    const Case cases[] = {
        {"zero", 0x00, 0x00, kMin},
        {"top bit cut", 0x80, 0x00, kMin},
        {"the range's end", 0x49, 0xFF, kMax},
        {"the range's end once the top bit is cut", 0xC9, 0xFF, kMax},
        {"just above the range: drawn again", 0x4A, 0x00, std::nullopt},
        {"above once the top bit is cut: drawn again", 0xCA, 0x00, std::nullopt},
    };
    const CRsaPrimeWindows windows(1024);
    for (const Case& c : cases) {
        std::vector<BYTE> draw(windows.DrawSize(), c.rest);
        draw[0] = c.first;
        EXPECT_EQ(windows.WindowStart(draw.data()), c.start) << c.name;
    }
}

// For each start, every odd number up to the window's end (at most kMax) must be a candidate
// exactly when SmallDivisorsTest passes, in ascending order. The start kMax − 300 checks a window
// cut short.
TEST(RsaPrimeWindows, CandidatesAreTheWindowsOddNumbersWithoutSmallFactors)
{
    const CRsaPrimeWindows windows(1024);
    for (const Integer& start : {kMin, kMin + Integer::One(), kMax - Integer(300)}) {
        const std::vector<Integer> candidates = windows.Candidates(start);
        auto next = candidates.begin();
        Integer n = start.IsOdd() ? start : start + Integer::One();
        for (; n <= std::min(start + kWindowLength, kMax); n += Integer::Two()) {
            const bool candidate = next != candidates.end() && *next == n;
            EXPECT_EQ(candidate, CryptoPP::SmallDivisorsTest(n)) << n;
            if (candidate) ++next;
        }
        EXPECT_TRUE(next == candidates.end()) << start;
    }
}

// Accepts a candidate p only when e and p − 1 are coprime; it is handed to FirstPrime as its
// acceptance rule.
class RsaSelector : public CryptoPP::PrimeSelector {
public:
    explicit RsaSelector(const Integer& e) : m_e(e) {}
    bool IsAcceptable(const Integer& candidate) const override
    {
        return CryptoPP::RelativelyPrime(m_e, candidate - Integer::One());
    }

private:
    Integer m_e;
};

TEST(RsaPrimeWindows, WindowsPrimeIsTheOneFirstPrimeStopsAt)
{
    // Starts drawn as a key's are, and starts by the range's end, where the
    // window is cut short.
    const CRsaPrimeWindows windows(1024);
    std::vector<Integer> starts = {kMin, kMax - Integer(100), kMax - Integer::One(), kMax};
    const BYTE seed[] = {'w', 'i', 'n', 'd', 'o', 'w', 's'};
    CPKCS5_PBKDF2_SHA1_RNG generator(seed, sizeof seed);
    std::vector<BYTE> draw(windows.DrawSize());
    // Draws above the range give no start and are skipped, so the loop runs until 40 starts are
    // collected.
    while (starts.size() < 40) {
        generator.GenerateBlock(draw.data(), draw.size());
        if (std::optional<Integer> start = windows.WindowStart(draw.data())) starts.push_back(*start);
    }

    unsigned empty = 0;
    // With e = 3, every prime p ≡ 1 mod 3 is refused, so windows without an acceptable prime occur
    // far more often than with 65537.
    for (const long exponent : {65537L, 3L}) {
        const Integer e(exponent);
        const RsaSelector selector(e);
        for (const Integer& start : starts) {
            Integer expected = start;
            const bool found = CryptoPP::FirstPrime(expected, std::min(start + kWindowLength, kMax), Integer::Zero(),
                                                    Integer::One(), &selector);
            std::optional<Integer> prime;
            for (const Integer& c : windows.Candidates(start)) {
                if (CRsaPrimeWindows::PassesFirstTests(c, e) && CRsaPrimeWindows::PassesIsPrime(c)) {
                    prime = c;
                    break;
                }
            }
            // Scanning candidates in order with both tests must give FirstPrime's prime, or no
            // prime in the same windows.
            EXPECT_EQ(prime, found ? std::optional<Integer>(expected) : std::nullopt) << start << " e=" << exponent;
            if (!found) ++empty;
        }
    }
    EXPECT_GT(empty, 2u);  // more than the windows at the range's end
}

}  // namespace
