// Remote calls end to end: typed call, request, client and the fake service.
#include <gtest/gtest.h>

#include <thread>

#include "ClientFixture.h"
#include "SelfProcess.h"

using namespace Velmo::ServiceAPI;
using namespace vesk_test;

namespace {

// Builds the reply message for "getBool". Profile is always DEFAULT.
MsgArgsOptionBool optionBool(const std::string& key, bool value)
{
    MsgArgsOptionBool m;
    m.set_profile(DEFAULT);
    m.set_key(key);
    m.set_value(value);
    return m;
}

// Fills key and profile so the argument encodes to a non-empty message. An unfilled argument is
// refused before sending, as AnArgumentThatEncodesToNothingIsNeverSent shows.
std::string getBoolArgument(CApiCall<MsgArgsOptionKey, MsgArgsOptionBool>& call)
{
    call.request()->args()->set_profile(DEFAULT);
    call.request()->args()->set_key("product.managed");
    return "";
}

}  // namespace

// How one answer of the service ends a "Configuration"."getBool" call.
struct OutcomeCase {
    const char* name;
    Answer answer;
    // Selects the branch: on success the decoded value is compared; on failure the thrown message
    // and context are compared.
    bool succeeds;
    bool value;             // when it succeeds
    const char* message;    // when it fails
};

// Every test below runs against its own started fake and connected client.
class CallOutcomes : public ConnectedClient {};

TEST_F(CallOutcomes, EachAnswerEndsTheCallAsTheServiceMeantIt)
{
    // Starts from an error answer, then switches to a payload whose builder writes an envelope
    // carrying both error text and a valid result, with the request's own id so the client matches
    // it. The table expects the error text to win.
    Answer both = Answer::error("denied by policy");
    both.kind = Answer::PAYLOAD;
    both.build = [](const ServiceAPIClientMsg& request) {
        ServiceAPIServerMsg envelope;
        envelope.mutable_response()->set_id(request.id());
        envelope.mutable_response()->set_error("denied by policy");
        envelope.mutable_response()->set_result(optionBool("product.managed", true).SerializeAsString());
        return envelope.SerializeAsString();
    };
    MsgArgsOptionBool incomplete;
    incomplete.set_key("product.managed");  // Value, a required field, missing

    // The expected messages show how each answer is mapped. An empty error text becomes "Invalid
    // response", while an undecodable result and a result missing a required field both become
    // "Failed to parse server response".
    const OutcomeCase cases[] = {
        {"result", Answer::result(optionBool("product.managed", true)), true, true, ""},
        {"neither error nor result", Answer::empty(), true, false, ""},
        {"error text", Answer::error("Option is locked"), false, false, "Option is locked"},
        {"empty error text", Answer::error(""), false, false, "Invalid response"},
        {"undecodable result", Answer::resultBytes("\xff\xff\xff"), false, false, "Failed to parse server response"},
        {"result missing a required field", Answer::result(incomplete), false, false,
         "Failed to parse server response"},
        {"error and result", both, false, false, "denied by policy"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // scriptOnce makes each answer serve only this row's call, so rows don't see each other's
        // answers.
        fake.scriptOnce("Configuration", "getBool", c.answer);
        CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(connection.get(), "Configuration", "getBool");
        getBoolArgument(call);
        if (c.succeeds) {
            const MsgArgsOptionBool* result = call.execute();
            EXPECT_NE(result, nullptr);
            // EXPECT_NE does not stop the test, so without this a null result would be
            // dereferenced on the next line.
            if (result == nullptr) {
                continue;
            }
            EXPECT_EQ(result->value(), c.value);
        } else {
            auto failure = apiFailure([&] { call.execute(); });
            EXPECT_EQ(failure.first, c.message);
            // The context is the service and operation joined by a dot.
            EXPECT_EQ(failure.second, "Configuration.getBool");
        }
        // Whether it succeeded or failed, an answered request is removed from the client's request
        // table.
        EXPECT_FALSE(client->findRequest(call.request()->requestId())) << "an answered request leaves the table";
    }
}

TEST_F(CallOutcomes, EmptyResultTypeSucceedsWhateverTheResultBytes)
{
    // The result type is MsgArgsNone, so the call succeeds even though the answer's bytes are no
    // valid message.
    fake.script("Scan", "cancel", Answer::resultBytes("not a message"));
    CApiCall<MsgArgsScanId, MsgArgsNone> call(connection.get(), "Scan", "cancel");
    call.request()->args()->set_scanid(7);
    EXPECT_NE(call.execute(), nullptr);

    auto received = fake.calls("Scan", "cancel");
    ASSERT_EQ(received.size(), 1u);
    // The data field carries the serialized argument, compared byte for byte; the length is passed
    // explicitly.
    EXPECT_EQ(received[0].envelope.data(), std::string("\x08\x07", 2));
}

TEST_F(CallOutcomes, EmptyArgumentTypeSendsNoDataField)
{
    MsgArgsScanIdList list;
    list.add_scanidlist(3);
    list.add_scanidlist(5);
    fake.script("Scan", "list", Answer::result(list));
    CApiCall<MsgArgsNone, MsgArgsScanIdList> call(connection.get(), "Scan", "list");
    const MsgArgsScanIdList* result = call.execute();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->scanidlist_size(), 2);
    EXPECT_EQ(result->scanidlist(1), 5);

    auto received = fake.calls("Scan", "list");
    ASSERT_EQ(received.size(), 1u);
    // With an argument type that encodes to nothing, the data field is left unset and the log
    // records a zero size.
    EXPECT_FALSE(received[0].envelope.has_data());
    EXPECT_TRUE(log.contains("Arg size: 0"));
}

