// What "Decrypt to" of a folder of small files costs per file, as the program
// runs it, in a folder of 1,000 files and of 8,000: what the program does
// for each file must not grow with the folder, so the cost per file of the
// larger one stays near the smaller one's. One iteration, on a document of
// its own, is:
// - the file operation over the one folder item into a target folder, as a
//   file job: the worker copies the folder into a new folder there, then
//   decrypts each copy where it lies (a key unwrap each, as always), the
//   document hearing of each change of the program's own;
// - the close that deletes every copy without asking (kCloseDeleteCopies
//   alone: no offer to encrypt, no scan, no question).
// The time is the two together; counters job_s and close_s, ms_per_file
// (both over the files), cpu_ms_per_file (the processor time of every thread
// over the files: the program's own work without the waits for the disk,
// which vary with whatever else the disk does) and, for the larger folder run
// after the smaller in the same program, per_file_vs_1000 and
// cpu_per_file_vs_1000: its figures per file over the smaller one's.
// Nothing may be shown: a message or a report (a failure, a copy kept)
// fails the run, and so does a copy not decrypted or left behind. The jobs
// run without a progress display.
//
// The source folders, copies of the encrypted fixture (made on 512-byte
// sectors, which the run forces), are made once each, in the bench folder
// (BenchFolder.h), which must lie on a disk: each decryption makes its
// journal durable.
#include "AppBenchSupport.h"
#include "BenchFolder.h"

#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/document/VmFileOperation.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "platform/Volume.h"

#include <QApplication>
#include <QDialog>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using vmbench::App;
using vmbench::ReadAll;
using Clock = std::chrono::steady_clock;

constexpr int kSmallFolder = 1000;
constexpr int kLargeFolder = 8000;
constexpr const char* kFolderName = "vm-decrypt-to-bench";

// Shows nothing and counts what would have been shown: a message is
// answered OK, a dialog rejected, a menu dismissed.
class SilentSeam : public CVmDialogSeam {
public:
    SilentSeam() : m_previous(CVmDialogSeam::Install(this)) {}
    ~SilentSeam() override { CVmDialogSeam::Install(m_previous); }
    SilentSeam(const SilentSeam&) = delete;
    SilentSeam& operator=(const SilentSeam&) = delete;

    int ShowMessage(QWidget*, const VmMessage&) override
    {
        ++shown;
        return IDOK;
    }
    int RunModal(QDialog&) override
    {
        ++shown;
        return QDialog::Rejected;
    }
    QAction* RunMenu(QMenu&, const QPoint&) override
    {
        ++shown;
        return nullptr;
    }

    int shown = 0;

private:
    CVmDialogSeam* m_previous;
};

// A folder of `files` copies of the encrypted fixture below `root`, made at
// the first call for that count; empty when it cannot be made.
std::string SourceFolder(const std::string& root, int files)
{
    static std::map<int, std::string> made;
    if (const auto found = made.find(files); found != made.end()) return found->second;
    const std::filesystem::path folder = std::filesystem::path(root) / "source" / (std::to_string(files) + " files");
    const std::vector<char> encrypted = ReadAll(VM_TEST_DATA_DIR "/encrypted/letter.txt");
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (encrypted.empty() || !std::filesystem::create_directories(folder, error)) return {};
    for (int i = 0; i < files; ++i) {
        std::ofstream out(folder / ("letter" + std::to_string(i) + ".txt"), std::ios::binary);
        if (!out.write(encrypted.data(), static_cast<std::streamsize>(encrypted.size()))) return {};
    }
    return made[files] = folder.string();
}

// How many files of the folder have the plain fixture's size.
int PlainFilesIn(const std::string& folder)
{
    static const std::size_t plainSize = ReadAll(VM_TEST_DATA_DIR "/encrypted/letter.plain.txt").size();
    std::vector<VmFolderEntry> entries;
    if (!VmListFolder(folder, entries)) return -1;
    int plain = 0;
    for (const VmFolderEntry& entry : entries) plain += entry.kind == VmEntryKind::File && entry.size == plainSize;
    return plain;
}

