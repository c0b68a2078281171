// Request<Args,Result> and RequestImpl<Args,Result> - one typed remote call
// while it is pending: its id, its argument message (filled by the caller)
// and its result message (filled on the worker thread).
//
// RequestImpl differs from Request only where a side is the empty message
// MsgArgsNone: an empty argument is never encoded (no argument bytes), an
// empty result is never decoded (any answer without error is a success).
#pragma once

#include <climits>
#include <string>
#include <type_traits>

#include "AbstractRequest.h"
#include "ServiceAPIClient.h"
#include "service_api.pb.h"
#include "yasper.h"

namespace Velmo {
namespace ServiceAPI {

template <typename Args, typename Result>
class Request : public AbstractRequest {
public:
    Request(ServiceAPIClient* client, const std::string& service, const std::string& operation)
        : AbstractRequest(client, service, operation),
          id(client->nextRequestId()),
          argsMessage(new Args()),
          resultMessage(nullptr),
          client(client)
    {
        try {
            resultMessage = new Result();
        } catch (...) {
            delete argsMessage;
            throw;
        }
    }

    ~Request() override
    {
        delete argsMessage;
        argsMessage = nullptr;
        delete resultMessage;
        resultMessage = nullptr;
    }

    ServiceAPIClient* context() const override { return client; }

    // Hands the request to the client again on every call.
    bool post() override { return client->post(requestId()) == 0; }

    int wait(int timeoutMs) override { return client->wait(requestId(), timeoutMs); }

    void cancel() override
    {
        bool expected = false;
        if (canceled.compare_exchange_strong(expected, true)) {
            client->cancel(requestId());
        }
    }

    int requestId() override { return id; }

    int serializeArgs(char** out) override
    {
        const std::size_t size = argsMessage->ByteSizeLong();
        if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
            return -1;
        }
        char* bytes = new char[size];
        if (!argsMessage->SerializeToArray(bytes, static_cast<int>(size))) {
            // A failed encoding is a failure, never "no argument bytes".
            delete[] bytes;
            *out = nullptr;
            return -1;
        }
        *out = bytes;
        return static_cast<int>(size);
    }

    bool parseResult(const char* data, std::size_t size) override
    {
        if (!parseFromArray(*resultMessage, data, size)) {
            return false;
        }
        markResultOk();
        return true;
    }

    void setError(const std::string& text) override { storeError(text); }

    Args* args() { return argsMessage; }

    // The result message once the request finished with a result, else null.
    const Result* waitResult(int timeoutMs)
    {
        if (!isFinished()) {
            client->wait(requestId(), timeoutMs);
        }
        if (!isFinished()) {
            return nullptr;
        }
        if (isCanceled()) {
            return nullptr;
        }
        if (!resultOk.load()) {
            return nullptr;
        }
        return resultMessage;
    }

private:
    int id;
    Args* argsMessage;
    Result* resultMessage;
    ServiceAPIClient* client;
};

template <typename Args, typename Result>
class RequestImpl : public Request<Args, Result> {
public:
    RequestImpl(ServiceAPIClient* client, const std::string& service, const std::string& operation)
        : Request<Args, Result>(client, service, operation)
    {
    }
    ~RequestImpl() override {}

    int serializeArgs(char** out) override
    {
        if constexpr (std::is_same<Args, MsgArgsNone>::value) {
            (void)out;
            return 0;
        } else {
            return Request<Args, Result>::serializeArgs(out);
        }
    }

    bool parseResult(const char* data, std::size_t size) override
    {
        if constexpr (std::is_same<Result, MsgArgsNone>::value) {
            (void)data;
            (void)size;
            this->markResultOk();
            return true;
        } else {
            return Request<Args, Result>::parseResult(data, size);
        }
    }
};

template <typename Args, typename Result>
yasper::ptr<RequestImpl<Args, Result>> ServiceAPIClient::createRequest(const std::string& service,
                                                                       const std::string& operation)
{
    yasper::ptr<RequestImpl<Args, Result>> request(new RequestImpl<Args, Result>(this, service, operation));
    enqueue(request.operator yasper::ptr<AbstractRequest>());
    return request;
}

}  // namespace ServiceAPI
}  // namespace Velmo
