// A small HTTP server for the tests: a thread with a listening socket on
// 127.0.0.1 and an ephemeral port, serving one connection at a time. For
// each request the server reads its head, hands it to the test's handler and
// writes back the bytes the handler returns; then it closes the connection
// when the response says "Connection: close", and otherwise waits on it for
// the next request (or, for a server that never finishes, goes on as
// Afterwards says). Used directly, or as the proxy that http_proxy names
// (the request line then holds the whole address).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk_test {

struct HttpRequest {
    std::string method;
    std::string target;  // as the request line gives it: a path, or a whole address through a proxy
    std::string head;    // the request line and headers, as received
};

// A TCP socket listening on 127.0.0.1, on a port the system chose (stored
// in port), with a queue of backlog connections; -1 when that fails.
int listenOnLoopback(int backlog, int& port);

class LocalHttpServer {
public:
    // Returns the whole response (status line, headers and body).
    using Handler = std::function<std::string(const HttpRequest&)>;

    // What a server that never finishes writes after the handler's bytes,
    // instead of closing: `chunk` again and again, `pause` apart (back to
    // back when the pause is 0), until the client hangs up; with an empty
    // chunk nothing more, the connection held open until then.
    struct Afterwards {
        std::string chunk;
        std::chrono::milliseconds pause{0};
    };

    // Listening when it returns.
    explicit LocalHttpServer(Handler handler, std::optional<Afterwards> afterwards = std::nullopt);
    ~LocalHttpServer();                         // stops and joins the thread

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return _port; }
    // "http://127.0.0.1:<port>"
    std::string address() const;

    std::vector<HttpRequest> requests() const;

    // A response with status 200 and the body.
    static std::string ok(const std::string& body);
    // A 302 response to location.
    static std::string redirect(const std::string& location);

private:
    void run();
    void serve(int connection);
    // Reads a request's head (without its blank line); false when the client
    // hangs up first or the server stops.
    bool readHead(int connection, std::string& head) const;
    // Writes bytes whole; false when the client is gone.
    static bool sendAll(int connection, const std::string& bytes);
    // Waits timeoutMs (-1: without end); false as soon as the client hangs
    // up or the server stops.
    bool stillConnectedAfter(int connection, int timeoutMs) const;
    // Waits up to timeoutMs (-1: without end) for events on the connection
    // (or an error or hang-up there), unless the server stops first.
    enum class Waited { EVENT, TIME_OUT, STOPPED };
    Waited waitOn(int connection, short events, int timeoutMs) const;

    Handler _handler;
    std::optional<Afterwards> _afterwards;
    int _listener = -1;
    int _wakeRead = -1;
    int _wakeWrite = -1;
    int _port = 0;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<HttpRequest> _requests;
};

}  // namespace vesk_test
