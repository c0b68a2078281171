/*
 * Implements a ZeroMQ ROUTER server that runs on its own thread and stands in for the agent. Each
 * incoming multipart message is recorded with its sender; decoded requests are answered from
 * one-shot scripts first, then standing scripts, then the fallback. Replies and pushed
 * notifications go through a queue of timed outgoing entries that only the server thread sends.
 * Scripts, the received list, the queue, the last peer and the ticker are shared with test threads
 * under _mutex, and _changed wakes waiters when a message arrives. start must come before any
 * traffic, and stop joins the thread before the socket is closed.
 */
#include "FakeAgentService.h"

#include <cerrno>
#include <cstring>

#include <zmq.h>

namespace vesk_test {

using namespace Velmo::ServiceAPI;

// Fixed key texts: a pair the fake serves with, and a second pair; used exactly as written.
const char* const FAKE_SERVER_PUBLIC_KEY = "RM^Ra++a3jmNXoNCa8obgs>pkSY!YPPo$@&!dzQ[";
const char* const FAKE_SERVER_SECRET_KEY = "*w]/G4vs>z6B+k&81G>ON.H7G2dvz^Rd@kg-ZgAk";
const char* const OTHER_PUBLIC_KEY = "r]?:ZQx3K=GQS?LYb/wu<E^^Y^v2U1s/Me}v:C%e";
const char* const OTHER_SECRET_KEY = "XI=5h>KgXFOIKsa+3T)bt1@7rx[iE$ZPcS)p*r=R";

Answer Answer::result(const google::protobuf::MessageLite& message, int delayMs)
{
    // The partial serialization encodes a message even when required fields are unset, so tests
    // can send incomplete results.
    return resultBytes(message.SerializePartialAsString(), delayMs);
}

namespace {

Answer makeAnswer(Answer::Kind kind, const std::string& bytes, int delayMs)
{
    Answer a;
    a.kind = kind;
    a.bytes = bytes;
    a.delayMs = delayMs;
    return a;
}

}  // namespace

Answer Answer::resultBytes(const std::string& bytes, int delayMs)
{
    return makeAnswer(RESULT, bytes, delayMs);
}

Answer Answer::error(const std::string& text, int delayMs)
{
    return makeAnswer(ERROR, text, delayMs);
}

Answer Answer::empty(int delayMs)
{
    return makeAnswer(EMPTY, "", delayMs);
}

Answer Answer::none()
{
    return makeAnswer(NO_ANSWER, "", 0);
}

Answer Answer::payload(std::function<std::string(const ServiceAPIClientMsg&)> build)
{
    Answer a;
    a.kind = PAYLOAD;
    a.build = std::move(build);
    return a;
}

// Only Configuration is covered. Every "set…" operation echoes the request data back as its
// result, for example setBool returns the same option message. Each get operation answers its key
// with a false, zero or empty value through optionResult. Anything else gets an error naming the
// operation.
Answer defaultAnswer(const ServiceAPIClientMsg& request)
{
    if (request.service() != "Configuration") {
        return Answer::error("fake service: no answer scripted for " + request.service() + "." +
                             request.operation());
    }
    const std::string& op = request.operation();
    if (op.compare(0, 3, "set") == 0) {
        return Answer::resultBytes(request.data());
    }
    MsgArgsOptionKey key;
    // A partial parse keeps whatever key fields decode; a parse failure is not treated as an
    // error.
    key.ParsePartialFromString(request.data());
    if (op == "getBool") {
        return optionResult<MsgArgsOptionBool>(key, false);
    }
    if (op == "getInt") {
        return optionResult<MsgArgsOptionInt>(key, uint64_t(0));
    }
    if (op == "getString") {
        return optionResult<MsgArgsOptionString>(key, std::string());
    }
    if (op == "getListInt") {
        return optionResult<MsgArgsOptionListInt>(key, std::vector<uint64_t>());
    }
    if (op == "getListString") {
        return optionResult<MsgArgsOptionListString>(key, std::vector<std::string>());
    }
    return Answer::error("fake service: unknown operation Configuration." + op);
}

FakeAgentService::FakeAgentService() : FakeAgentService(Options()) {}

// The default fallback ignores the peer and answers from the request alone.
FakeAgentService::FakeAgentService(const Options& options)
    : _options(options), _fallback([](const ServiceAPIClientMsg& request, const std::string&) {
          return defaultAnswer(request);
      })
{
}

FakeAgentService::~FakeAgentService()
{
    stop();
}

bool FakeAgentService::start(std::string* error)
{
    // Calling start again while running is a no-op that reports success.
    if (_running.load()) {
        return true;
    }
    // On failure, the socket and context are released and nulled, so a later start begins from
    // scratch.
    auto failed = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        if (_socket != nullptr) {
            zmq_close(_socket);
            _socket = nullptr;
        }
        if (_context != nullptr) {
            zmq_ctx_term(_context);
            _context = nullptr;
        }
        return false;
    };
    _context = zmq_ctx_new();
    _socket = zmq_socket(_context, ZMQ_ROUTER);
    // With zero linger, closing does not wait for unsent messages, so stop never blocks on a
    // vanished peer.
    int linger = 0;
    zmq_setsockopt(_socket, ZMQ_LINGER, &linger, sizeof(linger));
    // No limit on what waits to be sent: a ROUTER drops messages beyond its
    // limit without a word, and a test may push a great many at once.
    int unlimited = 0;
    zmq_setsockopt(_socket, ZMQ_SNDHWM, &unlimited, sizeof(unlimited));
    if (_options.curve) {
        int on = 1;
        zmq_setsockopt(_socket, ZMQ_CURVE_SERVER, &on, sizeof(on));
        // 40 is the length of a key in Z85 text form, the size ZeroMQ accepts for text keys.
        if (zmq_setsockopt(_socket, ZMQ_CURVE_SECRETKEY, _options.secretKey.c_str(), 40) != 0) {
            return failed("fake service: invalid secret key");
        }
    }
    if (zmq_bind(_socket, _options.endpoint.c_str()) != 0) {
        // errno is copied at once, because the calls that build the message could overwrite it.
        const int err = errno;
        if (err == EADDRINUSE) {
            return failed("fake service: " + _options.endpoint +
                          " is already in use (is another fake service or the agent running?)");
        }
        return failed("fake service: cannot bind " + _options.endpoint + ": " + zmq_strerror(err));
    }
    // The stop flag is cleared before the thread starts; otherwise a previous stop would end the
    // new loop immediately.
    _stopRequested.store(false);
    _running.store(true);
    _thread = std::thread(&FakeAgentService::run, this);
    return true;
}

