// A socket read job without a socket stream: it polls the handle it is
// given, counts the reads queued on it and gives back what each read
// carries (a reference on the job and a use of its work item).
#pragma once

#include "ZiVir/rtl/GoKernelObject.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobBase.h"

#include <atomic>

namespace vmtest {

class TestReadJob : public CSocketReadJobBase {
public:
    TestReadJob(CGoXmlRpcClientContext* context, int handle) : CSocketReadJobBase("TestReadJob", context)
    {
        SetSocketHandle(handle);
    }
    int Execute() override
    {
        Release();
        return 0;
    }
    void QueueRead() override
    {
        ++reads;
        readQueued.Set();
        if (CResponseWorkItem* item = GetWorkItem()) item->Release();
        Release();
    }

    std::atomic<int> reads{0};
    CGoKernelEvent readQueued{true, false};
};

}  // namespace vmtest
