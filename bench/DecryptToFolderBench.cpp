// What "Decrypt to" costs per copy, as the program runs it, for 1,000 copies
// and for 8,000: what the program does for each copy must not grow with the
// copies made before, so the cost per copy of the larger run stays near the
// smaller one's. Two benchmarks, each iteration on a document of its own:
// - DecryptToFolder: the file operation over one folder item into a target
//   folder, as a file job: the worker copies the folder into a new folder
//   there, then decrypts each copy where it lies (a key unwrap each, as
//   always), the document hearing of each change of the program's own; then
//   the close that deletes every copy without asking (kCloseDeleteCopies
//   alone: no offer to encrypt, no scan, no question). The time is the two
//   together; counters job_s and close_s, ms_per_file (both over the
//   files), cpu_ms_per_file (the processor time of every thread over the
//   files: the program's own work without the waits for the disk, which
//   vary with whatever else the disk does) and, for the larger folder run
//   after the smaller in the same program, per_file_vs_1000 and
//   cpu_per_file_vs_1000: its figures per file over the smaller one's.
// - DecryptToCopiedFolder: single files, each its own item of one file
//   operation, decrypted with "Decrypt to" into a folder the program copied
//   onto the same device before (untimed), so each copy is one of that
//   folder's and, on its source's device, offered for encryption at close;
//   then the close that offers them, answered "Yes for all" at the first
//   question, encrypts each copy again and deletes the folder with them
//   (kCloseChecks, kCloseOfferDecrypted and kCloseDeleteCopies). Counters
//   decrypt_to_s and close_s, and for each of the two apart the cost per
//   copy, wall (decrypt_to_ms_per_copy, close_ms_per_copy) and processor
//   (decrypt_to_cpu_ms_per_copy, close_cpu_ms_per_copy), with the same
//   figures of the larger run over the smaller's (..._vs_1000).
// - TemporaryCopies: the temporary copies the list's Open makes, each of
//   one of the files as the open road decrypts it (a file job each), into
//   one folder; then the close that deletes every copy without asking,
//   reading each copy's identity and its file system's again to tell that
//   it is still the one the program wrote. Counters open_s and close_s, and
//   per copy open_ms_per_copy, close_ms_per_temp_copy and their processor
//   figures, with the larger run's over the smaller's (..._vs_1000).
// Nothing else may be shown: a message or a report (a failure, a copy kept)
// fails the run, and so does a copy not decrypted or left behind. The jobs
// run without a progress display.
//
// The source folders, copies of the encrypted fixture (made on 512-byte
// sectors, which the run forces), are made once each, in the bench folder
// (BenchFolder.h), which must lie on a disk: each decryption and encryption
// makes its journal durable.
#include "AppBenchSupport.h"
#include "BenchFolder.h"

#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/document/VmFileOperation.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmUserAction.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "platform/Volume.h"

#include <QAbstractButton>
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
// answered OK, a dialog rejected, a menu dismissed. With `yesForAll`, the
// close's question whether to encrypt a file again is answered "Yes for all"
// instead, and counted apart.
class SilentSeam : public CVmDialogSeam {
public:
    explicit SilentSeam(bool yesForAll = false) : m_yesForAll(yesForAll), m_previous(CVmDialogSeam::Install(this)) {}
    ~SilentSeam() override { CVmDialogSeam::Install(m_previous); }
    SilentSeam(const SilentSeam&) = delete;
    SilentSeam& operator=(const SilentSeam&) = delete;

    int ShowMessage(QWidget*, const VmMessage&) override
    {
        ++shown;
        return IDOK;
    }
    int RunModal(QDialog& dialog) override
    {
        auto* yes = dialog.findChild<QAbstractButton*>(QString::number(IDS_YES_FOR_ALL));
        if (m_yesForAll && yes != nullptr) {
            ++asked;
            yes->click();
            return dialog.result();
        }
        ++shown;
        return QDialog::Rejected;
    }
    QAction* RunMenu(QMenu&, const QPoint&) override
    {
        ++shown;
        return nullptr;
    }

