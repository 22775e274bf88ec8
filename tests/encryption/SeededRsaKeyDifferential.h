// The repeated prime search set against Crypto++'s Initialize: keys of
// generated passwords made both ways and compared field by field, with the
// generator bytes each way read. Shared by the normal test program (a small
// fixed set) and the slow one (the whole set).
#pragma once

#include "platform/WinTypes.h"

#include <cryptopp/rsa.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace enctest {

constexpr unsigned kGeneratedPasswords = 300;

// Password `index` of the generated set: 1 to 24 printable characters.
std::string GeneratedPassword(unsigned index);

// SHA-1 of the password's bytes: the seed a login derives its keys from.
std::vector<BYTE> PasswordSeed(const std::string& password);

// A key as Initialize makes it over the generator, and the generator bytes
// it read.
struct LibraryKey {
    CryptoPP::InvertibleRSAFunction key;
    std::size_t generatorBytes = 0;
};
LibraryKey InitializeKey(const std::vector<BYTE>& seed, unsigned modulusBits, unsigned publicExponent = 65537);

// How many keys of one size a comparison covered, and how many of them took
// the library's rarer paths.
struct DifferentialTally {
    unsigned keys = 0;
    unsigned withRedrawnStart = 0;  // a request above the range, drawn again
    unsigned withEmptyWindow = 0;   // a window without an acceptable prime
};

// Derives every size of every password both ways (the search on all cores)
// and expects the same keys and the same generator bytes read. The tallies
// are by size.
std::map<unsigned, DifferentialTally> CompareWithInitialize(const std::vector<unsigned>& passwords,
                                                            const std::vector<unsigned>& sizes,
                                                            unsigned publicExponent = 65537);

}  // namespace enctest
