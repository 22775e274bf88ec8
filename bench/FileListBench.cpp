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
//   meanwhile, the listing itself included).
// The state readers use the cores the process may use: run it under
// taskset to see a smaller machine.
//
// The folder lives in the bench folder (BenchFolder.h; a folder in memory
// does for a listing); the encrypted file is the test fixture, made on
// 512-byte sectors, which the run forces.
#include "EngineBenchSupport.h"

#include "VaultionproMobile/ShellListCtrl.h"
#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "encryption/PvMobileAutoVaultionManager.h"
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
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
const std::string kFolder = (vmbench::BenchFolder() / "vm-file-list-bench").string();

// The application's state with the logged-in local manager.
class BenchAppState : public CVaultionproMobileAppState {
public:
    BenchAppState()
    {
        auto* manager = new CPvMobileAutoVaultionManager;
        if (FAILED(manager->Initialize()) || FAILED(manager->SetPassword("Fixture p\xE4ssword 1", 2048))) std::abort();
        m_manager = manager;
    }
    ~BenchAppState() override
    {
        m_manager->Uninitialize();
        delete m_manager;
    }
    HRESULT EnsureMainEncryptionType(bool) override { return S_OK; }
    HRESULT PasswordLogin(std::string_view) override { return E_NOTIMPL; }
};

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

BenchAppState& App()
{
    static BenchAppState app;
    return app;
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

void FileList(benchmark::State& state)
{
    CShellListCtrl list(App());
    list.resize(960, 640);
    list.show();
    double firstPaint = 0;
    double allStates = 0;
    double longestBlock = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        double lastTick = 0;
        double started = 0;
        bool listed = false;
        QEventLoop loop;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            longestBlock = std::max(longestBlock, now - lastTick);
            lastTick = now;
            if (listed && !list.IsReadingStates()) {
                allStates += now - started;
                loop.quit();
            }
        });
        QTimer::singleShot(0, [&] {
            started = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (!list.BrowseTo(kFolder) || list.GetModel()->rowCount() != kFiles) state.SkipWithError("not listed");
            list.viewport()->repaint();
            firstPaint += static_cast<double>(clock.nsecsElapsed()) / 1e6 - started;
            listed = true;
        });
        clock.start();
        probe.start();
        loop.exec();
        // file0.txt, a row the rows in view hold, is encrypted for the mobile
        // key.
        const QModelIndex letters =
            list.GetModel()->index(list.GetModel()->FindRow("file0.txt"), CShellListModel::EncryptionColumn);
        if (letters.data().toString() != QStringLiteral("M")) state.SkipWithError("states not read");
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["first_paint_ms"] = firstPaint / runs;
    state.counters["all_states_ms"] = allStates / runs;
    state.counters["longest_block_ms"] = longestBlock;
}

BENCHMARK(BareListing)->Unit(benchmark::kMillisecond);
BENCHMARK(SequentialStates)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FileList)->Unit(benchmark::kMillisecond)->UseRealTime();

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
