/*
 * Keeps the current pool's address in a per-thread slot, so pools stack. A constructor pushes
 * itself by saving the slot's old value. A destructor pops by restoring that value.
 * GoAddToAutoreleasePool adds to whatever pool the slot names.
 */
#include "ZiVir/rtl/thread/GoAutoreleasePool.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/thread/GoThread.h"

#include <cstdint>

namespace {

CGoAutoreleasePool* CurrentPool()
{
    // A thread without a cell reads 0 here, so it has no current pool.
    return reinterpret_cast<CGoAutoreleasePool*>(GoGetAutoreleasePoolSlot().GetValue());
}

}  // namespace

CGoAutoreleasePool::CGoAutoreleasePool()
{
    CGoThreadLocal& slot = GoGetAutoreleasePoolSlot();
    // If the slot has no index there is no cell to set, so this pool never becomes current.
    if (!slot.HasCell() && slot.GetIndex() != CGoThreadLocal::kOutOfIndexes) {
        slot.AllocCell();
        m_ownsCell = true;
    }
    m_previous = CurrentPool();
    slot.SetValue(reinterpret_cast<std::uintptr_t>(this));
}

CGoAutoreleasePool::~CGoAutoreleasePool()
{
    CGoThreadLocal& slot = GoGetAutoreleasePoolSlot();
    slot.SetValue(reinterpret_cast<std::uintptr_t>(m_previous));
    if (m_ownsCell) slot.FreeCell();
    // The objects go after the pool is no longer current, so a destructor
    // that adds to a pool reaches the enclosing one.
    m_objects.clear();
}

void CGoAutoreleasePool::Add(CGoRef* object)
{
    // Keying the map by address makes a second Add of the same object do nothing, so each object
    // holds one reference.
    if (object == nullptr || m_objects.contains(object)) return;
    m_objects.emplace(object, CGoRefPtr<CGoRef>(object));
}

void GoAddToAutoreleasePool(CGoRef* object, const char* file, int line)
{
    if (CGoAutoreleasePool* pool = CurrentPool()) {
        pool->Add(object);
        return;
    }
    GoLogErrorText("Add object at file: ", file != nullptr ? file : "", " line: ", line,
                   " when autoreleasepool isn't initialized");
}
