/*
 * Checks that the default XML-RPC timeout starts at 10000, that each set returns the prior value,
 * and restores the initial value afterwards.
 */
#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"

#include <gtest/gtest.h>

TEST(GoDefaultXmlRpcTimeout, StartsAtTenSecondsAndReturnsThePreviousValue)
{
    EXPECT_EQ(GoGetDefaultXmlRpcTimeout(), 10000);
    EXPECT_EQ(SetDefaultXmlRpcTimeout(5000), 10000);
    EXPECT_EQ(SetDefaultXmlRpcTimeout(5000), 5000);
    EXPECT_EQ(GoGetDefaultXmlRpcTimeout(), 5000);
    SetDefaultXmlRpcTimeout(kGoInitialXmlRpcTimeout);
}
