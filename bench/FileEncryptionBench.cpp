// What encrypting and decrypting a file in place costs: a 256 MiB file
// through the engine (the whole file operation: reads, cipher, writes,
// trailer), the engine's cipher pass alone over the same bytes in memory,
// and, as the yardstick for both, a plain single-thread OpenSSL loop over the
// same 512-byte units (in memory, and reading and writing the file). One run
// gives every figure, so the ratios can be read side by side.
//
// The file lives in $VM_BENCH_DIR (default /tmp); its sector size is the
// volume's.
#include "encryption/KeyBlobs.h"
#include "encryption/VmFcc.h"
#include "encryption/PvAutoVaultionEngine.h"
#include "platform/TextConv.h"
#include "platform/crypt/OpenSslHandles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFileSize = 256u << 20;
constexpr std::size_t kChunk = CPvAutoVaultionEngine::kChunkSize;
constexpr std::size_t kUnit = 512;
constexpr BYTE kZeroIv[16] = {};

std::string BenchPath()
{
    const char* dir = std::getenv("VM_BENCH_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vm-file-encryption-bench.bin";
}

std::vector<BYTE> RandomBytes(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    RAND_bytes(bytes.data(), static_cast<int>(size));
    return bytes;
}

// A logged-in engine, made once: the 2048-bit mobile key is the default.
CPvAutoVaultionEngine& Engine()
{
    static CPvAutoVaultionEngine* engine = [] {
        auto* made = new CPvAutoVaultionEngine;
        if (FAILED(made->Initialize()) ||
            FAILED(made->CreateEngineKeys(VM_KEY_KIND_MOBILE, {2048}, "file encryption bench")) ||
            FAILED(made->SetDefaultKeyLength(2048)))
            std::abort();
        return made;
    }();
    return *engine;
}

bool WritePlainFile(const std::string& path, const std::vector<BYTE>& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size(); done += kChunk)
        ok = ::pwrite(fd, data.data() + done, kChunk, static_cast<off_t>(done)) == static_cast<ssize_t>(kChunk);
    ::close(fd);
    return ok;
}

// The plain loop: one context, every unit from the zero vector.
bool PlainUnits(EVP_CIPHER_CTX* ctx, BYTE* data, std::size_t size)
{
    for (std::size_t offset = 0; offset < size; offset += kUnit) {
        int written = 0;
        if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kZeroIv, -1) != 1 ||
            EVP_CipherUpdate(ctx, data + offset, &written, data + offset, static_cast<int>(kUnit)) != 1)
            return false;
    }
    return true;
}

struct PlainCipher {
    explicit PlainCipher(bool encrypt) : ctx(EVP_CIPHER_CTX_new())
    {
        const std::vector<BYTE> key = RandomBytes(32);
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), kZeroIv, encrypt ? 1 : 0);
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    }
    vmplat::crypt::EvpCipherCtxPtr ctx;
};

void CipherPassEngine(benchmark::State& state)
{
    const bool encrypt = state.range(0) != 0;
    CPlainTextKeyBlob blob(CALG_AES_256);
    const std::vector<BYTE> key = RandomBytes(32);
    blob.SetKey(32, key.data());
    HCRYPTPROV provider = nullptr;
    Engine().GetCspContext(provider);
    CVmFcc fcc(provider, nullptr);
    if (FAILED(fcc.ImportFileKey(blob))) state.SkipWithError("no file key");
    std::vector<BYTE> data = RandomBytes(kFileSize);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < kFileSize; offset += kChunk)
            if (FAILED(fcc.Translate(data.data() + offset, kChunk, encrypt))) state.SkipWithError("cipher failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void CipherPassPlainOpenSsl(benchmark::State& state)
{
    PlainCipher cipher(state.range(0) != 0);
    std::vector<BYTE> data = RandomBytes(kFileSize);
    for (auto _ : state) {
        if (!PlainUnits(cipher.ctx.get(), data.data(), data.size())) state.SkipWithError("cipher failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

// One iteration is one encryption or one decryption of the whole file; the
// opposite operation that puts the file back runs outside the timing.
void FileOperationEngine(benchmark::State& state)
{
    const bool encrypt = state.range(0) != 0;
    const std::string path = BenchPath();
    const std::wstring widePath = vmplat::Utf8ToWide(path);
    CPvAutoVaultionEngine& engine = Engine();
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    if (!encrypt && FAILED(engine.EncryptFile(widePath, 0x08))) state.SkipWithError("encryption failed");
    for (auto _ : state) {
        if (FAILED(encrypt ? engine.EncryptFile(widePath, 0x08) : engine.DecryptFile(widePath)))
            state.SkipWithError("operation failed");
        state.PauseTiming();
        if (FAILED(encrypt ? engine.DecryptFile(widePath) : engine.EncryptFile(widePath, 0x08)))
            state.SkipWithError("undo failed");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(path.c_str());
}

// The same file read, run through the plain loop and written back in 4 MiB
// chunks: the data pass without threads, trailer or key handling.
void FileOperationPlainOpenSsl(benchmark::State& state)
{
    PlainCipher cipher(state.range(0) != 0);
    const std::string path = BenchPath();
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    std::vector<BYTE> buffer(kChunk);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        for (std::size_t offset = 0; fd >= 0 && offset < kFileSize; offset += kChunk) {
            if (::pread(fd, buffer.data(), kChunk, static_cast<off_t>(offset)) != static_cast<ssize_t>(kChunk) ||
                !PlainUnits(cipher.ctx.get(), buffer.data(), kChunk) ||
                ::pwrite(fd, buffer.data(), kChunk, static_cast<off_t>(offset)) != static_cast<ssize_t>(kChunk))
                state.SkipWithError("pass failed");
        }
        if (fd < 0) state.SkipWithError("cannot open the file");
        else ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(path.c_str());
}

void Directions(benchmark::internal::Benchmark* b)
{
    b->ArgName("encrypt")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

}  // namespace

BENCHMARK(CipherPassEngine)->Apply(Directions);
BENCHMARK(CipherPassPlainOpenSsl)->Apply(Directions);
BENCHMARK(FileOperationEngine)->Apply(Directions);
BENCHMARK(FileOperationPlainOpenSsl)->Apply(Directions);

BENCHMARK_MAIN();
