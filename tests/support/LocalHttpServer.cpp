/*
 * Serves HTTP on one thread: run() polls the listener together with a wake pipe and serves each
 * accepted connection to its end before accepting another. serve() splits each request head into
 * method and target, records it under _mutex, which requests() also takes, and writes back the
 * handler's bytes. Every wait also watches the wake pipe, so the destructor closing its write end
 * unblocks the thread wherever it waits.
 */
#include "LocalHttpServer.h"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk_test {

int listenOnLoopback(int backlog, int& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname reads it back and ntohs turns it into
    // the number address() prints.
    local.sin_port = 0;
    socklen_t length = sizeof(local);
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        close(listener);
        return -1;
    }
    port = ntohs(local.sin_port);
    return listener;
}

LocalHttpServer::LocalHttpServer(Handler handler, std::optional<Afterwards> afterwards)
    : _handler(std::move(handler)), _afterwards(std::move(afterwards))
{
    _listener = listenOnLoopback(16, _port);
    int pipeEnds[2];
    // When the pipe fails, the listener already open is closed before throwing, so a failed
    // construction leaves no descriptor behind.
    if (_listener < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        if (_listener >= 0) {
            close(_listener);
        }
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    _wakeRead = pipeEnds[0];
    _wakeWrite = pipeEnds[1];
    // The thread starts only after every descriptor it polls exists.
    _thread = std::thread([this] { run(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The closed pipe wakes the thread up.
    close(_wakeWrite);
    // Joining before closing the listener and the pipe's read end keeps the thread from polling
    // closed descriptors.
    _thread.join();
    close(_listener);
    close(_wakeRead);
}

std::string LocalHttpServer::address() const
{
    return "http://127.0.0.1:" + std::to_string(_port);
}

std::vector<HttpRequest> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

std::string LocalHttpServer::ok(const std::string& body)
{
    // Content-Length is the body's byte count, ok("hi") giving 2; "Connection: close" makes serve
    // end the connection afterwards.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string LocalHttpServer::redirect(const std::string& location)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void LocalHttpServer::run()
{
    for (;;) {
        pollfd fds[2] = {{_listener, POLLIN, 0}, {_wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        // Any event on the wake pipe, the hang-up of its closed write end included, ends the
        // thread even with a connection waiting.
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                // Served inline, so a second client waits in the backlog until this connection
                // ends.
                serve(connection);
                close(connection);
            }
        }
    }
}

void LocalHttpServer::serve(int connection)
{
    for (;;) {
        std::string head;
        if (!readHead(connection, head)) {
            return;
        }
        HttpRequest request;
        request.head = head;
        // "GET /a HTTP/1.1" gives method "GET" and target "/a"; without a second space the target
        // runs to the line's end, without any space both stay empty.
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::string::size_type first = line.find(' ');
        const std::string::size_type second = line.find(' ', first + 1);
        if (first != std::string::npos) {
            request.method = line.substr(0, first);
            request.target =
                line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // Recorded before the handler runs, so a test sees the request even while the handler
            // is still working on it.
            _requests.push_back(request);
        }

        const std::string response = _handler(request);
        if (!sendAll(connection, response)) {
            return;
        }
        // With Afterwards only the first request of a connection is handled; the rest of the
        // connection is the stream below.
        if (_afterwards) {
            break;
        }
        // A response that does not close the connection leaves it for the
        // client's next request.
        const std::string responseHead = response.substr(0, response.find("\r\n\r\n") + 2);
        if (responseHead.find("\r\nConnection: close\r\n") != std::string::npos) {
            // SHUT_WR sends the end of the stream so the client sees the response complete; run()
            // closes the descriptor.
            shutdown(connection, SHUT_WR);
            return;
        }
    }
    // An empty chunk skips the loop; a failed send, the client gone, ends it.
    while (!_afterwards->chunk.empty() && sendAll(connection, _afterwards->chunk)) {
        if (_afterwards->pause.count() > 0 &&
            !stillConnectedAfter(connection, static_cast<int>(_afterwards->pause.count()))) {
            return;
        }
    }
    stillConnectedAfter(connection, -1);
}

bool LocalHttpServer::readHead(int connection, std::string& head) const
{
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Even without a time-out this returns when the wake pipe fires, so stopping never leaves
        // the thread blocked in read.
        if (waitOn(connection, POLLIN, -1) != Waited::EVENT) {
            return false;
        }
        const ssize_t n = read(connection, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        head.append(buffer, static_cast<size_t>(n));
    }
    // Cuts at the first blank line; body bytes read in the same chunk are dropped with it.
    head.erase(head.find("\r\n\r\n"));
    return true;
}

bool LocalHttpServer::sendAll(int connection, const std::string& bytes)
{
    std::string::size_type sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool LocalHttpServer::stillConnectedAfter(int connection, int timeoutMs) const
{
    // Only a time-out counts as still connected; a hang-up, an error reported by poll, or a stop
    // all give false.
    return waitOn(connection, POLLRDHUP, timeoutMs) == Waited::TIME_OUT;
}

LocalHttpServer::Waited LocalHttpServer::waitOn(int connection, short events, int timeoutMs) const
{
    pollfd fds[2] = {{connection, events, 0}, {_wakeRead, POLLIN, 0}};
    int ready;
    // An interrupted poll is retried with the whole time-out again.
    while ((ready = poll(fds, 2, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
        return Waited::TIME_OUT;
    }
    // Any other poll failure counts as a stop, like an event on the wake pipe.
    return ready < 0 || fds[1].revents != 0 ? Waited::STOPPED : Waited::EVENT;
}

}  // namespace vesk_test
