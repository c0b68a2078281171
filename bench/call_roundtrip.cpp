// Round trip of one remote call on loopback, two ways against the same fake
// service: through the client library (typed call: post, wait, parse), and
// through a raw libzmq DEALER socket exchanging the same envelope. Prints
// both medians and their ratio, and for each way the CPU time and the context
// switches per call of this process (the fake service runs in a child
// process of its own, so they are the client's alone: its calling thread,
// the library's worker and ZeroMQ's I/O thread).
//
//   scripts/netns-run build/bench/call_roundtrip [iterations]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "CApiCall.h"
#include "ClientTestSupport.h"
#include "FakeAgentService.h"
#include "Median.h"

using namespace Velmo::ServiceAPI;
using namespace vesk_test;
using Micros = std::chrono::duration<double, std::micro>;

namespace {

class Connection : public IServiceConnection {
public:
    explicit Connection(ServiceAPIClient* client) : client(client) {}
    ServiceAPIClient* getClient() override { return client; }
    ServiceAPIClient* client;
};

// What the process used during one series of calls.
struct Usage {
    double cpuUs = 0;
    double switches = 0;
    double voluntary = 0;
};

rusage usageNow()
{
    rusage now;
    getrusage(RUSAGE_SELF, &now);
    return now;
}

double micros(const timeval& t)
{
    return t.tv_sec * 1e6 + t.tv_usec;
}

Usage perCall(const rusage& before, const rusage& after, int calls)
{
    Usage u;
    u.cpuUs = (micros(after.ru_utime) + micros(after.ru_stime) - micros(before.ru_utime) - micros(before.ru_stime)) /
              calls;
    u.voluntary = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / calls;
    u.switches = u.voluntary + static_cast<double>(after.ru_nivcsw - before.ru_nivcsw) / calls;
    return u;
}

MsgArgsOptionKey argument()
{
    MsgArgsOptionKey key;
    key.set_profile(DEFAULT);
    key.set_key("product.managed");
    return key;
}

// One typed call through the client library.
class LibraryPath {
public:
    LibraryPath() : client(makeClient()), connection(client.get())
    {
        if (!waitConnected(*client)) {
            std::fprintf(stderr, "client library: no connection\n");
            std::exit(1);
        }
    }

    void call()
    {
        CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(&connection, "Configuration", "getBool");
        call.request()->args()->set_profile(DEFAULT);
        call.request()->args()->set_key("product.managed");
        const MsgArgsOptionBool* result = call.execute();
        if (result->key() != "product.managed") {
            std::fprintf(stderr, "client library: unexpected result\n");
            std::exit(1);
        }
    }

    // Waits for a request that was never sent; true when the wait timed out.
    bool waitUnanswered(int timeoutMs)
    {
        auto request = client->createRequest<MsgArgsOptionKey, MsgArgsOptionBool>("Configuration", "getBool");
        const bool timedOut = request->wait(timeoutMs) != 0 && !request->isFinished();
        client->dequeue(request->requestId());
        return timedOut;
    }

private:
    std::unique_ptr<ServiceAPIClient> client;
    Connection connection;
};

// The same envelope through a raw DEALER socket of a context of its own.
class RawPath {
public:
    RawPath() : data(argument().SerializeAsString())
    {
        const CertificatesInfo certificates = matchingCertificates();
        context = zmq_ctx_new();
        dealer = zmq_socket(context, ZMQ_DEALER);
        const std::string identity = "raw-dealer";
        zmq_setsockopt(dealer, ZMQ_IDENTITY, identity.data(), identity.size());
        zmq_setsockopt(dealer, ZMQ_CURVE_SERVERKEY, certificates.getServerKey(), 40);
        zmq_setsockopt(dealer, ZMQ_CURVE_PUBLICKEY, zcert_public_txt(certificates.getCertificate()), 40);
        zmq_setsockopt(dealer, ZMQ_CURVE_SECRETKEY, zcert_secret_txt(certificates.getCertificate()), 40);
        zmq_connect(dealer, "tcp://localhost:4575");
    }

    ~RawPath()
    {
        zmq_close(dealer);
        zmq_ctx_term(context);
    }

