// A processor fault in a parent callback run by the transport: the fault
// stays inside the callback chain. These tests throw from the fault handler
// and carry the CTest label "processor-fault".
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"
#include "tests/support/CountingGuid.h"
#include "tests/support/ForbiddenPage.h"
#include "tests/support/TestCallBack.h"
#include "tests/support/TestFaultReports.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Finishes like any callback, then touches a forbidden page.
class FaultingCallBack : public CGoCallBackBase {
public:
    explicit FaultingCallBack(volatile int* page) : m_page(page) { SetName("FaultingCallBack"); }
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        volatile int* page = m_page;
        CGoCallBackBase::CallBack(hr, synchronous);  // this object is gone now
        return *page;
    }

private:
    volatile int* m_page;
};

class GoXmlRpcCallBackFault : public testing::Test {
protected:
    vmtest::TestFaultReports m_reports;
    vmtest::ForbiddenPage m_page;
};

TEST_F(GoXmlRpcCallBackFault, TheChildReturnsItsResultAndOneLineNamesTheParent)
{
    vmtest::TestLogCapture log;
    vmtest::CallBackRecord record;
    auto* child = new vmtest::TestCallBack(record, new FaultingCallBack(m_page.Address()));
    EXPECT_EQ(E_ACCESSDENIED, child->CallBack(E_ACCESSDENIED, TRUE));
    EXPECT_EQ(1, m_reports.Count());
    EXPECT_EQ(1u, vmtest::CountOf(log.Take(), "Exception during the callback...... FaultingCallBack"));
}

TEST_F(GoXmlRpcCallBackFault, ACompletionWhoseCallbackFaultsLeavesTheTableWorking)
{
    vmtest::TestLogCapture log;
    auto context = vmtest::TestClientContext::Create();
    CGoXmlRpcRequestTable& table = context->GetRequestTable();
    auto* callback = new AsynchRpcRequestCallBack(new FaultingCallBack(m_page.Address()));
    CGoXmlRpcClientContext::CreateRequest(callback->GetRequestDocument(), vmtest::CountingGuid(), "M", nullptr);
    CGoXmlRpcPendingRequest* slot = nullptr;
    ASSERT_EQ(S_OK, table.RegisterRequest(context.Get(), &slot, callback->GetRequestDocument(),
                                          callback->GetResponseDocument(), callback, 1000));
    table.ReleaseRequest(slot);

    EXPECT_EQ(E_ACCESSDENIED, table.CompleteRequest(context.Get(), slot, E_ACCESSDENIED, FALSE));
    EXPECT_EQ(1, m_reports.Count());
    EXPECT_EQ(1u, vmtest::CountOf(log.Take(), "Exception during the callback...... FaultingCallBack"));
    EXPECT_EQ(0, slot->GetUseCount());  // the callback and its record are gone

    // The table's lock was left: the next request registers.
    CGoXmlDocument request;
    CGoXmlRpcPendingRequest* next = nullptr;
    EXPECT_EQ(S_OK, table.RegisterRequest(context.Get(), &next, &request, nullptr, nullptr, 0));
    table.ReleaseRequest(next);
}

}  // namespace
