// What encrypting and decrypting a file in place costs: a 256 MiB file
// through the engine (the whole file operation: reads, cipher, writes,
// trailer), the engine's cipher pass alone over the same bytes in memory,
// and, as the yardstick for both, a plain single-thread OpenSSL loop over the
// same 512-byte units (in memory, and reading and writing the file). The
// floor for the file operations is a copy of the file made durable: an
// in-place operation writes every byte twice, once into its journal and once
// in place. Two copies serve as yardsticks: our own loop through user space
// (4 MiB reads and writes, then fsync) and the kernel's copy_file_range, as
// `cp` makes it, then fsync. EncryptionAgainstCopies runs both copies, an
// encryption and a decryption in every iteration, one after the other, and
// reports the medians and each operation's ratio to each copy, so that the
// ratios come from runs that saw the same load on the machine.
//
// FolderWriterCheck encrypts a folder of 1,000 small files as a file command
// does (one job: one writer-table scope), once without asking whether
// another program writes each file, once with the program's check (a read
// lease per file) and once with the table alone (read once for the folder,
// as where no lease can be had), in turns within every iteration, each way
// first in one of the three; the decryption that puts the files back runs
// outside the timing. The counters are medians: the times (ms) and each
// check's time over the unchecked one.
//
// FolderWriterCheckAlone times the check alone over such a folder.
//
// The files live in the bench folder (BenchFolder.h), on a disk; their sector
// size is the volume's.
#include "EngineBenchSupport.h"