    int shown = 0;
    int asked = 0;

private:
    bool m_yesForAll;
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

// What one step of the runs cost, wall and processor, summed over the
// iterations.
struct Spent {
    double wall = 0;
    double processor = 0;
};

// Runs the step and adds what it cost to `spent`; returns the step's result,
// and its wall seconds in `wall`.
template <class Step>
bool Measured(Spent& spent, double& wall, Step step)
{
    const double processor = ProcessorSeconds();
    const Clock::time_point started = Clock::now();
    const bool result = step();
    wall = Seconds(started, Clock::now());
    spent.wall += wall;
    spent.processor += ProcessorSeconds() - processor;
    return result;
}

// Sets the counter to the seconds per item, in milliseconds, and for the
// larger count, run after the smaller in the same program, `ratio` to its
// figure over the smaller count's.
void SetPerItem(benchmark::State& state, const std::string& counter, const std::string& ratio, double seconds,
                int items)
{
    static std::map<std::string, double> smaller;
    const double perItem = seconds / items;
    state.counters[counter] = perItem * 1e3;
    if (items == kSmallFolder) {
        smaller[counter] = perItem;
    } else if (const auto found = smaller.find(counter); found != smaller.end() && found->second > 0) {
        state.counters[ratio] = perItem / found->second;
    }
}

// "Decrypt to" of the items into the target, one file operation as a file
// job, as the program runs it; whether it went without a failure.
bool DecryptTo(CVaultionproMobileDoc& document, const std::string& target,
               const std::vector<VmFileOperationItem>& items)
{
    CVmFileOperation operation(document, target, false, false, false);
    VmFileOperationResult result;
    CVmUserAction action(nullptr);
    CVmFileJob job(action);
    job.Run([&](CVmFileJob& running) {
        result = operation.Run(items, running, [](const VmRowState&) {});
        return S_OK;
    });
    return job.GetFailures().empty() && result.failedFiles.empty() && !result.driveRefused &&
           result.targetInsideSource.empty();
}

// An empty target folder below the bench folder; false when it cannot be
// made.
bool MakeEmptyTarget(const std::string& target)
{
    std::error_code error;
    std::filesystem::remove_all(target, error);
    return std::filesystem::create_directories(target, error);
}

void DecryptToFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const std::string root = vmbench::BenchPath(state, kFolderName);
    if (root.empty()) return;
    const std::string source = SourceFolder(root, files);
    const std::string target = root + "/target";
    if (source.empty() || !MakeEmptyTarget(target)) {
        state.SkipWithError("cannot make the folders");
        return;
    }
    const std::string copy = VmJoinPath(target, VmFileNameOf(source));
    const std::vector<VmFileOperationItem> items{{source, true}};
    Spent job;
    Spent close;
    for (auto _ : state) {
        SilentSeam seam;
        CVaultionproMobileDoc document(App());
        document.SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);

