// A completion callback that records what happened to it in a record that
// outlives it (a finished callback is gone), so a test can see how often it
// ran or was abandoned, with which result and flag, from any thread.
#pragma once

#include "ZiVir/rtl/thread/gocallback.h"
#include "platform/WinTypes.h"

#include <atomic>

namespace vmtest {

struct CallBackRecord {
    std::atomic<int> calls{0};
    std::atomic<int> abandons{0};
    std::atomic<HRESULT> result{S_FALSE};
    std::atomic<BOOL> synchronous{-1};
};

class TestCallBack : public CGoCallBackBase {
public:
    explicit TestCallBack(CallBackRecord& record, CGoCallBackBase* parent = nullptr)
        : CGoCallBackBase(parent), m_record(record)
    {
        SetName("TestCallBack");
    }

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        m_record.result = hr;
        m_record.synchronous = synchronous;
        ++m_record.calls;
        return CGoCallBackBase::CallBack(hr, synchronous);
    }
    void Abandon() override
    {
        ++m_record.abandons;
        CGoCallBackBase::Abandon();
    }

private:
    CallBackRecord& m_record;
};

}  // namespace vmtest
