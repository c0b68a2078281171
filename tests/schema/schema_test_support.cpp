/*
 * Converts between hand-written hex text and raw bytes so tests can compare wire encodings. It
 * also serializes and parses messages in the ways the tests need, and checks the format of the
 * runtime's error-log lines. bytes reads digit pairs through nibble, hex renders bytes back, and
 * normHex chains the two so both sides of a comparison share one spelling. parseCapturing and
 * isOneLogLine work as a pair: the first collects what a parse wrote to standard error, and the
 * second checks that text.
 */
#include "schema_test_support.h"

#include <cctype>
#include <stdexcept>

namespace schema_test {

namespace {

// Gives the value 0 to 15 of one hex digit in either case. Any other character, including an "0x"
// prefix, throws invalid_argument naming it.
int nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::invalid_argument(std::string("bad hex digit '") + c + "'");
}

}  // namespace

std::string bytes(const std::string& hexText)
{
    std::string out;
    // high holds the first digit of a pair while it waits for its partner, or -1 when none is
    // waiting. For "0A 1", 0 waits, then A emits byte 0x0a, and the trailing 1 is left waiting, so
    // the check after the loop throws.
    int high = -1;
    for (char c : hexText) {
        // The cast avoids passing a negative char to isspace, which is undefined for values other
        // than EOF.
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        const int n = nibble(c);
        if (high < 0) {
            high = n;
        } else {
            out.push_back(static_cast<char>(high * 16 + n));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits in \"" + hexText + "\"");
    return out;
}

std::string hex(const std::string& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Reading each byte as unsigned char keeps bytes above 0x7f from indexing digits with a
    // negative value, so byte 0xa3 gives "a3".
    for (unsigned char c : data) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string normHex(const std::string& hexText)
{
    // Going through bytes also makes malformed expected text throw, and turns "0A0b" into "0a 0b".
    return hex(bytes(hexText));
}

std::string encode(const MessageLite& msg)
{
    const size_t size = msg.ByteSizeLong();
    std::string out(size, '\0');
    // An empty message passes a null buffer of size 0 instead of taking the address of an empty
    // string's data.
    const bool ok = msg.SerializeToArray(out.empty() ? nullptr : &out[0], static_cast<int>(size));
    EXPECT_TRUE(ok) << "SerializeToArray refused a " << msg.GetTypeName();
    // On refusal a marker string is returned, so the byte comparison that follows fails visibly
    // instead of matching a zero-filled buffer.
    return ok ? out : std::string("<refused>");
}

std::string encodePartial(const MessageLite& msg)
{
    return msg.SerializePartialAsString();
}

ParseOutcome parseCapturing(MessageLite& msg, const std::string& data)
{
    testing::internal::CaptureStderr();
    const bool ok = msg.ParseFromString(data);
    return {ok, testing::internal::GetCapturedStderr()};
}

std::string missingFieldsText(const std::string& msgType)
{
    return "Can't parse message of type \"" + msgType +
           "\" because it is missing required fields: (cannot determine missing fields for lite message)";
}

testing::AssertionResult isOneLogLine(const std::string& log, const std::string& level,
                                      const std::string& textStart)
{
    const std::string prefix = "[libprotobuf " + level + " ";
    if (log.compare(0, prefix.size(), prefix) != 0)
        return testing::AssertionFailure() << "does not start with \"" << prefix << "\": " << log;
    // After the prefix check, the log must contain exactly one newline, and it must be the last
    // character.
    if (log.empty() || log.back() != '\n' || log.find('\n') != log.size() - 1)
        return testing::AssertionFailure() << "is not exactly one line: " << log;
    const size_t close = log.find("] ", prefix.size());
    if (close == std::string::npos)
        return testing::AssertionFailure() << "has no \"<file>:<line>] \" part: " << log;
    const std::string where = log.substr(prefix.size(), close - prefix.size());
    // rfind takes the last colon, so a file part that contains colons still splits correctly. The
    // part after the colon must be one or more digits.
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos || colon + 1 == where.size() ||
        where.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        return testing::AssertionFailure() << "location \"" << where << "\" is not <file>:<line>";
    // Drops the "] " separator and the final newline, which is why the length is size minus close
    // minus 3.
    const std::string text = log.substr(close + 2, log.size() - close - 3);
    if (text.compare(0, textStart.size(), textStart) != 0)
        return testing::AssertionFailure() << "text \"" << text << "\" does not begin with \"" << textStart
                                           << "\"";
    return testing::AssertionSuccess();
}

}  // namespace schema_test
