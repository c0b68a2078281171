// Notifications pushed by the service and their observers.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "ClientFixture.h"

using namespace Velmo::ServiceAPI;
using namespace vesk_test;

namespace {

// Sets all four numbers, since a message that lacks one is not delivered, as
// UnknownTypesAndUndecodableMessagesReachNobody shows.
NtfScanProgress progress(int scanId, int done)
{
    NtfScanProgress m;
    m.set_scanid(scanId);
    m.set_progress(done);
    m.set_total(100);
    m.set_treats(0);
    return m;
}

// One observer object; calls are recorded as "<name>:<scan id>:<source>".
class Recorder {
public:
    // Each Recorder appends to a list and a mutex shared with the fixture, so calls from several
    // observers land in one ordered record.
    explicit Recorder(const std::string& name, std::vector<std::string>* calls, std::mutex* mutex)
        : name(name), calls(calls), mutex(mutex)
    {
    }
    void onProgress(const NtfScanProgress& message, const std::string& source)
    {
        std::lock_guard<std::mutex> lock(*mutex);
        calls->push_back(name + ":" + std::to_string(message.scanid()) + ":" + source);
    }
    void onState(const NtfScanStateChanged& message, const std::string& source)
    {
        std::lock_guard<std::mutex> lock(*mutex);
        // The scan state is written as its number, so COMPLETED shows up as "state3" in the
        // expectation below.
        calls->push_back(name + ":state" + std::to_string(message.scanstate()) + ":" + source);
    }
    // Registered only by the test that checks a callback's exception does not end the worker.
    void throwing(const NtfScanProgress&, const std::string&) { throw std::runtime_error("callback failure"); }
    std::string name;
    std::vector<std::string>* calls;
    std::mutex* mutex;
};

}  // namespace

// Adds the shared record that the Recorders write to; calls() and waitForCalls read it under the
// same mutex.
class Notifications : public ConnectedClient {
protected:
    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }
    // Waits up to 5 s for at least n calls; more than n also passes, so exact contents are checked
    // separately.
    bool waitForCalls(std::size_t n)
    {
        return eventually([&] { return calls().size() >= n; }, std::chrono::seconds(5));
    }
    // Pushes a marker notification and waits until its "No observer" line
    // is logged: everything pushed before it has been handled.
    void drain(int n)
    {
        // A distinct type for each marker, so a drain waits on its own log line and is not
        // satisfied by an earlier one.
        const std::string type = "Velmo.ServiceAPI.Marker" + std::to_string(n);
        fake.pushNotification(type, "");
        ASSERT_TRUE(eventually([&] { return log.contains("No observer for notification " + type); },
                               std::chrono::seconds(5)));
    }

    std::mutex mutex;
    std::vector<std::string> recorded;
};

TEST_F(Notifications, ObserversAreCalledInRegistrationOrderWithTheSource)
{
    Recorder a("a", &recorded, &mutex), b("b", &recorded, &mutex);
    ASSERT_TRUE(fake.waitForPeer(std::chrono::seconds(5)));
    client->addNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::onProgress);
    client->addNotificationObserver<Recorder, NtfScanProgress>(&b, &Recorder::onProgress);
    // a is registered a second time for the same type, so one notification calls a, then b, then a
    // again.
    client->addNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::onProgress);
    // b's state observer listens to another type and must not fire for progress notifications.
    client->addNotificationObserver<Recorder, NtfScanStateChanged>(&b, &Recorder::onState);

    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", progress(4, 10).SerializeAsString(), "Scanner");
    ASSERT_TRUE(waitForCalls(3));
    // Three calls, not four: the NtfScanStateChanged observer stayed silent for the progress
    // message.
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:4:Scanner", "b:4:Scanner", "a:4:Scanner"}));

    // Without a source the callbacks receive "INTERNAL".
    NtfScanStateChanged state;
    state.set_scanid(4);
    state.set_scanstate(COMPLETED);
    fake.pushNotification("Velmo.ServiceAPI.NtfScanStateChanged", state.SerializeAsString());
    ASSERT_TRUE(waitForCalls(4));
    // The fourth call comes from the state observer alone.
    EXPECT_EQ(calls().back(), "b:state3:INTERNAL");
}

TEST_F(Notifications, UnknownTypesAndUndecodableMessagesReachNobody)
{
    Recorder a("a", &recorded, &mutex);
    ASSERT_TRUE(fake.waitForPeer(std::chrono::seconds(5)));
    client->addNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::onProgress);

    // The bare name is what subscriptions carry, not what dispatch matches.
    fake.pushNotification("NtfScanProgress", progress(1, 1).SerializeAsString());
    // One of its four required numbers missing.
    NtfScanProgress incomplete = progress(2, 1);
    incomplete.clear_treats();
    // Pushed with the full type, but treats is missing, so it cannot be decoded.
    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", incomplete.SerializePartialAsString());
    // The marker follows both pushes, so once its line appears both have been handled and any call
    // they caused is already recorded.
    drain(1);
    EXPECT_TRUE(calls().empty());
    // The bare name matched no observer, which is what the log says.
    EXPECT_TRUE(log.contains("No observer for notification NtfScanProgress"));

    // A complete message with the full type gets through, so the two before were stopped by their
    // content alone.
    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", progress(3, 1).SerializeAsString());
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls(), std::vector<std::string>{"a:3:INTERNAL"});
}

