// Round trip of one remote call on loopback, two ways against the same fake
// service: through the client library (typed call: post, wait, parse), and
// through a raw libzmq DEALER socket exchanging the same envelope. Prints
// both medians and their ratio.
//
//   scripts/netns-run build/bench/call_roundtrip [iterations]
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

std::vector<double> libraryRoundTrips(int iterations)
{
    auto client = makeClient();
    if (!waitConnected(*client)) {
        std::fprintf(stderr, "client library: no connection\n");
        std::exit(1);
    }
    Connection connection(client.get());
    std::vector<double> samples;
    for (int i = 0; i < iterations + 100; ++i) {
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
    return samples;
}

std::vector<double> rawRoundTrips(int iterations)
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
    for (int i = 0; i < iterations + 100; ++i) {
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
    zmq_close(dealer);
    zmq_ctx_term(context);
    return samples;
}

}  // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    // The library's log goes where the tool sends it: to the null device.
    FILE* devnull = std::fopen("/dev/null", "w");
    ServiceAPIClient::setOutputStream(devnull);
    FakeAgentService fake;
    std::string error;
    if (!fake.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double raw = median(rawRoundTrips(iterations));
    const double library = median(libraryRoundTrips(iterations));
    std::printf("round trips: %d each (after 100 warm-up calls)\n", iterations);
    std::printf("raw DEALER median:     %8.1f us\n", raw);
    std::printf("client library median: %8.1f us\n", library);
    std::printf("ratio library/raw:     %8.2f\n", library / raw);
    return 0;
}