bool IsEmptyFolder(const std::string& folder)
{
    std::vector<VmFolderEntry> entries;
    return VmListFolder(folder, entries) && entries.empty();
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The processor time of the whole process so far (every thread's, the
// kernel's work for it included), in seconds.
double ProcessorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void DecryptToFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const std::string root = vmbench::BenchPath(state, kFolderName);
    if (root.empty()) return;
    const std::string source = SourceFolder(root, files);
    const std::string target = root + "/target";
    std::error_code error;
    std::filesystem::remove_all(target, error);
    if (source.empty() || !std::filesystem::create_directories(target, error)) {
        state.SkipWithError("cannot make the folders");
        return;
    }
    const std::string copy = VmJoinPath(target, VmFileNameOf(source));
    const std::vector<VmFileOperationItem> items{{source, true}};
    double jobTime = 0;
    double closeTime = 0;
    double processorTime = 0;
    for (auto _ : state) {
        SilentSeam seam;
        CVaultionproMobileDoc document(App());
        document.SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);
        CVmFileOperation operation(document, target, false, false, false);
        VmFileOperationResult result;
        CVmFileJob job(nullptr);

        const double jobProcessor = ProcessorSeconds();
        const Clock::time_point started = Clock::now();
        job.Run([&](CVmFileJob& running) {
            result = operation.Run(items, running, [](const VmRowState&) {});
            return S_OK;
        });
        const Clock::time_point decrypted = Clock::now();
        processorTime += ProcessorSeconds() - jobProcessor;
        // Looked at outside the timing: every copy made and decrypted.
        const bool done = job.GetFailures().empty() && result.failedFiles.empty() && !result.driveRefused &&
                          result.targetInsideSource.empty() && PlainFilesIn(copy) == files;
        const double closeProcessor = ProcessorSeconds();
        const Clock::time_point closing = Clock::now();
        const bool closed = document.CanCloseFrame(nullptr);
        const Clock::time_point ended = Clock::now();
        processorTime += ProcessorSeconds() - closeProcessor;

        jobTime += Seconds(started, decrypted);
        closeTime += Seconds(closing, ended);
        state.SetIterationTime(Seconds(started, decrypted) + Seconds(closing, ended));
        if (!done || !closed || seam.shown != 0 || !IsEmptyFolder(target)) {
            state.SkipWithError(!done ? "the copies were not all made and decrypted"
                                      : "the close showed something or left something behind");
            std::filesystem::remove_all(copy, error);
            break;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    if (runs == 0) return;
    const double perFile = (jobTime + closeTime) / runs / files;
    const double processorPerFile = processorTime / runs / files;
    state.counters["job_s"] = jobTime / runs;
    state.counters["close_s"] = closeTime / runs;
    state.counters["ms_per_file"] = perFile * 1e3;
    state.counters["cpu_ms_per_file"] = processorPerFile * 1e3;
    // Both folders in one program: the figures the larger one must keep
    // near 1.
    static double smallPerFile = 0;
    static double smallProcessorPerFile = 0;
    if (files == kSmallFolder) {
        smallPerFile = perFile;
        smallProcessorPerFile = processorPerFile;
    } else if (smallPerFile > 0 && smallProcessorPerFile > 0) {
        state.counters["per_file_vs_1000"] = perFile / smallPerFile;
        state.counters["cpu_per_file_vs_1000"] = processorPerFile / smallProcessorPerFile;
    }
}

// A run of the larger folder takes a while, and its copies are many files
// already: fewer iterations there.
BENCHMARK(DecryptToFolder)
    ->ArgName("files")
    ->Arg(kSmallFolder)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(DecryptToFolder)
    ->ArgName("files")
    ->Arg(kLargeFolder)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    vmplat::SetSectorSizeOverride(512);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(vmbench::BenchFolder() / kFolderName, error);
    return 0;
}
