#include "ServiceAPIClient.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

#include "Log.h"

namespace Velmo {
namespace ServiceAPI {

const char* const ServiceAPIClient::REQUEST_DISCONNECTED_ERROR_MESSAGE = "Not connected to ServiceAPI";
const char* const ServiceAPIClient::DEFAULT_NOTIFICATION_SOURCE = "INTERNAL";
const int ServiceAPIClient::WAIT_SPIN_US = 1000;
const int ServiceAPIClient::WAIT_SPIN_MIN_US = 100;

std::mutex ServiceAPIClient::_idMutex;
int ServiceAPIClient::_requestCounter = 0;

ServiceAPIClient::ServiceAPIClient(const std::string& identity, const CertificatesInfo& certificates)
    : ClientContext(identity, certificates)
{
    addConnectionStateListener(this);
    // Last: from here on the worker may deliver messages and state changes.
    startWorker();
}

ServiceAPIClient::~ServiceAPIClient()
{
    removeConnectionStateListener(this);
    // First: the worker reaches the members below through its virtual calls.
    stopWorker();
}

namespace {

// Tells the processor that this thread spins.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Processors this process may run on.
int processorsAvailable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    return CPU_COUNT(&set);
}

// True when stream writes to the null device.
bool isNullDevice(FILE* stream)
{
    struct stat streamInfo;
    struct stat nullInfo;
    return stream != nullptr && fstat(fileno(stream), &streamInfo) == 0 && S_ISCHR(streamInfo.st_mode) &&
           stat("/dev/null", &nullInfo) == 0 && streamInfo.st_rdev == nullInfo.st_rdev;
}

}  // namespace

std::atomic<bool>& logLinesWanted()
{
    static std::atomic<bool> wanted(true);
    return wanted;
}

void ServiceAPIClient::setOutputStream(FILE* stream)
{
    disableCzmqSignalHandling();
    const bool wanted = stream != nullptr && !isNullDevice(stream);
    zsys_set_logstream(wanted ? stream : nullptr);
    logLinesWanted().store(wanted);
}

int ServiceAPIClient::nextRequestId()
{
    std::lock_guard<std::mutex> lock(_idMutex);
    return _requestCounter++;
}

void ServiceAPIClient::enqueue(yasper::ptr<AbstractRequest> request)
{
    const int id = request->requestId();
    std::lock_guard<std::mutex> lock(_requestsMutex);
    _requests[id] = request;
}

void ServiceAPIClient::dequeue(int id)
{
    yasper::ptr<AbstractRequest> dropped;
    std::lock_guard<std::mutex> lock(_requestsMutex);
    auto it = _requests.find(id);
    if (it != _requests.end()) {
        // Released after the lock: the request's destructor runs unlocked.
        dropped = it->second;
        _requests.erase(it);
    }
}

yasper::ptr<AbstractRequest> ServiceAPIClient::findRequest(int id)
{
    yasper::ptr<AbstractRequest> found;
    std::lock_guard<std::mutex> lock(_requestsMutex);
    auto it = _requests.find(id);
    if (it != _requests.end()) {
        found = it->second;
    }
    return found;
}

int ServiceAPIClient::post(int id)
{
    yasper::ptr<AbstractRequest> request = findRequest(id);
    if (!request) {
        VESK_WARNING("Request #%d not being tracked; not posted", id);
        return -1;
    }

    auto fail = [&request](const char* reason) {
        VESK_ERROR("%s", reason);
        request->setError(reason);
        request->cancel();
        return -1;
    };

    ServiceAPIClientMsg envelope;
    envelope.set_id(request->requestId());
    envelope.set_service(request->service());
    envelope.set_operation(request->operation());

    char* argBytes = nullptr;
    const int argSize = request->serializeArgs(&argBytes);
    VESK_INFO("Arg size: %d", argSize);
    if (argSize < 0) {
        return fail("Failed to serialize request argument");
    }
    if (argSize > 0) {
        envelope.set_data(argBytes, static_cast<std::size_t>(argSize));
        delete[] argBytes;
    }

    const std::size_t size = envelope.ByteSizeLong();
    if (size == 0) {
        return fail("Client message ByteSize is zero, probably missed some required fields");
    }
    char* bytes = size <= static_cast<std::size_t>(INT_MAX) ? new char[size] : nullptr;
    if (bytes == nullptr || !envelope.SerializeToArray(bytes, static_cast<int>(size))) {
        delete[] bytes;
        return fail("Failed to serialize request message");
    }
    IPCMsg* msg = new IPCMsg(bytes, size);

    {
        std::lock_guard<std::mutex> lock(_requestsMutex);
        _requests[request->requestId()] = request;
        if (postMsg(msg) != -1) {
            return 0;
        }
        _requests.erase(request->requestId());
    }
    if (workerEnded()) {
        // The connection's worker has ended: the request fails as every
        // request does while the connection is down.
        VESK_ERROR("Failed to send request");
        return fail(REQUEST_DISCONNECTED_ERROR_MESSAGE);
    }
    return fail("Failed to send request");
}

void ServiceAPIClient::getCurrentTime(timespec* now)
{
    clock_gettime(CLOCK_REALTIME, now);
}

int ServiceAPIClient::wait(int id, int timeoutMs)
{
    yasper::ptr<AbstractRequest> request = findRequest(id);
    if (!request) {
        VESK_WARNING("Request #%d is not being tracked, not waiting.", id);
        return -1;
    }

    const bool hasDeadline = timeoutMs >= 0;
    std::chrono::system_clock::time_point deadline;
    if (hasDeadline) {
        timespec now;
        getCurrentTime(&now);
        now.tv_sec += timeoutMs / 1000;
        now.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (now.tv_nsec >= 1000000000L) {
            now.tv_sec += 1;
            now.tv_nsec -= 1000000000L;
        }
        deadline = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
    }

    // First a short, bounded look at the flags without sleeping: a caller
    // that has not slept need not be woken (a thread hand-off less per
    // call). It lasts one and a half times the recent typical wait (at least
    // WAIT_SPIN_MIN_US, at most WAIT_SPIN_US), so that most answers over the
    // loopback come within it, and happens only while that typical wait is
    // within WAIT_SPIN_US: where answers take longer (a slow operation) it
    // would only burn processor time. Never on a single processor, where
    // the spinning caller would hold up the threads that bring the answer.
    const auto settled = [this, &request] {
        return connectionState() != CONNECTED || request->isFinished() || request->isCanceled();
    };
    const auto waitStart = std::chrono::steady_clock::now();
    {
        static const bool manyProcessors = processorsAvailable() > 1;
        const int typical = _typicalWaitUs.load(std::memory_order_relaxed);
        const int spinBudgetUs = manyProcessors && typical <= WAIT_SPIN_US
                                     ? std::min(WAIT_SPIN_US, std::max(WAIT_SPIN_MIN_US, typical + typical / 2))
                                     : 0;
        const long long spinUs = hasDeadline ? std::min<long long>(spinBudgetUs, 1000LL * timeoutMs) : spinBudgetUs;
        const auto spinEnd = waitStart + std::chrono::microseconds(spinUs);
        while (!settled() && std::chrono::steady_clock::now() < spinEnd) {
            for (int i = 0; i < 16; ++i) {
                cpuRelax();
            }
        }
    }

    bool timedOut = false;
    {
        std::unique_lock<std::mutex> lock(_waitMutex);
        while (!settled()) {
            VESK_DEBUG("Result for request #%d not available, waiting...", id);
            if (hasDeadline) {
                timedOut = _wakeup.wait_until(lock, deadline) == std::cv_status::timeout;
            } else {
                _wakeup.wait(lock);
            }
            VESK_DEBUG("Woke up for request #%d", id);
            if (timedOut) {
                break;
            }
        }
    }

    {
        // A moving average of how long the waits take, each counted up to
        // four times the longest spin, so that it follows a change within a
        // few calls.
        const long long tookUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - waitStart)
                                     .count();
        const int sample = static_cast<int>(std::min<long long>(tookUs, 4LL * WAIT_SPIN_US));
        const int typical = _typicalWaitUs.load(std::memory_order_relaxed);
        _typicalWaitUs.store((7 * typical + sample) / 8, std::memory_order_relaxed);
    }

