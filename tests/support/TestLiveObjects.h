// Counts the library's live counted objects ("ZivirSec") for one test: the
// registry is installed for the object's extent, so a test can see that what
// it made is gone again.
#pragma once

#include "ZiVir/rtl/object/GoLiveObjectCounters.h"

#include <string_view>

namespace vmtest {

class TestLiveObjects : public CGoLiveObjectCounterRegistry {
public:
    TestLiveObjects() : m_previous(GoSetLiveObjectCounterRegistry(this)) {}
    ~TestLiveObjects() override { GoSetLiveObjectCounterRegistry(m_previous); }
    TestLiveObjects(const TestLiveObjects&) = delete;
    TestLiveObjects& operator=(const TestLiveObjects&) = delete;

    CGoLiveObjectCounter* FindCounter(const char16_t* name) override
    {
        return std::u16string_view(name) == u"ZivirSec" ? &m_counter : nullptr;
    }
    LONG Live() const { return m_counter.GetLiveCount(); }

private:
    CGoLiveObjectCounterRegistry* m_previous;
    CGoLiveObjectCounter m_counter;
};

}  // namespace vmtest
