// What the journal costs: the journalled in-place encryption of a 256 MiB
// file through the engine (every chunk kept in the journal before it reaches
// the file, the journal flushed once per group of chunks and the file once
// per turn of the journal's slots), beside the unjournalled pass over the file
// (read, cipher, write in 4 MiB chunks, no journal, no flush). The engine's
// cipher pass alone over the same bytes in memory is FileEncryptionBench's
// CipherPassEngine. OneGiBOperation runs a single encryption or decryption
// of a 1 GiB file and holds no copy of its content, so that the program's
// peak memory (/usr/bin/time -v) and its flushes (strace -c) are the
// operation's.
//
// The file lives in the bench folder (BenchFolder.h); its sector size is the
// volume's.
#include "EngineBenchSupport.h"

#include "platform/TextConv.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace vmbench;

constexpr const char* kFileName = "vm-journalled-encryption-bench.bin";

// One iteration: one journalled encryption of the whole file; the decryption
// that puts it back runs outside the timing.
void JournalledEncryption(benchmark::State& state)
{
    const std::string path = BenchPath(state, kFileName);
    if (path.empty()) return;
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
    const std::string path = BenchPath(state, kFileName);
    if (path.empty()) return;
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    std::vector<BYTE> buffer;
    for (auto _ : state) {
        if (!ChunkedFilePass(path, buffer, [&](BYTE* data, std::size_t size) {
                return SUCCEEDED(key.fcc.Translate(data, size, true));
            }))
            state.SkipWithError("pass failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(path.c_str());
}

constexpr std::size_t kLargeFileSize = std::size_t{1} << 30;
constexpr const char* kLargeFileName = "vm-journalled-encryption-bench-1g.bin";

// The 1 GiB file from one random chunk written over and over.
bool WriteLargePlainFile(const std::string& path)
{
    const std::vector<BYTE> chunk = RandomBytes(kChunk);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < kLargeFileSize; done += kChunk)
        ok = ::pwrite(fd, chunk.data(), kChunk, static_cast<off_t>(done)) == static_cast<ssize_t>(kChunk);
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok;
}

// One iteration, one operation: decrypting, the file is encrypted first,
// outside the timing.
void OneGiBOperation(benchmark::State& state)
{
    const bool encrypt = state.range(0) != 0;
    const std::string path = BenchPath(state, kLargeFileName);
    if (path.empty()) return;
    const std::wstring widePath = vmplat::Utf8ToWide(path);
    CPvAutoVaultionEngine& engine = Engine();
    if (!WriteLargePlainFile(path)) state.SkipWithError("cannot write the file");
    if (!encrypt && FAILED(engine.EncryptFile(widePath, 0x08))) state.SkipWithError("encryption failed");
    for (auto _ : state) {
        if (FAILED(encrypt ? engine.EncryptFile(widePath, 0x08) : engine.DecryptFile(widePath)))
            state.SkipWithError("operation failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeFileSize));
    ::unlink(path.c_str());
}

void Settings(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0); }

}  // namespace

BENCHMARK(JournalledEncryption)->Apply(Settings);
BENCHMARK(UnjournalledCipherPass)->Apply(Settings);
BENCHMARK(OneGiBOperation)
    ->ArgName("encrypt")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