    if (timedOut) {
        VESK_INFO("Timeout while waiting for request #%d", id);
        return -1;
    }
    if (connectionState() != CONNECTED) {
        request->setError(REQUEST_DISCONNECTED_ERROR_MESSAGE);
        request->cancel();
        return -1;
    }
    VESK_DEBUG("Finished waiting for request #%d", id);
    return 0;
}

int ServiceAPIClient::cancel(int id)
{
    dequeue(id);
    wakeWaiters();
    return 0;
}

void ServiceAPIClient::wakeWaiters()
{
    // The change the waiters test was made before; taking the mutex once
    // orders it with any waiter between its test and its sleep, so no
    // wake-up is lost. Waking after the unlock spares the woken waiter from
    // blocking at once on the mutex still held here.
    { std::lock_guard<std::mutex> lock(_waitMutex); }
    _wakeup.notify_all();
}

void ServiceAPIClient::onConnectionStateChange(const ClientContext::ConnectionState& state)
{
    VESK_DEBUG("Connection state change: %d", static_cast<int>(state));
    if (state != CONNECTED) {
        wakeWaiters();
    }
}

void ServiceAPIClient::onMessageReceived(ClientContext::IPCMsg* received)
{
    // Freed on every way out, a callback's exception included.
    std::unique_ptr<ClientContext::IPCMsg> msg(received);
    ServiceAPIServerMsg envelope;
    if (!parseFromArray(envelope, msg->data(), msg->size())) {
        VESK_ERROR("Failed to parse IPC message");
    } else {
        if (envelope.has_response()) {
            handleRequestResponse(envelope.response());
        }
        if (envelope.has_notification()) {
            const ServiceAPINotification& notification = envelope.notification();
            handleNotification(notification,
                               notification.has_source() ? notification.source() : DEFAULT_NOTIFICATION_SOURCE);
        }
    }
}

