#pragma once

namespace Velmo {
namespace ServiceAPI {
class ServiceAPIClient;
}
}  // namespace Velmo

// Hands the typed calls the client of a connection.
class IServiceConnection {
public:
    IServiceConnection() {}
    virtual Velmo::ServiceAPI::ServiceAPIClient* getClient() = 0;

protected:
    ~IServiceConnection() {}
};
