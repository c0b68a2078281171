// The connection: security modes, framing, keep-alive, states and listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "ClientFixture.h"

using namespace Velmo::ServiceAPI;
using namespace vesk_test;

namespace {

// Counts the received messages for which ReceivedMessage::isEmpty holds; in these tests those are
// the probe sent on connecting and any keep-alives, so a probe plus one keep-alive gives 2.
int emptyMessages(const std::vector<ReceivedMessage>& received)
{
    return static_cast<int>(std::count_if(received.begin(), received.end(),
                                          [](const ReceivedMessage& m) { return m.isEmpty(); }));
}

// Builds the payload that answers Configuration.getBool; the key "k" is the one every request in
// this file sets.
MsgArgsOptionBool optionBool(bool value)
{
    MsgArgsOptionBool m;
    m.set_key("k");
    m.set_value(value);
    return m;
}

// Records the states it is told, and may throw.
class RecordingListener : public IConnectionStateListener {
public:
    // The state is appended before the throw, so a throwing listener still records the change it
    // was told, and the test counts on thrower.seen() holding exactly that one entry.
    void onConnectionStateChange(const ClientContext::ConnectionState& state) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
        if (throws) {
            throw std::runtime_error("listener failure");
        }
    }
    // Returns a copy made under the lock, so the test thread can read while the client's thread
    // appends.
    std::vector<ClientContext::ConnectionState> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
    std::mutex mutex;
    std::vector<ClientContext::ConnectionState> states;
    // Atomic so the test thread can switch it between state changes without taking the mutex.
    std::atomic<bool> throws{false};
};

}  // namespace

TEST(Connection, CurveWithMatchingKeysConnectsAndSendsTheRouterProbeUnderItsIdentity)
{
    // Created before the client, so lines logged while the client sets up its connection fall
    // within the capture.
    LogCapture log;
    FakeAgentService fake;
    std::string error;
    // On failure the error text says why, for instance a port already in use, as
    // TheFakeServiceReportsATakenPort checks.
    ASSERT_TRUE(fake.start(&error)) << error;
    // The identity passed here is the routing identity the fake sees on the client's messages; it
    // is checked on the probe below.
    auto client = makeClient(matchingCertificates(), "vesk-client-api-4711");
    ASSERT_TRUE(waitConnected(*client));
    EXPECT_FALSE(client->handshakeRefused());
    EXPECT_TRUE(log.contains("Client certificate is used"));
    // Once at least one message has arrived, the front of the list is the first message the
    // connection sent.
    ASSERT_TRUE(fake.waitFor([](const std::vector<ReceivedMessage>& r) { return !r.empty(); },
                             std::chrono::seconds(5)));
    const ReceivedMessage probe = fake.received().front();
    EXPECT_TRUE(probe.isEmpty()) << "the first message of a connection is the empty probe";
    EXPECT_EQ(probe.identity, "vesk-client-api-4711");
}

TEST(Connection, WrongServerKeyNeverConnects)
{
    LogCapture log;
    FakeAgentService fake;
    ASSERT_TRUE(fake.start());
    CertificatesInfo certificates = matchingCertificates();
    // setServerKey returns 0 when it accepts the key; the key set here is not the fake's, so the
    // handshake cannot succeed.
    ASSERT_EQ(certificates.setServerKey(OTHER_PUBLIC_KEY), 0);
    auto client = makeClient(certificates);
    // A 3 s limit keeps the test short; a refused handshake never reaches CONNECTED, however long
    // the wait.
    EXPECT_FALSE(waitConnected(*client, std::chrono::milliseconds(3000)));
    EXPECT_EQ(client->connectionState(), ClientContext::DISCONNECTED);
    EXPECT_TRUE(client->handshakeRefused()) << "the refusal is known, not only the missing connection";
    EXPECT_TRUE(fake.received().empty()) << "the service never accepted a message";
}

// One row of the plain-mode table, saying which of the two certificate settings is filled in.
struct PlainCase {
    const char* name;
    bool certificate;
    bool serverKey;
};

