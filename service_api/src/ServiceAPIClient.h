// ServiceAPIClient - the request layer of the client library.
//
// It creates typed requests with ids from a process-wide counter and keeps
// every live request in a table keyed by id; posts a request as a
// ServiceAPIClientMsg envelope through the connection's send queue; lets the
// caller wait until the request is completed, cancelled, the connection is
// lost or the time-out passes; and, on the worker thread, completes requests
// from responses and hands notifications to the observer of their type.
//
// Threads: the caller's thread creates, posts and waits; the worker thread
// handles incoming messages, connection-state changes and runs the
// notification callbacks. What they share is guarded as declared below.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "AbstractRequest.h"
#include "ClientContext.h"
#include "MessageParse.h"
#include "service_api.pb.h"
#include "yasper.h"

namespace Velmo {
namespace ServiceAPI {

template <typename Args, typename Result>
class RequestImpl;

class ServiceAPIClient : public ClientContext, public IConnectionStateListener {
public:
    static const char* const REQUEST_DISCONNECTED_ERROR_MESSAGE;  // "Not connected to ServiceAPI"
    static const char* const DEFAULT_NOTIFICATION_SOURCE;         // "INTERNAL"

    // The longest and the shortest time wait() looks at a request's flags
    // before it sleeps, in microseconds: the only time any thread of the
    // client spins. It spins only while the recent typical wait is within
    // the longest.
    static const int WAIT_SPIN_US;
    static const int WAIT_SPIN_MIN_US;

    // The interface of the entries of the observer table.
    class AbstractNotificationObserver {
    public:
        virtual ~AbstractNotificationObserver() {}
        virtual void notify(const std::string& payload, const std::string& source) = 0;
    };

    // Decodes a notification into Ntf and calls every callback registered
    // for it, in order of registration. Runs on the worker thread.
    template <typename T, typename Ntf>
    class NotificationObserver : public AbstractNotificationObserver {
    public:
        typedef void (T::*Callback)(const Ntf& message, const std::string& source);

        NotificationObserver() {}
        ~NotificationObserver() override {}

        void addCallback(T* object, Callback method) { _callbacks.push_back(std::make_pair(object, method)); }

        void removeCallback(T* object, Callback method)
        {
            _callbacks.remove(std::make_pair(object, method));
        }

        bool hasCallbacks() const { return !_callbacks.empty(); }

        void notify(const std::string& payload, const std::string& source) override
        {
            Ntf message;
            if (!parseFromString(message, payload)) {
                return;
            }
            for (const auto& callback : _callbacks) {
                (callback.first->*callback.second)(message, source);
            }
        }

    private:
        std::list<std::pair<T*, Callback>> _callbacks;
    };

    // Builds the connection and starts its worker, which connects at once.
    ServiceAPIClient(const std::string& identity, const CertificatesInfo& certificates);
    ~ServiceAPIClient() override;

    // Where the library's log lines go (czmq's log stream); null stops them.
    static void setOutputStream(FILE* stream);

    // A new typed request for the two names, entered in the request table.
    // Defined with the request templates (Request.h).
    template <typename Args, typename Result>
    yasper::ptr<RequestImpl<Args, Result>> createRequest(const std::string& service, const std::string& operation);

    void onMessageReceived(ClientContext::IPCMsg* msg) override;
    virtual int post(int id);
    virtual int wait(int id, int timeoutMs);
    virtual int cancel(int id);
    virtual int nextRequestId();
    void onConnectionStateChange(const ClientContext::ConnectionState& state) override;

    void enqueue(yasper::ptr<AbstractRequest> request);
    void dequeue(int id);
    yasper::ptr<AbstractRequest> findRequest(int id);

    void handleRequestResponse(const ServiceAPIResponse& response);
    void updateRequest(yasper::ptr<AbstractRequest> request, const ServiceAPIResponse& response);
    void handleNotification(const ServiceAPINotification& notification, const std::string& source);

    static void getCurrentTime(timespec* now);

    template <typename T, typename Ntf>
    void addNotificationObserver(T* object, typename NotificationObserver<T, Ntf>::Callback method)
    {
        const std::string key = Ntf::default_instance().GetTypeName();
        std::lock_guard<std::mutex> lock(_observersMutex);
        yasper::ptr<AbstractNotificationObserver>& entry = _observers[key];
        if (!entry) {
            entry = new NotificationObserver<T, Ntf>();
        }
        yasper::ptr<NotificationObserver<T, Ntf>> observer(entry);
        observer->addCallback(object, method);
    }

    template <typename T, typename Ntf>
    void removeNotificationObserver(T* object, typename NotificationObserver<T, Ntf>::Callback method)
    {
        const std::string key = Ntf::default_instance().GetTypeName();
        yasper::ptr<NotificationObserver<T, Ntf>> observer;
        std::lock_guard<std::mutex> lock(_observersMutex);
        auto it = _observers.find(key);
        if (it == _observers.end()) {
            return;
        }
        observer = yasper::ptr<NotificationObserver<T, Ntf>>(it->second);
        observer->removeCallback(object, method);
        if (!observer->hasCallbacks()) {
            _observers.erase(it);
        }
    }

private:
    void wakeWaiters();

    // Guards _requests; post holds it across postMsg, which serialises every
    // use of the connection's send queue.
    std::mutex _requestsMutex;
    std::map<int, yasper::ptr<AbstractRequest>> _requests;

    // Waiters test their request's flags and the connection state under
    // _waitMutex; every completion, cancellation and loss of connection
    // broadcasts _wakeup under it, after making its change.
    std::mutex _waitMutex;
    std::condition_variable _wakeup;

    // How long recent waits took until their request settled, in
    // microseconds (a moving average; a hint only, so relaxed).
    std::atomic<int> _typicalWaitUs{0};

    // Guards _observers. Registration, removal and dispatch exclude each
    // other: the dispatch holds it while the observer runs, so once
    // removeNotificationObserver has returned no callback of the removed pair
    // runs any more.
    std::mutex _observersMutex;
    std::map<std::string, yasper::ptr<AbstractNotificationObserver>> _observers;

    // One counter for the whole process, shared by every client; the first
    // id is 0.
    static std::mutex _idMutex;
    static int _requestCounter;
};

}  // namespace ServiceAPI
}  // namespace Velmo