void ServiceAPIClient::handleRequestResponse(const ServiceAPIResponse& response)
{
    const int id = response.id();
    VESK_INFO("Incoming response to request #%d", id);
    yasper::ptr<AbstractRequest> request = findRequest(id);
    if (!request) {
        VESK_WARNING("No request #%d awaiting response, nothing to handle", id);
        return;
    }
    VESK_INFO("Request #%d found in queue, handling", id);
    updateRequest(request, response);
    VESK_INFO("Request #%d handled", id);
}

void ServiceAPIClient::updateRequest(yasper::ptr<AbstractRequest> request, const ServiceAPIResponse& response)
{
    const int id = request->requestId();
    VESK_DEBUG("Updating request #%d", id);
    if (response.has_error()) {
        request->setError(response.error());
    } else if (response.has_result()) {
        const std::string& result = response.result();
        if (!request->parseResult(result.data(), result.size())) {
            request->setError("Failed to parse server response");
        }
    } else {
        request->markResultOk();
    }
    dequeue(id);
    VESK_DEBUG("Broadcasting wakeup");
    wakeWaiters();
    VESK_INFO("Request #%d updated", id);
}

void ServiceAPIClient::handleNotification(const ServiceAPINotification& notification, const std::string& source)
{
    const std::string& type = notification.type();
    VESK_INFO("Incoming notification %s", type.c_str());
    std::lock_guard<std::mutex> lock(_observersMutex);
    auto it = _observers.find(type);
    if (it == _observers.end()) {
        VESK_INFO("No observer for notification %s", type.c_str());
        return;
    }
    it->second->notify(notification.data(), source);
}

}  // namespace ServiceAPI
}  // namespace Velmo
