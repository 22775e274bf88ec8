// What listing a device folder costs: a folder of 10,000 files, half plain
// and half copies of one encrypted file, beside a bare directory listing of
// the same folder (names only) as the yardstick. One run gives:
// - BareListing: the yardstick;
// - SequentialStates: every state read by the logged-in manager one after
//   the other, as the user-interface thread once did after each listing;
// - FileList: the file list in a window shown offscreen, its listing started
//   from the event loop; counters first_paint_ms (the model filled and the
//   view painted once), all_states_ms (until every state is in) and
//   longest_block_ms (the longest gap a 1 ms timer saw in the event loop
//   meanwhile, the listing itself included), each over listings after a
//   first one; cold_first_paint_ms and cold_longest_block_ms of the
//   program's very first listing.
// The state readers use the cores the process may use: run it under
// taskset to see a smaller machine.
//
// The folder lives in the bench folder (BenchFolder.h; a folder in memory
// does for a listing); the encrypted file is the test fixture, made on
// 512-byte sectors, which the run forces.
#include "AppBenchSupport.h"
#include "EngineBenchSupport.h"

#include "VaultionproMobile/list/ShellListCtrl.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vmbench::App;
using vmbench::ReadAll;

constexpr int kFiles = 10000;
const std::string kFolder = (vmbench::BenchFolder() / "vm-file-list-bench").string();

bool MakeFolder()
{
    std::error_code error;
    std::filesystem::remove_all(kFolder, error);
    if (!std::filesystem::create_directories(kFolder, error)) return false;
    const std::vector<char> encrypted = ReadAll(VM_TEST_DATA_DIR "/encrypted/letter.txt");
    const std::vector<char> plain = ReadAll(VM_TEST_DATA_DIR "/encrypted/letter.plain.txt");
    if (encrypted.empty() || plain.empty()) return false;
    for (int i = 0; i < kFiles; ++i) {
        const bool isEncrypted = i % 2 == 0;
        const std::vector<char>& bytes = isEncrypted ? encrypted : plain;
        std::ofstream(kFolder + "/file" + std::to_string(i) + (isEncrypted ? ".txt" : ".doc"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return true;
}

void BareListing(benchmark::State& state)
{
    for (auto _ : state) {
        int count = 0;
        DIR* dir = ::opendir(kFolder.c_str());
        while (const dirent* entry = dir ? ::readdir(dir) : nullptr) count += entry->d_name[0] != '.';
        if (dir) ::closedir(dir);
        if (count != kFiles) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
}

void SequentialStates(benchmark::State& state)
{
    std::vector<std::wstring> paths;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder))
        paths.push_back(vmplat::Utf8ToWide(entry.path().string()));
    for (auto _ : state) {
        int encrypted = 0;
        for (const std::wstring& path : paths) {
            VaultionType fileState = 0;
            VaultionType access = 0;
            App().GetVaultionManager()->GetFileVaultionState(path, fileState, access);
            encrypted += access == VAULTION_TYPE_MOBILE;
        }
        if (encrypted != kFiles / 2) state.SkipWithError("states not read");
    }
}

// What one listing of the folder cost.
struct ListingFigures {
    double firstPaint = 0;
    double allStates = 0;
    double longestBlock = 0;
    bool ok = false;
};

ListingFigures ListOnce(CShellListCtrl& list)
{
    ListingFigures figures;
    QElapsedTimer clock;
    double lastTick = 0;
    double started = 0;
    bool listed = false;
    QEventLoop loop;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        figures.longestBlock = std::max(figures.longestBlock, now - lastTick);
        lastTick = now;
        if (listed && !list.IsReadingStates()) {
            figures.allStates = now - started;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        started = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        figures.ok = list.BrowseTo(kFolder) && list.GetModel()->rowCount() == kFiles;
        list.viewport()->repaint();
        figures.firstPaint = static_cast<double>(clock.nsecsElapsed()) / 1e6 - started;
        listed = true;
    });
    clock.start();
    probe.start();
    loop.exec();
    // file0.txt, a row the rows in view hold, is encrypted for the mobile
    // key; every row has its state.
    const QModelIndex letters =
        list.GetModel()->index(list.GetModel()->FindRow("file0.txt"), CShellListModel::EncryptionColumn);
    figures.ok = figures.ok && letters.data().toString() == QStringLiteral("M");
    for (int row = 0; row < list.GetModel()->rowCount(); ++row)
        figures.ok = figures.ok && list.GetModel()->HasState(row);
    return figures;
}

void FileList(benchmark::State& state)
{
    CShellListCtrl list(App());
    list.resize(960, 640);
    list.show();
    // The program's first listing, whatever its size, also loads the type
    // database and icons, and each list makes its reader threads at its
    // first listing: reported apart (cold_*), and kept out of the rest.
    static bool first = true;
    static ListingFigures cold;
    const ListingFigures warmUp = ListOnce(list);
    if (first) cold = warmUp;
    first = false;
    if (!warmUp.ok) state.SkipWithError("not listed");
    ListingFigures sum;
    for (auto _ : state) {
        const ListingFigures figures = ListOnce(list);
        if (!figures.ok) state.SkipWithError("states not read");
        sum.firstPaint += figures.firstPaint;
        sum.allStates += figures.allStates;
        sum.longestBlock = std::max(sum.longestBlock, figures.longestBlock);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["first_paint_ms"] = sum.firstPaint / runs;
    state.counters["all_states_ms"] = sum.allStates / runs;
    state.counters["longest_block_ms"] = sum.longestBlock;
    state.counters["cold_first_paint_ms"] = cold.firstPaint;
    state.counters["cold_longest_block_ms"] = cold.longestBlock;
}

BENCHMARK(BareListing)->Unit(benchmark::kMillisecond);
BENCHMARK(SequentialStates)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FileList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    vmplat::SetSectorSizeOverride(512);
    if (!MakeFolder()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(kFolder, error);
    return 0;
}