TEST_F(Notifications, RemovalTakesThePairWhollyAndDropsTheObserver)
{
    Recorder a("a", &recorded, &mutex), b("b", &recorded, &mutex);
    ASSERT_TRUE(fake.waitForPeer(std::chrono::seconds(5)));
    client->addNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::onProgress);
    client->addNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::onProgress);
    client->addNotificationObserver<Recorder, NtfScanProgress>(&b, &Recorder::onProgress);
    // A single removal takes both of a's registrations, leaving only b.
    client->removeNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::onProgress);

    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", progress(5, 1).SerializeAsString());
    ASSERT_TRUE(waitForCalls(1));
    // Drains, so that a late call from a, if there were one, would be recorded before the check.
    drain(1);
    EXPECT_EQ(calls(), std::vector<std::string>{"b:5:INTERNAL"});

    client->removeNotificationObserver<Recorder, NtfScanProgress>(&b, &Recorder::onProgress);
    // Removing what is not there changes nothing.
    client->removeNotificationObserver<Recorder, NtfScanProgress>(&b, &Recorder::onProgress);
    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", progress(6, 1).SerializeAsString());
    // With no observer left, dispatch logs that none exists for the full type.
    ASSERT_TRUE(eventually([&] { return log.contains("No observer for notification Velmo.ServiceAPI.NtfScanProgress"); },
                           std::chrono::seconds(5)));
    // Still the single call from before; the removals held.
    EXPECT_EQ(calls().size(), 1u);

    // A new registration makes a new observer.
    client->addNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::onProgress);
    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", progress(7, 1).SerializeAsString());
    ASSERT_TRUE(waitForCalls(2));
    // Only the new registration fires, once.
    EXPECT_EQ(calls().back(), "a:7:INTERNAL");
}

TEST_F(Notifications, AResponseAndANotificationInOneEnvelopeCompleteTheResponseFirst)
{
    // Records, as its callback runs, whether the request it holds has already finished.
    struct Watcher {
        yasper::ptr<RequestImpl<MsgArgsScanId, MsgArgsNone>> request;
        std::atomic<int> calls{0};
        std::atomic<bool> finishedFirst{false};
        void onProgress(const NtfScanProgress&, const std::string&)
        {
            // Read on the worker within the callback; true means the response in the same envelope
            // was completed before the notification was dispatched.
            finishedFirst = request->isFinished();
            ++calls;
        }
    } watcher;
    client->addNotificationObserver<Watcher, NtfScanProgress>(&watcher, &Watcher::onProgress);

    // An empty result with a notification attached, so one envelope carries both.
    Answer answer = Answer::empty();
    ServiceAPINotification notification;
    notification.set_type("Velmo.ServiceAPI.NtfScanProgress");
    notification.set_data(progress(8, 50).SerializeAsString());
    answer.notification = notification;
    fake.script("Scan", "pause", answer);

    // The request is stored in the watcher before posting, so the callback can read it.
    watcher.request = client->createRequest<MsgArgsScanId, MsgArgsNone>("Scan", "pause");
    watcher.request->args()->set_scanid(8);
    ASSERT_TRUE(watcher.request->post());
    // A null result would mean the request failed or timed out without a response.
    EXPECT_NE(watcher.request->waitResult(30000), nullptr);
    ASSERT_TRUE(eventually([&] { return watcher.calls.load() == 1; }, std::chrono::seconds(5)));
    EXPECT_TRUE(watcher.finishedFirst.load());
    client->removeNotificationObserver<Watcher, NtfScanProgress>(&watcher, &Watcher::onProgress);
}

TEST_F(Notifications, AThrowingCallbackIsCaughtOnTheWorker)
{
    Recorder a("a", &recorded, &mutex);
    ASSERT_TRUE(fake.waitForPeer(std::chrono::seconds(5)));
    client->addNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::throwing);
    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", progress(9, 1).SerializeAsString());
    // The exception's text reaching the log shows the worker caught it.
    ASSERT_TRUE(eventually([&] { return log.contains("callback failure"); }, std::chrono::seconds(5)));
    client->removeNotificationObserver<Recorder, NtfScanProgress>(&a, &Recorder::throwing);

    // The worker still serves calls.
    MsgArgsScanIdList list;
    // An empty list is a valid answer; the call only needs to come back.
    fake.script("Scan", "list", Answer::result(list));
    CApiCall<MsgArgsNone, MsgArgsScanIdList> call(connection.get(), "Scan", "list");
    EXPECT_NE(call.execute(), nullptr);
}
