// The bytes of one message from the service, through the client library's
// handling of a received payload (ServiceAPIClient::onMessageReceived, as
// the worker calls it): the envelope, a response into the request table and
// the typed result of the request it answers, a notification to the
// observers registered for its type.
//
// The client is the library's own. Building one starts its worker, which
// connects to the service's port on the loopback; scripts/fuzz.sh runs the
// targets in a network namespace of their own, where nothing listens, so no
// message arrives but the fuzzer's. The fuzzer hands each input to the
// client directly, on its own thread, as the worker would.
//
// Every input is delivered as it is, then, when it is an envelope with a
// response, once more with the response's id mapped onto one of the
// requests pending at that moment (the ids come from a process-wide counter
// the input cannot know): so every kind of result is decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "Request.h"
#include "ServiceAPIClient.h"
#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Reads every field of the message, so that a message the parser accepted
// but left inconsistent shows up under the sanitizers. A result may lack
// its required fields: an answer without result and without error
// completes a request with the result message as it was made.
template <typename Message>
void consume(const Message& message)
{
    std::string bytes;
    check(message.SerializePartialToString(&bytes));
    Message copy;
    check(copy.ParsePartialFromString(bytes));
    check(copy.ByteSizeLong() == bytes.size());
}

struct Observer {
    void onProgress(const NtfScanProgress& m, const std::string& source)
    {
        consume(m);
        sources += source.size();
    }
    void onState(const NtfScanStateChanged& m, const std::string& source)
    {
        consume(m);
        sources += source.size();
    }
    void onComplete(const NtfScanComplete& m, const std::string& source)
    {
        consume(m);
        sources += source.size();
    }
    void onEvent(const NtfEvent& m, const std::string& source)
    {
        consume(m);
        sources += source.size();
    }
    void onUpdate(const NtfUpdate& m, const std::string& source)
    {
        consume(m);
        sources += source.size();
    }
    void onModuleStatus(const NtfModuleStatusEvent& m, const std::string& source)
    {
        consume(m);
        sources += source.size();
    }
    std::size_t sources = 0;
};

ServiceAPIClient* g_client = nullptr;

// The client goes before the messaging library's own clean-up at exit,
// which expects no worker to be left.
void destroyClient()
{
    delete g_client;
    g_client = nullptr;
}

ServiceAPIClient& client()
{
    static ServiceAPIClient* instance = [] {
        // The protocol runtime's complaints about malformed input are
        // expected here by the thousand.
        google::protobuf::SetLogHandler(nullptr);
        ServiceAPIClient::setOutputStream(nullptr);
        auto* created = new ServiceAPIClient("vesk-fuzz", CertificatesInfo());
        g_client = created;
        std::atexit(destroyClient);
        static Observer observer;
        created->addNotificationObserver<Observer, NtfScanProgress>(&observer, &Observer::onProgress);
        created->addNotificationObserver<Observer, NtfScanStateChanged>(&observer, &Observer::onState);
        created->addNotificationObserver<Observer, NtfScanStateChanged>(&observer, &Observer::onState);
        created->addNotificationObserver<Observer, NtfScanComplete>(&observer, &Observer::onComplete);
        created->addNotificationObserver<Observer, NtfEvent>(&observer, &Observer::onEvent);
        created->addNotificationObserver<Observer, NtfUpdate>(&observer, &Observer::onUpdate);
        created->addNotificationObserver<Observer, NtfModuleStatusEvent>(&observer, &Observer::onModuleStatus);
        return created;
    }();
    return *instance;
}

// One pending request of a given kind and how to read its result once it
// is answered.
struct Pending {
    yasper::ptr<AbstractRequest> request;
    std::function<void()> readResult;
};

using Maker = std::function<Pending()>;

template <typename Args, typename Result>
Maker kind(const char* service, const char* operation)
{
    return [service, operation] {
        yasper::ptr<RequestImpl<Args, Result>> request = client().createRequest<Args, Result>(service, operation);
        Pending entry;
        entry.request = request.operator yasper::ptr<AbstractRequest>();
        entry.readResult = [request]() mutable {
            const Result* result = request->waitResult(0);
            if (result != nullptr) {
                consume(*result);
            }
        };
        return entry;
    };
}