TEST_F(CallOutcomes, AnArgumentThatEncodesToNothingIsNeverSent)
{
    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(connection.get(), "Configuration", "getBool");
    // Nothing filled in: the argument encodes to zero bytes.
    auto failure = apiFailure([&] { call.execute(); });
    // The caller sees only the generic message; the specific cause stays on the request, which is
    // cancelled and dropped from the table.
    EXPECT_EQ(failure.first, "Can't perform the request");
    EXPECT_EQ(failure.second, "Configuration.getBool");
    EXPECT_EQ(call.request()->error(), "Failed to serialize request argument");
    EXPECT_TRUE(call.request()->isCanceled());
    EXPECT_FALSE(client->findRequest(call.request()->requestId()));
    // A call made afterwards has been answered: had the first gone out, the
    // service would have received it before, on the same connection.
    fake.script("Configuration", "getBool", Answer::result(optionBool("product.managed", true)));
    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> after(connection.get(), "Configuration", "getBool");
    getBoolArgument(after);
    EXPECT_TRUE(after.execute()->value());
    const auto received = fake.calls("Configuration", "getBool");
    ASSERT_EQ(1u, received.size());
    // Exactly one "getBool" call reached the fake, and its id is the second call's. So the first
    // call never left the client.
    EXPECT_EQ(after.request()->requestId(), received[0].envelope.id());
}

TEST_F(CallOutcomes, ConnectionLostWhileWaitingFailsTheCallAtOnce)
{
    // The service never answers, so only the loss of the connection can end this wait early.
    fake.script("Configuration", "getBool", Answer::none());
    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(connection.get(), "Configuration", "getBool");
    getBoolArgument(call);
    // Stops the fake only once it has received the call, so the loss happens while the caller is
    // already waiting.
    std::thread stopper([this] {
        fake.waitFor([](const std::vector<ReceivedMessage>& r) {
            for (const auto& m : r) {
                if (m.isCall("Configuration", "getBool")) return true;
            }
            return false;
        }, std::chrono::seconds(5));
        fake.stop();
    });
    const auto started = std::chrono::steady_clock::now();
    auto failure = apiFailure([&] { call.execute(); });
    // Joined before the assertions so the thread never outlives the fixture's fake service.
    stopper.join();
    EXPECT_EQ(failure.first, "Not connected to ServiceAPI");
    EXPECT_EQ(failure.second, "Configuration.getBool");
    // The call waits 30 seconds, the time-out that NoAnswerWithinThirtySeconds checks. Ending well
    // under 20 shows a wake-up from the state change.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "woken, not timed out";
    EXPECT_TRUE(call.request()->isCanceled());
}

