/*
 * Builds an RSA key from a PBKDF2-seeded generator and writes it out as a CryptoAPI
 * PRIVATEKEYBLOB. Generating records the size and exponent, then Generate fills m_key and replaces
 * the exponent with the one the key really has; a failure sets the size to zero, which
 * ExportPrivateKeyBlob treats as no key. Export answers a size query first, then checks that every
 * number fits its field, then writes the header, the RSA2 magic, the bit length, the exponent and
 * the seven numbers.
 */
#include "encryption/SeededRsaKeyPair.h"

#include "encryption/PKCS5_PBKDF2_SHA1_RNG.h"
#include "encryption/VmHResult.h"
#include "platform/LittleEndian.h"
#include "platform/crypt/BlobFields.h"
#include "platform/crypt/SecureBytes.h"
#include "platform/crypt/WinCrypt.h"

#include <array>
#include <cstring>
#include <exception>

namespace {

constexpr DWORD kNumbersOffset = vmplat::crypt::kBlobHeaderSize + vmplat::crypt::kRsaPubKeySize;

// After the header and the RSAPUBKEY come the modulus and the private exponent at bits/8 bytes
// each and five CRT numbers at bits/16 bytes each. For 2048 bits that is 256*2 + 128*5 = 1152
// bytes after the offset.
DWORD PrivateBlobSize(DWORD bits) { return kNumbersOffset + 2 * (bits / 8) + 5 * (bits / 16); }

// Least significant byte first, zero-padded to the field's width.
void WriteNumber(BYTE* out, const CryptoPP::Integer& number, DWORD width)
{
    // GetByte gives 0 past the number's top byte, and that supplies the zero padding.
    for (DWORD i = 0; i < width; ++i) out[i] = number.GetByte(i);
}

}  // namespace

HRESULT CSeededRsaKeyPair::GenerateFromSeed(const BYTE* seed, DWORD seedLength, DWORD modulusBits, DWORD publicExponent)
{
    // A byte seed needs at least one byte, while GenerateFromSeedString accepts an empty string.
    if (seed == nullptr || seedLength < 1) return VM_E_INVALID_ARG;
    m_modulusBits = modulusBits;
    m_publicExponent = publicExponent;
    CPKCS5_PBKDF2_SHA1_RNG rng(seed, seedLength);
    return Generate(rng, modulusBits, publicExponent);
}

HRESULT CSeededRsaKeyPair::GenerateFromSeedString(const char* text, DWORD modulusBits, DWORD publicExponent)
{
    if (text == nullptr) return VM_E_INVALID_ARG;
    m_modulusBits = modulusBits;
    m_publicExponent = publicExponent;
    CPKCS5_PBKDF2_SHA1_RNG rng(text);
    return Generate(rng, modulusBits, publicExponent);
}

HRESULT CSeededRsaKeyPair::Generate(CPKCS5_PBKDF2_SHA1_RNG& rng, DWORD modulusBits, DWORD publicExponent)
{
    try {
        m_key.Initialize(rng, static_cast<unsigned int>(modulusBits),
                         CryptoPP::Integer(static_cast<long>(publicExponent)));
        // The library makes an even exponent odd; the blob must carry the
        // exponent the key really has.
        const CryptoPP::Integer& e = m_key.GetPublicExponent();
        if (e.BitCount() > 32) throw CryptoPP::InvalidArgument("public exponent wider than 32 bits");
        m_publicExponent = static_cast<DWORD>(e.ConvertToLong());
        return S_OK;
    } catch (const std::exception&) {
        // A half-made key must not be exported.
        m_modulusBits = 0;
        m_publicExponent = 0;
        return E_FAIL;
    }
}

HRESULT CSeededRsaKeyPair::ExportPrivateKeyBlob(BYTE* buffer, DWORD& length) const
{
    if (m_modulusBits == 0) return E_FAIL;
    const DWORD bits = m_modulusBits;
    const DWORD needed = PrivateBlobSize(bits);
    // A null buffer or a short length reports the size needed: a short length gives
    // ERROR_MORE_DATA, and a null buffer with enough length gives S_OK.
    if (buffer == nullptr || length < needed) {
        const bool tooSmall = length < needed;
        length = needed;
        return tooSmall ? HRESULT_FROM_WIN32(ERROR_MORE_DATA) : S_OK;
    }

    try {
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
            // Every number is checked before any byte is written, so a refused key leaves the
            // buffer as it was.
            if (number->ByteCount() > width) return E_FAIL;
        }

        vmplat::crypt::WriteBlobHeader(buffer, PRIVATEKEYBLOB, CALG_RSA_KEYX);
        BYTE* p = buffer + vmplat::crypt::kBlobHeaderSize;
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
        // The whole blob size is wiped so that no part of a half-written private key stays in the
        // buffer.
        vmplat::crypt::WipeBytes(buffer, needed);
        return E_FAIL;
    }
}