// Every kind of request whose result the tool decodes.
const std::vector<Maker>& kinds()
{
    static const std::vector<Maker> all = {
        kind<MsgArgsOptionKey, MsgArgsOptionBool>("Configuration", "getBool"),
        kind<MsgArgsOptionKey, MsgArgsOptionInt>("Configuration", "getInt"),
        kind<MsgArgsOptionKey, MsgArgsOptionString>("Configuration", "getString"),
        kind<MsgArgsOptionKey, MsgArgsOptionListInt>("Configuration", "getListInt"),
        kind<MsgArgsOptionKey, MsgArgsOptionListString>("Configuration", "getListString"),
        kind<MsgArgsNone, MsgArgsLogLevels>("Logger", "getModulesLogLevel"),
        kind<MsgArgsLogLevels, MsgArgsNone>("Logger", "setModulesLogLevel"),
        kind<MsgArgsNone, MsgArgsScanIdList>("Scan", "getRunningScans"),
        kind<MsgArgsScanConfig, MsgArgsScanId>("Scan", "startScan"),
        kind<MsgArgsReportParameters, MsgArgsReport>("Report", "getReport"),
        kind<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo>("Quarantine", "getItems"),
        kind<MsgArgsNone, MsgArgsSignatureFilesInfo>("Update", "getSignatureFilesInfo"),
        kind<MsgArgsNone, MsgArgsTrvProxyContent>("Diagnostic", "getTrvProxyContent"),
        kind<MsgArgsNone, MsgArgsCacheSize>("Diagnostic", "getCacheSize"),
        kind<MsgArgsNone, MsgArgsPIDsList>("Diagnostic", "getPIDs"),
        kind<MsgArgsNone, MsgArgDiagnosticInfo>("Diagnostic", "getDiagnosticInfo"),
        kind<MsgArgsNone, MsgArgsModuleStatus>("Diagnostic", "getModuleStatus"),
        kind<MsgArgsURLStatParameters, URLStatistics>("Statistics", "getURLStatistics"),
        kind<MsgArgsNone, MsgArgsStatCounters>("Statistics", "getCounters"),
        kind<MsgArgsReportParameters, MsgArgsEventsCount>("Report", "getEventsCount"),
        kind<MsgArgsQuarantineFilter, MsgArgsQuarantineCount>("Quarantine", "getCount"),
        kind<MsgArgsScanId, MsgArgsScanConfig>("Scan", "getScanConfig"),
        kind<MsgArgsNone, MsgArgsTaskIdList>("Scheduler", "getTasks"),
        kind<MsgArgsTaskId, MsgArgsSchedulerTaskConfig>("Scheduler", "getTask"),
        kind<MsgArgsNone, MsgArgsMuid>("Diagnostic", "getMuid"),
        kind<MsgArgMalwarenameRequest, MalwareInfo>("Diagnostic", "getMalwareInfo"),
    };
    return all;
}

// One pending request of every kind, kept from input to input; an answered
// one is replaced by a new request of its kind.
std::vector<Pending>& pendingRequests()
{
    static std::vector<Pending> pending = [] {
        std::vector<Pending> made;
        for (const Maker& make : kinds()) {
            made.push_back(make());
        }
        return made;
    }();
    return pending;
}

void deliver(const std::string& bytes)
{
    char* copy = new char[bytes.size() > 0 ? bytes.size() : 1];
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    // The client owns the message from here.
    client().onMessageReceived(new ClientContext::IPCMsg(copy, bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<Pending>& requests = pendingRequests();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    deliver(bytes);

    ServiceAPIServerMsg envelope;
    if (parseFromString(envelope, bytes) && envelope.has_response()) {
        // Onto a request still pending (the delivery as it was may have
        // answered one).
        const std::uint32_t choice = static_cast<std::uint32_t>(envelope.response().id());
        Pending* target = nullptr;
        for (std::size_t i = 0; i < requests.size() && target == nullptr; ++i) {
            Pending& candidate = requests[(choice + i) % requests.size()];
            if (!candidate.request->isFinished()) {
                target = &candidate;
            }
        }
        if (target != nullptr) {
            const int id = target->request->requestId();
            envelope.mutable_response()->set_id(id);
            std::string mapped;
            check(envelope.SerializeToString(&mapped));
            deliver(mapped);
            // An answer always completes its request and takes it out of
            // the table; a second answer finds nothing to complete.
            check(target->request->isFinished());
            check(!client().findRequest(id));
            deliver(mapped);
        }
    }

    for (std::size_t i = 0; i < requests.size(); ++i) {
        Pending& entry = requests[i];
        if (entry.request->isFinished()) {
            entry.readResult();
            check(!client().findRequest(entry.request->requestId()));
            entry = kinds()[i]();
        } else {
            check(client().findRequest(entry.request->requestId()).get() == entry.request.get());
        }
    }
    return 0;
}
