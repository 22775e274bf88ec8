// The library's second reference-counting scheme, for objects that several
// interfaces share: a class inherits CGoRef virtually and leaves AddRef and
// Release pure, so it cannot be created on its own; CGoRefHolder<T> adds the
// count and is the only thing that creates such objects, on the heap, through
// its factory. CGoDynamicOnly<T> marks a class that lives only on the heap.
//
//     CGoRefPtr<CGoEvent> event;
//     event.Create();   // a CGoRefHolder<CGoDynamicOnly<CGoEvent>>, count 1
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <new>
#include <utility>

class CGoRef {
public:
    // Both return the new count; the Release that reaches 0 deletes the object.
    virtual LONG AddRef() = 0;
    virtual LONG Release() = 0;
    virtual ~CGoRef() = default;
};

template <class T>
class CGoDynamicOnly : public T {
public:
    template <class... Args>
    explicit CGoDynamicOnly(Args&&... args) : T(std::forward<Args>(args)...)
    {}

protected:
    ~CGoDynamicOnly() override = default;
};

template <class T>
class CGoRefHolder final : public T {
public:
    // A new object with the count 1, or null when memory runs out.
    template <class... Args>
    static CGoRefHolder* Create(Args&&... args)
    {
        try {
            return new CGoRefHolder(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    LONG AddRef() override { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    LONG Release() override
    {
        const LONG count = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }

private:
    template <class... Args>
    explicit CGoRefHolder(Args&&... args) : T(std::forward<Args>(args)...)
    {}
    ~CGoRefHolder() override = default;

    std::atomic<LONG> m_count{1};
};
