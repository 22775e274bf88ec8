/*
 * Reads each path's access on worker threads, each holding its own copy of the state query, then
 * reads on the calling thread whatever the query left open.
 */
#include "VaultionproMobile/files/VmParallelAccess.h"

#include "VaultionproMobile/files/VmRowState.h"
#include "encryption/manager/PvMobileVaultionManager.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

unsigned VmUsableCores()
{
    // The affinity mask counts only the cores this process may run on. hardware_concurrency may
    // report 0, so the fallback is raised to 1.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<VaultionType> VmReadAccessInParallel(CPvMobileVaultionManager* manager,
                                                 const std::vector<std::string>& paths, std::vector<HRESULT>* codes)
{
    std::vector<VaultionType> access(paths.size(), 0);
    std::vector<HRESULT> results(paths.size(), E_FAIL);
    // Which files the manager still has to read.
    std::vector<char> askManager(paths.size(), 1);
    const std::unique_ptr<CVmFileStateQuery> query = manager ? manager->CreateStateQuery() : nullptr;
    if (query && !paths.empty()) {
        std::atomic<std::size_t> next{0};
        // There are never more workers than paths, so 3 paths on 8 cores start 3 threads.
        const unsigned workers = std::min<std::size_t>(VmUsableCores(), paths.size());
        // Each jthread joins when this vector is destroyed at the end of the block, so the manager
        // pass below starts only after every worker has finished.
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < workers; ++t) {
            threads.emplace_back([&, mine = query->Copy()] {
                // Fetch-and-increment hands each index to exactly one thread, so the workers write
                // disjoint elements of access, results and askManager.
                for (std::size_t i = next++; i < paths.size(); i = next++) {
                    const VmFileStateAnswer answer = mine->Read(paths[i], false);
                    // S_FALSE leaves the path flagged for the manager.
                    if (answer.code == S_FALSE) continue;
                    access[i] = answer.userAccess;
                    results[i] = answer.code;
                    askManager[i] = 0;
                }
            });
        }
    }
    for (std::size_t i = 0; i < paths.size() && manager != nullptr; ++i) {
        if (!askManager[i]) continue;
        const VmRowState state = VmReadRowState(manager, paths[i], false);
        access[i] = state.userAccess;
        results[i] = state.code;
    }
    // Paths nobody read keep access 0 and code E_FAIL.
    if (codes != nullptr) *codes = std::move(results);
    return access;
}
