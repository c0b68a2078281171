// A connected client of a running fake service, and the typed call's view of
// it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CApiCall.h"
#include "CException.h"
#include "ClientTestSupport.h"
#include "FakeAgentService.h"
#include "IServiceConnection.h"
#include "Request.h"

// Lends the fixture's client to the typed call without owning it; TearDown resets this wrapper
// before the client, so it never holds a freed client.
class ClientConnection : public IServiceConnection {
public:
    explicit ClientConnection(Velmo::ServiceAPI::ServiceAPIClient* client) : client(client) {}
    Velmo::ServiceAPI::ServiceAPIClient* getClient() override { return client; }
    Velmo::ServiceAPI::ServiceAPIClient* client;
};

// Each test gets a freshly started fake service and a client that has already connected. A failed
// ASSERT in SetUp ends it early and leaves later members empty.
class ConnectedClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fake.start(&error)) << error;
        client = vesk_test::makeClient();
        ASSERT_TRUE(vesk_test::waitConnected(*client)) << "the client never connected to the fake service";
        connection.reset(new ClientConnection(client.get()));
    }

    void TearDown() override
    {
        // Teardown runs in reverse order of setup: wrapper, then client, then the fake service.
        connection.reset();
        client.reset();
        fake.stop();
    }

    vesk_test::LogCapture log;
    vesk_test::FakeAgentService fake;
    std::unique_ptr<Velmo::ServiceAPI::ServiceAPIClient> client;
    std::unique_ptr<ClientConnection> connection;
};

// The message and context of the CApiException that f throws.
template <typename F>
std::pair<std::string, std::string> apiFailure(F f)
{
    // Only CApiException is caught; any other exception propagates. If nothing is thrown, the
    // marker text makes the caller's EXPECT_EQ on the message fail readably.
    try {
        f();
    } catch (const CApiException& e) {
        return {e.message, e.context};
    }
    return {"(nothing thrown)", ""};
}