    void call()
    {
        ServiceAPIClientMsg envelope;
        envelope.set_id(++id);
        envelope.set_service("Configuration");
        envelope.set_operation("getBool");
        envelope.set_data(data);
        const std::string bytes = envelope.SerializeAsString();
        zmq_send(dealer, "", 0, ZMQ_SNDMORE);
        zmq_send(dealer, bytes.data(), bytes.size(), 0);

        zmq_msg_t delimiter, payload;
        zmq_msg_init(&delimiter);
        zmq_msg_init(&payload);
        zmq_msg_recv(&delimiter, dealer, 0);
        zmq_msg_recv(&payload, dealer, 0);
        ServiceAPIServerMsg reply;
        MsgArgsOptionBool result;
        const bool ok = reply.ParseFromArray(zmq_msg_data(&payload), static_cast<int>(zmq_msg_size(&payload))) &&
                        reply.response().id() == id && result.ParseFromString(reply.response().result());
        zmq_msg_close(&delimiter);
        zmq_msg_close(&payload);
        if (!ok) {
            std::fprintf(stderr, "raw DEALER: unexpected reply\n");
            std::exit(1);
        }
    }

private:
    const std::string data;
    void* context;
    void* dealer;
    int id = 0;
};

// Times, and counts the usage of, blocks of calls of one way.
struct Series {
    std::vector<double> samples;
    double cpuUs = 0;
    double switches = 0;
    double voluntary = 0;

    template <typename Path>
    void run(Path& path, int calls, bool keep)
    {
        const rusage before = usageNow();
        std::vector<double> times;
        for (int i = 0; i < calls; ++i) {
            const auto start = std::chrono::steady_clock::now();
            path.call();
            times.push_back(Micros(std::chrono::steady_clock::now() - start).count());
        }
        if (!keep) {
            return;
        }
        const Usage u = perCall(before, usageNow(), calls);
        samples.insert(samples.end(), times.begin(), times.end());
        cpuUs += u.cpuUs * calls;
        switches += u.switches * calls;
        voluntary += u.voluntary * calls;
    }

    Usage usage() const
    {
        const double n = static_cast<double>(samples.size());
        Usage u;
        u.cpuUs = cpuUs / n;
        u.switches = switches / n;
        u.voluntary = voluntary / n;
        return u;
    }
};

// Runs the fake service in a child process until the parent ends it; returns
// the child's id once it serves.
pid_t startFakeService()
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        FakeAgentService fake;
        std::string error;
        if (!fake.start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            _exit(1);
        }
        const char ok = 1;
        if (write(ready[1], &ok, 1) != 1) {
            _exit(1);
        }
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    const bool serving = pid > 0 && read(ready[0], &ok, 1) == 1;
    close(ready[0]);
    return serving ? pid : -1;
}

void print(const char* name, double medianUs, const Usage& usage)
{
    std::printf("%-15s %10.1f %14.1f %14.2f %14.2f\n", name, medianUs, usage.cpuUs, usage.switches, usage.voluntary);
}

}  // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const pid_t service = startFakeService();
    if (service < 0) {
        std::fprintf(stderr, "the fake service did not start\n");
        return 1;
    }
    // The library's log goes where the tool sends it: to the null device.
    FILE* devnull = std::fopen("/dev/null", "w");
    ServiceAPIClient::setOutputStream(devnull);
    // Both ways stay connected and take turns in blocks of 50 calls, so that
    // they meet the same load of the machine; the first block of each is a
    // warm-up.
    const int block = 50;
    RawPath rawPath;
    LibraryPath libraryPath;
    Series raw, library;
    for (int done = -block; done < iterations; done += block) {
        raw.run(rawPath, block, done >= 0);
        library.run(libraryPath, block, done >= 0);
    }
    const double rawMedian = bench::median(raw.samples);
    const double libraryMedian = bench::median(library.samples);

    // Idle cost: the process's CPU time while the client is connected and
    // nothing happens, and while a call waits for an answer that never
    // comes (a request that was never sent).
    const int idleMs = 2000;
    rusage before = usageNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    const double idleCpuMs = perCall(before, usageNow(), 1).cpuUs / 1000;
    before = usageNow();
    const bool waitTimedOut = libraryPath.waitUnanswered(idleMs);
    const double waitCpuMs = perCall(before, usageNow(), 1).cpuUs / 1000;
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    std::printf("round trips: %zu each, in turns of %d (after one warm-up turn)\n", raw.samples.size(), block);
    std::printf("%-15s %10s %14s %14s %14s\n", "per call", "median us", "CPU us", "ctx switches", "of them vol.");
    print("raw DEALER", rawMedian, raw.usage());
    print("client library", libraryMedian, library.usage());
    std::printf("ratio library/raw: %.2f\n", libraryMedian / rawMedian);
    std::printf("idle %d ms, connected: %.2f ms CPU; one call waiting %d ms for nothing: %.2f ms CPU%s\n", idleMs,
                idleCpuMs, idleMs, waitCpuMs, waitTimedOut ? "" : " (the wait did not time out)");
    return 0;
}
