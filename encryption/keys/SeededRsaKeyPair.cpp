/*
 * Builds RSA key pairs deterministically from a seed and exports them as a Windows PRIVATEKEYBLOB.
 * The public entry points check their input and call Generate. Generate sends each pair either to
 * the parallel SearchSeededRsaKeys or straight to Crypto++'s own Initialize, driven by a
 * CPKCS5_PBKDF2_SHA1_RNG made from the same seed. Adopt and Forget set m_modulusBits and
 * m_publicExponent, and a zero m_modulusBits is what ExportPrivateKeyBlob reads as no key.
 */
#include "encryption/keys/SeededRsaKeyPair.h"

#include "encryption/base/VmHResult.h"
#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"
#include "encryption/keys/RsaPrimeSearchRelease.h"
#include "encryption/keys/SeededRsaKeySearch.h"
#include "platform/LittleEndian.h"
#include "platform/crypt/BlobFields.h"
#include "platform/crypt/SecureBytes.h"
#include "platform/crypt/WinCrypt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

namespace {

constexpr DWORD kNumbersOffset = vmplat::crypt::kBlobHeaderSize + vmplat::crypt::kRsaPubKeySize;

// There are seven numbers: the modulus and the private exponent take bits/8 bytes each, and the
// five CRT values take bits/16 bytes each. For 2048 bits that is 2*256 + 5*128 = 1152 bytes after
// kNumbersOffset.
DWORD PrivateBlobSize(DWORD bits) { return kNumbersOffset + 2 * (bits / 8) + 5 * (bits / 16); }

// Least significant byte first, zero-padded to the field's width.
void WriteNumber(BYTE* out, const CryptoPP::Integer& number, DWORD width)
{
    // Integer::GetByte returns 0 past the number's top byte, which gives the zero padding.
    for (DWORD i = 0; i < width; ++i) out[i] = number.GetByte(i);
}

}  // namespace

HRESULT CSeededRsaKeyPair::GenerateFromSeed(const BYTE* seed, DWORD seedLength, DWORD modulusBits, DWORD publicExponent)
{
    CSeededRsaKeyPair* const self = this;
    HRESULT result = E_FAIL;
    GenerateFromSeed(seed, seedLength, {&self, 1}, {&modulusBits, 1}, publicExponent, {&result, 1});
    return result;
}

// Generate indexes sizes and results by each pair's position, so both must be at least as long as
// pairs. A null or empty seed marks every result invalid and leaves the pairs untouched.
void CSeededRsaKeyPair::GenerateFromSeed(const BYTE* seed, DWORD seedLength, std::span<CSeededRsaKeyPair* const> pairs,
                                         std::span<const DWORD> sizes, DWORD publicExponent, std::span<HRESULT> results)
{
    if (seed == nullptr || seedLength < 1) {
        std::fill(results.begin(), results.end(), VM_E_INVALID_ARG);
        return;
    }
    Generate(seed, seedLength, pairs, sizes, publicExponent, results);
}

HRESULT CSeededRsaKeyPair::GenerateFromSeedString(const char* text, DWORD modulusBits, DWORD publicExponent)
{
    // Only null is refused here: an empty string goes on with size 0.
    if (text == nullptr) return VM_E_INVALID_ARG;
    CSeededRsaKeyPair* const self = this;
    HRESULT result = E_FAIL;
    Generate(reinterpret_cast<const BYTE*>(text), std::strlen(text), {&self, 1}, {&modulusBits, 1}, publicExponent,
             {&result, 1});
    return result;
}

void CSeededRsaKeyPair::Generate(const BYTE* seed, std::size_t seedSize, std::span<CSeededRsaKeyPair* const> pairs,
                                 std::span<const DWORD> sizes, DWORD publicExponent, std::span<HRESULT> results)
{
    try {
        // Initialize makes an even exponent odd.
        CryptoPP::Integer exponent(static_cast<long>(publicExponent));
        // Example: 4 becomes 5, so the search tests candidates against the exponent the library
        // would use.
        if (exponent.IsEven()) ++exponent;
        const bool repeat = PrimeSearchRepeatsLibrary();
        std::vector<SeededRsaKeySearchJob> jobs;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            CSeededRsaKeyPair& pair = *pairs[i];
            pair.m_modulusBits = sizes[i];
            pair.m_publicExponent = publicExponent;
            // Pairs the search does not take are made by the library right away, in order, before
            // any search runs.
            if (repeat && SeededRsaKeySearchCovers(sizes[i], exponent)) {
                SeededRsaKeySearchJob& job = jobs.emplace_back();
                job.modulusBits = sizes[i];
                job.publicExponent = exponent;
                job.key = &pair.m_key;
                // owners[j] is the pair index of jobs[j], used for handing back outcomes.
                owners.push_back(i);
            } else {
                results[i] = pair.GenerateWithLibrary(seed, seedSize);
            }
        }
        SearchSeededRsaKeys(seed, seedSize, jobs);
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            results[owners[j]] = pairs[owners[j]]->Conclude(jobs[j], seed, seedSize);
        }
    } catch (const std::exception&) {
        // Any exception voids every pair of the call, including the ones the library already made.
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            pairs[i]->Forget();
            results[i] = E_FAIL;
        }
    }
}

