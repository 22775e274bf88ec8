// What looking for a smart card costs at start-up when there is none: the
// card provider's acquisition through p11-kit's proxy module, which loads and
// asks every module the machine configures (its list of certificate
// authorities included, which is no card), against a module that does not
// exist (the cost of the look-up itself).
#include "platform/crypt/WinCrypt.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void AcquireCard(benchmark::State& state, const char* module)
{
    if (module != nullptr) {
        ::setenv("VM_PKCS11_MODULE", module, 1);
    } else {
        ::unsetenv("VM_PKCS11_MODULE");
    }
    for (auto _ : state) {
        HCRYPTPROV prov = nullptr;
        const BOOL ok = CryptAcquireContextW(&prov, nullptr, L"Card Vendor CSP", PROV_RSA_FULL, 0);
        if (ok) CryptReleaseContext(prov, 0);
        benchmark::DoNotOptimize(ok);
    }
}

BENCHMARK_CAPTURE(AcquireCard, SystemModules, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AcquireCard, NoModule, "/nonexistent/pkcs11-module.so")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
