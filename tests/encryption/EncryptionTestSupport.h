// What the encryption tests share: passwords as cp1252 bytes, hex and SHA-1
// by OpenSSL, the captured log, and password-derived key pairs made once per
// test program (the 4096-bit one is the slow part).
#pragma once

#include "encryption/SeededRsaKeyPair.h"
#include "platform/crypt/SecureBytes.h"
#include "tests/support/TestLogCapture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace enctest {

// The process log of one test, captured.
using TestLog = vmtest::TestLogCapture;

constexpr std::array<DWORD, 3> kLoginSizes = {1024, 2048, 4096};

// The password as the key layer gets it: Windows-1252 bytes.
std::string Cp1252(const wchar_t* text);

// SHA-1 of the password's bytes, hashed through the CryptoAPI stand-in.
const vmplat::crypt::SecureBytes& SeedOf(const std::string& cp1252Password);

// The key pair of one size (an index into kLoginSizes), derived from the seed
// by itself, as the key object does, on first use.
const CSeededRsaKeyPair& DerivedPair(const std::string& cp1252Password, std::size_t sizeIndex);

// That pair's PRIVATEKEYBLOB, as a key transport entry would carry it.
std::vector<BYTE> PrivateKeyBlob(const std::string& cp1252Password, std::size_t sizeIndex);

std::string Hex(const BYTE* data, std::size_t size);
std::string Sha1Hex(const BYTE* data, std::size_t size);

}  // namespace enctest
