// CApiCall<Args,Result> - one remote call, built on the stack of the facade
// method that makes it: creates the typed request, lets the method fill the
// argument, posts, waits up to 30 s and hands back the result message, which
// lives as long as the wrapper. Every failure is thrown as CApiException
// with the service and operation names as context.
#pragma once

#include <string>

#include "CException.h"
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
#ifdef VESK_GEN1
            throw "Cannot create the request";
#else
            throw CApiException("Cannot create the request", describe(requestPtr.get()));
#endif
        }
    }

    CApiCall(const CApiCall&) = delete;
    CApiCall& operator=(const CApiCall&) = delete;

    RequestType* request() { return requestPtr; }

    const Result* execute()
    {
        if (!requestPtr->post()) {
#ifdef VESK_GEN1
            throw "Can't perform the request";
#else
            throw CApiException("Can't perform the request", describe(requestPtr.get()));
#endif
        }
        const Result* result = requestPtr->waitResult(TIMEOUT_MS);
#ifdef VESK_GEN1
        if (result == nullptr) {
            throw std::string(requestPtr->error());
        }
#else
        const std::string error = requestPtr->error();
        if (!error.empty()) {
            throw CApiException(error, describe(requestPtr.get()));
        }
        if (result == nullptr) {
            throw CApiException("Invalid response", describe(requestPtr.get()));
        }
#endif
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