void FakeAgentService::stop()
{
    if (!_running.load()) {
        return;
    }
    _stopRequested.store(true);
    // The thread is joined before the socket is closed, because run uses the socket and ZeroMQ
    // sockets must not be shared across threads.
    _thread.join();
    zmq_close(_socket);
    _socket = nullptr;
    zmq_ctx_term(_context);
    _context = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Dropping queued messages and the peer means a later start sends nothing stale to an old
        // client.
        _outgoing.clear();
        _lastPeer.clear();
    }
    _running.store(false);
}

void FakeAgentService::script(const std::string& service, const std::string& operation, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // This replaces any earlier standing script for the same service and operation.
    _scripts[{service, operation}] = answer;
}

void FakeAgentService::scriptOnce(const std::string& service, const std::string& operation, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // One-shot answers queue in order, and each is used once before any standing script.
    _onceScripts[{service, operation}].push_back(answer);
}

void FakeAgentService::clearScripts()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _scripts.clear();
    _onceScripts.clear();
}

void FakeAgentService::setFallback(Fallback fallback)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _fallback = std::move(fallback);
}

namespace {

std::string notificationPayload(const std::string& type, const std::string& data,
                                const std::optional<std::string>& source)
{
    ServiceAPIServerMsg envelope;
    ServiceAPINotification* n = envelope.mutable_notification();
    n->set_type(type);
    n->set_data(data);
    if (source) {
        n->set_source(*source);
    }
    return envelope.SerializePartialAsString();
}

}  // namespace

