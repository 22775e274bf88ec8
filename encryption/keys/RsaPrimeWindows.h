// Where Crypto++ 8.7's InvertibleRSAFunction::Initialize looks for the two
// primes of a key of one size, taken apart so the places can be searched side
// by side. Each prime comes from a start drawn from the generator: one
// request of DrawSize() bytes, drawn again when it lies above the range. From
// the start the library takes the first candidate of a short window that its
// own tests accept, and draws the next start when the window holds none.
// Nothing here consumes generator output, so the windows of a key follow from
// the generator's requests alone.
#pragma once

#include "platform/WinTypes.h"

#include <cryptopp/integer.h>

#include <cstddef>
#include <optional>
#include <vector>

class CRsaPrimeWindows {
public:
    // The library's range for each prime of a modulus of `modulusBits` bits.
    // Throws CryptoPP::InvalidArgument below 16 bits, as the library does.
    explicit CRsaPrimeWindows(unsigned modulusBits);

    // Whether every window lies above the library's small-prime table. Below
    // it the library answers from the table instead of searching.
    bool AboveSmallPrimes() const;

    // The size of the generator request behind one start.
    std::size_t DrawSize() const { return m_drawSize; }

    // The start one request gives, or nothing when the library draws again.
    std::optional<CryptoPP::Integer> WindowStart(const BYTE* draw) const;

    // The candidates of the window at `start`, in the order the library tries
    // them: the odd numbers of the window that no prime of the small-prime
    // table divides.
    std::vector<CryptoPP::Integer> Candidates(const CryptoPP::Integer& start) const;

    // The library's verdict on a candidate as a prime of a key with public
    // exponent `e`, in its two steps: the key's own condition and the base-2
    // strong probable-prime test, which reject nearly every composite, then
    // IsPrime, which a candidate passing the first step must also pass.
    static bool PassesFirstTests(const CryptoPP::Integer& candidate, const CryptoPP::Integer& e);
    static bool PassesIsPrime(const CryptoPP::Integer& candidate);

private:
    CryptoPP::Integer m_min;
    CryptoPP::Integer m_max;
    CryptoPP::Integer m_span;  // m_max - m_min
    unsigned m_drawBits = 0;
    std::size_t m_drawSize = 0;
    unsigned m_windowLength = 0;
};
