// What the journal costs: the journalled in-place encryption of a 256 MiB
// file through the engine (every chunk kept in the journal and flushed before
// and after it reaches the file), beside the unjournalled pass over the file
// (read, cipher, write in 4 MiB chunks, no journal, no flush). The engine's
// cipher pass alone over the same bytes in memory is FileEncryptionBench's
// CipherPassEngine.
//
// The file lives in the bench folder (BenchFolder.h); its sector size is the
// volume's.
#include "EngineBenchSupport.h"

#include "platform/TextConv.h"

#include <benchmark/benchmark.h>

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

void Settings(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0); }

}  // namespace

BENCHMARK(JournalledEncryption)->Apply(Settings);
BENCHMARK(UnjournalledCipherPass)->Apply(Settings);

BENCHMARK_MAIN();
