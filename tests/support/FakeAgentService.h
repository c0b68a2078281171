// A fake of the agent's local service for the tests: a ROUTER socket bound to
// 127.0.0.1:4575 (CURVE server with a key pair of its own, or plain) that
// answers each (service, operation) as a test scripts it, records every
// message it receives and pushes notifications on demand.
//
// It runs on a thread of its own with a ZeroMQ context of its own, so it
// shares nothing with the client library under test but the loopback.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "service_api.pb.h"

namespace vesk_test {

// The fake's own CURVE key pair; the public key is the one built into the
// tool.
extern const char* const FAKE_SERVER_PUBLIC_KEY;
extern const char* const FAKE_SERVER_SECRET_KEY;
// A second, unrelated key pair (for a client that trusts the wrong server).
extern const char* const OTHER_PUBLIC_KEY;
extern const char* const OTHER_SECRET_KEY;

using Clock = std::chrono::steady_clock;

// One message as the ROUTER received it.
struct ReceivedMessage {
    Clock::time_point at;
    std::string identity;
    std::vector<std::string> frames;  // the frames after the identity
    bool hasEnvelope = false;         // frames are delimiter + a parsable client envelope
    Velmo::ServiceAPI::ServiceAPIClientMsg envelope;

    // One empty frame: the router probe of a new connection, or a keep-alive.
    bool isEmpty() const { return frames.size() == 1 && frames[0].empty(); }
    bool isCall(const std::string& service, const std::string& operation) const
    {
        return hasEnvelope && envelope.service() == service && envelope.operation() == operation;
    }
};

// How the fake answers one request.
struct Answer {
    enum Kind {
        RESULT,     // response with Result = bytes
        ERROR,      // response with Error = bytes
        EMPTY,      // response with neither Error nor Result
        PAYLOAD,    // the payload built by `build` (any bytes, a whole envelope)
        NO_ANSWER,  // nothing at all
    };
    Kind kind = EMPTY;
    std::string bytes;
    std::function<std::string(const Velmo::ServiceAPI::ServiceAPIClientMsg&)> build;
    // Sent in the same envelope, after the response.
    std::optional<Velmo::ServiceAPI::ServiceAPINotification> notification;
    int delayMs = 0;
    // Runs on the service's thread once the response is queued: what it
    // pushes goes out right behind a response without delay, in the same
    // pass.
    std::function<void()> then;

    static Answer result(const google::protobuf::MessageLite& message, int delayMs = 0);
    static Answer resultBytes(const std::string& bytes, int delayMs = 0);
    static Answer error(const std::string& text, int delayMs = 0);
    static Answer empty(int delayMs = 0);
    static Answer none();
    static Answer payload(std::function<std::string(const Velmo::ServiceAPI::ServiceAPIClientMsg&)> build);
};

// A "Configuration" result for the option that key names: the key's profile
// and name with the value (for the list messages, every element of it).
template <typename Message, typename Value>
Answer optionResult(const Velmo::ServiceAPI::MsgArgsOptionKey& key, const Value& value)
{
    Message message;
    message.set_profile(key.profile());
    message.set_key(key.key());
    if constexpr (std::is_same<Message, Velmo::ServiceAPI::MsgArgsOptionListInt>::value ||
                  std::is_same<Message, Velmo::ServiceAPI::MsgArgsOptionListString>::value) {
        for (const auto& element : value) {
            message.add_value(element);
        }
    } else {
        message.set_value(value);
    }
    return Answer::result(message);
}

// Answers a request the fake has no script for; peer is the identity of the
// client that sent it.
using Fallback = std::function<Answer(const Velmo::ServiceAPI::ServiceAPIClientMsg& request, const std::string& peer)>;

// The fallback of the tests: the "Configuration" reads answer with the
// option's key and a default value (false, 0, "", empty list), the writes
// echo their argument, and every other operation answers with an error text.
Answer defaultAnswer(const Velmo::ServiceAPI::ServiceAPIClientMsg& request);

class FakeAgentService {
public:
    struct Options {
        bool curve = true;
        std::string secretKey = FAKE_SERVER_SECRET_KEY;
        std::string endpoint = "tcp://127.0.0.1:4575";
    };

    FakeAgentService();
    explicit FakeAgentService(const Options& options);
    ~FakeAgentService();

    FakeAgentService(const FakeAgentService&) = delete;
    FakeAgentService& operator=(const FakeAgentService&) = delete;

    // Binds and starts serving; false, with the reason in *error, when the
    // endpoint cannot be bound (for instance the port is taken).
    bool start(std::string* error = nullptr);
    // Stops serving and unbinds; the fake can be started again.
    void stop();
    bool running() const { return _running.load(); }

    // Answers every later request for (service, operation) this way.
    void script(const std::string& service, const std::string& operation, const Answer& answer);
    // Answers the next request for (service, operation) this way, before any
    // standing script; several are used in order.
    void scriptOnce(const std::string& service, const std::string& operation, const Answer& answer);
    void setFallback(Fallback fallback);
    // Forgets every script, standing or once, not yet used: the fallback
    // answers everything again.
    void clearScripts();

    // Pushes a notification envelope to the most recent peer.
    void pushNotification(const std::string& type, const std::string& data,
                          const std::optional<std::string>& source = std::nullopt);
    // Pushes a notification envelope to the peer of that identity.
    void pushNotificationTo(const std::string& peer, const std::string& type, const std::string& data);
    // Runs tick on the service's thread after each poll (about every 5 ms,
    // and after each batch of requests handled); what it pushes goes out in
    // the same turn. Null: nothing.
    void setTicker(std::function<void()> tick);
    // Sends frames (after the peer's identity) to the most recent peer.
    void sendFrames(const std::vector<std::string>& frames);

    std::vector<ReceivedMessage> received() const;
    std::vector<ReceivedMessage> calls(const std::string& service, const std::string& operation) const;
    void clearReceived();

    // Waits until pred holds for the received messages; false on time-out.
    bool waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& pred,
                 std::chrono::milliseconds timeout);
    // Waits until a peer has connected (its probe arrived).
    bool waitForPeer(std::chrono::milliseconds timeout);

private:
    struct Outgoing {
        Clock::time_point due;
        std::vector<std::string> frames;  // after the identity
        std::string identity;
    };

    void run();
    void handle(const std::string& identity, std::vector<std::string> frames);
    Answer answerFor(const Velmo::ServiceAPI::ServiceAPIClientMsg& request, const std::string& peer);
    std::string encodeAnswer(const Answer& answer, const Velmo::ServiceAPI::ServiceAPIClientMsg& request);
    void sendNow(const std::string& identity, const std::vector<std::string>& frames);

    Options _options;
    void* _context = nullptr;
    void* _socket = nullptr;
    std::thread _thread;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stopRequested{false};

    mutable std::mutex _mutex;  // guards everything below
    std::condition_variable _changed;
    std::map<std::pair<std::string, std::string>, Answer> _scripts;
    std::map<std::pair<std::string, std::string>, std::deque<Answer>> _onceScripts;
    Fallback _fallback;
    std::function<void()> _ticker;
    std::vector<ReceivedMessage> _received;
    std::vector<Outgoing> _outgoing;
    std::string _lastPeer;
};

}  // namespace vesk_test
