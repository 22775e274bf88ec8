// covers the repeated prime search against Initialize, and the release check
// that chooses between the two.
#include "encryption/keys/GenerateSeededRsaKeyBlobs.h"
#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"
#include "encryption/keys/RsaPrimeSearchRelease.h"
#include "encryption/keys/SeededRsaKeyPair.h"
#include "encryption/keys/SeededRsaKeySearch.h"
#include "tests/encryption/SeededRsaKeyDifferential.h"
#include "tests/support/TestLogCapture.h"

#include <cryptopp/config_ver.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace enctest;
using CryptoPP::Integer;

namespace {

std::string Sha256Hex(const Integer& number, std::size_t width)
{
    std::vector<BYTE> bytes(width);
    number.Encode(bytes.data(), width);
    std::string digest(CryptoPP::SHA256::DIGESTSIZE, '\0');
    CryptoPP::SHA256().CalculateDigest(reinterpret_cast<BYTE*>(digest.data()), bytes.data(), width);
    std::string hex;
    CryptoPP::StringSource(digest, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false));
    return hex;
}

// Keys that open users' files, by the SHA-256 of n and p (big-endian, at
// their full width) and the generator bytes Initialize read for them.
struct SearchPin {
    const char* password;
    unsigned bits;
    const char* modulusSha256;
    const char* prime1Sha256;
    std::size_t generatorBytes;
};

const SearchPin kSearchPins[] = {
    // Starts drawn again in every size, an empty window at 1024 bits.
    {"correct horse battery staple", 1024, "9a5ff397a4592a611ae043389811e4e85f769d0d8910d409bc5fdfd7e9c89e8b",
     "3b1e402405421240ba9c6430faf1c6a4a1698021ffc0c6f487fe7926ae2d95d4", 320},
    {"correct horse battery staple", 2048, "be198126c636f6ade692b72959184a9133a847e07ab13f1dbc57c45df8a486c0",
     "682154b963efc66499a1bd53a26c12f1e5a869d8d04dec8cf974dcc661adde4f", 640},
    {"correct horse battery staple", 4096, "6119f15f25e190510ce35887605833935dfb04637ca72bf07fa0aa5d16145d48",
     "cd2058dd0ee089ba94ed20e70a84db32b45860ee83ee653faa03eaede29f02e7", 1024},
    // Two requests, two windows at 1024 bits: nothing drawn again.
    {"p@ssw0rd", 1024, "5c631ed07a3304697b7794785e993205f1be2dab0d218002c4be5afb5b12ca98",
     "261afa544e1519c7a97c3fba246fe127255813977a21dd676a845f039009901e", 128},
    {"p@ssw0rd", 2048, "31b90f0d6ca0b690221ba3a4aea74bbf49a9f81fc989356d984d69c7d8500d11",
     "e8996d025ab0717022f4d869c59f01b5e6f574bfb0ec16e28f2225f9a118eee5", 512},
    {"p@ssw0rd", 4096, "6cab193373eb3bb20589c40e1a27e7570cc179d98d2e8b22842a2f6dc430afa7",
     "028e0c9f61fad2edc7e093c7bb65633248ddfaf74469918a8a7a8e317b65f43c", 768},
    // Sixteen requests at 1024 bits; an empty window at 4096 bits.
    {"Tr0ub4dor&3", 1024, "f457587d4b833698bc85f97b1a669bdff2db5b5b0c1ca1303fcc9bd8930e7c76",
     "e047c5dee3d762c53732c595b080b25a27a25be2a67b8902216acb60d9e27985", 1024},
    {"Tr0ub4dor&3", 2048, "fad3bf0e8d5e121508d2be188f2e6fceb56291b23bf5b8d8dcdabb925ff73311",
     "301b113acef88ffdd4e2b9166c2018443e3bc1283ae492f3f5529ba6a208aad2", 384},
    {"Tr0ub4dor&3", 4096, "b14fce2639507f7adf02cf68034bf838246293aabc75efa3037451fce7704b22",
     "cc309c05d67f40e34dd4480bf4db17ed9547b91c144fbb4e38fb16e27130b939", 1792},
};

