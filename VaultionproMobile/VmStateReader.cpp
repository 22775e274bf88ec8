/*
 * Reads the file states of a list of paths on a pool of worker threads and delivers them in
 * batches on the object's own thread. Start publishes a shared Work, and each worker claims paths
 * from it through an atomic index. Cancel or a newer Start raises the generation; workers then
 * stop at their next path, and batches already queued are dropped on arrival. The last worker to
 * finish a Work posts the final batch, after which ReadingDone is emitted and m_reading is
 * cleared.
 */
#include "VaultionproMobile/VmStateReader.h"

#include "VaultionproMobile/VmParallelAccess.h"
#include "encryption/VmFileStateQuery.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A batch goes to the user-interface thread when it holds this many states
// or is this old, whichever comes first: the rows in view fill in at once,
// and ten thousand rows cost the event loop a few hundred short calls.
constexpr std::size_t kBatchSize = 64;
constexpr auto kBatchAge = std::chrono::milliseconds(15);

std::mutex g_hookLock;
std::function<void(const std::string&)> g_readHook;

void RunReadHook(const std::string& path)
{
    // The hook is copied under the lock and called outside it, so a test can replace it while
    // readers run.
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_readHook;
    }
    if (hook) hook(path);
}

}  // namespace

struct CVmStateReader::Work {
    // generation ties the work and its posts to one Start; next is the shared index that workers
    // take paths from, and workersDone counts the workers that have finished this Work.
    unsigned generation = 0;
    std::unique_ptr<CVmFileStateQuery> query;
    std::vector<std::string> paths;
    bool withTitles = false;
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> workersDone{0};
};

// Zero workers means one per usable core.
CVmStateReader::CVmStateReader(unsigned workers, QObject* parent)
    : QObject(parent), m_workerCount(workers != 0 ? workers : VmUsableCores())
{}

void CVmStateReader::SetReadHookForTest(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_readHook = std::move(hook);
}

CVmStateReader::~CVmStateReader()
{
    // Cancel makes running workers stop at their next path. request_stop and the notify wake the
    // idle ones, and clearing the jthreads joins them before the members are destroyed.
    Cancel();
    for (std::jthread& worker : m_workers) worker.request_stop();
    m_wake.notify_all();
    m_workers.clear();
}

void CVmStateReader::Start(std::unique_ptr<CVmFileStateQuery> query, std::vector<std::string> paths, bool withTitles)
{
    auto work = std::make_shared<Work>();
    // Any earlier Work's generation is now stale, so its workers stop and its queued posts are
    // dropped.
    work->generation = ++m_generation;
    work->query = std::move(query);
    work->paths = std::move(paths);
    work->withTitles = withTitles;
    m_reading = true;
    // With no paths or no query, a final empty post is still queued, so ReadingDone follows unless
    // a later Cancel or Start supersedes it.
    if (work->paths.empty() || !work->query) {
        Post(work->generation, {}, true);
        return;
    }
    // The threads are made at the first reading and kept.
    if (m_workers.empty()) {
        for (unsigned i = 0; i < m_workerCount; ++i)
            m_workers.emplace_back([this](std::stop_token stop) { RunWorker(stop); });
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Published under the lock that the workers' wait predicate reads.
        m_work = std::move(work);
    }
    m_wake.notify_all();
}

void CVmStateReader::Cancel()
{
    ++m_generation;
    m_reading = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_work.reset();
}

void CVmStateReader::RunWorker(std::stop_token stop)
{
    std::shared_ptr<Work> done;
    while (!stop.stop_requested()) {
        std::shared_ptr<Work> work;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // A worker wakes only for a Work it has not yet read, and keeping done stops it from
            // reading the same Work twice. The stop-token wait returns false on stop, which ends
            // the thread.
            if (!m_wake.wait(lock, stop, [&] { return m_work && m_work != done; })) return;
            work = m_work;
        }
        ReadShare(*work);
        done = std::move(work);
    }
}

void CVmStateReader::ReadShare(Work& work)
{
    // Each thread reads with a provider context of its own.
    const std::unique_ptr<CVmFileStateQuery> query = work.query->Copy();
    std::vector<VmRowState> batch;
    auto batchStart = std::chrono::steady_clock::now();
    // The generation is checked before every path, and the atomic fetch-and-add hands each path to
    // exactly one worker.
    while (work.generation == m_generation) {
        const std::size_t index = work.next++;
        if (index >= work.paths.size()) break;
        VmRowState& state = batch.emplace_back();
        state.path = work.paths[index];
        RunReadHook(state.path);
        VmFileStateAnswer answer = query->Read(state.path, work.withTitles);
        state.code = answer.code;
        // An S_FALSE answer marks the row to be asked of the manager instead.
        state.askManager = answer.code == S_FALSE;
        state.fileState = answer.fileState;
        state.userAccess = answer.userAccess;
        state.hasTitle = work.withTitles;
        state.title = std::move(answer.title);
        // Age is checked only after a read, so one slow read can make a batch older than
        // kBatchAge.
        if (batch.size() >= kBatchSize || std::chrono::steady_clock::now() - batchStart >= kBatchAge) {
            Post(work.generation, std::move(batch), false);
            batch.clear();
            batchStart = std::chrono::steady_clock::now();
        }
    }
    // Only the worker whose increment reaches the worker count posts last=true; with 4 workers,
    // that is the fourth to finish. The others post only a nonempty remainder.
    const bool last = ++work.workersDone == m_workerCount;
    if (!batch.empty() || last) Post(work.generation, std::move(batch), last);
}

void CVmStateReader::Post(unsigned generation, std::vector<VmRowState> states, bool last)
{
    // Queued to the object's thread. There, the generation check drops batches from a cancelled or
    // replaced Work along with its last flag, so m_reading is not cleared for newer work.
    QMetaObject::invokeMethod(
        this,
        [this, generation, states = std::move(states), last] {
            if (generation != m_generation) return;
            if (!states.empty()) emit StatesRead(states);
            if (last) {
                m_reading = false;
                emit ReadingDone();
            }
        },
        Qt::QueuedConnection);
}
