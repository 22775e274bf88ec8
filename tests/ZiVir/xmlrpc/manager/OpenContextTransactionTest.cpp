/*
 * Tests COpenContextTransaction, which the transaction pool runs to open a client context. The
 * open is tried again up to the number of attempts the record allows, and the outcome is reported
 * to a caller blocked in WaitResult. OpeningContext counts each OpenContext call and succeeds only
 * at a chosen count. The fixture starts a small pool and shortens the open-retry delay to 1 so
 * retries come quickly, restoring both afterwards. The tests also cover what a waiter hears when
 * the pool refuses the post, or drops the transaction while it waits for a retry.
 */
#include "ZiVir/xmlrpc/manager/OpenContextTransaction.h"

#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "tests/ZiVir/xmlrpc/TestClientContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A context whose opens fail until the one that is to succeed.
class OpeningContext : public vmtest::TestClientContext {
public:
    // Calls are counted from 1, so a succeedsAt of 0 never matches, and every open fails.
    explicit OpeningContext(int succeedsAt) : m_succeedsAt(succeedsAt) {}
    HRESULT OpenContext(const CGoConnectionInfo& record, CGoCallBackBase*) override
    {
        // Checks that the record's address reaches the context unchanged.
        EXPECT_EQ("\\\\.\\pipe\\open", record.m_Address);
        return ++opens == m_succeedsAt ? S_OK : E_FAIL;
    }
    // This is atomic because the opens run on pool workers while the test thread reads the count.
    std::atomic<int> opens{0};

private:
    const int m_succeedsAt;
};

class OpenContextTransactionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, GoStartTransactionSubsystem(2, 2, 0));
        // The previous delay is kept so TearDown can put it back, which keeps the short delay from
        // leaking into other tests.
        m_delay = GoSetXmlRpcDelay(kGoDelayOpenRetry, 1);
    }
    void TearDown() override
    {
        GoSetXmlRpcDelay(kGoDelayOpenRetry, m_delay);
        GoStopTransactionSubsystem();
    }

    // Posts an open of the record's attempts and waits for its outcome.
    static HRESULT Open(CGoXmlRpcClientContext* context, LONG attempts, LONG* made)
    {
        CGoConnectionInfo record;
        record.m_Address = "\\\\.\\pipe\\open";
        record.m_OpenAttempts = attempts;
        auto open = CGoRefPtr<COpenContextTransaction>::Adopt(new COpenContextTransaction(context, record));
        open->Post();
        // WaitResult blocks until the transaction has finished or been dropped. The adopted
        // reference keeps the transaction alive for GetAttempts afterwards.
        const HRESULT hr = open->WaitResult();
        *made = open->GetAttempts();
        return hr;
    }

private:
    int m_delay = 0;
};

// With 3 attempts and no success, there are three opens and the result is E_FAIL. Success at the
// second open stops the retries after 2. With zero attempts nothing is opened, and the waiter gets
// XMLRPC_E_OPEN_PENDING.
TEST_F(OpenContextTransactionTest, TriesUpToTheRecordsAttempts)
{
    struct Case {
        const char* name;
        LONG attempts;
        int succeedsAt;
        HRESULT result;
        int opens;
    } cases[] = {
        {"three failures", 3, 0, E_FAIL, 3},
        {"success at the second", 3, 2, S_OK, 2},
        {"no attempt allowed", 0, 1, XMLRPC_E_OPEN_PENDING, 0},
    };
    for (const Case& c : cases) {
        auto context = CGoRefPtr<OpeningContext>::Adopt(new OpeningContext(c.succeedsAt));
        LONG made = 0;
        EXPECT_EQ(c.result, Open(context.Get(), c.attempts, &made)) << c.name;
        EXPECT_EQ(c.opens, context->opens) << c.name;
    }
}

TEST_F(OpenContextTransactionTest, AWaiterHearsThatThePoolWillNotRunIt)
{
    auto context = CGoRefPtr<OpeningContext>::Adopt(new OpeningContext(0));
    GoStopTransactionSubsystem();
    LONG made = -1;
    // With the pool stopped, the post is refused. The waiter still gets a result instead of
    // blocking, and no open is ever attempted.
    EXPECT_EQ(GO_E_TRANSACTION_MGR_NOT_INITIALIZED, Open(context.Get(), 3, &made));
    EXPECT_EQ(0, made);
    EXPECT_EQ(1, context->GetRefCount());  // the transaction went
    // The pool is started again so the second half has workers, and so TearDown's stop has a
    // running pool.
    GoStartTransactionSubsystem(2, 2, 0);

    // Dropped at the pool's stop while it waits for its next attempt.
    GoSetXmlRpcDelay(kGoDelayOpenRetry, 60000);
    CGoConnectionInfo record;
    record.m_Address = "\\\\.\\pipe\\open";
    record.m_OpenAttempts = 3;
    auto open = CGoRefPtr<COpenContextTransaction>::Adopt(new COpenContextTransaction(context.Get(), record));
    ASSERT_EQ(S_OK, open->Post());
    // Found among the delayed posts once the first attempt has failed.
    for (int i = 0; i < 5000 && FAILED(GoRescheduleTransaction(open.Get(), 60000)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(1, context->opens);
    GoStopTransactionSubsystem();
    EXPECT_EQ(GO_E_TRANSACTION_MGR_NOT_INITIALIZED, open->WaitResult());
    // A count of one shows the stopped pool released its reference to the dropped transaction.
    EXPECT_EQ(1, open->GetRefCount());
    GoStartTransactionSubsystem(2, 2, 0);
}

}  // namespace
