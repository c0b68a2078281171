#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "ClientTestSupport.h"
#include "SelfProcess.h"

using namespace Velmo::ServiceAPI;

// Ctrl-C ends a program that uses the client library the usual way: the
// library never takes SIGINT or SIGTERM for itself.
TEST(Signals, DISABLED_InterruptEndsTheProcess)
{
    vesk_test::LogCapture log;
    ServiceAPIClient client("signals", vesk_test::matchingCertificates());
    std::raise(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Still alive: the signals were swallowed.
    std::_Exit(0);
}

TEST(Signals, InterruptIsNotSwallowed)
{
    const int status = vesk_test::runInFreshProcess("Signals.DISABLED_InterruptEndsTheProcess");
    ASSERT_TRUE(WIFSIGNALED(status)) << "the process survived SIGINT";
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}
