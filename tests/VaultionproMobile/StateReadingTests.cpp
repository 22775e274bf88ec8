// covers the file list's states read by worker threads: rows in any order
// and sorted while states arrive, a navigation and a job during a reading,
// the whole row a job leaves behind, and the reader's hand-over of many
// states in slices, also when a new reading starts in the middle of one.
#include "FileListTestSupport.h"

#include "VaultionproMobile/files/VmAccessQuery.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmParallelAccess.h"
#include "VaultionproMobile/list/ShellListFormat.h"
#include "VaultionproMobile/list/VMHeaderCtrl.h"
#include "VaultionproMobile/list/VmStateReader.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "encryption/engine/VmFileStateQuery.h"
#include "encryption/manager/PvMobileVaultionManager.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// Holds every worker before it reads a file until the gate opens.
class ReadGate {
public:
    // Installs a hook each worker calls before reading. The hook counts the worker as held, wakes
    // any waiter and blocks until Open. The setter is static, so a second gate replaces the first
    // one's hook.
    ReadGate()
    {
        CVmStateReader::SetReadHookForTest([this](const std::string&) {
            std::unique_lock<std::mutex> lock(m_lock);
            ++m_held;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        });
    }
    // Opening first releases any workers still held. Removing the hook while they wait would leave
    // them blocked for good.
    ~ReadGate()
    {
        Open();
        CVmStateReader::SetReadHookForTest(nullptr);
    }
    // The event loop runs meanwhile: it wakes the workers.
    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Each 1 ms timeout drops the lock while events are processed, so workers can take it and
        // reach the hook.
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_held > 0; })) {
            lock.unlock();
            QCoreApplication::processEvents();
            lock.lock();
        }
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Never reset: it counts every hold since the gate was made.
    int m_held = 0;
    bool m_open = false;
};

class StateReading : public FileListTest {
protected:
    // What the row shows now, without waiting for the states.
    QString Now(const std::string& name, int column)
    {
        return List().GetModel()->index(Row(name), column).data().toString();
    }
    // For example, i = 3 gives "f13.txt" and i = 299 gives "f309.txt".
    static std::string Name(int i) { return "f" + std::to_string(10 + i) + ".txt"; }
    // Even files are encrypted for the user, odd ones plain.
    void PutMixed(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 0) PutEncrypted(Device(Name(i)));
            else WriteText(Device(Name(i)), "plain " + std::to_string(i));
        }
    }
};

TEST_F(StateReading, StatesLandOnTheirRowsWhateverTheOrderAndTheSortSettles)
{
    constexpr int kFiles = 40;
    PutMixed(kFiles);
    OpenMainWindow();
    for (Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        // Sorted by the Encryption column while nothing has arrived yet.
        ReadGate gate;
        ASSERT_TRUE(List().BrowseTo(Device()));
        gate.WaitUntilHeld();
        // The sort is set while every worker is held, so all Encryption cells are still empty when
        // the rows are sorted.
        List().GetHeader()->setSortIndicator(Column::EncryptionColumn, order);
        for (int i = 0; i < kFiles; ++i) EXPECT_EQ(Now(Name(i), Column::EncryptionColumn), QString()) << Name(i);
        gate.Open();
        WaitForStates();
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(Cell(Name(i), Column::EncryptionColumn), i % 2 == 0 ? QStringLiteral("M") : QString()) << Name(i);
        // The rows stand in the column's order now that every state is in.
        for (int row = 1; row < kFiles; ++row) {
            // Adjacent rows are compared. Ascending puts the empty cells above the "M" cells, and
            // descending the reverse.
            const QString above = List().GetModel()->index(row - 1, Column::EncryptionColumn).data().toString();
            const QString below = List().GetModel()->index(row, Column::EncryptionColumn).data().toString();
            EXPECT_TRUE(order == Qt::AscendingOrder ? above <= below : above >= below) << row;
        }
    }
}

