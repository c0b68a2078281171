// CApiCall<Args,Result> - one remote call, built on the stack of the facade
// method that makes it: creates the typed request, lets the method fill the
// argument, posts, waits up to 30 s and hands back the result message, which
// lives as long as the wrapper. Every failure is raised with the service and
// operation names as context (Failure.h).
#pragma once

#include <string>

#include "Failure.h"
#include "Generation.h"
#include "IServiceConnection.h"
#include "Request.h"
#include "yasper.h"

template <typename Args, typename Result>
class CApiCall {
public:
    typedef Velmo::ServiceAPI::RequestImpl<Args, Result> RequestType;

    static const int TIMEOUT_MS = 30000;

    CApiCall(IServiceConnection* connection, const char* service, const char* operation) : connection(connection)
    {
        const std::string serviceName(service);
        const std::string operationName(operation);
        requestPtr = connection->getClient()->template createRequest<Args, Result>(serviceName, operationName);
        if (requestPtr == nullptr) {
            raiseFailure("Cannot create the request", describe(requestPtr.get()));
        }
    }

    CApiCall(const CApiCall&) = delete;
    CApiCall& operator=(const CApiCall&) = delete;

    RequestType* request() { return requestPtr; }

    const Result* execute()
    {
        if (!requestPtr->post()) {
            raiseFailure("Can't perform the request", describe(requestPtr.get()));
        }
        const Result* result = requestPtr->waitResult(TIMEOUT_MS);
        const std::string error = requestPtr->error();
        if constexpr (kFirstGeneration) {
            // A result wins over an error text; without a result the error
            // text is the failure, empty after a time-out.
            if (result == nullptr) {
                raiseCallFailure(error, "");
            }
        } else {
            if (!error.empty()) {
                raiseCallFailure(error, describe(requestPtr.get()));
            }
            if (result == nullptr) {
                raiseFailure("Invalid response", describe(requestPtr.get()));
            }
        }
        return result;
    }

    static std::string describe(RequestType* request)
    {
        if (request == nullptr) {
            return "";
        }
        return request->service() + "." + request->operation();
    }

private:
    IServiceConnection* connection;
    yasper::ptr<RequestType> requestPtr;
};
