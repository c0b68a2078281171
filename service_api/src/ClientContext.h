// ClientContext - the connection of the client library to the agent's local
// service.
//
// A worker thread (a czmq actor) owns a DEALER socket connected to
// "tcp://localhost:4575". Callers hand it payloads through the in-process
// send queue "inproc://rpc_client_queue"; it forwards them to the service as
// an empty delimiter frame followed by the payload, sends an empty one-frame
// keep-alive after 10 s without input, watches the socket with a monitor and
// reports the connection state to the registered listeners. Every payload
// from the service is handed to onMessageReceived on the worker thread.
//
// The context moves opaque bytes; it knows nothing of the protocol messages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <czmq.h>

#include "CertificatesInfo.h"

namespace Velmo {
namespace ServiceAPI {

class IConnectionStateListener;

class ClientContext {
public:
    enum ConnectionState : std::int32_t { CONNECTED = 0, DISCONNECTED = 1, INITIAL = 2 };

    // One payload handed between a caller and the worker. Whoever receives
    // the pointer owns the object and deletes it.
    class IPCMsg {
    public:
        // Takes ownership of data, an array allocated with new[].
        IPCMsg(char* data, std::size_t size) : _data(data), _size(size) {}
        ~IPCMsg() { delete[] _data; }
        IPCMsg(const IPCMsg&) = delete;
        IPCMsg& operator=(const IPCMsg&) = delete;

        const char* data() const { return _data; }
        std::size_t size() const { return _size; }

    private:
        char* _data;
        std::size_t _size;
    };

    static const char* const SERVICE_ENDPOINT;  // "tcp://localhost:4575"
    static const char* const QUEUE_ENDPOINT;    // "inproc://rpc_client_queue"
    static const int POLL_TIMEOUT_MS = 10000;

    // Creates the callers' end of the send queue. The worker is not running
    // yet: the most derived class starts it with startWorker() once it is
    // completely built.
    ClientContext(const std::string& identity, const CertificatesInfo& certificates);
    virtual ~ClientContext();

    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    // Receives every payload from the service, on the worker thread; owns msg.
    virtual void onMessageReceived(IPCMsg* msg) = 0;

    // Hands one payload to the worker; always deletes msg. 0 when queued, -1
    // on failure. Callers serialise their calls.
    int postMsg(IPCMsg* msg);

    // The two-frame request message (empty delimiter, copy of the payload),
    // owned by the caller; null on failure.
    zmsg_t* buildMessage(IPCMsg* msg) const;

    void addConnectionStateListener(IConnectionStateListener* listener);
    void removeConnectionStateListener(IConnectionStateListener* listener);

    ConnectionState connectionState() const { return static_cast<ConnectionState>(_connectionState.load()); }
    const std::string& identity() const { return _identity; }

    // True while the worker runs its loop: from its successful set-up until
    // it ends. A worker that has ended takes no payload any more.
    bool workerRunning() const { return _workerRunning.load(); }

    // True once a worker that ran has ended.
    bool workerEnded() const { return _workerReady.load() && !_workerRunning.load(); }

    // True when the last handshake with the service failed (with CURVE: the
    // service refused the keys) and none has succeeded since.
    bool handshakeRefused() const { return _handshakeRefused.load(); }

protected:
    // Starts the worker and asks it to connect. The worker may deliver
    // messages and state changes from the moment it runs, so the most derived
    // class calls this last in its constructor, when everything the worker
    // reaches through the virtual calls is in place.
    void startWorker();

    // Stops the worker and waits until it has run its clean-up; afterwards no
    // thread of the context runs. The most derived class calls this first in
    // its destructor; calling it again does nothing.
    void stopWorker();

private:
    static void threadRunner(zsock_t* pipe, void* context);
    void workerRun();

    int _handlePipe();
    int _handleIPC();
    int _handleQueue();
    int _handleMonitor();
    int _pingAlive();
    int _sendToWorker(zmsg_t** message);
    void _connect();
    void _emitConnectionStateChange(const ConnectionState& state);

    // Worker-side handlers run under this guard: an exception never leaves
    // the worker thread.
    template <typename Handler>
    void _serve(const char* what, Handler handler);

    CertificatesInfo _certificates;

    zactor_t* _worker;     // owner's thread
    zsock_t* _dealer;      // worker only
    zactor_t* _monitor;    // worker only
    zsock_t* _queueIn;     // worker only
    zsock_t* _queueOut;    // callers' threads (serialised by the caller)
    zsock_t* _pipe;        // worker only
    zpoller_t* _poller;    // worker only

    // Written by the worker (and by the constructor), read by anyone.
    std::atomic<std::int32_t> _connectionState;

    // Guards _listeners; held while the listeners are called.
    std::mutex _connectionStateMutex;
    std::vector<IConnectionStateListener*> _listeners;

    bool _stop;  // worker only

    // Set by the worker just before it signals a successful set-up, read by
    // the owner once the actor has started: a worker whose set-up failed is
    // never sent a command it would not read.
    std::atomic<bool> _workerReady;

    // Set with _workerReady, cleared when the worker leaves its loop, before
    // it destroys its end of the send queue.
    std::atomic<bool> _workerRunning;

    std::atomic<bool> _handshakeRefused;

    // Set by the worker as the very last thing it does with this object;
    // stopWorker waits for it, so that the owner never destroys what the
    // worker may still touch.
    std::mutex _workerDoneMutex;
    std::condition_variable _workerDoneChanged;
    bool _workerDone;

    std::string _identity;
};

// Receives the connection-state changes of a ClientContext, on its worker
// thread, with the context's listener mutex held: an implementation returns
// quickly and does not add or remove listeners.
class IConnectionStateListener {
public:
    IConnectionStateListener() {}
    virtual void onConnectionStateChange(const ClientContext::ConnectionState& state) = 0;

protected:
    ~IConnectionStateListener() {}
};

// Switches off czmq's own SIGINT/SIGTERM handling, so that Ctrl-C ends the
// program the usual way. Runs once per process, before the first czmq call of
// the library.
void disableCzmqSignalHandling();

}  // namespace ServiceAPI
}  // namespace Velmo
