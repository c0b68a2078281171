// Helpers shared by the wire-format tests of both schema revisions.
//
// Expected encodings are written in the tests as hexadecimal text
// ("08 00 12 0f ..."), worked out from field numbers, wire types and varint
// rules; the helpers only turn that text into bytes and back.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/message_lite.h>

#include <string>

namespace schema_test {

using google::protobuf::MessageLite;

// Bytes of a hex text; blanks between the digit pairs are ignored.
std::string bytes(const std::string& hexText);

// Lower-case hex text of data, one blank between bytes.
std::string hex(const std::string& data);

// Normalises a hex text written in a test (case, spacing).
std::string normHex(const std::string& hexText);

// Serializes msg the way the client library does: sized with ByteSizeLong,
// written with SerializeToArray into a buffer of exactly that size. Fails the
// current test when the runtime refuses.
std::string encode(const MessageLite& msg);

// Serializes without the required-field check (for messages deliberately
// left incomplete).
std::string encodePartial(const MessageLite& msg);

// Result of a parse together with what the runtime wrote to standard error.
struct ParseOutcome {
    bool ok;
    std::string log;
};

// ParseFromString with standard error captured.
ParseOutcome parseCapturing(MessageLite& msg, const std::string& data);

// Text of the runtime's error when msgType cannot be parsed for lack of a
// required field.
std::string missingFieldsText(const std::string& msgType);

// True when log is exactly one line of the runtime's default log format,
// "[libprotobuf <level> <file>:<line>] <text>\n", whose text begins with
// textStart.
testing::AssertionResult isOneLogLine(const std::string& log, const std::string& level,
                                      const std::string& textStart);

}  // namespace schema_test

// Compares serialized bytes with an expected hex text.
#define EXPECT_BYTES(actual, expectedHex) \
    EXPECT_EQ(::schema_test::hex(actual), ::schema_test::normHex(expectedHex))
#define ASSERT_BYTES(actual, expectedHex) \
    ASSERT_EQ(::schema_test::hex(actual), ::schema_test::normHex(expectedHex))
