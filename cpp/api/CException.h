// Error values of the tool: thrown by value, caught by main.
#pragma once

#include <string>

// An error message and the context in which it arose (for a failed remote
// call, the service and operation names joined by a dot; else empty).
class CException {
public:
    CException(const std::string& message, const std::string& context) : message(message), context(context) {}

    std::string message;
    std::string context;
};

// The CException of remote calls and of the connection to the service.
class CApiException : public CException {
public:
    CApiException(const std::string& message, const std::string& context) : CException(message, context) {}
};
