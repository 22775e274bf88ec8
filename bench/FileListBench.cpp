// What listing a device folder costs: a folder of 10,000 files, half plain
// and half copies of one encrypted file, listed through the file list (its
// model filled and every file's encryption state read from a logged-in
// manager), beside a bare directory listing of the same folder (names only)
// as the yardstick. One run gives both figures.
//
// The folder lives in the bench folder (BenchFolder.h; a folder in memory
// does for a listing); the encrypted file is the test fixture, made on
// 512-byte sectors, which the run forces.
#include "EngineBenchSupport.h"

#include "VaultionproMobile/ShellListCtrl.h"
#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "encryption/PvMobileAutoVaultionManager.h"
#include "platform/Volume.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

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

void FileListWithStates(benchmark::State& state)
{
    static BenchAppState app;
    CShellListCtrl list;
    for (auto _ : state) {
        if (!list.BrowseTo(kFolder) || list.GetModel()->rowCount() != kFiles) state.SkipWithError("not listed");
        // file0.txt, the first row, is encrypted for the mobile key.
        const QModelIndex letters = list.GetModel()->index(0, CShellListModel::EncryptionColumn);
        if (letters.data().toString() != QStringLiteral("M")) state.SkipWithError("states not read");
    }
}

BENCHMARK(BareListing)->Unit(benchmark::kMillisecond);
BENCHMARK(FileListWithStates)->Unit(benchmark::kMillisecond);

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