SeededRsaKeySearchJob Job(unsigned bits, const Integer& exponent, CryptoPP::InvertibleRSAFunction& key)
{
    SeededRsaKeySearchJob job;
    job.modulusBits = bits;
    job.publicExponent = exponent;
    job.key = &key;
    return job;
}

TEST(SeededRsaKeySearch, PinnedKeysOnOneWorkerAndOnMany)
{
    // Initialize failing a pin as well means the library changed; the search
    // failing alone means it drifted from the library.
    for (const SearchPin& pin : kSearchPins) {
        const std::string which = std::string(pin.password) + ", " + std::to_string(pin.bits) + " bits";
        const LibraryKey library = InitializeKey(PasswordSeed(pin.password), pin.bits);
        EXPECT_EQ(Sha256Hex(library.key.GetModulus(), pin.bits / 8), pin.modulusSha256) << which << ": Initialize";
        EXPECT_EQ(Sha256Hex(library.key.GetPrime1(), pin.bits / 16), pin.prime1Sha256) << which << ": Initialize";
        EXPECT_EQ(library.generatorBytes, pin.generatorBytes) << which << ": Initialize";
    }
    // One password's sizes share the workers, as at a login.
    for (const unsigned workers : {1u, 3u, 0u}) {
        for (std::size_t first = 0; first < std::size(kSearchPins); first += 3) {
            const std::vector<BYTE> seed = PasswordSeed(kSearchPins[first].password);
            CryptoPP::InvertibleRSAFunction keys[3];
            SeededRsaKeySearchJob jobs[3];
            for (std::size_t i = 0; i < 3; ++i) jobs[i] = Job(kSearchPins[first + i].bits, Integer(65537), keys[i]);
            SearchSeededRsaKeys(seed.data(), seed.size(), jobs, workers);
            for (std::size_t i = 0; i < 3; ++i) {
                const SearchPin& pin = kSearchPins[first + i];
                const std::string which = std::string(pin.password) + ", " + std::to_string(pin.bits) +
                                          " bits, workers " + std::to_string(workers) + ": the search";
                ASSERT_EQ(jobs[i].outcome, SeededRsaKeySearchOutcome::Found) << which;
                EXPECT_EQ(Sha256Hex(keys[i].GetModulus(), pin.bits / 8), pin.modulusSha256) << which;
                EXPECT_EQ(Sha256Hex(keys[i].GetPrime1(), pin.bits / 16), pin.prime1Sha256) << which;
                EXPECT_EQ(jobs[i].trace.generatorBytes, pin.generatorBytes) << which;
            }
        }
    }
}

TEST(SeededRsaKeySearch, GivesInitializesKeysForAFixedSetOfPasswords)
{
    const std::vector<unsigned> sizes = {1024, 2048, 4096};
    const std::vector<unsigned> passwords = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::map<unsigned, DifferentialTally> tallies = CompareWithInitialize(passwords, sizes);
    // The set reaches the library's rarer paths in every size.
    for (const unsigned bits : sizes) {
        const DifferentialTally& tally = tallies.at(bits);
        EXPECT_EQ(tally.keys, passwords.size()) << bits;
        EXPECT_GT(tally.withRedrawnStart, 0u) << bits;
        EXPECT_GT(tally.withEmptyWindow, 0u) << bits;
    }
}

TEST(SeededRsaKeySearch, GivesInitializesKeysForEveryCoveredSize)
{
    // The smallest sizes covered, odd sizes (whose range the library bounds
    // otherwise), sizes that are no multiple of 16, and an exponent that
    // turns many primes away.
    const std::vector<unsigned> sizes = {31, 32, 33, 64, 1000, 1025};
    for (const unsigned exponent : {65537u, 3u}) {
        const std::map<unsigned, DifferentialTally> tallies = CompareWithInitialize({20, 21, 22, 23}, sizes, exponent);
        for (const unsigned bits : sizes) EXPECT_EQ(tallies.at(bits).keys, 4u) << bits << " e=" << exponent;
    }
}

