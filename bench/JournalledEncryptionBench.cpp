// What the journal costs: the journalled in-place encryption of a 256 MiB
// file through the engine (every chunk kept in the journal and flushed before
// and after it reaches the file), beside the engine's cipher pass alone over
// the same bytes in memory and the unjournalled pass over the file (read,
// cipher, write in 4 MiB chunks, no journal, no flush). One run gives all
// three figures.
//
// The file lives in $VM_BENCH_DIR (default /tmp); its sector size is the
// volume's.
#include "encryption/KeyBlobs.h"
#include "encryption/PvAutoVaultionEngine.h"
#include "encryption/VmFcc.h"
#include "platform/TextConv.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFileSize = 256u << 20;
constexpr std::size_t kChunk = CPvAutoVaultionEngine::kChunkSize;

std::string BenchPath()
{
    const char* dir = std::getenv("VM_BENCH_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vm-journalled-encryption-bench.bin";
}

std::vector<BYTE> RandomBytes(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    RAND_bytes(bytes.data(), static_cast<int>(size));
    return bytes;
}

CPvAutoVaultionEngine& Engine()
{
    static CPvAutoVaultionEngine* engine = [] {
        auto* made = new CPvAutoVaultionEngine;
        if (FAILED(made->Initialize()) ||
            FAILED(made->CreateEngineKeys(VM_KEY_KIND_MOBILE, {2048}, "journalled encryption bench")) ||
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

// An engine-made file key in a container of its own.
struct FileKey {
    FileKey() : fcc(Provider(), nullptr)
    {
        CPlainTextKeyBlob blob(CALG_AES_256);
        const std::vector<BYTE> key = RandomBytes(32);
        blob.SetKey(32, key.data());
        ok = SUCCEEDED(fcc.ImportFileKey(blob));
    }
    static HCRYPTPROV Provider()
    {
        HCRYPTPROV provider = nullptr;
        Engine().GetCspContext(provider);
        return provider;
    }
    CVmFcc fcc;
    bool ok = false;
};

// One iteration: one journalled encryption of the whole file; the decryption
// that puts it back runs outside the timing.
void JournalledEncryption(benchmark::State& state)
{
    const std::string path = BenchPath();
    const std::wstring widePath = vmplat::Utf8ToWide(path);
    CPvAutoVaultionEngine& engine = Engine();
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    for (auto _ : state) {
        if (FAILED(engine.EncryptFile(widePath, 0x08))) state.SkipWithError("encryption failed");
        state.PauseTiming();
        if (FAILED(engine.DecryptFile(widePath))) state.SkipWithError("decryption failed");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(path.c_str());
}

// The same file read, encrypted by the engine's cipher and written back in
// 4 MiB chunks, without journal, trailer or flush.
void UnjournalledCipherPass(benchmark::State& state)
{
    FileKey key;
    if (!key.ok) state.SkipWithError("no file key");
    const std::string path = BenchPath();
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    std::vector<BYTE> buffer(kChunk);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        for (std::size_t offset = 0; fd >= 0 && offset < kFileSize; offset += kChunk) {
            if (::pread(fd, buffer.data(), kChunk, static_cast<off_t>(offset)) != static_cast<ssize_t>(kChunk) ||
                FAILED(key.fcc.Translate(buffer.data(), kChunk, true)) ||
                ::pwrite(fd, buffer.data(), kChunk, static_cast<off_t>(offset)) != static_cast<ssize_t>(kChunk))
                state.SkipWithError("pass failed");
        }
        if (fd < 0) state.SkipWithError("cannot open the file");
        else ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(path.c_str());
}

// The cipher alone over the bytes in memory.
void CipherPassInMemory(benchmark::State& state)
{
    FileKey key;
    if (!key.ok) state.SkipWithError("no file key");
    std::vector<BYTE> data = RandomBytes(kFileSize);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < kFileSize; offset += kChunk)
            if (FAILED(key.fcc.Translate(data.data() + offset, kChunk, true))) state.SkipWithError("cipher failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void Settings(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0); }

}  // namespace

BENCHMARK(JournalledEncryption)->Apply(Settings);
BENCHMARK(UnjournalledCipherPass)->Apply(Settings);
BENCHMARK(CipherPassInMemory)->Apply(Settings);

BENCHMARK_MAIN();
