// What a password login costs in key derivation: the 1024-, 2048- and
// 4096-bit key pairs of one password, as the login makes them (the prime
// searches repeated on all cores) beside Crypto++'s Initialize one size after
// the other, password by password in one run. A key's cost depends on where
// its primes lie, so the figures are the median and the worst over many
// passwords; the goal is a median of at most 100 ms and a worst of at most
// 250 ms on 8 cores, at least 4 times faster than Initialize at the median.
#include "encryption/keys/GenerateSeededRsaKeyBlobs.h"
#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"
#include "encryption/keys/SeededRsaKeyPair.h"

#include <benchmark/benchmark.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kPasswords = 24;
const std::vector<DWORD> kSizes = {1024, 2048, 4096};

using Clock = std::chrono::steady_clock;

std::vector<BYTE> Seed(int password)
{
    const std::string text = "login password " + std::to_string(password);
    std::vector<BYTE> seed(CryptoPP::SHA1::DIGESTSIZE);
    CryptoPP::SHA1().CalculateDigest(seed.data(), reinterpret_cast<const BYTE*>(text.data()), text.size());
    return seed;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One iteration per password: the login's derivation is the timed part,
// Initialize is timed beside it and checked to give the same moduli.
void LoginKeys(benchmark::State& state)
{
    std::vector<double> login;
    std::vector<double> library;
    int password = 0;
    for (auto _ : state) {
        const std::vector<BYTE> seed = Seed(password++);
        const DWORD seedLength = static_cast<DWORD>(seed.size());

        const Clock::time_point start = Clock::now();
        std::vector<SeededRsaKeyBlob> blobs;
        const HRESULT hr =
            GenerateSeededRsaKeyBlobs(seed.data(), seedLength, kSizes, CSeededRsaKeyPair::kPublicExponent, blobs);
        const Clock::duration loginTime = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(loginTime).count());
        if (FAILED(hr)) {
            state.SkipWithError("derivation failed");
            break;
        }
        login.push_back(Milliseconds(loginTime));

        Clock::duration libraryTime{};
        for (std::size_t i = 0; i < kSizes.size(); ++i) {
            const Clock::time_point begin = Clock::now();
            CPKCS5_PBKDF2_SHA1_RNG rng(seed.data(), seed.size());
            CryptoPP::InvertibleRSAFunction key;
            key.Initialize(rng, kSizes[i], CryptoPP::Integer(static_cast<long>(CSeededRsaKeyPair::kPublicExponent)));
            libraryTime += Clock::now() - begin;
            // The blob holds the modulus least significant byte first.
            const BYTE* modulus = blobs[i].blob.data() + 20;
            for (std::size_t b = 0; b < kSizes[i] / 8; ++b) {
                if (key.GetModulus().GetByte(b) != modulus[b]) state.SkipWithError("the keys differ from Initialize's");
            }
        }
        library.push_back(Milliseconds(libraryTime));
    }
    if (login.empty()) return;
    state.counters["login_median_ms"] = Median(login);
    state.counters["login_worst_ms"] = *std::max_element(login.begin(), login.end());
    state.counters["initialize_median_ms"] = Median(library);
    state.counters["initialize_worst_ms"] = *std::max_element(library.begin(), library.end());
    state.counters["speedup_at_median"] = Median(library) / Median(login);
}

BENCHMARK(LoginKeys)->Iterations(kPasswords)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
