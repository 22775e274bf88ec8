#include "encryption/translation/VmDataPassWorker.h"

#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

namespace {

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    ~WorkerThread()
    {
        {
            CGoScopedLock lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    // False when the thread cannot be started; the work is then not taken.
    bool Post(std::function<void()>& work)
    {
        CGoScopedLock lock(m_mutex);
        try {
            if (!m_thread.joinable()) m_thread = std::thread([this] { Loop(); });
            m_queue.push_back(std::move(work));
        } catch (const std::exception&) {
            return false;
        }
        m_wake.notify_one();
        return true;
    }

    void WaitIdle()
    {
        CGoScopedLock lock(m_mutex);
        m_idle.wait(lock.Native(), [this]() REQUIRES(m_mutex) { return m_queue.empty() && !m_running; });
    }

    // Around fork(): nobody holds the queue while the process is copied.
    void Lock() ACQUIRE(m_mutex) { m_mutex.Lock(); }
    void Unlock() RELEASE(m_mutex) { m_mutex.Unlock(); }

private:
    void Loop()
    {
        CGoScopedLock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock.Native(), [this]() REQUIRES(m_mutex) { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return;
            std::function<void()> work = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = true;
            lock.Unlock();
            work();
            lock.Lock();
            m_running = false;
            if (m_queue.empty()) m_idle.notify_all();
        }
    }

    CGoStdMutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue GUARDED_BY(m_mutex);
    bool m_running GUARDED_BY(m_mutex) = false;
    bool m_stopping GUARDED_BY(m_mutex) = false;
    std::thread m_thread GUARDED_BY(m_mutex);
};

// The current worker. After fork() the child's copy names a thread that does
// not exist there and a lock taken by the parent's fork handler: it is left
// alone (never destroyed) and a fresh one takes its place.
std::unique_ptr<WorkerThread>& Current()
{
    static std::unique_ptr<WorkerThread> current = [] {
        // Unchecked: fork's handlers take the lock in the first and give it
        // back in the second.
        ::pthread_atfork([]() NO_THREAD_SAFETY_ANALYSIS { Current()->Lock(); },
                         []() NO_THREAD_SAFETY_ANALYSIS { Current()->Unlock(); },
                         [] {
                             static_cast<void>(Current().release());
                             Current() = std::make_unique<WorkerThread>();
                         });
        return std::make_unique<WorkerThread>();
    }();
    return current;
}

}  // namespace

void CVmDataPassWorker::Post(std::function<void()> work)
{
    if (!Current()->Post(work)) work();
}

void CVmDataPassWorker::WaitIdleForTest() { Current()->WaitIdle(); }
