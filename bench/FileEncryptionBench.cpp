// What encrypting and decrypting a file in place costs: a 256 MiB file
// through the engine (the whole file operation: reads, cipher, writes,
// trailer), the engine's cipher pass alone over the same bytes in memory,
// and, as the yardstick for both, a plain single-thread OpenSSL loop over the
// same 512-byte units (in memory, and reading and writing the file). The
// floor for the file operations is a copy of the file made durable (read the
// file, write a second one, fsync it): an in-place operation writes every
// byte twice, once into its journal and once in place. One run gives every
// figure, so the ratios can be read side by side.
//
// The files live in the bench folder (BenchFolder.h), on a disk; their sector
// size is the volume's.
#include "EngineBenchSupport.h"

#include "platform/TextConv.h"
#include "platform/crypt/OpenSslHandles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace vmbench;

constexpr std::size_t kUnit = 512;
constexpr BYTE kZeroIv[16] = {};
constexpr const char* kFileName = "vm-file-encryption-bench.bin";
constexpr const char* kCopyName = "vm-file-encryption-bench-copy.bin";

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
    FileKey key;
    if (!key.ok) state.SkipWithError("no file key");
    std::vector<BYTE> data = RandomBytes(kFileSize);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < kFileSize; offset += kChunk)
            if (FAILED(key.fcc.Translate(data.data() + offset, kChunk, encrypt))) state.SkipWithError("cipher failed");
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
    const std::string path = BenchPath(state, kFileName);
    if (path.empty()) return;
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
    const std::string path = BenchPath(state, kFileName);
    if (path.empty()) return;
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    std::vector<BYTE> buffer;
    for (auto _ : state) {
        if (!ChunkedFilePass(path, buffer,
                             [&](BYTE* data, std::size_t size) { return PlainUnits(cipher.ctx.get(), data, size); }))
            state.SkipWithError("pass failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(path.c_str());
}

// Reads the file in 4 MiB pieces, writes them to a second file and makes
// that durable, as `cp` followed by `sync` would.
bool CopyDurably(const std::string& from, const std::string& to, std::vector<BYTE>& buffer)
{
    buffer.resize(kChunk);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    for (ssize_t n = 1; ok && n > 0;) {
        n = ::read(in, buffer.data(), buffer.size());
        ok = n >= 0 && (n == 0 || ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n);
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0) ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

void CopyFileFsync(benchmark::State& state)
{
    const std::string path = BenchPath(state, kFileName);
    const std::string copy = BenchPath(state, kCopyName);
    if (path.empty() || copy.empty()) return;
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    std::vector<BYTE> buffer;
    for (auto _ : state) {
        if (!CopyDurably(path, copy, buffer)) state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(copy.c_str());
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
BENCHMARK(CopyFileFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
