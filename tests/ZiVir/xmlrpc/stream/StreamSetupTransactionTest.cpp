/*
 * Checks that CStreamSetupTransaction::CallBack, when handed a failing HRESULT on the server end
 * of a freshly connected pipe pair, returns that same code and logs it in lower-case hexadecimal
 * next to the method's name.
 */
#include "ZiVir/xmlrpc/stream/StreamSetupTransaction.h"

#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vmtest::StreamTest;

TEST_F(StreamTest, AFailedSetUpIsLoggedWithItsCodeInLowerCaseHexadecimal)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("setup", client, server);
    vmtest::TestLogCapture log;
    auto* setup = new CStreamSetupTransaction(server.Get());
    EXPECT_EQ(MakeHResult(0x8007274Du), setup->CallBack(MakeHResult(0x8007274Du), TRUE));
    const std::string logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("] failed with error: 0x8007274d : CStreamSetupTransaction::CallBack()"))
        << logged;
}

}  // namespace