void FakeAgentService::pushNotification(const std::string& type, const std::string& data,
                                        const std::optional<std::string>& source)
{
    // The notification is addressed to whoever sent the last message. With no peer yet, the
    // identity is empty and sendNow drops it.
    sendFrames({"", notificationPayload(type, data, source)});
}

void FakeAgentService::pushNotificationTo(const std::string& peer, const std::string& type, const std::string& data)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The peer is given explicitly, so _lastPeer is ignored; this is how several followers can
    // each be told.
    _outgoing.push_back(Outgoing{Clock::now(), {"", notificationPayload(type, data, std::nullopt)}, peer});
}

void FakeAgentService::setTicker(std::function<void()> tick)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _ticker = std::move(tick);
}

void FakeAgentService::sendFrames(const std::vector<std::string>& frames)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Frames are only queued here and are sent on the server thread's next pass, since only that
    // thread touches the socket.
    _outgoing.push_back(Outgoing{Clock::now(), frames, _lastPeer});
}

std::vector<ReceivedMessage> FakeAgentService::received() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _received;
}

std::vector<ReceivedMessage> FakeAgentService::calls(const std::string& service, const std::string& operation) const
{
    std::vector<ReceivedMessage> result;
    // received() copies the list under the lock, so filtering runs without holding it.
    for (const ReceivedMessage& m : received()) {
        if (m.isCall(service, operation)) {
            result.push_back(m);
        }
    }
    return result;
}

void FakeAgentService::clearReceived()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _received.clear();
}

bool FakeAgentService::waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& pred,
                               std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The predicate runs with _mutex held, so it must not call locking members such as received().
    // If it already holds, the call returns at once.
    return _changed.wait_for(lock, timeout, [&] { return pred(_received); });
}

bool FakeAgentService::waitForPeer(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // handle sets _lastPeer for every incoming message, decoded or not.
    return _changed.wait_for(lock, timeout, [&] { return !_lastPeer.empty(); });
}

void FakeAgentService::run()
{
    while (!_stopRequested.load()) {
        zmq_pollitem_t item = {_socket, 0, ZMQ_POLLIN, 0};
        // The 5 ms poll bounds how late a stop request, a tick or a due outgoing message is
        // handled.
        zmq_poll(&item, 1, 5);
        while (true) {
            std::vector<std::string> frames;
            zmq_msg_t part;
            zmq_msg_init(&part);
            // Non-blocking receives drain every message already waiting before the loop moves on.
            if (zmq_msg_recv(&part, _socket, ZMQ_DONTWAIT) < 0) {
                zmq_msg_close(&part);
                break;
            }
            frames.emplace_back(static_cast<const char*>(zmq_msg_data(&part)), zmq_msg_size(&part));
            // ZeroMQ delivers all parts of a multipart message together, so this blocking receive
            // returns at once.
            while (zmq_msg_more(&part)) {
                zmq_msg_close(&part);
                zmq_msg_init(&part);
                zmq_msg_recv(&part, _socket, 0);
                frames.emplace_back(static_cast<const char*>(zmq_msg_data(&part)), zmq_msg_size(&part));
            }
            zmq_msg_close(&part);
            // The ROUTER socket prepends the sender's identity as the first frame.
            std::string identity = frames.front();
            frames.erase(frames.begin());
            handle(identity, std::move(frames));
        }

        std::function<void()> tick;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // The ticker is copied under the lock and called without it, so it may call members
            // that lock, such as pushNotificationTo.
            tick = _ticker;
        }
        if (tick) {
            tick();
        }

        std::vector<Outgoing> due;
        {
            // One pass, in order: a test may queue a great many at once.
            std::lock_guard<std::mutex> lock(_mutex);
            // Due entries are sent in queue order, and the rest keep their order for later passes.
            const Clock::time_point now = Clock::now();
            std::vector<Outgoing> later;
            for (Outgoing& o : _outgoing) {
                (o.due <= now ? due : later).push_back(std::move(o));
            }
            _outgoing = std::move(later);
        }
        // Sending happens outside the lock, so test threads can keep queueing meanwhile.
        for (const Outgoing& o : due) {
            sendNow(o.identity, o.frames);
        }
    }
}

