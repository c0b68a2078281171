#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "FakeAgentService.h"

using namespace Velmo::ServiceAPI;
using namespace vesk_test;

TEST(Connection, CurveWithMatchingKeysConnects)
{
    LogCapture log;
    FakeAgentService fake;
    std::string error;
    ASSERT_TRUE(fake.start(&error)) << error;
    auto client = makeClient();
    ASSERT_TRUE(waitConnected(*client));
    EXPECT_TRUE(log.contains("Client certificate is used"));
    EXPECT_TRUE(fake.waitForPeer(std::chrono::seconds(2)));
}

