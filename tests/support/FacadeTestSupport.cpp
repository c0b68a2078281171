/*
 * Implements the facade test helpers: std::cout capture by swapping its stream buffer, hex
 * rendering of bytes for failure text, protobuf comparison by re-encoding, and a session that
 * pairs a fake agent service with a CServiceAPI. A session is started by running the fake before
 * the facade connects; it is torn down by dropping the facade before stopping the fake. onlyCall
 * reads the fake's recorded calls to check that exactly one request was sent.
 */
#include "FacadeTestSupport.h"

#include <cstdio>
#include <iostream>

#include <google/protobuf/message_lite.h>

#include "CServiceAPI.h"
#include "CException.h"

namespace vesk_test {

// This relies on _buffer being declared before _previous, so the buffer exists when cout is
// redirected to it.
CoutCapture::CoutCapture() : _previous(std::cout.rdbuf(_buffer.rdbuf())) {}

CoutCapture::~CoutCapture()
{
    std::cout.rdbuf(_previous);
}

std::string hexBytes(const std::string& bytes)
{
    std::string text;
    // Four chars hold two hex digits, a space and the terminator; for example, bytes 0x0a 0xff
    // become "0a ff ".
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x ", c);
        text += pair;
    }
    // Empty input gets a visible marker rather than an empty string in the failure text.
    return text.empty() ? "(no bytes)" : text;
}

::testing::AssertionResult sameMessage(const google::protobuf::MessageLite& expected, const std::string& actualBytes)
{
    // New() yields an empty message of expected's concrete type, so decoding follows that type's
    // schema.
    std::unique_ptr<google::protobuf::MessageLite> actual(expected.New());
    // ParseFromString also fails when required fields are missing, so partial messages are
    // reported as undecodable.
    if (!actual->ParseFromString(actualBytes)) {
        return ::testing::AssertionFailure() << "the bytes do not decode as a complete " << expected.GetTypeName()
                                             << ": " << hexBytes(actualBytes);
    }
    // Canonical encodings (fields in number order, only present fields) are
    // equal exactly when the same fields are set to the same values.
    const std::string want = expected.SerializePartialAsString();
    const std::string got = actual->SerializePartialAsString();
    if (want != got) {
        return ::testing::AssertionFailure() << expected.GetTypeName() << " differs:\n  expected " << hexBytes(want)
                                             << "\n  received " << hexBytes(got);
    }
    return ::testing::AssertionSuccess();
}

FacadeSession::FacadeSession() {}

FacadeSession::~FacadeSession()
{
    // The facade goes first so its client disconnects while the fake is still serving; stopping
    // the fake first would leave the client talking to a closed endpoint.
    _api.reset();
    _fake.stop();
}

::testing::AssertionResult FacadeSession::start()
{
    std::string error;
    // If the fake fails, the facade is never built, and the failure text is the fake's own reason.
    if (!_fake.start(&error)) {
        return ::testing::AssertionFailure() << error;
    }
    try {
        _api.reset(new CServiceAPI(true));
    } catch (const CException& e) {
        return ::testing::AssertionFailure() << "facade: " << e.message;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FacadeSession::onlyCall(const std::string& service, const std::string& operation,
                                                   ReceivedMessage* call)
{
    const std::vector<ReceivedMessage> calls = _fake.calls(service, operation);
    // Zero calls and duplicate calls both fail, and the count is given in the message.
    if (calls.size() != 1) {
        return ::testing::AssertionFailure() << "expected one " << service << "." << operation << " call, got "
                                             << calls.size();
    }
    *call = calls.front();
    return ::testing::AssertionSuccess();
}

}  // namespace vesk_test
