#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "ClientFixture.h"
#include "SelfProcess.h"

using namespace Velmo::ServiceAPI;
using namespace vesk_test;

namespace {

std::atomic<int> handledSignals{0};

void countSignal(int)
{
    handledSignals.fetch_add(1);
}

// Installs a handler that does nothing but count (no SA_RESTART: a wait it
// interrupts ends with EINTR).
void handleSignal(int signal)
{
    struct sigaction action = {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

// Sends signal to every thread of this process but the calling one.
void signalEveryOtherThread(int signal)
{
    const long self = syscall(SYS_gettid);
    DIR* dir = opendir("/proc/self/task");
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir)) {
        const long tid = std::atol(entry->d_name);
        if (tid > 0 && tid != self) {
            syscall(SYS_tgkill, getpid(), tid, signal);
        }
    }
    closedir(dir);
}

MsgArgsOptionBool optionBool(bool value)
{
    MsgArgsOptionBool m;
    m.set_key("k");
    m.set_value(value);
    return m;
}

bool getBool(ClientConnection& connection)
{
    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(&connection, "Configuration", "getBool");
    call.request()->args()->set_key("k");
    return call.execute()->value();
}

}  // namespace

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

// A handled signal, on whichever thread it lands, leaves the connection as
// it was: calls go through, and its state changes are still reported.
TEST(Signals, DISABLED_HandledSignalOnEveryThread)
{
    FakeAgentService fake;
    ASSERT_TRUE(fake.start());
    fake.script("Configuration", "getBool", Answer::result(optionBool(true)));
    handleSignal(SIGUSR1);
    auto client = makeClient();
    ASSERT_TRUE(waitConnected(*client));
    ClientConnection connection(client.get());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        signalEveryOtherThread(SIGUSR1);
        ASSERT_TRUE(eventually([round] { return handledSignals.load() > round; }, std::chrono::seconds(5)));
        // Lets the signals reach every thread that takes them.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(getBool(connection));
        EXPECT_EQ(client->connectionState(), ClientContext::CONNECTED);
    }

    fake.stop();
    EXPECT_TRUE(eventually([&] { return client->connectionState() == ClientContext::DISCONNECTED; },
                           std::chrono::seconds(5)))
        << "a lost connection is no longer reported";
    client.reset();
}

TEST(Signals, AHandledSignalStrandsNoCaller)
{
    const int status = runInFreshProcess("Signals.DISABLED_HandledSignalOnEveryThread", 60);
    ASSERT_TRUE(WIFEXITED(status)) << "the process hung and was killed, or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The worker ends for real when the messaging context ends: the connection
// is then down, the request that waits fails at once, and so does every
// later one, without blocking on the worker that is gone.
TEST(WorkerEnd, DISABLED_ContextEnd)
{
    FakeAgentService fake;
    ASSERT_TRUE(fake.start());
    fake.script("Configuration", "getBool", Answer::none());
    auto client = makeClient();
    ASSERT_TRUE(waitConnected(*client));
    ClientConnection connection(client.get());

    std::pair<std::string, std::string> waiting;
    std::thread waiter([&] { waiting = apiFailure([&] { getBool(connection); }); });
    ASSERT_TRUE(fake.waitFor([](const std::vector<ReceivedMessage>& r) {
        return std::any_of(r.begin(), r.end(), [](const ReceivedMessage& m) {
            return m.isCall("Configuration", "getBool");
        });
    }, std::chrono::seconds(5)));

    zmq_ctx_shutdown(zsys_init());
    waiter.join();
    EXPECT_EQ(waiting.first, ServiceAPIClient::REQUEST_DISCONNECTED_ERROR_MESSAGE);
    EXPECT_EQ(client->connectionState(), ClientContext::DISCONNECTED);
    EXPECT_TRUE(client->workerEnded());

    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> later(&connection, "Configuration", "getBool");
    later.request()->args()->set_key("k");
    EXPECT_FALSE(later.request()->post());
    EXPECT_EQ(later.request()->error(), ServiceAPIClient::REQUEST_DISCONNECTED_ERROR_MESSAGE);
    EXPECT_EQ(apiFailure([&] { getBool(connection); }).first, "Can't perform the request");
    client.reset();
}

TEST(WorkerEnd, WaitingAndLaterRequestsFailAtOnce)
{
    const int status = runInFreshProcess("WorkerEnd.DISABLED_ContextEnd", 60);
    ASSERT_TRUE(WIFEXITED(status)) << "the process hung and was killed, or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