TEST_F(StateReading, ANavigationDuringAReadingShowsNoStateOfTheOldFolder)
{
    // The same names in both folders: encrypted on the device, plain
    // elsewhere.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        PutEncrypted(Device(name));
        WriteText(Elsewhere(name), "plain");
    }
    OpenMainWindow();
    ReadGate gate;
    ASSERT_TRUE(List().BrowseTo(Device()));
    gate.WaitUntilHeld();
    // The navigation happens while the workers are held on the device folder, so their states
    // arrive after the list already shows the other folder.
    View().NavigateTo(Elsewhere());
    gate.Open();
    WaitForStates();
    EXPECT_EQ(List().GetCurrentFolder(), Elsewhere());
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_EQ(Cell(name, Column::EncryptionColumn), QString()) << name;
        EXPECT_EQ(Cell(name, Column::StatusColumn), QString()) << name;
        // HasState being true shows the new folder's reading has finished. Its empty cells are
        // therefore plain states, not states still missing.
        EXPECT_TRUE(List().GetModel()->HasState(Row(name))) << name;
    }
}

TEST_F(StateReading, AJobDuringAReadingWaitsForNothingAndItsRowsEndWithItsStates)
{
    constexpr int kFiles = 12;
    PutMixed(kFiles);
    OpenMainWindow();
    ReadGate gate;
    ASSERT_TRUE(List().BrowseTo(Device()));
    gate.WaitUntilHeld();
    // The workers stay held: the job runs and ends all the same.
    Select({Name(1), Name(3)});
    // Runs while every worker is held. The checks that follow show the job fills its own rows and
    // leaves the others, such as Name(5), without a state.
    View().OnCommand(ID_ENCRYPT);
    EXPECT_EQ(AccessOf(Device(Name(1))), VAULTION_TYPE_MOBILE);
    EXPECT_EQ(Now(Name(1), Column::EncryptionColumn), QStringLiteral("M"));
    EXPECT_EQ(Now(Name(3), Column::StatusColumn), QStringLiteral("Encrypted"));
    EXPECT_FALSE(List().GetModel()->HasState(Row(Name(5))));
    gate.Open();
    WaitForStates();
    for (int i = 0; i < kFiles; ++i) {
        // The expected set is the even files plus Name(1) and Name(3), which the job encrypted;
        // the other odd files stay plain.
        const bool encrypted = i % 2 == 0 || i == 1 || i == 3;
        EXPECT_EQ(Cell(Name(i), Column::EncryptionColumn), encrypted ? QStringLiteral("M") : QString()) << Name(i);
    }
}

TEST_F(StateReading, AJobRefreshesItsRowsSizeAndDateToo)
{
    WriteFile(Device("grows.txt"), Bytes(3800, 'x'));
    // A date the encryption cannot keep by chance.
    const utimbuf old{978307200, 978307200};
    // The old date is set after writing, so the encryption's own write is what must change it.
    ASSERT_EQ(::utime(Device("grows.txt").c_str(), &old), 0);
    OpenMainWindow();
    const QString sizeBefore = Cell("grows.txt", Column::SizeColumn);
    const QString dateBefore = Cell("grows.txt", Column::ModifiedColumn);

    Select({"grows.txt"});
    View().OnCommand(ID_ENCRYPT);
    struct stat info {};
    ASSERT_EQ(::stat(Device("grows.txt").c_str(), &info), 0);
    // Guards the premise that encryption changes the size; otherwise the size check below proves
    // nothing.
    ASSERT_NE(VmFormatSizeKb(static_cast<std::uint64_t>(info.st_size)), sizeBefore);
    EXPECT_EQ(Cell("grows.txt", Column::SizeColumn), VmFormatSizeKb(static_cast<std::uint64_t>(info.st_size)));
    EXPECT_EQ(Cell("grows.txt", Column::ModifiedColumn), VmFormatModified(info.st_mtime));
    EXPECT_EQ(Cell("grows.txt", Column::EncryptionColumn), QStringLiteral("M"));
    // The date is compared only when the encryption did not keep the old time. Either way the cell
    // must match the file on disk.
    if (info.st_mtime != old.modtime) {
        EXPECT_NE(Cell("grows.txt", Column::ModifiedColumn), dateBefore);
    }
}

