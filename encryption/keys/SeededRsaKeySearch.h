// Password-derived RSA keys found on all cores, each the key Crypto++ 8.7's
// InvertibleRSAFunction::Initialize makes from the PBKDF2 generator over the
// same seed. The library searches on one core, window after window; here the
// generator's requests are derived ahead block by block, the windows they
// place (RsaPrimeWindows) are sieved, and their candidates tested, on a team
// of threads. A window's prime is its smallest candidate the library's own
// tests accept once every smaller one has failed, which is the one the
// library stops at; p is the first window's that holds one, q the next's.
// The sizes of one login share the team, smallest first.
#pragma once

#include "platform/WinTypes.h"

#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>

#include <cstddef>
#include <span>

enum class SeededRsaKeySearchOutcome {
    Found,
    // The library would now check the whole range for a prime and may give
    // up: only Initialize itself can say what it makes.
    LibraryDecides,
    Failed,  // out of memory or a library exception
};

// How far a search read the generator, for checking it against the library.
struct SeededRsaKeySearchTrace {
    std::size_t generatorBytes = 0;
    unsigned requests = 0;  // generator requests read
    unsigned windows = 0;   // requests that placed a window: the rest were drawn again
};

struct SeededRsaKeySearchJob {
    unsigned modulusBits = 0;
    CryptoPP::Integer publicExponent;                // odd, at least 3, as Initialize makes it
    CryptoPP::InvertibleRSAFunction* key = nullptr;  // set when Found

    SeededRsaKeySearchOutcome outcome = SeededRsaKeySearchOutcome::Failed;
    SeededRsaKeySearchTrace trace;
};

// Whether the search repeats Initialize for this size and exponent: sizes
// whose primes lie above the library's small-prime table, exponents the
// library takes as they are.
bool SeededRsaKeySearchCovers(unsigned modulusBits, const CryptoPP::Integer& publicExponent);

// Runs every job (each one covered) over the seed on `workers` threads, the
// caller's included; 0 means one per core.
void SearchSeededRsaKeys(const BYTE* seed, std::size_t seedSize, std::span<SeededRsaKeySearchJob> jobs,
                         unsigned workers = 0);
