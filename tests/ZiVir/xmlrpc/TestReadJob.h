// Stand-ins around the response work items: a socket read job without a
// socket stream, which polls the handle it is given, counts the reads queued
// on it and gives back what each read carries (a reference on the job and a
// use of its work item); and a queue that counts what an item hands back to
// it and gives the uses back at once.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobBase.h"
#include "ZiVir/xmlrpc/blocking/WorkItemQueue.h"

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
    void QueueRead(CResponseWorkItem* item) override
    {
        ++reads;
        readQueued.Set();
        item->Release();
        Release();
    }

    std::atomic<int> reads{0};
    CGoKernelEvent readQueued{true, false};
};

class RecordingQueue : public CWorkItemQueue {
public:
    void AddItem(CResponseWorkItem* item) override
    {
        ++adds;
        item->Release();
    }
    void PostNow() override { ++postsNow; }

    int adds = 0;
    int postsNow = 0;
};

}  // namespace vmtest
