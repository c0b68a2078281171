// The floor of "vesk-tool --info": a program linked against the same
// libraries that connects the way the tool does (same identity form, same
// keys, log lines to the null device), waits for the connection, sends the
// same sequence of requests one by one, each waiting for its answer, and
// exits. It prints nothing.
//
//   info_floor <sequence file> [check|event]
//
// The sequence file holds the requests as the service received them from the
// tool (written by info_endtoend). "check" waits for the connection as the
// tool's facade did: a test at once, then a test after every 100 ms sleep.
// "event" returns as soon as the connection is reported.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "CurveKeys.h"
#include "InfoSequence.h"
#include "ServiceAPIClient.h"

using namespace Velmo::ServiceAPI;

namespace {

// One recorded request, sent again with its own id: its argument bytes as
// they were; any answer without error completes it.
class ReplayedRequest : public AbstractRequest {
public:
    ReplayedRequest(ServiceAPIClient* client, const bench::RecordedCall& call)
        : AbstractRequest(client, call.service, call.operation), _client(client), _id(client->nextRequestId()),
          _data(call.data)
    {
    }
    bool post() override { return _client->post(_id) == 0; }
    int wait(int timeoutMs) override { return _client->wait(_id, timeoutMs); }
    void cancel() override
    {
        bool expected = false;
        if (canceled.compare_exchange_strong(expected, true)) {
            _client->cancel(_id);
        }
    }
    int requestId() override { return _id; }
    int serializeArgs(char** out) override
    {
        if (_data.empty()) {
            return 0;
        }
        *out = new char[_data.size()];
        std::memcpy(*out, _data.data(), _data.size());
        return static_cast<int>(_data.size());
    }
    bool parseResult(const char*, std::size_t) override
    {
        markResultOk();
        return true;
    }
    void setError(const std::string& text) override { storeError(text); }

private:
    ServiceAPIClient* _client;
    int _id;
    std::string _data;
};

class ConnectedSignal : public IConnectionStateListener {
public:
    void onConnectionStateChange(const ClientContext::ConnectionState& state) override
    {
        if (state == ClientContext::CONNECTED) {
            { std::lock_guard<std::mutex> lock(mutex); }
            changed.notify_all();
        }
    }
    std::mutex mutex;
    std::condition_variable changed;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: info_floor <sequence file> [check|event]" << std::endl;
        return 2;
    }
    std::vector<bench::RecordedCall> calls;
    if (!bench::readSequence(argv[1], calls)) {
        std::cerr << "info_floor: cannot read " << argv[1] << std::endl;
        return 2;
    }
    const bool event = argc > 2 && std::strcmp(argv[2], "event") == 0;

    FILE* nullStream = std::fopen("/dev/null", "w");
    ServiceAPIClient::setOutputStream(nullStream);
    CurveKeys keys;
    if (!loadCurveKeys(keys, std::cerr)) {
        return 1;
    }
    CertificatesInfo certificates;
    certificates.setServerKey(keys.serverPublic.c_str());
    certificates.setCertificate(keys.clientPublic.c_str(), keys.clientSecret.c_str());
    ServiceAPIClient* client = new ServiceAPIClient("vesk-client-api-" + std::to_string(getpid()), certificates);

    bool connected = false;
    if (event) {
        ConnectedSignal signal;
        client->addConnectionStateListener(&signal);
        std::unique_lock<std::mutex> lock(signal.mutex);
        connected = signal.changed.wait_for(lock, std::chrono::milliseconds(10100), [client] {
            return client->connectionState() == ClientContext::CONNECTED;
        });
        lock.unlock();
        client->removeConnectionStateListener(&signal);
    } else {
        for (int counter = 100; counter >= 0 && !connected; --counter) {
            connected = client->connectionState() == ClientContext::CONNECTED;
            if (!connected) {
                usleep(100000);
            }
        }
    }
    int status = connected ? 0 : 1;
    for (const bench::RecordedCall& call : calls) {
        if (status != 0) {
            break;
        }
        yasper::ptr<AbstractRequest> request(new ReplayedRequest(client, call));
        client->enqueue(request);
        if (!request->post()) {
            status = 1;
            continue;
        }
        // As the typed call does: an answer may have completed the request
        // (and taken it out of the table) before the wait begins.
        if (!request->isFinished()) {
            request->wait(30000);
        }
        if (!request->isFinished() || request->isCanceled() || !request->error().empty()) {
            status = 1;
        }
    }
    delete client;
    ServiceAPIClient::setOutputStream(nullptr);
    std::fclose(nullStream);
    if (status != 0) {
        std::cerr << "info_floor: a request failed" << std::endl;
    }
    return status;
}
