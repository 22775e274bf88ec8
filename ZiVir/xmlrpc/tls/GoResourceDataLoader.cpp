/*
 * Hands out embedded resource bytes through a loader that the application registers. Each (id,
 * type) result is cached in a process-wide map, so the returned pointer stays valid.
 */
#include "ZiVir/xmlrpc/tls/GoResourceDataLoader.h"

#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"

#include <atomic>
#include <map>
#include <string>
#include <utility>

namespace {

// Atomic, so registering and looking up need no lock between them.
std::atomic<GoResourceDataLoader> g_loader{nullptr};

struct LoadedResources {
    CGoStdMutex lock;
    // Never erased, so a pointer handed out stays valid.
    std::map<std::pair<UINT, std::string>, std::vector<BYTE>> bytes GUARDED_BY(lock);
};

LoadedResources& Loaded()
{
    static LoadedResources* resources = new LoadedResources;  // outlives static destructors
    return *resources;
}

}  // namespace

void GoSetResourceDataLoader(GoResourceDataLoader loader) { g_loader.store(loader); }

const BYTE* GoLoadResourceData(UINT id, const char* type, DWORD* size)
{
    if (size != nullptr) *size = 0;
    GoResourceDataLoader loader = g_loader.load();
    if (loader == nullptr || type == nullptr) return nullptr;
    LoadedResources& resources = Loaded();
    // The lock is held across the loader call, so two threads asking at once load a resource only
    // once.
    CGoScopedLock lock(resources.lock);
    const auto key = std::make_pair(id, std::string(type));
    auto found = resources.bytes.find(key);
    if (found == resources.bytes.end()) {
        std::vector<BYTE> data;
        // A failed or empty load is not cached: the next call asks the loader again.
        if (!loader(id, type, data) || data.empty()) return nullptr;
        found = resources.bytes.emplace(key, std::move(data)).first;
    }
    if (size != nullptr) *size = static_cast<DWORD>(found->second.size());
    return found->second.data();
}
