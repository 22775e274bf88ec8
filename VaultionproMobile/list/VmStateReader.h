// Reads the encryption states of a folder's files off the user-interface
// thread: as many worker threads as the process may use cores, each with its
// own copy of a state query that shares nothing changing with the manager,
// take the files in the order given (the list puts the rows in view first)
// and leave the states in an inbox. The user-interface thread takes them from
// there a slice at a time, each slice a few milliseconds of work at most, and
// asks for the next slice through the event loop, so that it stays responsive
// however fast the states come. The workers run below the user-interface
// thread's priority, and are woken for a reading only once the event loop has
// painted what the new listing changed, so that the first paint does not share
// the processor with them. Start or Cancel make everything still pending
// stale: a generation counter marks each reading, workers stop taking files of
// an old one, and what they leave for it is dropped, so nothing of a folder no
// longer shown reaches the list. Neither call waits for a worker.
#pragma once

#include "VaultionproMobile/files/VmRowState.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CVmFileStateQuery;

class CVmStateReader : public QObject {
    Q_OBJECT

public:
    // `workers` 0: one per core.
    explicit CVmStateReader(unsigned workers = 0, QObject* parent = nullptr);
    // Cancels and lets the workers end.
    ~CVmStateReader() override;

    // Reads the states of the named files of the folder (with password titles
    // when asked) with copies of the query, in place of anything still
    // pending. The first `urgent` names are handed over as soon as each is
    // read.
    void Start(std::unique_ptr<CVmFileStateQuery> query, const std::string& folder, std::vector<std::string> names,
               bool withTitles, std::size_t urgent = 0);
    // Drops whatever is pending.
    void Cancel();
    // A reading of the current generation is under way.
    bool IsReading() const { return m_reading; }

    // Called on a worker with each file's path before it is read, so a test
    // can hold the workers there. An empty function removes it.
    static void SetReadHookForTest(std::function<void(const std::string& path)> hook);

signals:
    // On the user-interface thread: states of the current reading, in no
    // particular order. A state with `askManager` is the manager's to read.
    void StatesRead(const std::vector<VmRowState>& states);
    // Every state of the current reading has arrived.
    void ReadingDone();

protected:
    bool event(QEvent* event) override;

private:
    struct Work;

    void RunWorker(std::stop_token stop);
    void ReadShare(Work& work);
    // Called by a worker: leaves the states in the inbox, and asks the
    // user-interface thread to take them unless it was already asked.
    void Deliver(unsigned generation, std::vector<VmRowState>& states, bool last);
    // On the user-interface thread: hands the list one slice of the inbox.
    void TakeSlice();

    // The generation whose results the list still takes; the UI thread
    // changes it, workers compare with it.
    std::atomic<unsigned> m_generation{0};
    bool m_reading = false;
    CGoStdMutex m_lock;
    std::condition_variable_any m_wake;
    std::shared_ptr<Work> m_work GUARDED_BY(m_lock);
    unsigned m_workerCount;

    // What the workers read and the list has not taken yet, all of
    // m_inboxGeneration.
    CGoStdMutex m_inboxLock;
    std::deque<VmRowState> m_inbox GUARDED_BY(m_inboxLock);
    unsigned m_inboxGeneration GUARDED_BY(m_inboxLock) = 0;
    // Every worker of m_inboxGeneration is done.
    bool m_inboxComplete GUARDED_BY(m_inboxLock) = false;
    // A slice is asked for and not yet taken.
    bool m_sliceAsked GUARDED_BY(m_inboxLock) = false;

    std::vector<std::jthread> m_workers;
};
