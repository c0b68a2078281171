#include "ClientContext.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

#include <pthread.h>

#include "Log.h"

namespace Velmo {
namespace ServiceAPI {

const char* const ClientContext::SERVICE_ENDPOINT = "tcp://localhost:4575";
const char* const ClientContext::QUEUE_ENDPOINT = "inproc://rpc_client_queue";

void disableCzmqSignalHandling()
{
    static std::once_flag once;
    std::call_once(once, [] { zsys_handler_set(nullptr); });
}

namespace {

// Sends every frame of *msg without blocking and destroys the message; -1
// when the socket does not take it now. The worker must never block on its
// DEALER: it would stop serving its pipe, and its owner could not stop it.
int sendNoWait(zmsg_t** msg, zsock_t* socket)
{
    int rc = 0;
    zframe_t* frame = zmsg_pop(*msg);
    while (frame != nullptr) {
        zframe_t* next = zmsg_pop(*msg);
        int flags = ZFRAME_DONTWAIT | (next != nullptr ? ZFRAME_MORE : 0);
        if (zframe_send(&frame, socket, flags) != 0) {
            zframe_destroy(&frame);
            zframe_destroy(&next);
            rc = -1;
            break;
        }
        frame = next;
    }
    zmsg_destroy(msg);
    return rc;
}

// While it lives, the calling thread blocks every signal that is not the
// direct result of what the thread itself does; threads started meanwhile
// inherit the mask. The worker and the socket monitor are started under it,
// so a signal meant for the process reaches one of the program's own threads,
// never the library's waits.
class LibraryThreadSignals {
public:
    LibraryThreadSignals()
    {
        sigset_t blocked;
        sigfillset(&blocked);
        for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
            sigdelset(&blocked, synchronous);
        }
        _restore = pthread_sigmask(SIG_BLOCK, &blocked, &_saved) == 0;
    }
    ~LibraryThreadSignals()
    {
        if (_restore) {
            pthread_sigmask(SIG_SETMASK, &_saved, nullptr);
        }
    }
    LibraryThreadSignals(const LibraryThreadSignals&) = delete;
    LibraryThreadSignals& operator=(const LibraryThreadSignals&) = delete;

private:
    sigset_t _saved;
    bool _restore;
};

// How long a caller waits for room in the send queue before it checks again
// that the worker still runs.
const int QUEUE_ROOM_CHECK_MS = 100;

}  // namespace

ClientContext::ClientContext(const std::string& identity, const CertificatesInfo& certificates)
    : _certificates(certificates),
      _worker(nullptr),
      _dealer(nullptr),
      _monitor(nullptr),
      _queueIn(nullptr),
      _queueOut(nullptr),
      _pipe(nullptr),
      _poller(nullptr),
      _connectionState(INITIAL),
      _stop(false),
      _workerReady(false),
      _workerRunning(false),
      _handshakeRefused(false),
      _workerDone(false),
      _identity(identity)
{
    disableCzmqSignalHandling();

    VESK_DEBUG("Creating out queue");
    _queueOut = zsock_new_pair((std::string("@") + QUEUE_ENDPOINT).c_str());
    if (_queueOut == nullptr) {
        VESK_ERROR("Can't create OUT queue socket");
        return;
    }
    VESK_DEBUG("Out queue created");
}

ClientContext::~ClientContext()
{
    stopWorker();
    if (_queueOut != nullptr) {
        zsock_destroy(&_queueOut);
    }
}

void ClientContext::startWorker()
{
    if (_queueOut == nullptr || _worker != nullptr) {
        return;
    }
    VESK_DEBUG("Creating worker");
    // zactor_new returns once the worker has signalled the end of its
    // set-up, or has ended.
    {
        LibraryThreadSignals noSignals;
        _worker = zactor_new(&ClientContext::threadRunner, this);
    }
    if (_worker == nullptr) {
        VESK_ERROR("Failed to initialize worker");
        return;
    }
    VESK_DEBUG("Worker initialized successfully");
    _connectionState.store(DISCONNECTED);
    if (!_workerReady.load()) {
        VESK_ERROR("Worker set-up failed; not connecting");
        return;
    }
    // Never waits: a worker that has already ended takes no command.
    static const char connect[] = "CONNECT";
    if (zmq_send(zsock_resolve(_worker), connect, sizeof(connect) - 1, ZMQ_DONTWAIT) < 0) {
        VESK_ERROR("Worker does not take the connect command");
    }
}

void ClientContext::stopWorker()
{
    if (_worker != nullptr) {
        // Sends "$TERM" and waits until the worker has left its loop and run
        // its clean-up.
        zactor_destroy(&_worker);
        std::unique_lock<std::mutex> lock(_workerDoneMutex);
        _workerDoneChanged.wait(lock, [this] { return _workerDone; });
    }
}

int ClientContext::postMsg(IPCMsg* msg)
{
    VESK_DEBUG("Building 0mq message");
    zmsg_t* message = buildMessage(msg);
    delete msg;
    if (message == nullptr) {
        VESK_ERROR("Failed to create ZMQ message");
        return -1;
    }
    VESK_DEBUG("0mq message built");
    VESK_DEBUG("Sending 0mq message to the queue");
    if (_sendToWorker(&message) != 0) {
        VESK_ERROR("Failed to send message to internal queue");
        return -1;
    }
    VESK_DEBUG("0mq message enqueued");
    return 0;
}

int ClientContext::_sendToWorker(zmsg_t** message)
{
    // The queue blocks a sender only while it is full, or for ever once the
    // worker's end is gone: the caller waits for room in bounded steps and
    // gives up as soon as the worker no longer runs.
    void* queue = _queueOut != nullptr ? zsock_resolve(_queueOut) : nullptr;
    while (queue != nullptr && workerRunning()) {
        zframe_t* first = zmsg_pop(*message);
        if (first == nullptr) {
            break;
        }
        const int more = zmsg_size(*message) > 0 ? ZFRAME_MORE : 0;
        if (zframe_send(&first, _queueOut, ZFRAME_DONTWAIT | more) == 0) {
            // The rest of a message whose first frame was taken is taken too.
            if (more == 0) {
                zmsg_destroy(message);
                return 0;
            }
            return sendNoWait(message, _queueOut);
        }
        zmsg_prepend(*message, &first);
        if (zmq_errno() != EAGAIN) {
            break;
        }
        zmq_pollitem_t room = {queue, 0, ZMQ_POLLOUT, 0};
        if (zmq_poll(&room, 1, QUEUE_ROOM_CHECK_MS) < 0 && zmq_errno() != EINTR) {
            break;
        }
    }
    zmsg_destroy(message);
    return -1;
}

zmsg_t* ClientContext::buildMessage(IPCMsg* msg) const
{
    zmsg_t* message = zmsg_new();
    if (message == nullptr) {
        return nullptr;
    }
    if (zmsg_addmem(message, nullptr, 0) != 0 || msg == nullptr ||
        zmsg_addmem(message, msg->data(), msg->size()) != 0) {
        VESK_ERROR("Failed to add data to chunk");
        zmsg_destroy(&message);
        return nullptr;
    }
    return message;
}

void ClientContext::addConnectionStateListener(IConnectionStateListener* listener)
{
    std::lock_guard<std::mutex> lock(_connectionStateMutex);
    _listeners.push_back(listener);
}

void ClientContext::removeConnectionStateListener(IConnectionStateListener* listener)
{
    std::lock_guard<std::mutex> lock(_connectionStateMutex);
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

void ClientContext::threadRunner(zsock_t* pipe, void* context)
{
    ClientContext* self = static_cast<ClientContext*>(context);
    self->_stop = false;
    self->_pipe = pipe;
    self->workerRun();
    std::lock_guard<std::mutex> lock(self->_workerDoneMutex);
    self->_workerDone = true;
    self->_workerDoneChanged.notify_all();
}

template <typename Handler>
void ClientContext::_serve(const char* what, Handler handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        VESK_ERROR("Client thread: exception while handling %s: %s", what, e.what());
    } catch (...) {
        VESK_ERROR("Client thread: exception while handling %s", what);
    }
}

void ClientContext::workerRun()
{
    VESK_INFO("ClientContext: run");
    bool ready = false;
    do {
        _dealer = zsock_new(ZMQ_DEALER);
        if (_dealer == nullptr) {
            VESK_ERROR("Failed to create socket");
            break;
        }
        zsock_set_identity(_dealer, _identity.c_str());
        zsock_set_probe_router(_dealer, 1);

        const char* serverKey = _certificates.getServerKey();
        zcert_t* certificate = _certificates.getCertificate();
        if (serverKey != nullptr && certificate != nullptr) {
            VESK_INFO("Client certificate is used");
            zcert_apply(certificate, _dealer);
            zsock_set_curve_serverkey(_dealer, serverKey);
        } else {
            VESK_INFO("Plain mode");
        }

        _monitor = zactor_new(zmonitor, _dealer);
        if (_monitor == nullptr) {
            VESK_ERROR("Failed to create socket monitor");
            break;
        }
        // "CONNECTED" reports the TCP link; the service is reached only once
        // the ZMTP handshake (with CURVE, the key exchange) has succeeded.
        zstr_sendx(_monitor, "LISTEN", "CONNECTED", "DISCONNECTED", "HANDSHAKE_SUCCEEDED",
                   "HANDSHAKE_FAILED_NO_DETAIL", "HANDSHAKE_FAILED_PROTOCOL", "HANDSHAKE_FAILED_AUTH", NULL);
        zstr_sendx(_monitor, "START", NULL);
        zsock_wait(_monitor);

        _queueIn = zsock_new_pair((std::string(">") + QUEUE_ENDPOINT).c_str());
        if (_queueIn == nullptr) {
            VESK_ERROR("Can't create INPUT queue socket");
            break;
        }

        _poller = zpoller_new(_pipe, _dealer, _monitor, _queueIn, NULL);
        if (_poller == nullptr) {
            VESK_ERROR("Can't create poller");
            break;
        }
        ready = true;
    } while (false);

    if (ready) {
        VESK_INFO("Signaling successful initialization");
        _workerRunning.store(true);
        _workerReady.store(true);
        zsock_signal(_pipe, 0);

        bool stopRequested = false;
        while (!_stop) {
            void* which = zpoller_wait(_poller, POLL_TIMEOUT_MS);
            const int pollError = zmq_errno();
            if (which == _pipe) {
                _serve("a command", [this] { _handlePipe(); });
            } else if (which == _dealer) {
                _serve("a message", [this] { _handleIPC(); });
            } else if (which == _queueIn) {
                _serve("the send queue", [this] { _handleQueue(); });
            } else if (which == _monitor) {
                _serve("a monitor event", [this] { _handleMonitor(); });
            } else if (which == nullptr) {
                if (zpoller_expired(_poller)) {
                    _pingAlive();
                } else if (zpoller_terminated(_poller) && pollError != EINTR) {
                    // The messaging context ends. An interrupted wait (a
                    // handled signal) is simply waited again.
                    VESK_ERROR("Client thread: poll ended (%s)", zmq_strerror(pollError));
                    break;
                }
            }
            stopRequested = stopRequested || (_stop && which == _pipe);
        }

        // From here on nothing reaches the service: callers are refused at
        // once, and whoever waits is told that the connection is gone.
        _workerRunning.store(false);
        _connectionState.store(DISCONNECTED);
        if (!stopRequested) {
            _emitConnectionStateChange(DISCONNECTED);
        }
    }

    zpoller_destroy(&_poller);
    zactor_destroy(&_monitor);
    zsock_destroy(&_dealer);
    zsock_destroy(&_queueIn);
    VESK_INFO("ClientContext: end run");
}

int ClientContext::_handlePipe()
{
    char* command = zstr_recv(_pipe);
    if (command == nullptr) {
        return -1;
    }
    VESK_DEBUG("Client thread: cmd - %s", command);
    if (streq(command, "$TERM")) {
        _stop = true;
    } else if (streq(command, "CONNECT")) {
        _connect();
    } else {
        VESK_WARNING("Client thread: invalid cmd - %s", command);
    }
    zstr_free(&command);
    return 0;
}

void ClientContext::_connect()
{
    if (zsock_connect(_dealer, "%s", SERVICE_ENDPOINT) != 0) {
        VESK_ERROR("Can't connect to RPC server");
        _emitConnectionStateChange(DISCONNECTED);
    }
}

int ClientContext::_handleMonitor()
{
    zmsg_t* event = zmsg_recv(_monitor);
    if (event == nullptr) {
        return -1;
    }
    char* name = zmsg_popstr(event);
    char* value = zmsg_popstr(event);
    char* address = zmsg_popstr(event);
    zmsg_destroy(&event);
    if (name == nullptr || value == nullptr || address == nullptr) {
        VESK_WARNING("Dropped incomplete monitor event");
    } else {
        VESK_INFO("Got event: %s, %s, %s", name, value, address);
        if (streq(name, "HANDSHAKE_SUCCEEDED")) {
            _handshakeRefused.store(false);
            _connectionState.store(CONNECTED);
            _emitConnectionStateChange(CONNECTED);
        } else if (streq(name, "DISCONNECTED")) {
            _connectionState.store(DISCONNECTED);
            _emitConnectionStateChange(DISCONNECTED);
        } else if (streq(name, "$TERM")) {
            _stop = true;
        } else if (std::strncmp(name, "HANDSHAKE_FAILED", 16) == 0) {
            // The link was up but the service did not complete the
            // handshake: with CURVE, it refused the keys.
            _handshakeRefused.store(true);
        } else if (!streq(name, "CONNECTED")) {
            VESK_INFO("unhandled event - %s", name);
        }
    }
    zstr_free(&name);
    zstr_free(&value);
    zstr_free(&address);
    return 0;
}

void ClientContext::_emitConnectionStateChange(const ConnectionState& state)
{
    std::lock_guard<std::mutex> lock(_connectionStateMutex);
    try {
        for (IConnectionStateListener* listener : _listeners) {
            listener->onConnectionStateChange(state);
        }
    } catch (...) {
        // A listener that throws ends the notification of this change.
    }
}

int ClientContext::_handleIPC()
{
    VESK_INFO("Incoming message over IPC");
    zmsg_t* message = zmsg_recv(_dealer);
    if (message == nullptr) {
        return -1;
    }
    if (zmsg_size(message) < 2) {
        VESK_WARNING("Dropped message of %d frame(s) from the service", static_cast<int>(zmsg_size(message)));
        zmsg_destroy(&message);
        return -1;
    }
    zframe_t* delimiter = zmsg_pop(message);
    zframe_destroy(&delimiter);
    VESK_DEBUG("IPC message delimiter read");
    zframe_t* payload = zmsg_pop(message);
    VESK_DEBUG("IPC message data read");
    std::size_t size = zframe_size(payload);
    char* data = new char[size > 0 ? size : 1];
    if (size > 0) {
        std::copy(zframe_data(payload), zframe_data(payload) + size, data);
    }
    zframe_destroy(&payload);
    zmsg_destroy(&message);
    onMessageReceived(new IPCMsg(data, size));
    return 0;
}

int ClientContext::_handleQueue()
{
    VESK_DEBUG("New message in send queue");
    zmsg_t* message = zmsg_recv(_queueIn);
    VESK_DEBUG("Message from send queue read");
    if (message == nullptr) {
        VESK_ERROR("Failed to read enqueued message from INPROC, canceling send");
        return -1;
    }
    VESK_DEBUG("Sending message from queue");
    if (sendNoWait(&message, _dealer) != 0) {
        VESK_ERROR("Failed to send enqueued message to server");
        return -1;
    }
    VESK_DEBUG("Enqueued message handled");
    return 0;
}

int ClientContext::_pingAlive()
{
    VESK_DEBUG("Send empty \"I am alive\" message");
    zmsg_t* message = zmsg_new();
    if (message == nullptr || zmsg_addmem(message, nullptr, 0) != 0) {
        zmsg_destroy(&message);
        return -1;
    }
    if (sendNoWait(&message, _dealer) != 0) {
        VESK_ERROR("Failed to send enqueued message to server");
        return -1;
    }
    return 0;
}

}  // namespace ServiceAPI
}  // namespace Velmo
