// AbstractRequest - the untyped view of one pending remote call, as the
// client's request table holds it.
//
// Two threads use a request: the caller's thread and the client's worker
// thread. The three flags are atomic; resultOk is always stored before
// finished, so a reader that sees finished also sees the final resultOk. The
// error text is a string and has a guard of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace Velmo {
namespace ServiceAPI {

class ClientContext;
class ServiceAPIClient;

class AbstractRequest {
public:
    // Not used by the tool: every remote call waits 30,000 ms.
    static const int DEFAULT_REQUEST_TIMEOUT_MS = 3000;

    AbstractRequest(ClientContext* context, const std::string& service, const std::string& operation);
    virtual ~AbstractRequest();

    AbstractRequest(const AbstractRequest&) = delete;
    AbstractRequest& operator=(const AbstractRequest&) = delete;

    virtual ClientContext* context() const { return clientContext; }
    virtual bool post() = 0;
    virtual bool isFinished() { return finished.load(); }
    virtual bool isCanceled() { return canceled.load(); }
    // A copy: the text may be replaced on the worker thread meanwhile.
    virtual std::string error();
    virtual int wait(int timeoutMs) = 0;
    virtual void cancel() = 0;
    virtual int requestId() = 0;
    // Negative on failure, 0 for no argument bytes, else the number of bytes
    // placed in a new array (*out) that the caller frees with delete[].
    virtual int serializeArgs(char** out) = 0;
    // True when the result was decoded; resultOk and finished are then set.
    virtual bool parseResult(const char* data, std::size_t size) = 0;
    // Stores the text, then sets finished.
    virtual void setError(const std::string& text) = 0;

    const std::string& service() const { return serviceName; }
    const std::string& operation() const { return operationName; }

protected:
    // Completion as a success: resultOk first, then finished.
    void markResultOk();
    void storeError(const std::string& text);

    std::atomic<bool> finished;
    std::atomic<bool> canceled;
    std::atomic<bool> resultOk;

private:
    friend class ServiceAPIClient;

    std::mutex errorMutex;
    std::string errorText;

    ClientContext* clientContext;
    std::string serviceName;
    std::string operationName;
};

}  // namespace ServiceAPI
}  // namespace Velmo
