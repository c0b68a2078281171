// Helpers of the facade, adapter and console tests.
#pragma once

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "FakeAgentService.h"

class CServiceAPI;

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

namespace vesk_test {

// Redirects std::cout (where printLine writes) into a string while it lives.
class CoutCapture {
public:
    CoutCapture();
    ~CoutCapture();
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return _buffer.str(); }

private:
    std::ostringstream _buffer;
    std::streambuf* _previous;
};

// Bytes as space-separated hexadecimal pairs, for failure messages.
std::string hexBytes(const std::string& bytes);

// Decodes actualBytes as a message of expected's type (all required fields
// present) and compares it with expected field by field: every field set in
// one is set, with the same value, in the other (repeated fields in order).
::testing::AssertionResult sameMessage(const google::protobuf::MessageLite& expected, const std::string& actualBytes);

// A fake agent service and the tool's facade connected to it. One per test
// (one client per process).
class FacadeSession {
public:
    FacadeSession();
    ~FacadeSession();

    // Starts the fake and connects the facade.
    ::testing::AssertionResult start();

    FakeAgentService& fake() { return _fake; }
    CServiceAPI& api() { return *_api; }

    // The one call the fake received for (service, operation) since the last
    // clear, or a failure.
    ::testing::AssertionResult onlyCall(const std::string& service, const std::string& operation,
                                        ReceivedMessage* call);

private:
    FakeAgentService _fake;
    std::unique_ptr<CServiceAPI> _api;
};

}  // namespace vesk_test
