// covers the live-object counting of the runtime library's counted objects:
// XML documents, transactions and callbacks.
#include "ZiVir/rtl/object/GoLiveObjectCounters.h"

#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "tests/support/TestLiveObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A concrete transaction whose Execute does nothing and returns 0, so one can be made just to be
// counted.
class NoWork : public CGoTransaction {
public:
    int Execute() override { return 0; }
};

TEST(GoLiveObjects, CountedObjectsCountFromConstructionToDestruction)
{
    struct Kind {
        const char* name;
        // Makes one object and gives back how to end it.
        std::function<std::function<void()>()> make;
    };
    const Kind kinds[] = {
        {"XML document",
         [] {
             auto document = std::make_shared<CGoXmlDocument>();
             // The lambda holds a second reference, so the document outlives the local and is
             // destroyed at reset; mutable is needed because reset changes the captured copy.
             return std::function<void()>([document]() mutable { document.reset(); });
         }},
        {"transaction",
         [] {
             // Each kind is ended its own way: the transaction by Release, the callback by
             // Abandon, never by delete here.
             auto* transaction = new NoWork;
             return std::function<void()>([transaction] { transaction->Release(); });
         }},
        {"callback",
         [] {
             auto* callback = new CGoCallBackBase;
             return std::function<void()>([callback] { callback->Abandon(); });
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        vmtest::TestLiveObjects live;
        std::function<void()> first = kind.make();
        std::function<void()> second = kind.make();
        // Both objects exist before either ends, so each end must lower the count by exactly one.
        EXPECT_EQ(2, live.Live());
        first();
        EXPECT_EQ(1, live.Live());
        second();
        EXPECT_EQ(0, live.Live());
    }
}

}  // namespace