TEST(Connection, WithoutCertificateOrServerKeyTheConnectionIsPlain)
{
    // No row has both settings filled, so every row must fall back to plain mode.
    const PlainCase cases[] = {
        {"neither", false, false},
        {"server key only", false, true},
        {"certificate only", true, false},
    };
    FakeAgentService::Options options;
    // The fake listens without CURVE, so a client that chose CURVE in any row would fail
    // waitConnected.
    options.curve = false;
    FakeAgentService fake(options);
    ASSERT_TRUE(fake.start());
    // One fake serves the three clients in turn; each client is destroyed at the end of its
    // iteration before the next one is made.
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row, so a "Plain mode" line logged for one row cannot satisfy
        // the next.
        LogCapture log;
        CertificatesInfo certificates;
        if (c.certificate) {
            certificates.setCertificate("OTl>K+Bi(iey{(Ihbcol2O4n}JSsF^qf)Ln7ObO[",
                                        "a1Z$<L.FYPWO]1pIZF68:O>f)jfyJp8+.T4/+DTl");
        }
        if (c.serverKey) {
            certificates.setServerKey(FAKE_SERVER_PUBLIC_KEY);
        }
        auto client = makeClient(certificates);
        EXPECT_TRUE(waitConnected(*client));
        EXPECT_TRUE(log.contains("Plain mode"));
        EXPECT_FALSE(log.contains("Client certificate is used"));
    }
}

TEST_F(ConnectedClient, ASecondContextInTheProcessStaysInitial)
{
    // The fixture's client already holds the process's OUT queue socket, so this second context
    // cannot create its own and never leaves INITIAL.
    ServiceAPIClient second("second", matchingCertificates());
    // Gives the second context time to attempt its socket and fail before its state is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(second.connectionState(), ClientContext::INITIAL);
    EXPECT_TRUE(log.contains("Can't create OUT queue socket"));
    EXPECT_EQ(client->connectionState(), ClientContext::CONNECTED);
}

TEST(Connection, TheFakeServiceReportsATakenPort)
{
    FakeAgentService fake;
    ASSERT_TRUE(fake.start());
    // Default options for both fakes, so the second asks for the port the first already holds.
    FakeAgentService other;
    std::string error;
    EXPECT_FALSE(other.start(&error));
    EXPECT_NE(error.find("already in use"), std::string::npos) << error;
}

TEST_F(ConnectedClient, KeepAliveAfterTenSecondsOfSilence)
{
    // Exactly one empty message at first, the probe; its arrival time marks the start of the
    // silence.
    ASSERT_TRUE(fake.waitFor([](const std::vector<ReceivedMessage>& r) { return emptyMessages(r) == 1; },
                             std::chrono::seconds(5)));
    const Clock::time_point probeAt = fake.received().front().at;

    // 16 s leaves room past the 10 s silence for the keep-alive to be sent and received.
    ASSERT_TRUE(fake.waitFor([](const std::vector<ReceivedMessage>& r) { return emptyMessages(r) >= 2; },
                             std::chrono::seconds(16)))
        << "no keep-alive after 10 s of silence";
    const std::vector<ReceivedMessage> received = fake.received();
    // Only two messages, the probe and one keep-alive, so nothing else broke the silence.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].frames.size(), 1u);
    // At least 9 s after the probe, so the keep-alive was due to the silence and did not follow
    // straight on the connection.
    EXPECT_GE(received[1].at - probeAt, std::chrono::seconds(9)) << "the keep-alive came before the silence";
}

