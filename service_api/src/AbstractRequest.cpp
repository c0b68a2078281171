/*
 * Holds the state that every request shares. All three atomic flags start false. The two protected
 * helpers let a subclass complete a request, either as a success or with an error text.
 */
#include "AbstractRequest.h"

namespace Velmo {
namespace ServiceAPI {

AbstractRequest::AbstractRequest(ClientContext* context, const std::string& service, const std::string& operation)
    : finished(false),
      canceled(false),
      resultOk(false),
      clientContext(context),
      serviceName(service),
      operationName(operation)
{
}

AbstractRequest::~AbstractRequest() {}

std::string AbstractRequest::error()
{
    std::lock_guard<std::mutex> lock(errorMutex);
    return errorText;
}

void AbstractRequest::markResultOk()
{
    resultOk.store(true);
    finished.store(true);
}

// The text is stored under errorMutex before finished is set, so a thread that sees finished reads
// the new text through error().
void AbstractRequest::storeError(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        errorText = text;
    }
    finished.store(true);
}

}  // namespace ServiceAPI
}  // namespace Velmo
