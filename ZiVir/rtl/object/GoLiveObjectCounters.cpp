/*
 * Keeps the installed registry in one atomic pointer. A counted object's constructor and
 * destructor each look up "ZivirSec" in the registry installed at that moment and adjust it, doing
 * nothing when there is no registry or no such counter.
 */
#include "ZiVir/rtl/object/GoLiveObjectCounters.h"

namespace {

std::atomic<CGoLiveObjectCounterRegistry*> g_registry{nullptr};

CGoLiveObjectCounter* FindZivirSec()
{
    CGoLiveObjectCounterRegistry* registry = g_registry.load();
    return registry != nullptr ? registry->FindCounter(u"ZivirSec") : nullptr;
}

}  // namespace

CGoLiveObjectCounterRegistry* GoSetLiveObjectCounterRegistry(CGoLiveObjectCounterRegistry* registry)
{
    return g_registry.exchange(registry);
}

CGoLiveObjectCount::CGoLiveObjectCount()
{
    if (CGoLiveObjectCounter* counter = FindZivirSec()) counter->Increment();
}

CGoLiveObjectCount::~CGoLiveObjectCount()
{
    if (CGoLiveObjectCounter* counter = FindZivirSec()) counter->Decrement();
}