TEST_F(ConnectedClient, NoKeepAliveWhileRequestsFlow)
{
    // Every getBool call in the loop is answered with true.
    fake.script("Configuration", "getBool", Answer::result(optionBool(true)));
    // A request every 4 s for 16 s: the worker never sees 10 s without input.
    for (int i = 0; i < 5; ++i) {
        CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(connection.get(), "Configuration", "getBool");
        call.request()->args()->set_key("k");
        EXPECT_TRUE(call.execute()->value());
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    EXPECT_EQ(emptyMessages(fake.received()), 1) << "only the probe";
    // All five calls reached the fake, so the absence of keep-alives cannot come from lost
    // requests.
    EXPECT_EQ(fake.calls("Configuration", "getBool").size(), 5u);
}

TEST_F(ConnectedClient, MalformedMessagesFromTheServiceAreDroppedAndTheWorkerGoesOn)
{
    // Waits until the fake knows a peer to send to; the pushes below need one.
    ASSERT_TRUE(fake.waitForPeer(std::chrono::seconds(5)));

    // One frame cannot hold both a delimiter and a payload, so the worker drops it and logs the
    // frame count.
    fake.sendFrames({"only one frame"});
    ASSERT_TRUE(eventually([&] { return log.contains("Dropped message of 1 frame(s)"); }, std::chrono::seconds(5)));
    // Two frames, but the second does not parse as a server envelope.
    fake.sendFrames({"", "\xff\xff not an envelope"});
    ASSERT_TRUE(eventually([&] { return log.contains("Failed to parse IPC message"); }, std::chrono::seconds(5)));
    // A notification without its type: the whole envelope is dropped.
    ServiceAPIServerMsg incomplete;
    incomplete.mutable_notification()->set_data("x");
    // SerializePartialAsString writes the message although its required type is missing.
    fake.sendFrames({"", incomplete.SerializePartialAsString()});

    // A first frame that is not empty is still taken as the delimiter.
    fake.script("Configuration", "getBool", Answer::payload([](const ServiceAPIClientMsg& request) {
        ServiceAPIServerMsg envelope;
        envelope.mutable_response()->set_id(request.id());
        envelope.mutable_response()->set_result(optionBool(true).SerializeAsString());
        return envelope.SerializeAsString();
    }));
    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(connection.get(), "Configuration", "getBool");
    call.request()->args()->set_key("k");
    EXPECT_TRUE(call.execute()->value());
    // The call succeeding after the three bad messages shows the worker kept reading and
    // dispatching.
    EXPECT_EQ(client->connectionState(), ClientContext::CONNECTED);
}

TEST_F(ConnectedClient, ListenersHearEveryChangeInOrderAndAThrowingListenerEndsOnlyThatChange)
{

    // twice is added two times to check that duplicates are each called and are all taken by one
    // removal; thrower is registered ahead of after.
    RecordingListener twice, thrower, after;
    client->addConnectionStateListener(&twice);
    client->addConnectionStateListener(&twice);
    client->addConnectionStateListener(&thrower);
    client->addConnectionStateListener(&after);
    // Set after registration, so the first change thrower sees, the disconnect, is the one that
    // throws.
    thrower.throws = true;

    // Stopping the fake drops the client's connection, the change the listeners are told of.
    fake.stop();
    ASSERT_TRUE(eventually([&] { return client->connectionState() == ClientContext::DISCONNECTED; },
                           std::chrono::seconds(5)));
    ASSERT_TRUE(eventually([&] { return thrower.seen().size() == 1; }, std::chrono::seconds(2)));
    // twice heard the single change once for each of its two registrations.
    EXPECT_EQ(twice.seen(), std::vector<ClientContext::ConnectionState>(2, ClientContext::DISCONNECTED));
    EXPECT_TRUE(after.seen().empty()) << "listeners after a throwing one are not called for that change";

    // Quiet again, so the reconnect passes thrower and reaches after.
    thrower.throws = false;
    client->removeConnectionStateListener(&twice);
    ASSERT_TRUE(fake.start());
    ASSERT_TRUE(waitConnected(*client, std::chrono::seconds(10))) << "ZeroMQ reconnects by itself";
    ASSERT_TRUE(eventually([&] { return after.seen().size() == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(after.seen().back(), ClientContext::CONNECTED);
    // twice still holds only its two DISCONNECTED entries, so the reconnect did not reach it.
    EXPECT_EQ(twice.seen().size(), 2u) << "removed wholly by one removal";
    // These listeners are locals while the client belongs to the fixture, so they are removed
    // before the test's scope ends.
    client->removeConnectionStateListener(&thrower);
    client->removeConnectionStateListener(&after);
}
