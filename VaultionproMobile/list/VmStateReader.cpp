#include "VaultionproMobile/list/VmStateReader.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmParallelAccess.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "encryption/engine/VmFileStateQuery.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace {

// A worker leaves its states in the inbox when it holds this many or the
// oldest is this old, whichever comes first (the urgent ones at once).
constexpr std::size_t kBatchSize = 32;
constexpr auto kBatchAge = std::chrono::milliseconds(10);
// The user-interface thread takes states in chunks of this many, and stops
// for the event loop once a slice has taken this long.
constexpr std::size_t kChunkSize = 64;
constexpr auto kSliceTime = std::chrono::milliseconds(4);
// Wakes the workers for a new reading.
const auto kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// The workers' Windows thread priority: below normal, so that the
// user-interface thread gets a core as soon as it has work.
constexpr int kWorkerPriority = -1;

CGoStdMutex g_readHookLock;
std::function<void(const std::string&)> g_readHook GUARDED_BY(g_readHookLock);

void RunReadHook(const std::string& path)
{
    std::function<void(const std::string&)> hook;
    {
        CGoScopedLock lock(g_readHookLock);
        hook = g_readHook;
    }
    if (hook) hook(path);
}

}  // namespace

struct CVmStateReader::Work {
    unsigned generation = 0;
    std::unique_ptr<CVmFileStateQuery> query;
    std::string folder;
    std::vector<std::string> names;
    bool withTitles = false;
    std::size_t urgent = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> workersDone{0};
};

CVmStateReader::CVmStateReader(unsigned workers, QObject* parent)
    : QObject(parent), m_workerCount(workers != 0 ? workers : VmUsableCores())
{}

void CVmStateReader::SetReadHookForTest(std::function<void(const std::string& path)> hook)
{
    CGoScopedLock lock(g_readHookLock);
    g_readHook = std::move(hook);
}

CVmStateReader::~CVmStateReader()
{
    Cancel();
    for (std::jthread& worker : m_workers) worker.request_stop();
    m_wake.notify_all();
    m_workers.clear();
}

void CVmStateReader::Start(std::unique_ptr<CVmFileStateQuery> query, const std::string& folder,
                           std::vector<std::string> names, bool withTitles, std::size_t urgent)
{
    Cancel();
    auto work = std::make_shared<Work>();
    work->generation = m_generation;
    work->query = std::move(query);
    work->folder = folder;
    work->names = std::move(names);
    work->withTitles = withTitles;
    work->urgent = urgent;
    m_reading = true;
    if (work->names.empty() || !work->query) {
        std::vector<VmRowState> none;
        Deliver(work->generation, none, true);
        return;
    }
    // The threads are made at the first reading and kept.
    if (m_workers.empty()) {
        for (unsigned i = 0; i < m_workerCount; ++i)
            m_workers.emplace_back([this](std::stop_token stop) { RunWorker(stop); });
    }
    {
        CGoScopedLock lock(m_lock);
        m_work = std::move(work);
    }
    // Posted behind the repaint the new listing asked for.
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent), Qt::LowEventPriority);
}

bool CVmStateReader::event(QEvent* event)
{
    if (event->type() != kWakeEvent) return QObject::event(event);
    m_wake.notify_all();
    return true;
}

void CVmStateReader::Cancel()
{
    const unsigned generation = ++m_generation;
    m_reading = false;
    {
        CGoScopedLock lock(m_lock);
        m_work.reset();
    }
    CGoScopedLock lock(m_inboxLock);
    m_inbox.clear();
    m_inboxGeneration = generation;
    m_inboxComplete = false;
}

void CVmStateReader::RunWorker(std::stop_token stop)
{
    // Failing leaves the thread as it was: slower to yield, nothing worse.
    GoSetThreadPriority(GoGetCurrentThreadId(), kWorkerPriority);
    std::shared_ptr<Work> done;
    while (!stop.stop_requested()) {
        std::shared_ptr<Work> work;
        {
            CGoScopedLock lock(m_lock);
            if (!m_wake.wait(lock.Native(), stop, [&]() REQUIRES(m_lock) { return m_work && m_work != done; })) return;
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
    while (work.generation == m_generation) {
        const std::size_t index = work.next++;
        if (index >= work.names.size()) break;
        if (batch.empty()) batchStart = std::chrono::steady_clock::now();
        VmRowState& state = batch.emplace_back();
        state.path = VmJoinPath(work.folder, work.names[index]);
        RunReadHook(state.path);
        VmFileStateAnswer answer = query->Read(state.path, work.withTitles);
        state.code = answer.code;
        state.askManager = answer.code == S_FALSE;
        state.fileState = answer.fileState;
        state.userAccess = answer.userAccess;
        state.hasTitle = work.withTitles;
        state.title = std::move(answer.title);
        if (index < work.urgent || batch.size() >= kBatchSize ||
            std::chrono::steady_clock::now() - batchStart >= kBatchAge)
            Deliver(work.generation, batch, false);
    }
    Deliver(work.generation, batch, false);
    // Counted only once its states are in the inbox, so the last one counted
    // finds every other worker's states there before it marks the end.
    if (++work.workersDone == m_workerCount) Deliver(work.generation, batch, true);
}

void CVmStateReader::Deliver(unsigned generation, std::vector<VmRowState>& states, bool last)
{
    bool ask = false;
    {
        CGoScopedLock lock(m_inboxLock);
        if (generation == m_inboxGeneration) {
            std::move(states.begin(), states.end(), std::back_inserter(m_inbox));
            if (last) m_inboxComplete = true;
            ask = !m_sliceAsked && (!m_inbox.empty() || m_inboxComplete);
            if (ask) m_sliceAsked = true;
        }
    }
    states.clear();
    if (ask) QMetaObject::invokeMethod(this, &CVmStateReader::TakeSlice, Qt::QueuedConnection);
}

void CVmStateReader::TakeSlice()
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const unsigned generation = m_generation;
        std::vector<VmRowState> chunk;
        bool done = false;
        bool more = false;
        {
            CGoScopedLock lock(m_inboxLock);
            const auto count = static_cast<std::ptrdiff_t>(std::min(kChunkSize, m_inbox.size()));
            chunk.assign(std::make_move_iterator(m_inbox.begin()), std::make_move_iterator(m_inbox.begin() + count));
            m_inbox.erase(m_inbox.begin(), m_inbox.begin() + count);
            done = m_inbox.empty() && m_inboxComplete;
            if (done) m_inboxComplete = false;
            more = !m_inbox.empty() || m_inboxComplete;
            // The next delivery asks again.
            if (!more) m_sliceAsked = false;
        }
        // A handler may start another reading; what it leaves in the inbox
        // is its own, and the slice goes on with it.
        if (!chunk.empty()) emit StatesRead(chunk);
        if (done && generation == m_generation) {
            m_reading = false;
            emit ReadingDone();
        }
        if (!more) {
            // A handler's new reading may have filled the inbox meanwhile
            // without asking, since this slice was still asked for.
            CGoScopedLock lock(m_inboxLock);
            if (m_sliceAsked || (m_inbox.empty() && !m_inboxComplete)) return;
            m_sliceAsked = true;
        }
        if (std::chrono::steady_clock::now() - start >= kSliceTime) break;
    }
    QMetaObject::invokeMethod(this, &CVmStateReader::TakeSlice, Qt::QueuedConnection);
}
