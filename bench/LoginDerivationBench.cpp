// What a password login costs in key derivation: the password's SHA-1, then
// the 1024-, 2048- and 4096-bit key pairs and their blobs, one size after the
// other or all sizes side by side.
#include "encryption/GenerateSeededRsaKeyBlobs.h"
#include "encryption/HashSha1.h"
#include "encryption/SeededRsaKeyPair.h"
#include "platform/TextConv.h"
#include "platform/crypt/WinCrypt.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

const std::array<const wchar_t*, 4> kPasswords = {
    L"Gr\u00FC\u00DFe2024!",
    L"correct horse battery staple",
    L"p@ssw0rd",
    L"\u00C9t\u00E9-\u20AC42",
};

const std::vector<DWORD> kSizes = {1024, 2048, 4096};

vmplat::crypt::SecureBytes Seed(const wchar_t* password)
{
    vmplat::crypt::SecureBytes seed;
    HCRYPTPROV prov = nullptr;
    if (!CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) return seed;
    HashSha1(prov, vmplat::WideToCp1252(password).value_or(std::string()), seed);
    CryptReleaseContext(prov, 0);
    return seed;
}

void LoginSequential(benchmark::State& state)
{
    const wchar_t* password = kPasswords[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        const vmplat::crypt::SecureBytes seed = Seed(password);
        for (const DWORD bits : kSizes) {
            vmplat::crypt::SecureBytes blob;
            if (FAILED(GenerateSeededRsaKeyBlob(seed.data(), static_cast<DWORD>(seed.size()), bits,
                                                CSeededRsaKeyPair::kPublicExponent, blob)))
                state.SkipWithError("derivation failed");
            benchmark::DoNotOptimize(blob.data());
        }
    }
}

void LoginConcurrent(benchmark::State& state)
{
    const wchar_t* password = kPasswords[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        const vmplat::crypt::SecureBytes seed = Seed(password);
        std::vector<SeededRsaKeyBlob> blobs;
        if (FAILED(GenerateSeededRsaKeyBlobs(seed.data(), static_cast<DWORD>(seed.size()), kSizes,
                                             CSeededRsaKeyPair::kPublicExponent, blobs)))
            state.SkipWithError("derivation failed");
        benchmark::DoNotOptimize(blobs.data());
    }
}

BENCHMARK(LoginSequential)
    ->DenseRange(0, kPasswords.size() - 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoginConcurrent)
    ->DenseRange(0, kPasswords.size() - 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
