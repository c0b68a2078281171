// CServiceAPI - the tool's facade to the agent's local service: owns the one
// client of the process, waits for its connection and offers one method per
// remote operation.
#pragma once

#include <cstdio>
#include <string>

#include "IServiceConnection.h"
#include "ServiceAPIClient.h"

class CServiceAPI : public Velmo::ServiceAPI::IConnectionStateListener, public IServiceConnection {
public:
    // Number of connection checks after the first one, and the pause before
    // each of them.
    static const int CONNECTION_CHECKS = 100;
    static const int CONNECTION_CHECK_INTERVAL_US = 100000;

    // Connects; with waitForConnection, returns once the client reports the
    // connection and throws "Connection timeout" after about 10.1 s without.
    explicit CServiceAPI(bool waitForConnection = true);
    ~CServiceAPI();

    CServiceAPI(const CServiceAPI&) = delete;
    CServiceAPI& operator=(const CServiceAPI&) = delete;

    bool connect();
    void disconnect();

    Velmo::ServiceAPI::ServiceAPIClient* getClient() override { return _client; }
    void onConnectionStateChange(const Velmo::ServiceAPI::ClientContext::ConnectionState&) override {}

    // "vesk-client-api-" and the process id ("vesk-tool-" in the first
    // generation).
    static std::string clientIdentity();

private:
    [[noreturn]] static void fail(const char* message);

    Velmo::ServiceAPI::ServiceAPIClient* _client;
    FILE* _nullStream;
};
