#include "encryption/keys/RsaPrimeWindows.h"

#include <cryptopp/algparam.h>
#include <cryptopp/misc.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/secblock.h>

#include <algorithm>

using CryptoPP::Integer;

CRsaPrimeWindows::CRsaPrimeWindows(unsigned modulusBits)
{
    const CryptoPP::AlgorithmParameters range = CryptoPP::MakeParametersForTwoPrimesOfEqualSize(modulusBits);
    // Every parameter is read: unread ones make the library throw.
    Integer::RandomNumberType type = Integer::ANY;
    range.GetValue("RandomNumberType", type);
    range.GetValue("Min", m_min);
    range.GetValue("Max", m_max);
    m_span = m_max - m_min;
    m_drawBits = m_span.BitCount();
    m_drawSize = m_drawBits / 8 + 1;
    m_windowLength = CryptoPP::PrimeSearchInterval(m_max);
}

bool CRsaPrimeWindows::AboveSmallPrimes() const
{
    unsigned count = 0;
    const CryptoPP::word16* primes = CryptoPP::GetPrimeTable(count);
    return m_min > Integer(static_cast<long>(primes[count - 1]));
}

std::optional<Integer> CRsaPrimeWindows::WindowStart(const BYTE* draw) const
{
    // Integer::Randomize: the request read big-endian, its first byte cut to
    // the bits the range's width leaves over.
    CryptoPP::SecByteBlock bytes(draw, m_drawSize);
    bytes[0] = CryptoPP::Crop(bytes[0], m_drawBits % 8);
    const Integer offset(bytes, bytes.size());
    if (offset > m_span) return std::nullopt;
    return m_min + offset;
}

std::vector<Integer> CRsaPrimeWindows::Candidates(const Integer& start) const
{
    // FirstPrime over [start, start + window length], cut at the range's end,
    // searching odd numbers only.
    Integer first = start;
    if (first.IsEven()) ++first;
    const Integer last = std::min(start + Integer(static_cast<long>(m_windowLength)), m_max);
    if (first > last) return {};
    const std::size_t count = static_cast<std::size_t>(((last - first) >> 1).ConvertToLong()) + 1;

    // Sieve first + 2j by every odd prime of the table: q divides it when
    // 2j = -first (mod q), that is j = (q - first mod q) * (q + 1) / 2.
    std::vector<bool> divisible(count, false);
    unsigned primeCount = 0;
    const CryptoPP::word16* primes = CryptoPP::GetPrimeTable(primeCount);
    for (unsigned i = 1; i < primeCount; ++i) {
        const CryptoPP::word q = primes[i];
        const CryptoPP::word residue = first.Modulo(q);
        for (std::size_t j = (q - residue) % q * ((q + 1) / 2) % q; j < count; j += q) divisible[j] = true;
    }

    std::vector<Integer> candidates;
    for (std::size_t j = 0; j < count; ++j) {
        if (!divisible[j]) candidates.push_back(first + Integer(static_cast<long>(2 * j)));
    }
    return candidates;
}

bool CRsaPrimeWindows::PassesFirstTests(const Integer& candidate, const Integer& e)
{
    return CryptoPP::RelativelyPrime(e, candidate - Integer::One()) &&
           CryptoPP::IsStrongProbablePrime(candidate, Integer::Two());
}

bool CRsaPrimeWindows::PassesIsPrime(const Integer& candidate) { return CryptoPP::IsPrime(candidate); }
