// Holders and byte helpers shared by the CryptoAPI stand-in's tests, and an
// OpenSSL view of key blobs read straight from their documented offsets, so
// the stand-in is checked against an independent reading of the layout.
#pragma once

#include "platform/WinError.h"
#include "platform/crypt/WinCrypt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

namespace crypttest {

using Bytes = std::vector<BYTE>;

Bytes FromHex(std::string_view hex);
std::string ToHex(const BYTE* data, std::size_t size);
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }
DWORD Le32(const BYTE* p);
Bytes Reversed(Bytes b);

class Provider {
public:
    explicit Provider(DWORD type = PROV_RSA_AES, const wchar_t* name = nullptr);
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    ~Provider();
    HCRYPTPROV Get() const { return m_h; }

private:
    HCRYPTPROV m_h = nullptr;
};

class Key {
public:
    Key() = default;
    explicit Key(HCRYPTKEY h) : m_h(h) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();
    HCRYPTKEY Get() const { return m_h; }
    HCRYPTKEY* Out() { return &m_h; }

private:
    HCRYPTKEY m_h = nullptr;
};

// Size query, then export; fails the test on any error.
Bytes ExportBlob(HCRYPTKEY key, HCRYPTKEY wrapper, DWORD type);
Bytes PlainTextBlob(ALG_ID alg, const Bytes& key);
Bytes SimpleBlob(ALG_ID alg, const Bytes& area);

struct EvpDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpDeleter>;

// The key pair of a PRIVATEKEYBLOB, each number read from its own offset.
EvpKey EvpFromPrivateBlob(const Bytes& blob);
// Plain OpenSSL RSA PKCS#1 v1.5, big-endian as OpenSSL writes it.
Bytes EvpEncrypt(EVP_PKEY* key, const Bytes& plain);
bool EvpDecrypt(EVP_PKEY* key, const Bytes& cipher, Bytes& plain);

}  // namespace crypttest