        double jobWall = 0;
        double closeWall = 0;
        const bool copied = Measured(job, jobWall, [&] { return DecryptTo(document, target, items); });
        // Looked at outside the timing: every copy made and decrypted.
        const bool done = copied && PlainFilesIn(copy) == files;
        const bool closed = Measured(close, closeWall, [&] { return document.CanCloseFrame(nullptr); });
        state.SetIterationTime(jobWall + closeWall);
        if (!done || !closed || seam.shown != 0 || !IsEmptyFolder(target)) {
            state.SkipWithError(!done ? "the copies were not all made and decrypted"
                                      : "the close showed something or left something behind");
            std::error_code error;
            std::filesystem::remove_all(copy, error);
            break;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    if (runs == 0) return;
    state.counters["job_s"] = job.wall / runs;
    state.counters["close_s"] = close.wall / runs;
    // Both folders in one program: the figures the larger one must keep
    // near 1.
    SetPerItem(state, "ms_per_file", "per_file_vs_1000", (job.wall + close.wall) / runs, files);
    SetPerItem(state, "cpu_ms_per_file", "cpu_per_file_vs_1000", (job.processor + close.processor) / runs, files);
}

void DecryptToCopiedFolder(benchmark::State& state)
{
    const int copies = static_cast<int>(state.range(0));
    const std::string root = vmbench::BenchPath(state, kFolderName);
    if (root.empty()) return;
    const std::string source = SourceFolder(root, copies);
    // The folder copied first: an encrypted folder holds nothing the copies
    // need, so an empty one does.
    const std::string empty = root + "/source/empty";
    const std::string target = root + "/target";
    std::error_code error;
    std::filesystem::create_directories(empty, error);
    if (source.empty() || error || !MakeEmptyTarget(target)) {
        state.SkipWithError("cannot make the folders");
        return;
    }
    const std::string folder = VmJoinPath(target, "empty");
    std::vector<VmFileOperationItem> files;
    for (int i = 0; i < copies; ++i) files.push_back({source + "/letter" + std::to_string(i) + ".txt", false});
    Spent decryption;
    Spent close;
    for (auto _ : state) {
        SilentSeam seam(true);
        CVaultionproMobileDoc document(App());
        document.SetCloseFlags(CVaultionproMobileDoc::kCloseChecks | CVaultionproMobileDoc::kCloseOfferDecrypted |
                               CVaultionproMobileDoc::kCloseDeleteCopies);
        if (!DecryptTo(document, target, {{empty, true}}) || !IsEmptyFolder(folder)) {
            state.SkipWithError("cannot copy the folder the copies go into");
            break;
        }

        double decryptWall = 0;
        double closeWall = 0;
        const bool decrypted = Measured(decryption, decryptWall, [&] { return DecryptTo(document, folder, files); });
        // Looked at outside the timing: every copy made and decrypted.
        const bool done = decrypted && PlainFilesIn(folder) == copies;
        const bool closed = Measured(close, closeWall, [&] { return document.CanCloseFrame(nullptr); });
        state.SetIterationTime(decryptWall + closeWall);
        if (!done || !closed || seam.shown != 0 || seam.asked != 1 || !IsEmptyFolder(target)) {
            state.SkipWithError(!done ? "the copies were not all made and decrypted"
                                      : "the close asked otherwise, showed something or left something behind");
            std::filesystem::remove_all(folder, error);
            break;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    if (runs == 0) return;
    state.counters["decrypt_to_s"] = decryption.wall / runs;
    state.counters["close_s"] = close.wall / runs;
    SetPerItem(state, "decrypt_to_ms_per_copy", "decrypt_to_per_copy_vs_1000", decryption.wall / runs, copies);
    SetPerItem(state, "close_ms_per_copy", "close_per_copy_vs_1000", close.wall / runs, copies);
    SetPerItem(state, "decrypt_to_cpu_ms_per_copy", "decrypt_to_cpu_per_copy_vs_1000", decryption.processor / runs,
               copies);
    SetPerItem(state, "close_cpu_ms_per_copy", "close_cpu_per_copy_vs_1000", close.processor / runs, copies);
}

void TemporaryCopies(benchmark::State& state)
{
    const int copies = static_cast<int>(state.range(0));
    const std::string root = vmbench::BenchPath(state, kFolderName);
    if (root.empty()) return;
    const std::string source = SourceFolder(root, copies);
    const std::string target = root + "/target";
    if (source.empty() || !MakeEmptyTarget(target)) {
        state.SkipWithError("cannot make the folders");
        return;
    }
    Spent opening;
    Spent close;
    for (auto _ : state) {
        SilentSeam seam;
        CVaultionproMobileDoc document(App());
        document.SetCloseFlags(CVaultionproMobileDoc::kCloseDeleteCopies);

        double openWall = 0;
        double closeWall = 0;
        const bool opened = Measured(opening, openWall, [&] {
            CVmUserAction action(nullptr);
            bool made = true;
            for (int i = 0; i < copies; ++i) {
                const std::string name = "letter" + std::to_string(i) + ".txt";
                CVmFileJob job(action);
                job.Run([&](CVmFileJob&) {
                    made = document.DecryptFile(
                               document.GetManager(), source + "/" + name, target + "/" + name,
                               CVaultionproMobileDoc::kModeOtherDrive | CVaultionproMobileDoc::kModeTemporaryCopy) &&
                           made;
                    return S_OK;
                });
            }
            return made;
        });
        // Looked at outside the timing: every copy made and decrypted.
        const bool done = opened && PlainFilesIn(target) == copies;
        const bool closed = Measured(close, closeWall, [&] { return document.CanCloseFrame(nullptr); });
        state.SetIterationTime(openWall + closeWall);
        if (!done || !closed || seam.shown != 0 || !IsEmptyFolder(target)) {
            state.SkipWithError(!done ? "the copies were not all made and decrypted"
                                      : "the close showed something or left something behind");
            MakeEmptyTarget(target);
            break;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    if (runs == 0) return;
    state.counters["open_s"] = opening.wall / runs;
    state.counters["close_s"] = close.wall / runs;
    SetPerItem(state, "open_ms_per_copy", "open_per_copy_vs_1000", opening.wall / runs, copies);
    SetPerItem(state, "close_ms_per_temp_copy", "close_per_temp_copy_vs_1000", close.wall / runs, copies);
    SetPerItem(state, "open_cpu_ms_per_copy", "open_cpu_per_copy_vs_1000", opening.processor / runs, copies);
    SetPerItem(state, "close_cpu_ms_per_temp_copy", "close_cpu_per_temp_copy_vs_1000", close.processor / runs, copies);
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
BENCHMARK(DecryptToCopiedFolder)
    ->ArgName("copies")
    ->Arg(kSmallFolder)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(DecryptToCopiedFolder)
    ->ArgName("copies")
    ->Arg(kLargeFolder)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(TemporaryCopies)
    ->ArgName("copies")
    ->Arg(kSmallFolder)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(TemporaryCopies)
    ->ArgName("copies")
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
