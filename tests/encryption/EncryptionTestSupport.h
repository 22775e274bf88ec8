// What the encryption tests share: passwords as cp1252 bytes and the ones the
// engine tests log in with, wide paths, hex and SHA-1 by OpenSSL, the
// captured log, and password-derived key pairs made once per test program
// (the 4096-bit one is the slow part).
#pragma once

#include "encryption/keys/SeededRsaKeyPair.h"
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
// Indexes into kLoginSizes.
constexpr std::size_t k1024 = 0;
constexpr std::size_t k2048 = 1;
constexpr std::size_t k4096 = 2;

// The password as the key layer gets it: Windows-1252 bytes.
std::string Cp1252(const wchar_t* text);

// The passwords of the engine, manager and journal tests (Windows-1252
// bytes). Their key pairs come from the per-program cache, so tests share
// them rather than deriving keys of their own.
const std::string& OwnerPassword();     // the user whose files the tests make
const std::string& StrangerPassword();  // another user: opens none of them
const std::string& CompanyPassword();   // a company key given by key entries

// A UTF-8 path as the engines' wide entry points take it.
std::wstring Wide(const std::string& path);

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