void FakeAgentService::handle(const std::string& identity, std::vector<std::string> frames)
{
    ReceivedMessage message;
    message.at = Clock::now();
    message.identity = identity;
    message.frames = std::move(frames);
    // Only a two-frame message with an empty delimiter is decoded. Anything else is recorded with
    // hasEnvelope false and gets no reply.
    if (message.frames.size() == 2 && message.frames[0].empty()) {
        message.hasEnvelope = message.envelope.ParseFromString(message.frames[1]);
    }

    std::optional<Outgoing> reply;
    std::function<void()> then;
    if (message.hasEnvelope) {
        // answerFor takes the lock itself and runs the fallback without it, so this call stays
        // outside the locked block below.
        Answer answer = answerFor(message.envelope, identity);
        if (answer.kind != Answer::NO_ANSWER) {
            // The delay only sets the due time; for example, delayMs 200 sends on the first loop
            // pass at least 200 ms later.
            reply = Outgoing{Clock::now() + std::chrono::milliseconds(answer.delayMs),
                             {"", encodeAnswer(answer, message.envelope)},
                             identity};
            then = std::move(answer.then);
        }
    }

    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lastPeer = identity;
        _received.push_back(std::move(message));
        if (reply) {
            _outgoing.push_back(std::move(*reply));
        }
        _changed.notify_all();
    }
    // then runs after the reply is queued and outside the lock, so any notification it queues
    // lands behind the reply.
    if (then) {
        then();
    }
}

Answer FakeAgentService::answerFor(const ServiceAPIClientMsg& request, const std::string& peer)
{
    Fallback fallback;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto key = std::make_pair(request.service(), request.operation());
        auto once = _onceScripts.find(key);
        // An emptied deque stays in the map but is skipped, so the lookup falls through to the
        // standing script.
        if (once != _onceScripts.end() && !once->second.empty()) {
            Answer answer = once->second.front();
            once->second.pop_front();
            return answer;
        }
        auto it = _scripts.find(key);
        if (it != _scripts.end()) {
            return it->second;
        }
        fallback = _fallback;
    }
    // The fallback is copied under the lock and called without it, so it may lock its own data or
    // call back into the fake.
    return fallback(request, peer);
}

std::string FakeAgentService::encodeAnswer(const Answer& answer, const ServiceAPIClientMsg& request)
{
    if (answer.kind == Answer::PAYLOAD) {
        // A PAYLOAD's built bytes are sent as the entire payload, with no response envelope added.
        return answer.build(request);
    }
    ServiceAPIServerMsg envelope;
    ServiceAPIResponse* response = envelope.mutable_response();
    response->set_id(request.id());
    if (answer.kind == Answer::RESULT) {
        response->set_result(answer.bytes);
    } else if (answer.kind == Answer::ERROR) {
        // EMPTY leaves both result and error unset, so only the request id is returned.
        response->set_error(answer.bytes);
    }
    if (answer.notification) {
        *envelope.mutable_notification() = *answer.notification;
    }
    return envelope.SerializePartialAsString();
}

void FakeAgentService::sendNow(const std::string& identity, const std::vector<std::string>& frames)
{
    // An empty identity is the case where no client has spoken yet, and nothing is sent.
    if (identity.empty()) {
        return;
    }
    // The identity frame goes first so the ROUTER socket routes the remaining frames to that peer.
    zmq_send(_socket, identity.data(), identity.size(), ZMQ_SNDMORE | ZMQ_DONTWAIT);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int more = i + 1 < frames.size() ? ZMQ_SNDMORE : 0;
        zmq_send(_socket, frames[i].data(), frames[i].size(), more | ZMQ_DONTWAIT);
    }
}

}  // namespace vesk_test