TEST_F(CallOutcomes, WaitingWhileDisconnectedEndsAtOnce)
{
    fake.script("Configuration", "getBool", Answer::none());
    // Created directly on the client, bypassing CApiCall, so wait() and waitResult() can be called
    // with their own time-outs.
    auto request = client->createRequest<MsgArgsOptionKey, MsgArgsOptionBool>("Configuration", "getBool");
    request->args()->set_key("k");
    ASSERT_TRUE(request->post());
    ASSERT_TRUE(fake.waitFor([](const std::vector<ReceivedMessage>& r) { return r.size() >= 2; },
                             std::chrono::seconds(5)));
    fake.stop();
    // wait() starts only after the client has left CONNECTED, so this covers waiting while already
    // disconnected.
    ASSERT_TRUE(eventually([&] { return client->connectionState() != ClientContext::CONNECTED; },
                           std::chrono::seconds(5)));
    const auto started = std::chrono::steady_clock::now();
    // wait() returns -1 without sleeping. It marks the request cancelled with the disconnection
    // text and removes it from the table; waitResult afterwards yields null.
    EXPECT_EQ(client->wait(request->requestId(), 30000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "no wait for the time-out";
    EXPECT_EQ(request->error(), "Not connected to ServiceAPI");
    EXPECT_TRUE(request->isCanceled());
    EXPECT_FALSE(client->findRequest(request->requestId()));
    EXPECT_EQ(request->waitResult(30000), nullptr);
}

TEST_F(CallOutcomes, NoAnswerWithinThirtySecondsIsAnInvalidResponseAndALateAnswerIsAbsorbed)
{
    // The answer comes 31500 ms after the call, 1.5 s past the 30 s wait. That is late enough to
    // time out and soon enough for the 10 s check below.
    fake.script("Configuration", "getBool", Answer::result(optionBool("product.managed", true), 31500));
    int id = -1;
    {
        // The call and its handle are destroyed at the end of this block.
        CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(connection.get(), "Configuration", "getBool");
        getBoolArgument(call);
        id = call.request()->requestId();
        auto failure = apiFailure([&] { call.execute(); });
        EXPECT_EQ(failure.first, "Invalid response");
        EXPECT_EQ(failure.second, "Configuration.getBool");
        EXPECT_TRUE(log.contains("Timeout while waiting for request #" + std::to_string(id)));
    }
    // The request table holds its own counted pointer, so the request outlives the destroyed call.
    EXPECT_TRUE(client->findRequest(id)) << "a timed-out request stays in the table";
    // The late response still finds the request by id and completes it, which removes it from the
    // table.
    ASSERT_TRUE(eventually([&] { return !client->findRequest(id); }, std::chrono::seconds(10)))
        << "the late answer completes it";
    EXPECT_TRUE(log.contains("Request #" + std::to_string(id) + " found in queue, handling"));
    // The client goes on serving.
    fake.script("Configuration", "getBool", Answer::result(optionBool("product.managed", false)));
    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> next(connection.get(), "Configuration", "getBool");
    getBoolArgument(next);
    EXPECT_FALSE(next.execute()->value());
}

TEST_F(CallOutcomes, AClientThatCannotQueueRefusesToPost)
{
    // The send queue's endpoint is taken by the first client.
    ServiceAPIClient second("second", matchingCertificates());
    EXPECT_EQ(second.connectionState(), ClientContext::INITIAL);
    EXPECT_TRUE(log.contains("Can't create OUT queue socket"));

    ClientConnection secondConnection(&second);
    CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(&secondConnection, "Configuration", "getBool");
    getBoolArgument(call);
    auto failure = apiFailure([&] { call.execute(); });
    EXPECT_EQ(failure.first, "Can't perform the request");
    // Posting fails with "Failed to send request", and the request does not stay in the second
    // client's table.
    EXPECT_EQ(call.request()->error(), "Failed to send request");
    EXPECT_FALSE(second.findRequest(call.request()->requestId()));
}

TEST_F(CallOutcomes, AnUnknownResponseIdIsIgnored)
{
    fake.script("Configuration", "getBool", Answer::payload([](const ServiceAPIClientMsg& request) {
        ServiceAPIServerMsg envelope;
        // The response carries an id 1000 above the request's, so it matches no live request.
        envelope.mutable_response()->set_id(request.id() + 1000);
        return envelope.SerializeAsString();
    }));
    auto request = client->createRequest<MsgArgsOptionKey, MsgArgsOptionBool>("Configuration", "getBool");
    request->args()->set_key("k");
    ASSERT_TRUE(request->post());
    const std::string expected = "No request #" + std::to_string(request->requestId() + 1000) + " awaiting response";
    ASSERT_TRUE(eventually([&] { return log.contains(expected); }, std::chrono::seconds(5)));
    // The client logs the unknown id and drops the response; the real request is left unfinished.
    EXPECT_FALSE(request->isFinished());
}

// Ids come from one process-wide counter, from 0, one after the other. Run
// in a process of its own (see RequestIds.StartAtZeroInAFreshProcess).
TEST(RequestIds, DISABLED_FirstRequestsOfTheProcess)
{
    // Uses its own fake and client instead of the fixture, because it runs alone in a child
    // process where no earlier request has taken an id.
    FakeAgentService fake;
    ASSERT_TRUE(fake.start());
    auto client = makeClient();
    ASSERT_TRUE(waitConnected(*client));
    ClientConnection connection(client.get());
    // The counter starts at 0 in a fresh process, so the three calls take ids 0, 1 and 2 in turn.
    for (int expected = 0; expected < 3; ++expected) {
        CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(&connection, "Configuration", "getBool");
        EXPECT_EQ(call.request()->requestId(), expected);
        getBoolArgument(call);
        call.execute();
    }
    auto received = fake.calls("Configuration", "getBool");
    ASSERT_EQ(received.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The ids reached the service in the same order they were handed out.
        EXPECT_EQ(received[i].envelope.id(), i);
    }
}

TEST(RequestIds, StartAtZeroInAFreshProcess)
{
    // Runs the disabled test by name in a child process. The test expects the child to exit
    // normally with status 0.
    const int status = runInFreshProcess("RequestIds.DISABLED_FirstRequestsOfTheProcess");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
