#include "EncryptionTestSupport.h"

#include "encryption/base/HashSha1.h"
#include "platform/TextConv.h"
#include "platform/crypt/WinCrypt.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <openssl/evp.h>

namespace enctest {

std::string Cp1252(const wchar_t* text)
{
    const auto bytes = vmplat::WideToCp1252(text);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::string());
}

const std::string& OwnerPassword()
{
    static const std::string password = Cp1252(L"Mobil-Schl\u00FCssel 7");
    return password;
}

const std::string& StrangerPassword()
{
    static const std::string password = Cp1252(L"someone else entirely");
    return password;
}

const std::string& CompanyPassword()
{
    static const std::string password = Cp1252(L"company common key");
    return password;
}

std::wstring Wide(const std::string& path) { return vmplat::Utf8ToWide(path); }

namespace {

struct DerivedKeys {
    vmplat::crypt::SecureBytes seed;
    std::array<std::unique_ptr<CSeededRsaKeyPair>, kLoginSizes.size()> pairs;
};

std::mutex g_mutex;
std::map<std::string, DerivedKeys> g_cache;

DerivedKeys& Entry(const std::string& password)
{
    DerivedKeys& keys = g_cache[password];
    if (keys.seed.empty()) {
        HCRYPTPROV prov = nullptr;
        EXPECT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
        EXPECT_EQ(HashSha1(prov, password, keys.seed), S_OK);
        CryptReleaseContext(prov, 0);
    }
    return keys;
}

}  // namespace

const vmplat::crypt::SecureBytes& SeedOf(const std::string& cp1252Password)
{
    std::lock_guard lock(g_mutex);
    return Entry(cp1252Password).seed;
}

const CSeededRsaKeyPair& DerivedPair(const std::string& cp1252Password, std::size_t sizeIndex)
{
    std::lock_guard lock(g_mutex);
    DerivedKeys& keys = Entry(cp1252Password);
    auto& pair = keys.pairs.at(sizeIndex);
    if (!pair) {
        pair = std::make_unique<CSeededRsaKeyPair>();
        EXPECT_EQ(pair->GenerateFromSeed(keys.seed.data(), static_cast<DWORD>(keys.seed.size()), kLoginSizes[sizeIndex],
                                         CSeededRsaKeyPair::kPublicExponent),
                  S_OK);
    }
    return *pair;
}

std::vector<BYTE> PrivateKeyBlob(const std::string& cp1252Password, std::size_t sizeIndex)
{
    const CSeededRsaKeyPair& pair = DerivedPair(cp1252Password, sizeIndex);
    DWORD length = 0;
    pair.ExportPrivateKeyBlob(nullptr, length);
    std::vector<BYTE> blob(length);
    EXPECT_EQ(pair.ExportPrivateKeyBlob(blob.data(), length), S_OK);
    return blob;
}

std::string Hex(const BYTE* data, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 15];
    }
    return s;
}

std::string Sha1Hex(const BYTE* data, std::size_t size)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    EVP_Digest(data, size, md, &mdLen, EVP_sha1(), nullptr);
    return Hex(md, mdLen);
}

}  // namespace enctest