#include "platform/OtherWriters.h"
#include "platform/TextConv.h"
#include "platform/crypt/OpenSslHandles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// Copies the file inside the kernel, as `cp` does on one file system, and
// makes the copy durable.
bool CopyInKernel(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    for (std::size_t left = kFileSize; ok && left > 0;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
        ok = n > 0;
        if (ok) left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0) ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

void CopyFileFsync(benchmark::State& state)
{
    const bool inKernel = state.range(0) != 0;
    const std::string path = BenchPath(state, kFileName);
    const std::string copy = BenchPath(state, kCopyName);
    if (path.empty() || copy.empty()) return;
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    std::vector<BYTE> buffer;
    for (auto _ : state) {
        // A new copy each time, as `cp` to a new name makes it.
        state.PauseTiming();
        ::unlink(copy.c_str());
        state.ResumeTiming();
        if (!(inKernel ? CopyInKernel(path, copy) : CopyDurably(path, copy, buffer)))
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
    ::unlink(copy.c_str());
    ::unlink(path.c_str());
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Milliseconds `step` takes; negative when it fails.
template <typename Step>
double Milliseconds(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = step();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : -1;
}

// One iteration: the kernel copy, the user-space copy, one encryption and
// the decryption that puts the file back, each timed on its own. The counters
// are medians over the iterations: the times (ms) and, per iteration, each
// operation's time over each copy's.
void EncryptionAgainstCopies(benchmark::State& state)
{
    const std::string path = BenchPath(state, kFileName);
    const std::string copy = BenchPath(state, kCopyName);
    if (path.empty() || copy.empty()) return;
    const std::wstring widePath = vmplat::Utf8ToWide(path);
    CPvAutoVaultionEngine& engine = Engine();
    if (!WritePlainFile(path, RandomBytes(kFileSize))) state.SkipWithError("cannot write the file");
    std::vector<BYTE> buffer;
    std::vector<double> cp, loop, encrypt, decrypt, encryptCp, encryptLoop, decryptCp, decryptLoop;
    for (auto _ : state) {
        ::unlink(copy.c_str());
        const double cpMs = Milliseconds([&] { return CopyInKernel(path, copy); });
        ::unlink(copy.c_str());
        const double loopMs = Milliseconds([&] { return CopyDurably(path, copy, buffer); });
        ::unlink(copy.c_str());
        const double encryptMs = Milliseconds([&] { return SUCCEEDED(engine.EncryptFile(widePath, 0x08)); });
        const double decryptMs = Milliseconds([&] { return SUCCEEDED(engine.DecryptFile(widePath)); });
        if (cpMs <= 0 || loopMs <= 0 || encryptMs < 0 || decryptMs < 0) {
            state.SkipWithError("a step failed");
            break;
        }
        cp.push_back(cpMs);
        loop.push_back(loopMs);
        encrypt.push_back(encryptMs);
        decrypt.push_back(decryptMs);
        encryptCp.push_back(encryptMs / cpMs);
        encryptLoop.push_back(encryptMs / loopMs);
        decryptCp.push_back(decryptMs / cpMs);
        decryptLoop.push_back(decryptMs / loopMs);
    }
    state.counters["cp_ms"] = Median(cp);
    state.counters["loop_ms"] = Median(loop);
    state.counters["enc_ms"] = Median(encrypt);
    state.counters["dec_ms"] = Median(decrypt);
    state.counters["enc/cp"] = Median(encryptCp);
    state.counters["enc/loop"] = Median(encryptLoop);
    state.counters["dec/cp"] = Median(decryptCp);
    state.counters["dec/loop"] = Median(decryptLoop);
    ::unlink(copy.c_str());
    ::unlink(path.c_str());
}

constexpr int kFolderFiles = 1000;
constexpr std::size_t kSmallFileSize = 2000;

// Every file of the folder through the engine in one job; false when one
// fails.
bool TranslateFolder(const std::vector<std::wstring>& files, bool encrypt)
{
    vmplat::WriterTableScope job;
    CPvAutoVaultionEngine& engine = Engine();
    for (const std::wstring& file : files) {
        if (FAILED(encrypt ? engine.EncryptFile(file, 0x08) : engine.DecryptFile(file))) return false;
    }
    return true;
}

// A fresh folder `name` in the bench folder holding kFolderFiles files of
// kSmallFileSize random bytes; their paths, or none (the state skipped) when
// it cannot be made. The folder goes with the object.
class SmallFileFolder {
public:
    SmallFileFolder(benchmark::State& state, const char* name) : m_folder(BenchPath(state, name))
    {
        if (m_folder.empty()) return;
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directory(m_folder);
        for (int i = 0; i < kFolderFiles; ++i) {
            const std::string path = (m_folder / ("file" + std::to_string(i) + ".txt")).string();
            const std::vector<BYTE> bytes = RandomBytes(kSmallFileSize);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const bool written =
                fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            if (fd >= 0) ::close(fd);
            if (!written) {
                state.SkipWithError("cannot write the folder");
                m_files.clear();
                return;
            }
            m_files.push_back(path);
        }
    }
    ~SmallFileFolder()
    {
        std::error_code error;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
    }
    SmallFileFolder(const SmallFileFolder&) = delete;
    SmallFileFolder& operator=(const SmallFileFolder&) = delete;

    const std::vector<std::string>& Files() const { return m_files; }

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_files;
};

void FolderWriterCheck(benchmark::State& state)
{
    const SmallFileFolder folder(state, "vm-folder-bench");
    if (folder.Files().empty()) return;
    std::vector<std::wstring> files;
    for (const std::string& path : folder.Files()) files.push_back(vmplat::Utf8ToWide(path));
    const vmplat::WriterCheckMode modes[] = {vmplat::WriterCheckMode::Off, vmplat::WriterCheckMode::LeaseThenTable,
                                             vmplat::WriterCheckMode::TableOnly};
    const vmplat::WriterCheckMode previous = vmplat::SetWriterCheckModeForTest(vmplat::WriterCheckMode::Off);
    std::vector<double> times[3], leaseRatio, tableRatio;
    int round = 0;
    for (auto _ : state) {
        double took[3] = {};
        // Each way comes first in one round of three: the first pass of a
        // round follows another kind of work on the disk than the others.
        for (int turn = 0; turn < 3; ++turn) {
            const int m = (round + turn) % 3;
            vmplat::SetWriterCheckModeForTest(modes[m]);
            took[m] = Milliseconds([&] { return TranslateFolder(files, true); });
            vmplat::SetWriterCheckModeForTest(vmplat::WriterCheckMode::Off);
            if (took[m] < 0 || !TranslateFolder(files, false)) {
                state.SkipWithError("a folder operation failed");
                break;
            }
            times[m].push_back(took[m]);
        }
        ++round;
        if (took[0] <= 0) break;
        leaseRatio.push_back(took[1] / took[0]);
        tableRatio.push_back(took[2] / took[0]);
    }
    vmplat::SetWriterCheckModeForTest(previous);
    state.counters["none_ms"] = Median(times[0]);
    state.counters["lease_ms"] = Median(times[1]);
    state.counters["table_ms"] = Median(times[2]);
    state.counters["lease/none"] = Median(leaseRatio);
    state.counters["table/none"] = Median(tableRatio);
}

// The check alone over the same folder, one job per iteration: a lease per
// file, or the table read once and looked up per file.
void FolderWriterCheckAlone(benchmark::State& state)
{
    const bool tableOnly = state.range(0) != 0;
    const SmallFileFolder folder(state, "vm-folder-check-bench");
    if (folder.Files().empty()) return;
    const vmplat::WriterCheckMode previous = vmplat::SetWriterCheckModeForTest(
        tableOnly ? vmplat::WriterCheckMode::TableOnly : vmplat::WriterCheckMode::LeaseThenTable);
    for (auto _ : state) {
        vmplat::WriterTableScope job;
        for (const std::string& file : folder.Files()) {
            if (vmplat::CheckNoOtherWriter(file) != ERROR_SUCCESS) state.SkipWithError("a file was taken as written");
        }
    }
    vmplat::SetWriterCheckModeForTest(previous);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFolderFiles);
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
BENCHMARK(CopyFileFsync)
    ->ArgName("in_kernel")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(EncryptionAgainstCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FolderWriterCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FolderWriterCheckAlone)
    ->ArgName("table_only")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