TEST_F(StateReading, TheCloseTimeScansReadAccessSideBySideAsTheManagerDoes)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i) {
        const std::string path = Device(Name(i));
        if (i % 3 == 0) PutEncrypted(path);
        else if (i % 3 == 1) PutForeign(path, PlainFixture());
        else WriteText(path, "plain");
        paths.push_back(path);
    }
    // A path that does not exist is included, so the parallel and serial reads are also compared
    // for a missing file.
    paths.push_back(Device("vanished.txt"));
    CPvMobileVaultionManager* manager = App().GetVaultionManager();
    // Each result is checked against VmReadAccess for the same path. For example, i = 0 (i % 3 ==
    // 0) is encrypted and gives VAULTION_TYPE_MOBILE, and i = 2 is plain and gives
    // VAULTION_TYPE_NONE.
    const std::vector<VaultionType> access = VmReadAccessInParallel(manager, paths);
    ASSERT_EQ(access.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(access[i], VmReadAccess(manager, paths[i])) << paths[i];
    EXPECT_EQ(access[0], VAULTION_TYPE_MOBILE);
    EXPECT_EQ(access[2], VAULTION_TYPE_NONE);
    // Without a manager, each path gets 0 and the length still matches paths.
    EXPECT_EQ(VmReadAccessInParallel(nullptr, paths), std::vector<VaultionType>(paths.size(), 0));
}

// What a reader hands the list, counted per path.
struct Received {
    // Counts hand-overs per path, so a state delivered twice shows as 2. access keeps the last
    // answer for each path.
    std::map<std::string, int> states;
    std::map<std::string, VaultionType> access;
    int done = 0;

    void Take(const std::vector<VmRowState>& read)
    {
        for (const VmRowState& state : read) {
            ++states[state.path];
            access[state.path] = state.userAccess;
        }
    }
};

TEST_F(StateReading, AReadingOfManyBatchesHandsOverEveryStateOnceThenEndsOnce)
{
    // More files than a batch, a chunk and a slice take.
    constexpr int kFiles = 300;
    PutMixed(kFiles);
    std::vector<std::string> names;
    // The names are passed in reverse, so the check does not depend on the order of the listing.
    for (int i = kFiles - 1; i >= 0; --i) names.push_back(Name(i));
    CVmStateReader reader(3);
    Received received;
    QObject::connect(&reader, &CVmStateReader::StatesRead, [&](const auto& read) { received.Take(read); });
    QObject::connect(&reader, &CVmStateReader::ReadingDone, [&] { ++received.done; });
    reader.Start(App().GetVaultionManager()->CreateStateQuery(), Device(), names, false, 7);
    EXPECT_TRUE(reader.IsReading());
    while (received.done == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(reader.IsReading());
    ASSERT_EQ(received.states.size(), static_cast<std::size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = Device(Name(i));
        EXPECT_EQ(received.states[path], 1) << path;
        EXPECT_EQ(received.access[path], i % 2 == 0 ? VAULTION_TYPE_MOBILE : VAULTION_TYPE_NONE) << path;
    }
    // Nothing more arrives, and the reading ends once.
    QCoreApplication::processEvents();
    EXPECT_EQ(received.done, 1);
}

TEST_F(StateReading, AReadingStartedWhileStatesAreHandedOverTakesTheirPlace)
{
    constexpr int kFiles = 200;
    PutMixed(kFiles);
    for (int i = 0; i < 5; ++i) WriteText(Elsewhere(Name(i)), "plain");
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back(Name(i));
    CVmStateReader reader(4);
    Received received;
    int oldAfterRestart = 0;
    bool restarted = false;
    QObject::connect(&reader, &CVmStateReader::StatesRead, [&](const std::vector<VmRowState>& read) {
        // Counts device-folder states handed over after the restart; the bool adds 0 or 1.
        for (const VmRowState& state : read) oldAfterRestart += restarted && VmParentOf(state.path) == Device();
        received.Take(read);
        // Restarts only on the first hand-over.
        if (restarted) return;
        // From inside the hand-over, as a navigation does.
        restarted = true;
        // Start is called from inside the StatesRead handler, while the first reading is still
        // handing states over.
        reader.Start(App().GetVaultionManager()->CreateStateQuery(), Elsewhere(),
                     {Name(0), Name(1), Name(2), Name(3), Name(4)}, false);
    });
    QObject::connect(&reader, &CVmStateReader::ReadingDone, [&] { ++received.done; });
    reader.Start(App().GetVaultionManager()->CreateStateQuery(), Device(), names, false);
    while (received.done == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    // Exactly one ReadingDone arrives for the two Starts.
    EXPECT_EQ(received.done, 1);
    EXPECT_EQ(oldAfterRestart, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(received.states[Elsewhere(Name(i))], 1) << Name(i);
        EXPECT_EQ(received.access[Elsewhere(Name(i))], VAULTION_TYPE_NONE) << Name(i);
    }
}

}  // namespace