HRESULT CSeededRsaKeyPair::GenerateWithLibrary(const BYTE* seed, std::size_t seedSize)
{
    try {
        // Each pair gets a fresh generator from the seed, so a fallback key does not depend on
        // what other pairs drew.
        CPKCS5_PBKDF2_SHA1_RNG rng(seed, seedSize);
        m_key.Initialize(rng, static_cast<unsigned int>(m_modulusBits),
                         CryptoPP::Integer(static_cast<long>(m_publicExponent)));
        return Adopt();
    } catch (const std::exception&) {
        Forget();
        return E_FAIL;
    }
}

HRESULT CSeededRsaKeyPair::Conclude(const SeededRsaKeySearchJob& job, const BYTE* seed, std::size_t seedSize)
{
    switch (job.outcome) {
    case SeededRsaKeySearchOutcome::Found: return Adopt();
    case SeededRsaKeySearchOutcome::LibraryDecides: return GenerateWithLibrary(seed, seedSize);
    case SeededRsaKeySearchOutcome::Failed: break;
    }
    Forget();
    return E_FAIL;
}

HRESULT CSeededRsaKeyPair::Adopt()
{
    // The blob must carry the exponent the key really has.
    const CryptoPP::Integer& e = m_key.GetPublicExponent();
    // The blob's exponent field is a single DWORD.
    if (e.BitCount() > 32) {
        Forget();
        return E_FAIL;
    }
    m_publicExponent = static_cast<DWORD>(e.ConvertToLong());
    return S_OK;
}

void CSeededRsaKeyPair::Forget()
{
    // A half-made key must not be exported.
    m_modulusBits = 0;
    m_publicExponent = 0;
}

HRESULT CSeededRsaKeyPair::ExportPrivateKeyBlob(BYTE* buffer, DWORD& length) const
{
    if (m_modulusBits == 0) return E_FAIL;
    const DWORD bits = m_modulusBits;
    const DWORD needed = PrivateBlobSize(bits);
    // A null buffer or a short length only reports the size. The result is ERROR_MORE_DATA when
    // length was short, and otherwise S_OK with length set.
    if (buffer == nullptr || length < needed) {
        const bool tooSmall = length < needed;
        length = needed;
        return tooSmall ? HRESULT_FROM_WIN32(ERROR_MORE_DATA) : S_OK;
    }

    try {
        // For 2048 bits these are 256 and 128 bytes. For 1000 bits they are 125 and 62, and a
        // prime near 500 bits needs 63.
        const DWORD full = bits / 8;
        const DWORD half = bits / 16;
        const std::array<std::pair<const CryptoPP::Integer*, DWORD>, 7> numbers = {{
            {&m_key.GetModulus(), full},
            {&m_key.GetPrime1(), half},
            {&m_key.GetPrime2(), half},
            {&m_key.GetModPrime1PrivateExponent(), half},
            {&m_key.GetModPrime2PrivateExponent(), half},
            {&m_key.GetMultiplicativeInverseOfPrime2ModPrime1(), half},
            {&m_key.GetPrivateExponent(), full},
        }};
        // A size that is no multiple of 16 bits leaves numbers wider than
        // their fields: refuse rather than cut them.
        for (const auto& [number, width] : numbers) {
            // This is checked before anything is written, so a refusal leaves the buffer as it
            // was.
            if (number->ByteCount() > width) return E_FAIL;
        }

        vmplat::crypt::WriteBlobHeader(buffer, PRIVATEKEYBLOB, CALG_RSA_KEYX);
        BYTE* p = buffer + vmplat::crypt::kBlobHeaderSize;
        // The RSAPUBKEY fields are written little-endian: magic, bit length, then exponent.
        vmplat::WriteLe<DWORD>(p, RSA2_MAGIC);
        vmplat::WriteLe<DWORD>(p + 4, bits);
        vmplat::WriteLe<DWORD>(p + 8, m_publicExponent);
        p = buffer + kNumbersOffset;
        for (const auto& [number, width] : numbers) {
            WriteNumber(p, *number, width);
            p += width;
        }
        length = needed;
        return S_OK;
    } catch (const std::exception&) {
        // length was at least needed, so these bytes lie inside the buffer.
        vmplat::crypt::WipeBytes(buffer, needed);
        return E_FAIL;
    }
}
