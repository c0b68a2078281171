// Size rules of the client library's parse entry points: the first
// generation refuses more than 64 MiB and warns from 32 MiB; the current
// revision parses any size that fits a signed 32-bit length.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "MessageParse.h"
#include "schema_test_support.h"
#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;
using namespace schema_test;

namespace {

// A MsgArgsMuid whose text fills the input: the tag, the hand-encoded length
// varint, then textSize bytes.
std::string bigMuid(const char* headerHex, std::size_t textSize)
{
    std::string data = bytes(headerHex);
    data.append(textSize, 'm');
    return data;
}

struct SizeCase {
    const char* what;
    const char* header;
    std::size_t textSize;
    std::size_t totalSize;
};

// 0x4000000 = 64 MiB, 0x2000000 = 32 MiB; headers are 0a plus a 4-byte length.
const SizeCase kOverLimit = {"64 MiB + 5", "0a 80 80 80 20", 67108864u, 67108869u};
const SizeCase kAtLimit = {"exactly 64 MiB", "0a fb ff ff 1f", 67108859u, 67108864u};
const SizeCase kAtWarning = {"exactly 32 MiB", "0a fb ff ff 0f", 33554427u, 33554432u};
const SizeCase kBelowWarning = {"32 MiB - 1", "0a fa ff ff 0f", 33554426u, 33554431u};

struct Parsed {
    bool ok;
    std::string log;
    std::size_t textSize;
};

Parsed parseBig(const SizeCase& c)
{
    const std::string data = bigMuid(c.header, c.textSize);
    EXPECT_EQ(data.size(), c.totalSize);
    MsgArgsMuid msg;
    testing::internal::CaptureStderr();
    const bool ok = parseFromArray(msg, data.data(), data.size());
    const std::string log = testing::internal::GetCapturedStderr();
    return {ok, log, msg.muid().size()};
}

}  // namespace

TEST(ParseSizeLimit, LimitsAreSixtyFourAndThirtyTwoMebibytes)
{
    EXPECT_EQ(kParseTotalBytesLimit, 67108864u);
    EXPECT_EQ(kParseWarningThreshold, 33554432u);
#ifndef VESK_GEN1
    EXPECT_FALSE(parseSizeLimited());
#else
    EXPECT_TRUE(parseSizeLimited());
#endif
}

TEST(ParseSizeLimit, InputOverSixtyFourMebibytes)
{
    const Parsed p = parseBig(kOverLimit);
#ifndef VESK_GEN1
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.log, "");
    EXPECT_EQ(p.textSize, kOverLimit.textSize);
#else
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(isOneLogLine(p.log, "ERROR",
                             "A protocol message was rejected because it was too big (more than 67108864 bytes)"));
#endif
}

TEST(ParseSizeLimit, InputOfExactlySixtyFourMebibytesParses)
{
    const Parsed p = parseBig(kAtLimit);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.textSize, kAtLimit.textSize);
#ifndef VESK_GEN1
    EXPECT_EQ(p.log, "");
#else
    EXPECT_TRUE(isOneLogLine(p.log, "WARNING",
                             "Reading dangerously large protocol message.  If the message turns out to be "
                             "larger than 67108864"));
#endif
}

TEST(ParseSizeLimit, WarningStartsAtThirtyTwoMebibytes)
{
    const Parsed at = parseBig(kAtWarning);
    EXPECT_TRUE(at.ok);
    EXPECT_EQ(at.textSize, kAtWarning.textSize);
#ifndef VESK_GEN1
    EXPECT_EQ(at.log, "");
#else
    EXPECT_TRUE(isOneLogLine(at.log, "WARNING",
                             "Reading dangerously large protocol message.  If the message turns out to be "
                             "larger than "));
#endif

    const Parsed below = parseBig(kBelowWarning);
    EXPECT_TRUE(below.ok);
    EXPECT_EQ(below.textSize, kBelowWarning.textSize);
    EXPECT_EQ(below.log, "");
}

TEST(ParseEntryPoints, ReplaceContentAndRequireInitialization)
{
    MsgArgsOptionListInt msg;
    msg.set_key("z");
    msg.add_value(9);
    ASSERT_TRUE(parseFromString(msg, bytes("12 01 6b 18 01")));
    EXPECT_EQ(msg.key(), "k");
    ASSERT_EQ(msg.value_size(), 1);
    EXPECT_EQ(msg.value(0), 1u);

    const std::string incomplete = bytes("18 01");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parseFromArray(msg, incomplete.data(), incomplete.size()));
    EXPECT_TRUE(isOneLogLine(testing::internal::GetCapturedStderr(), "ERROR",
                             missingFieldsText("Velmo.ServiceAPI.MsgArgsOptionListInt")));

    const std::string malformed = bytes("12 05 6b");
    EXPECT_FALSE(parseFromString(msg, malformed));

    MsgArgsNone none;
    EXPECT_TRUE(parseFromArray(none, nullptr, 0));
}
