// Intrusive reference count: 1 after construction, changed only atomically;
// the release that brings it to 0 deletes the whole object through the
// virtual destructor.
#pragma once

#include <atomic>
#include <cstdint>

class CGoRefCounter {
public:
    CGoRefCounter() = default;
    CGoRefCounter(const CGoRefCounter&) = delete;
    CGoRefCounter& operator=(const CGoRefCounter&) = delete;
    virtual ~CGoRefCounter() = default;

    // Returns the new count.
    std::int32_t AddRef() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Adds a reference only while the count is above 0: false for an object
    // whose last reference is gone and whose destructor may be running, which
    // a registry that still lists it must not hand out.
    bool AddRefIfAlive()
    {
        std::int32_t count = m_count.load(std::memory_order_relaxed);
        while (count > 0) {
            if (m_count.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }
    // Returns the new count; at 0 the object is deleted.
    std::int32_t Release()
    {
        const std::int32_t count = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) {
            delete this;
        }
        return count;
    }
    // For logs and snapshots only.
    std::int32_t GetRefCount() const { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<std::int32_t> m_count{1};
};
