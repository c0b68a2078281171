// Helpers of the client-library tests.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "CertificatesInfo.h"
#include "ServiceAPIClient.h"

namespace vesk_test {

// Sends the client library's log lines to a temporary file while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

private:
    FILE* _file;
};

// The client certificate and server key that match the fake service.
Velmo::ServiceAPI::CertificatesInfo matchingCertificates();

// Polls cond every 10 ms until it holds; false on time-out.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

// A client of the fake service. The send queue's endpoint can be bound again
// only shortly after the previous client of the process is gone: this waits
// until the new client has its queue (it leaves the INITIAL state).
std::unique_ptr<Velmo::ServiceAPI::ServiceAPIClient> makeClient(
    const Velmo::ServiceAPI::CertificatesInfo& certificates = matchingCertificates(),
    const std::string& identity = "vesk-test-client");

bool waitConnected(Velmo::ServiceAPI::ServiceAPIClient& client,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Threads of this process, from /proc/self/task.
int threadCount();

}  // namespace vesk_test
