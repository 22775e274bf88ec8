// What the one-pass erase of a 64 MiB file costs (large unbuffered writes,
// one flush) beside a plain buffered write of the same size made durable with
// one fsync. The files go into $VM_BENCH_DIR, else the folder that holds this
// program; it must lie on the device being measured, so a folder in memory
// (tmpfs, where a flush costs nothing) is refused. The label names the file
// system and its device.
#include "BenchFolder.h"

#include "encryption/erase/BmSecureDeleteFile.h"
#include "encryption/erase/BmSimpleErase.h"
#include "platform/TextConv.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using vmbench::BenchPath;

constexpr std::size_t kFileSize = 64u << 20;
constexpr std::size_t kChunk = 1u << 20;

// Writes the file in 1 MiB pieces through the page cache and makes it durable.
bool WriteFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> chunk(kChunk, 'x');
    bool ok = true;
    for (std::size_t done = 0; ok && done < kFileSize; done += kChunk) {
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

void PlainWrite64MiB(benchmark::State& state)
{
    const std::string path = BenchPath(state, "vm-bench-plain.bin");
    if (path.empty()) return;
    for (auto _ : state) {
        if (!WriteFile(path)) state.SkipWithError("write failed");
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void SecureEraseOnePass64MiB(benchmark::State& state)
{
    const std::string path = BenchPath(state, "vm-bench-erase.bin");
    if (path.empty()) return;
    const std::wstring widePath = vmplat::Utf8ToWide(path);
    CBmSimpleErase method(0);
    for (auto _ : state) {
        state.PauseTiming();
        const bool made = WriteFile(path);
        state.ResumeTiming();
        if (!made || !BmSecureDeleteFile(widePath, &method)) state.SkipWithError("erase failed");
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

BENCHMARK(PlainWrite64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SecureEraseOnePass64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
