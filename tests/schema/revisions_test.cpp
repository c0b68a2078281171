// Data crossing between the two schema revisions. Each case gives the bytes
// one revision writes and what each revision makes of them; the binary built
// for a revision checks its own column.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "schema_test_support.h"
#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;
using namespace schema_test;

namespace {

// One row of the crossing table: a message type, the wire bytes to feed it, and the re-encoding
// each revision must produce, with the empty string in either expected column meaning that
// revision refuses the bytes.
struct CrossCase {
    const char* name;
    // Points at a generated default instance that the table does not own; it is only used to learn
    // the message's type and to build fresh, empty messages with New().
    const MessageLite* prototype;
    // Space-separated hex that bytes() turns into wire data, so multi-line cases are joined by
    // plain string-literal concatenation.
    std::string input;
    // Serialization after a successful parse; empty when the parse fails.
    std::string currentReads;
    // Same convention as currentReads, checked only by the binary built with VESK_GEN1 defined.
    std::string gen1Reads;
};

// Found by argument-dependent lookup, so gtest prints just the case name in failure output instead
// of dumping the struct.
void PrintTo(const CrossCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string crossName(const testing::TestParamInfo<CrossCase>& info)
{
    // gtest appends this to the instantiation prefix, so names must be unique within each
    // instantiation and made of letters, digits and underscores.
    return info.param.name;
}

// Used for the expected column of a refused parse; because the test branches on emptiness, no case
// can expect a successful parse that re-encodes to zero bytes.
const char* const kRefused = "";

class CrossRevision : public testing::TestWithParam<CrossCase> {};

// The same source is compiled once per revision, and each build checks only its own column of
// every row.
TEST_P(CrossRevision, ParsesOrRefusesAsThisRevisionShould)
{
    const CrossCase& c = GetParam();
#ifndef VESK_GEN1
    const std::string& expected = c.currentReads;
#else
    const std::string& expected = c.gen1Reads;
#endif
    // Parsing into a fresh message from New() keeps the shared default instance untouched, and
    // unique_ptr frees it when the test ends.
    std::unique_ptr<MessageLite> msg(c.prototype->New());
    // Yields both the parse success flag and whatever the protobuf library logged during the
    // parse, so a refusal can be checked by its message as well as its result.
    const ParseOutcome out = parseCapturing(*msg, bytes(c.input));
    if (expected.empty()) {
        EXPECT_FALSE(out.ok);
        // A refusal must leave exactly one ERROR line whose text is built from the full type name,
        // so a failure for any other reason, or extra log noise, fails the case.
        EXPECT_TRUE(isOneLogLine(out.log, "ERROR", missingFieldsText(c.prototype->GetTypeName())));
    } else {
        // ASSERT rather than EXPECT, so a failed parse stops here instead of comparing the
        // encoding of a half-filled message.
        ASSERT_TRUE(out.ok);
        // A successful parse must be silent; any warning logged by the library fails the case.
        EXPECT_EQ(out.log, "");
        // Compares the re-encoding, not the input, which exposes field order: known fields come
        // out in field-number order and unknown ones after them, e.g. input "20 05 08 01 ..."
        // re-encodes with "20 05" moved to the end.
        EXPECT_BYTES(encode(*msg), expected);
    }
}

// Module status: the current revision requires StatusCode (field 4).
INSTANTIATE_TEST_SUITE_P(
    ModuleStatus, CrossRevision,
    testing::Values(
        CrossCase{"FirstGenerationRecord", &ModuleStatusInfo::default_instance(),
                  "08 01 12 08 46 50 4d 6f 64 75 6c 65", kRefused, "08 01 12 08 46 50 4d 6f 64 75 6c 65"},
        CrossCase{"FirstGenerationList", &MsgArgsModuleStatus::default_instance(),
                  "0a 0c 08 01 12 08 46 50 4d 6f 64 75 6c 65", kRefused,
                  "0a 0c 08 01 12 08 46 50 4d 6f 64 75 6c 65"},
        CrossCase{"FirstGenerationNotification", &NtfModuleStatusEvent::default_instance(),
                  "0a 0c 08 01 12 08 46 50 4d 6f 64 75 6c 65", kRefused,
                  "0a 0c 08 01 12 08 46 50 4d 6f 64 75 6c 65"},
        CrossCase{"CurrentRecord", &ModuleStatusInfo::default_instance(),
                  "08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00", "08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00",
                  "08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00"},
        // Field 4 sent first: the first generation keeps it as unknown data,
        // written after its own fields.
        CrossCase{"CurrentRecordStatusCodeFirst", &ModuleStatusInfo::default_instance(),
                  "20 05 08 01 12 01 6d 1a 01 65", "08 01 12 01 6d 1a 01 65 20 05", "08 01 12 01 6d 1a 01 65 20 05"},
        CrossCase{"CurrentNotification", &NtfModuleStatusEvent::default_instance(),
                  "0a 0e 08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00",
                  "0a 0e 08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00",
                  "0a 0e 08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00"}),
    crossName);

// Configuration profile 5 (on prefetch) exists in the current revision only.
INSTANTIATE_TEST_SUITE_P(
    ProfileFive, CrossRevision,
    testing::Values(CrossCase{"OptionKey", &MsgArgsOptionKey::default_instance(), "08 05 12 01 6b",
                              "08 05 12 01 6b", "12 01 6b 08 05"},
                    CrossCase{"OptionBoolInScanConfig", &MsgScanConfig::default_instance(),
                              "22 07 08 05 12 01 6b 18 01", "22 07 08 05 12 01 6b 18 01",
                              "22 07 12 01 6b 18 01 08 05"}),
    crossName);

// Proxy cache dumps: the first generation requires SignatureVersion (3) in
// the dump, the current revision SignatureTime (14) in each entry.
INSTANTIATE_TEST_SUITE_P(
    ProxyCacheDump, CrossRevision,
    testing::Values(
        CrossCase{"FirstGenerationDumpWithoutEntries", &MsgArgsTrvProxyContent::default_instance(), "18 05 10 01",
                  "10 01 18 05", "10 01 18 05"},
        CrossCase{"CurrentDumpWithoutEntries", &MsgArgsTrvProxyContent::default_instance(), "10 01", "10 01",
                  kRefused},
        CrossCase{"FirstGenerationDumpWithEntry", &MsgArgsTrvProxyContent::default_instance(),
                  "0a 25 08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 10 01 18 05",
                  kRefused,
                  "0a 25 08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 10 01 18 05"},
        CrossCase{"CurrentDumpWithEntry", &MsgArgsTrvProxyContent::default_instance(),
                  "0a 2d 08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 62 02 01 02 68 0d 70 0e 10 01",
                  "0a 2d 08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 62 02 01 02 68 0d 70 0e 10 01",
                  kRefused},
        CrossCase{"FirstGenerationEntry", &MsgArgsTrvProxyContent_Metadata::default_instance(),
                  "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00",
                  kRefused,
                  "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"},
        // Fields 12 to 14 sent first: unknown to the first generation, which
        // writes them after field 11.
        CrossCase{"CurrentEntryNewFieldsFirst", &MsgArgsTrvProxyContent_Metadata::default_instance(),
                  "62 02 01 02 68 0d 70 0e 08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00",
                  "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 62 02 01 02 68 0d 70 0e",
                  "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                  " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 62 02 01 02 68 0d 70 0e"}),
    crossName);

// Quarantine item: DiscardInfo (field 2) exists in the current revision only.
INSTANTIATE_TEST_SUITE_P(
    QuarantineItem, CrossRevision,
    testing::Values(CrossCase{"CurrentItemWithDiscardInfoFirst", &MsgArgsQuarantineItem::default_instance(),
                              "12 02 08 07 0a 01 61", "0a 01 61 12 02 08 07", "0a 01 61 12 02 08 07"},
                    CrossCase{"CurrentDiscardInfoWithoutFlags", &MsgArgsQuarantineItem::default_instance(),
                              "12 00 0a 01 61", kRefused, "0a 01 61 12 00"},
                    CrossCase{"FirstGenerationItemByName", &MsgArgsQuarantineItem::default_instance(), "0a 01 61",
                              "0a 01 61", "0a 01 61"}),
    crossName);

// Messages without revision differences pass both ways unchanged.
INSTANTIATE_TEST_SUITE_P(
    Unchanged, CrossRevision,
    testing::Values(CrossCase{"ReportParameters", &MsgArgsReportParameters::default_instance(), "08 00 18 05",
                              "08 00 18 05", "08 00 18 05"},
                    CrossCase{"TaskConfig", &SchedulerTaskConfig::default_instance(),
                              "0a 01 74 10 01 18 01 20 02 28 64 38 05", "0a 01 74 10 01 18 01 20 02 28 64 38 05",
                              "0a 01 74 10 01 18 01 20 02 28 64 38 05"},
                    CrossCase{"CacheSize", &MsgArgsCacheSize::default_instance(), "08 05", "08 05", "08 05"},
                    // A property key of the current EventKey range only is a
                    // plain int32 on the wire.
                    CrossCase{"EventWithNewPropertyKey", &NtfEvent::default_instance(),
                              "08 01 10 00 1a 01 61 20 02 52 09 08 88 82 80 f0 05 12 01 78",
                              "08 01 10 00 1a 01 61 20 02 52 09 08 88 82 80 f0 05 12 01 78",
                              "08 01 10 00 1a 01 61 20 02 52 09 08 88 82 80 f0 05 12 01 78"}),
    crossName);

// Accessor-level reading of the crossing data.

TEST(CrossRevisionReads, ProfileFiveIsOnPrefetchOrAbsent)
{
    MsgArgsOptionKey key;
    // Field 1 carries the profile value 5, field 2 a one-byte length-delimited value; the parse
    // itself succeeds in both revisions.
    ASSERT_TRUE(key.ParseFromString(bytes("08 05 12 01 6b")));
#ifndef VESK_GEN1
    EXPECT_TRUE(key.has_profile());
    EXPECT_EQ(key.profile(), ON_PREFETCH);
#else
    // The first generation has no enum value 5, so the field counts as unset and the value is kept
    // as unknown data, which is why its ProfileFive column writes "08 05" last.
    EXPECT_FALSE(key.has_profile());
    // An unset enum field reads back as the default the test expects, not as the value on the
    // wire.
    EXPECT_EQ(key.profile(), DEFAULT);
#endif
}

TEST(CrossRevisionReads, QuarantineItemIdentifyingData)
{
    MsgArgsQuarantineItem item;
    // Field 1 then field 2, whose nested message holds "08 07"; both revisions accept these bytes.
    ASSERT_TRUE(item.ParseFromString(bytes("0a 01 61 12 02 08 07")));
    ASSERT_EQ(item.filename_size(), 1);
    EXPECT_EQ(item.filename(0), "a");
#ifndef VESK_GEN1
    // Only the current revision has the accessor; the first generation keeps field 2 as unknown
    // data and can check only the filename.
    EXPECT_TRUE(item.has_discardinfo());
    // The 7 comes from the "08 07" inside the nested message.
    EXPECT_EQ(item.discardinfo().flags(), 7u);

    // Separate message so the absence check starts from a clean object rather than one that
    // already has field 2 set.
    MsgArgsQuarantineItem namesOnly;
    ASSERT_TRUE(namesOnly.ParseFromString(bytes("0a 01 61")));
    // Presence is tracked for the nested field, so an item sent by name only is distinguishable
    // from one with an empty DiscardInfo.
    EXPECT_FALSE(namesOnly.has_discardinfo());
#endif
}

TEST(CrossRevisionReads, EmptyFirstGenerationDumpHasNoEntries)
{
    MsgArgsTrvProxyContent dump;
    // Field 2 holds 1 and field 3 holds 5; no entry fields appear, so items stays empty.
    ASSERT_TRUE(dump.ParseFromString(bytes("10 01 18 05")));
    EXPECT_EQ(dump.items_size(), 0);
    EXPECT_EQ(dump.sequencenumber(), 1);
#ifdef VESK_GEN1
    // Only the first generation declares field 3; the current revision keeps it as unknown data,
    // which its ProxyCacheDump column shows by writing "18 05" back out.
    EXPECT_EQ(dump.signatureversion(), 5);
#endif
}

}  // namespace
