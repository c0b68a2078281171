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
#include <string>
#include <vector>

#include "CApiCall.h"
#include "ClientTestSupport.h"
#include "FakeAgentService.h"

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

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

MsgArgsOptionKey argument()
{
    MsgArgsOptionKey key;
    key.set_profile(DEFAULT);
    key.set_key("product.managed");
    return key;
}

std::vector<double> libraryRoundTrips(int iterations, Usage& usage)
{
    auto client = makeClient();
    if (!waitConnected(*client)) {
        std::fprintf(stderr, "client library: no connection\n");
        std::exit(1);
    }
    Connection connection(client.get());
    std::vector<double> samples;
    rusage before = usageNow();
    for (int i = 0; i < iterations + 100; ++i) {
        if (i == 100) {
            before = usageNow();
        }
        const auto start = std::chrono::steady_clock::now();
        CApiCall<MsgArgsOptionKey, MsgArgsOptionBool> call(&connection, "Configuration", "getBool");
        call.request()->args()->set_profile(DEFAULT);
        call.request()->args()->set_key("product.managed");
        const MsgArgsOptionBool* result = call.execute();
        const auto end = std::chrono::steady_clock::now();
        if (result->key() != "product.managed") {
            std::fprintf(stderr, "client library: unexpected result\n");
            std::exit(1);
        }
        if (i >= 100) {
            samples.push_back(Micros(end - start).count());
        }
    }
    usage = perCall(before, usageNow(), iterations);
    return samples;
}

std::vector<double> rawRoundTrips(int iterations, Usage& usage)
{
    const CertificatesInfo certificates = matchingCertificates();
    void* context = zmq_ctx_new();
    void* dealer = zmq_socket(context, ZMQ_DEALER);
    const std::string identity = "raw-dealer";
    zmq_setsockopt(dealer, ZMQ_IDENTITY, identity.data(), identity.size());
    zmq_setsockopt(dealer, ZMQ_CURVE_SERVERKEY, certificates.getServerKey(), 40);
    zmq_setsockopt(dealer, ZMQ_CURVE_PUBLICKEY, zcert_public_txt(certificates.getCertificate()), 40);
    zmq_setsockopt(dealer, ZMQ_CURVE_SECRETKEY, zcert_secret_txt(certificates.getCertificate()), 40);
    zmq_connect(dealer, "tcp://localhost:4575");

    const std::string data = argument().SerializeAsString();
    std::vector<double> samples;
    rusage before = usageNow();
    for (int i = 0; i < iterations + 100; ++i) {
        if (i == 100) {
            before = usageNow();
        }
        const auto start = std::chrono::steady_clock::now();
        ServiceAPIClientMsg envelope;
        envelope.set_id(i);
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
                        reply.response().id() == i && result.ParseFromString(reply.response().result());
        zmq_msg_close(&delimiter);
        zmq_msg_close(&payload);
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "raw DEALER: unexpected reply\n");
            std::exit(1);
        }
        if (i >= 100) {
            samples.push_back(Micros(end - start).count());
        }
    }
    usage = perCall(before, usageNow(), iterations);
    zmq_close(dealer);
    zmq_ctx_term(context);
    return samples;
}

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
    Usage rawUsage, libraryUsage;
    const double raw = median(rawRoundTrips(iterations, rawUsage));
    const double library = median(libraryRoundTrips(iterations, libraryUsage));
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    std::printf("round trips: %d each (after 100 warm-up calls)\n", iterations);
    std::printf("%-15s %10s %14s %14s %14s\n", "per call", "median us", "CPU us", "ctx switches", "of them vol.");
    print("raw DEALER", raw, rawUsage);
    print("client library", library, libraryUsage);
    std::printf("ratio library/raw: %.2f\n", library / raw);
    return 0;
}
