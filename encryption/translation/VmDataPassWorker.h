// The process's one thread for the read-ahead of in-place translations: it
// runs posted work in the order posted, for every data pass of the process,
// and lives from the first post to the end of the process, so that no file
// starts a thread of its own. A child made by fork() starts a fresh one on
// its first post (the parent's thread does not exist there).
#pragma once

#include <functional>

class CVmDataPassWorker {
public:
    // Queues the work. When no thread can be had, it runs on the caller's
    // thread before this returns.
    static void Post(std::function<void()> work);

    // Tests only: waits until everything posted so far has run.
    static void WaitIdleForTest();
};