TEST(SeededRsaKeySearch, CoversSizesWhosePrimesLieAboveTheSmallPrimeTable)
{
    struct Case {
        unsigned bits;
        long exponent;
        bool covered;
    };
    const Case cases[] = {
        {15, 65537, false},  // the library refuses it
        {29, 65537, false},  {30, 65537, false}, {31, 65537, true}, {32, 65537, true},
        {4096, 65537, true}, {1024, 3, true},    {1024, 1, false},  {1024, 65536, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeededRsaKeySearchCovers(c.bits, Integer(c.exponent)), c.covered) << c.bits << " e=" << c.exponent;
    }
}

TEST(SeededRsaKeySearch, HandsBackWhereTheLibraryChecksTheWholeRange)
{
    // Every prime p of a 32-bit key's range has an odd prime below 2^16 in
    // p - 1, so an exponent made of all of them leaves every window empty.
    // After 15 the library looks through the whole range and gives up.
    Integer exponent = Integer::One();
    for (long q = 3; q < 65536; q += 2) {
        if (CryptoPP::IsPrime(Integer(q))) exponent *= Integer(q);
    }
    const std::vector<BYTE> seed = PasswordSeed("p@ssw0rd");
    CryptoPP::InvertibleRSAFunction key;
    SeededRsaKeySearchJob job = Job(32, exponent, key);
    SearchSeededRsaKeys(seed.data(), seed.size(), {&job, 1});
    EXPECT_EQ(job.outcome, SeededRsaKeySearchOutcome::LibraryDecides);

    CPKCS5_PBKDF2_SHA1_RNG generator(seed.data(), seed.size());
    EXPECT_THROW(key.Initialize(generator, 32, exponent), CryptoPP::Exception);
}

TEST(RsaPrimeSearchRelease, OnlyTheRepeatedReleaseOnBothSides)
{
    struct Case {
        int headers;
        int library;
        bool repeats;
    };
    for (const Case& c : {Case{870, 870, true}, Case{870, 880, false}, Case{880, 870, false}, Case{860, 860, false}}) {
        EXPECT_EQ(PrimeSearchRepeats(c.headers, c.library), c.repeats) << c.headers << " " << c.library;
    }
    EXPECT_EQ(PrimeSearchRepeatsLibrary(), PrimeSearchRepeats(CRYPTOPP_VERSION, CryptoPP::LibraryVersion()));
}

TEST(RsaPrimeSearchRelease, AnotherLibraryMakesTheKeysItselfAndSaysSoOnce)
{
    vmtest::TestLogCapture log;
    SetRunningCryptoppVersionForTests(880);
    struct Restore {
        ~Restore() { SetRunningCryptoppVersionForTests(std::nullopt); }
    } restore;

    const SearchPin& pin = kSearchPins[3];  // p@ssw0rd, 1024 bits
    const std::vector<BYTE> seed = PasswordSeed(pin.password);
    CSeededRsaKeyPair pair;
    ASSERT_EQ(pair.GenerateFromSeed(seed.data(), static_cast<DWORD>(seed.size()), pin.bits, 65537), S_OK);
    std::vector<SeededRsaKeyBlob> blobs;
    ASSERT_EQ(GenerateSeededRsaKeyBlobs(seed.data(), static_cast<DWORD>(seed.size()), {1024, 512}, 65537, blobs), S_OK);

    // The blob holds the modulus least significant byte first.
    const Integer modulus(blobs[0].blob.data() + 20, pin.bits / 8, Integer::UNSIGNED, CryptoPP::LITTLE_ENDIAN_ORDER);
    EXPECT_EQ(Sha256Hex(modulus, pin.bits / 8), pin.modulusSha256);
    const std::string text = log.Take();
    const std::string line = "Crypto++ 880 (built with " + std::to_string(CRYPTOPP_VERSION) +
                             "): password-derived keys come from the library's own prime search";
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;
}

}  // namespace
