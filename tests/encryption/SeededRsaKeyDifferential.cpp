/*
 * Checks SearchSeededRsaKeys against Crypto++'s InvertibleRSAFunction::Initialize. Each generated
 * password is hashed with SHA-1 into a seed. Initialize runs over a PBKDF2 generator built from
 * that seed while the bytes it draws are counted. The search derives all requested sizes of that
 * seed in one call. Library keys are made first on worker threads, then each search result must
 * match field by field and have read the same number of generator bytes. Tallies by size count the
 * keys whose trace shows a redrawn start or an empty window.
 */
#include "tests/encryption/SeededRsaKeyDifferential.h"

#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"
#include "encryption/keys/SeededRsaKeySearch.h"

#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <tuple>

namespace enctest {

namespace {

// The generator as Initialize sees it, counting what it hands out.
class CountingGenerator : public CryptoPP::RandomNumberGenerator {
public:
    // Every request is counted before it is passed on, so generatorBytes can be compared with the
    // bytes the search's trace reports.
    explicit CountingGenerator(const std::vector<BYTE>& seed) : m_generator(seed.data(), seed.size()) {}

    void GenerateBlock(CryptoPP::byte* output, std::size_t size) override
    {
        m_bytes += size;
        m_generator.GenerateBlock(output, size);
    }
    std::size_t Bytes() const { return m_bytes; }

private:
    CPKCS5_PBKDF2_SHA1_RNG m_generator;
    std::size_t m_bytes = 0;
};

// All eight numbers are compared, so a key with the right modulus but its primes in the other
// order still fails on p and q.
void ExpectSameKey(const CryptoPP::InvertibleRSAFunction& expected, const CryptoPP::InvertibleRSAFunction& actual,
                   const std::string& which)
{
    using Field = std::tuple<const char*, const CryptoPP::Integer&, const CryptoPP::Integer&>;
    const std::array<Field, 8> fields = {{
        {"n", expected.GetModulus(), actual.GetModulus()},
        {"e", expected.GetPublicExponent(), actual.GetPublicExponent()},
        {"d", expected.GetPrivateExponent(), actual.GetPrivateExponent()},
        {"p", expected.GetPrime1(), actual.GetPrime1()},
        {"q", expected.GetPrime2(), actual.GetPrime2()},
        {"d mod (p-1)", expected.GetModPrime1PrivateExponent(), actual.GetModPrime1PrivateExponent()},
        {"d mod (q-1)", expected.GetModPrime2PrivateExponent(), actual.GetModPrime2PrivateExponent()},
        {"q^-1 mod p", expected.GetMultiplicativeInverseOfPrime2ModPrime1(),
         actual.GetMultiplicativeInverseOfPrime2ModPrime1()},
    }};
    for (const auto& [name, want, got] : fields) EXPECT_EQ(got, want) << which << ": " << name;
}

}  // namespace

// The passwords are deterministic. The index seeds a 32-bit state that a linear congruential step
// advances, and the first value picks a length of 1 to 24. Each later value picks one character.
std::string GeneratedPassword(unsigned index)
{
    static const char kCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !#$%&*+-./:;=?@_~";
    // The arithmetic is unsigned and wraps modulo 2^32, so a given index always yields the same
    // password.
    std::uint32_t state = index * 2654435761u + 12345u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits avoids the state's lowest bits, which repeat with short periods
        // under a power-of-two modulus.
        return state >> 8;
    };
    std::string password(1 + next() % 24, ' ');
    // sizeof counts the terminating null, which must never be chosen.
    for (char& c : password) c = kCharacters[next() % (sizeof kCharacters - 1)];
    return password;
}

std::vector<BYTE> PasswordSeed(const std::string& password)
{
    std::vector<BYTE> seed(CryptoPP::SHA1::DIGESTSIZE);
    CryptoPP::SHA1().CalculateDigest(seed.data(), reinterpret_cast<const BYTE*>(password.data()), password.size());
    return seed;
}

// Initialize reads random bytes only through the counting wrapper, so generatorBytes is the exact
// number it consumed for this one key.
LibraryKey InitializeKey(const std::vector<BYTE>& seed, unsigned modulusBits, unsigned publicExponent)
{
    LibraryKey result;
    CountingGenerator generator(seed);
    result.key.Initialize(generator, modulusBits, CryptoPP::Integer(static_cast<long>(publicExponent)));
    result.generatorBytes = generator.Bytes();
    return result;
}

std::map<unsigned, DifferentialTally> CompareWithInitialize(const std::vector<unsigned>& passwords,
                                                            const std::vector<unsigned>& sizes, unsigned publicExponent)
{
    // Initialize searches on one core: several passwords at once.
    std::vector<std::vector<LibraryKey>> library(passwords.size());
    {
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> threads;
        // Workers share one atomic index, so each password goes to exactly one thread, and only
        // that thread writes library[i]. The jthreads join at the end of this block, so every
        // library key exists before the comparison starts.
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
            threads.emplace_back([&] {
                for (std::size_t i; (i = next++) < passwords.size();) {
                    const std::vector<BYTE> seed = PasswordSeed(GeneratedPassword(passwords[i]));
                    for (const unsigned bits : sizes) library[i].push_back(InitializeKey(seed, bits, publicExponent));
                }
            });
        }
    }

    std::map<unsigned, DifferentialTally> tallies;
    for (std::size_t i = 0; i < passwords.size(); ++i) {
        const std::string password = GeneratedPassword(passwords[i]);
        const std::vector<BYTE> seed = PasswordSeed(password);
        // job.key points into keys, so keys must not be resized while the jobs are in use.
        std::vector<CryptoPP::InvertibleRSAFunction> keys(sizes.size());
        std::vector<SeededRsaKeySearchJob> jobs(sizes.size());
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            jobs[s].modulusBits = sizes[s];
            jobs[s].publicExponent = CryptoPP::Integer(static_cast<long>(publicExponent));
            jobs[s].key = &keys[s];
        }
        // One call searches every size from the same seed, filling each job's outcome, key and
        // trace.
        SearchSeededRsaKeys(seed.data(), seed.size(), jobs);
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const std::string which = "password " + std::to_string(passwords[i]) + " \"" + password + "\", " +
                                      std::to_string(sizes[s]) + " bits";
            const SeededRsaKeySearchJob& job = jobs[s];
            EXPECT_EQ(job.outcome, SeededRsaKeySearchOutcome::Found) << which;
            if (job.outcome != SeededRsaKeySearchOutcome::Found) continue;
            ExpectSameKey(library[i][s].key, keys[s], which);
            EXPECT_EQ(job.trace.generatorBytes, library[i][s].generatorBytes) << which;
            DifferentialTally& tally = tallies[sizes[s]];
            ++tally.keys;
            // More requests than windows means some request fell above the range and was drawn
            // again. A key takes one window per prime, so a third window means one window held no
            // acceptable prime.
            if (job.trace.requests > job.trace.windows) ++tally.withRedrawnStart;
            if (job.trace.windows > 2) ++tally.withEmptyWindow;
        }
    }
    return tallies;
}

}  // namespace enctest
