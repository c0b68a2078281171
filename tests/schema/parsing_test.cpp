// Decoding rules shared by every message: unknown fields, values outside an
// enumeration, required fields, packed and unordered input, repeated
// occurrences of singular fields, merging, copying and malformed input.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <google/protobuf/stubs/common.h>

#include "schema_test_support.h"
#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;
using namespace schema_test;

namespace {

using Reader = std::function<void(const MessageLite&)>;

// Wraps a typed check so that one case table can mix message types. The static_cast assumes the
// message is really an M, so the M given must match the case's prototype.
template <class M, class F>
Reader reads(F check)
{
    return [check](const MessageLite& m) { check(static_cast<const M&>(m)); };
}

// ---------------------------------------------------------------------------
// Input that parses and is written back in canonical form: declared fields in
// number order, then the unknown fields in their order of arrival.

struct ReencodingCase {
    // Only used to print the case and to name the test, so it must be unique within each
    // instantiation and made of letters, digits and underscores, as gtest requires of test names.
    const char* name;
    // A default instance; the test calls New() on it to get an empty message of the same concrete
    // type, so one test body serves every message type.
    const MessageLite* prototype;
    // Hex text turned into bytes by bytes(); output is the canonical form that encode() must
    // produce, and its length must also equal ByteSizeLong.
    std::string input;
    std::string output;
    // Optional extra checks on the parsed message; nullptr skips them.
    Reader reads;
};

// Lets gtest show a failing case by its name instead of dumping the bytes of the whole struct.
void PrintTo(const ReencodingCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string reencodingName(const testing::TestParamInfo<ReencodingCase>& info)
{
    return info.param.name;
}

class Reencoding : public testing::TestWithParam<ReencodingCase> {};

// The same message is parsed, re-encoded and then inspected, so reads always sees the state that
// produced the encoded bytes.
TEST_P(Reencoding, ParsesAndWritesDeclaredFieldsFirstThenUnknownOnes)
{
    const ReencodingCase& c = GetParam();
    std::unique_ptr<MessageLite> msg(c.prototype->New());
    const ParseOutcome out = parseCapturing(*msg, bytes(c.input));
    ASSERT_TRUE(out.ok);
    // An empty log shows that nothing about unknown or out-of-range input is reported during a
    // successful parse.
    EXPECT_EQ(out.log, "");
    // The computed size has to count the unknown fields exactly as the serializer writes them; a
    // mismatch here would show up even when the bytes look right.
    EXPECT_EQ(msg->ByteSizeLong(), bytes(c.output).size());
    EXPECT_BYTES(encode(*msg), c.output);
    if (c.reads)
        c.reads(*msg);
}

// Unknown fields are kept and written after the declared ones. For example, tag f8 ff ff ff 0f is
// the varint 0xFFFFFFF8, which is field 536870911 with wire type 0, the highest field number the
// wire format allows.
INSTANTIATE_TEST_SUITE_P(
    UnknownFields, Reencoding,
    testing::Values(
        ReencodingCase{"MessageWithoutFieldsKeepsEverything", &MsgArgsNone::default_instance(),
                       "08 01 12 01 61", "08 01 12 01 61", nullptr},
        // Fixed-width wire types are used by no field of the schema but are
        // read over and kept like any other unknown field.
        ReencodingCase{"FixedWidthWireTypesKept", &MsgArgsNone::default_instance(),
                       "09 01 02 03 04 05 06 07 08 0d 01 02 03 04", "09 01 02 03 04 05 06 07 08 0d 01 02 03 04",
                       nullptr},
        ReencodingCase{"HighestFieldNumberKept", &MsgArgsNone::default_instance(), "f8 ff ff ff 0f 01",
                       "f8 ff ff ff 0f 01", nullptr},
        // NtfEvent declares 1 to 4 and 10; field 7 goes after field 10.
        ReencodingCase{"EventFieldSevenMovesAfterFieldTen", &NtfEvent::default_instance(),
                       "08 01 10 00 38 05 1a 01 61 20 02 52 05 08 07 12 01 61",
                       "08 01 10 00 1a 01 61 20 02 52 05 08 07 12 01 61 38 05", nullptr},
        ReencodingCase{"UnknownFieldsKeepArrivalOrderNotNumberOrder", &MsgArgsScanId::default_instance(),
                       "78 01 08 07 38 05", "08 07 78 01 38 05",
                       reads<MsgArgsScanId>([](const MsgArgsScanId& m) { EXPECT_EQ(m.scanid(), 7); })},
        ReencodingCase{"DeclaredNumberWithOtherWireTypeIsUnknown", &MsgScanConfig::default_instance(),
                       "2a 00 0a 01 61", "0a 01 61 2a 00",
                       reads<MsgScanConfig>([](const MsgScanConfig& m) {
                           // 2a is field 5 with wire type 2, while ScanType is read as a varint
                           // (28 in ScanTypeThree). So this occurrence is unknown and the field
                           // stays absent.
                           EXPECT_FALSE(m.has_scantype());
                           // The path "a" is read normally even though an unknown field comes
                           // before it.
                           EXPECT_EQ(m.scanpaths_size(), 1);
                       })},
        ReencodingCase{"UnknownFieldStaysInsideItsSubMessage", &MsgArgsScanConfig::default_instance(),
                       "12 04 78 01 28 02", "12 04 28 02 78 01", nullptr}),
    reencodingName);

// An optional enumeration field whose value lies outside the enumeration stays unset. The raw
// varint is kept as an unknown field, so it is written after the declared fields.
INSTANTIATE_TEST_SUITE_P(
    OptionalEnumOutOfRange, Reencoding,
    testing::Values(
        ReencodingCase{"ProfileNine", &MsgArgsOptionKey::default_instance(), "08 09 12 01 6b", "12 01 6b 08 09",
                       reads<MsgArgsOptionKey>([](const MsgArgsOptionKey& m) {
                           // 08 09 carries profile 9. Since it is rejected, has_profile is false
                           // and the accessor falls back to the default.
                           EXPECT_FALSE(m.has_profile());
                           // With the field absent, the accessor returns the schema default, not
                           // the 9 from the input.
                           EXPECT_EQ(m.profile(), DEFAULT);
                       })},
        ReencodingCase{"ProfileSix", &MsgArgsOptionBool::default_instance(), "08 06 12 01 6b 18 01",
                       "12 01 6b 18 01 08 06",
                       reads<MsgArgsOptionBool>([](const MsgArgsOptionBool& m) {
                           // Six is also outside the enumeration, so the field stays absent even
                           // though key and value arrive after it.
                           EXPECT_FALSE(m.has_profile());
                           // The rejected value moves to the end of the output, "08 06" after "18
                           // 01".
                           EXPECT_EQ(m.profile(), DEFAULT);
                       })},
        ReencodingCase{"NegativeProfileKeepsItsTenBytes", &MsgArgsOptionKey::default_instance(),
                       "08 ff ff ff ff ff ff ff ff ff 01 12 01 6b", "12 01 6b 08 ff ff ff ff ff ff ff ff ff 01",
                       reads<MsgArgsOptionKey>([](const MsgArgsOptionKey& m) { EXPECT_FALSE(m.has_profile()); })},
        // A rejected value leaves an earlier valid one in place.
        ReencodingCase{"EarlierValidProfileStays", &MsgArgsOptionKey::default_instance(), "08 01 08 09 12 01 6b",
                       "08 01 12 01 6b 08 09",
                       reads<MsgArgsOptionKey>([](const MsgArgsOptionKey& m) {
                           // The first 08 01 sets the field. The later 08 09 is rejected and
                           // stored as unknown instead of clearing the field.
                           EXPECT_TRUE(m.has_profile());
                           // The valid value stays in place.
                           EXPECT_EQ(m.profile(), ON_EXEC);
                       })},
        ReencodingCase{"ScanTypeThree", &MsgScanConfig::default_instance(), "28 03 0a 01 61", "0a 01 61 28 03",
                       reads<MsgScanConfig>([](const MsgScanConfig& m) {
                           // A value of 3 for field 5 is rejected, leaving the field absent.
                           EXPECT_FALSE(m.has_scantype());
                           // The default of an absent ScanType is SCAN_TYPE_CRITICAL, so reading
                           // the field cannot tell rejection apart from a real CRITICAL value.
                           EXPECT_EQ(m.scantype(), SCAN_TYPE_CRITICAL);
                       })},
        ReencodingCase{"ProfileOfAScanOptionStaysInTheOption", &MsgScanConfig::default_instance(),
                       "22 07 08 07 12 01 6b 18 01", "22 07 12 01 6b 18 01 08 07",
                       reads<MsgScanConfig>([](const MsgScanConfig& m) {
                           // The option is a sub-message. Its rejected profile is kept inside its
                           // own unknown fields, so the length byte 07 stays the same and 08 07
                           // ends up last within the option.
                           ASSERT_EQ(m.option_size(), 1);
                           EXPECT_FALSE(m.option(0).has_profile());
                       })},
        ReencodingCase{"AgregationTwo", &MsgArgsURLStatParameters::default_instance(), "10 02 08 03", "08 03 10 02",
                       reads<MsgArgsURLStatParameters>([](const MsgArgsURLStatParameters& m) {
                           // Agregation 2 is rejected in the same way, and the accessor returns
                           // AGREGATE_BY_TOTAL.
                           EXPECT_FALSE(m.has_agregation());
                           EXPECT_EQ(m.agregation(), MsgArgsURLStatParameters::AGREGATE_BY_TOTAL);
                       })}),
    reencodingName);

// Repeated varint fields also accept packed runs and are written back one tag per element. For
// example, field 3 with length 3 holds 01 and ac 02, and ac 02 is 0x2c + 2·128 = 300, so the
// output is 18 01 18 ac 02.
INSTANTIATE_TEST_SUITE_P(
    PackedInput, Reencoding,
    testing::Values(
        ReencodingCase{"ListIntPackedRun", &MsgArgsOptionListInt::default_instance(),
                       "08 00 12 01 6b 1a 03 01 ac 02", "08 00 12 01 6b 18 01 18 ac 02",
                       reads<MsgArgsOptionListInt>([](const MsgArgsOptionListInt& m) {
                           // The packed run adds two elements. The second element decodes to 300,
                           // the two-byte varint in the example.
                           ASSERT_EQ(m.value_size(), 2);
                           // Shows that a multi-byte varint inside a packed run is decoded across
                           // the byte boundary.
                           EXPECT_EQ(m.value(1), 300u);
                       })},
        ReencodingCase{"ListIntMixOfPackedAndUnpacked", &MsgArgsOptionListInt::default_instance(),
                       "12 01 6b 18 01 1a 02 02 03 18 04", "12 01 6b 18 01 18 02 18 03 18 04", nullptr},
        ReencodingCase{"ScanIdsPackedWithNegativeId", &MsgArgsScanIdList::default_instance(),
                       "0a 0b 01 ff ff ff ff ff ff ff ff ff 01", "08 01 08 ff ff ff ff ff ff ff ff ff 01",
                       reads<MsgArgsScanIdList>([](const MsgArgsScanIdList& m) {
                           // A negative id is written as a ten-byte varint both in the packed
                           // input and in each unpacked output tag.
                           ASSERT_EQ(m.scanidlist_size(), 2);
                           // The ten bytes decode back to -1, so nothing is lost when the value is
                           // sign-extended to 64 bits.
                           EXPECT_EQ(m.scanidlist(1), -1);
                       })},
        ReencodingCase{"EmptyPackedRun", &MsgArgsScanIdList::default_instance(), "0a 00", "",
                       reads<MsgArgsScanIdList>([](const MsgArgsScanIdList& m) { EXPECT_EQ(m.scanidlist_size(), 0); })},
        ReencodingCase{"PidsPacked", &MsgArgsPIDsList::default_instance(), "0a 03 d2 09 01", "08 d2 09 08 01",
                       nullptr},
        ReencodingCase{"DetectionIdsPacked", &MsgArgMalwarenameRequest::default_instance(), "0a 02 05 06",
                       "08 05 08 06", nullptr},
        ReencodingCase{"TaskIdsPacked", &MsgArgsTaskIdList::default_instance(), "0a 02 03 04", "08 03 08 04",
                       nullptr}),
    reencodingName);

// Fields that arrive in any order are read, and they are written back in field-number order.
INSTANTIATE_TEST_SUITE_P(
    FieldOrder, Reencoding,
    testing::Values(ReencodingCase{"OptionBoolReversed", &MsgArgsOptionBool::default_instance(),
                                   "18 01 12 01 6b 08 00", "08 00 12 01 6b 18 01", nullptr},
                    ReencodingCase{"ScanProgressReversed", &NtfScanProgress::default_instance(),
                                   "20 00 18 64 10 32 08 01", "08 01 10 32 18 64 20 00", nullptr},
                    ReencodingCase{"SignatureEntryPathBeforeId",
                                   &MsgArgsSignatureFilesInfo_SignatureInfoEntry::default_instance(),
                                   "32 02 2f 70 22 01 68 18 02 10 01", "10 01 18 02 22 01 68 32 02 2f 70", nullptr}),
    reencodingName);

// For a singular field that occurs more than once, the last scalar wins and sub-message
// occurrences merge. For example, 0a 02 08 01 and 0a 02 1a 00 combine into one response of length
// 4.
INSTANTIATE_TEST_SUITE_P(
    RepeatedSingularField, Reencoding,
    testing::Values(
        ReencodingCase{"LastIntWins", &MsgArgsScanId::default_instance(), "08 01 08 02", "08 02", nullptr},
        ReencodingCase{"LastStringWins", &MsgArgsMuid::default_instance(), "0a 01 61 0a 01 62", "0a 01 62",
                       nullptr},
        ReencodingCase{"LastBoolWins", &MsgArgsOptionBool::default_instance(), "12 01 6b 18 01 18 00",
                       "12 01 6b 18 00", nullptr},
        ReencodingCase{"LastEnumWins", &MsgArgsOptionKey::default_instance(), "08 01 08 03 12 01 6b",
                       "08 03 12 01 6b", nullptr},
        ReencodingCase{"SubMessageOccurrencesMerge", &MsgArgsScanConfig::default_instance(),
                       "12 03 0a 01 61 12 02 28 01", "12 05 0a 01 61 28 01", nullptr},
        // Inside the merged sub-message a scalar keeps the last value and a
        // repeated field appends.
        ReencodingCase{"SubMessageMergeAppendsListsAndOverwritesScalars", &MsgArgsScanConfig::default_instance(),
                       "12 05 0a 01 61 28 01 12 05 0a 01 62 28 02", "12 08 0a 01 61 0a 01 62 28 02", nullptr},
        // The required Id of the response arrives in the first occurrence.
        ReencodingCase{"ResponseSplitOverTwoOccurrences", &ServiceAPIServerMsg::default_instance(),
                       "0a 02 08 01 0a 02 1a 00", "0a 04 08 01 1a 00", nullptr}),
    reencodingName);

// ---------------------------------------------------------------------------
// Input that fails the required-field check. The same bytes completed by the
// missing field parse, so the failure is the missing field's.

struct IncompleteCase {
    // The printable case name, which also becomes the test name suffix through incompleteName.
    const char* name;
    const MessageLite* prototype;
    // Bytes that are well formed but lack one required field.
    std::string incomplete;
    // The incomplete bytes plus the missing field, with any enclosing lengths grown to match. This
    // lets the test show that the missing field alone caused the failure.
    std::string completed;
};

void PrintTo(const IncompleteCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string incompleteName(const testing::TestParamInfo<IncompleteCase>& info)
{
    return info.param.name;
}

class MissingRequiredField : public testing::TestWithParam<IncompleteCase> {};

// Three parses from fresh messages: the checked parse fails, the partial parse succeeds, and the
// completed bytes pass the check.
TEST_P(MissingRequiredField, FailsTheParseWithOneErrorLine)
{
    const IncompleteCase& c = GetParam();
    std::unique_ptr<MessageLite> msg(c.prototype->New());
    const ParseOutcome bad = parseCapturing(*msg, bytes(c.incomplete));
    EXPECT_FALSE(bad.ok);
    // The error names the full type name of the top-level message, even when the missing field
    // belongs to a nested sub-message.
    EXPECT_TRUE(isOneLogLine(bad.log, "ERROR", missingFieldsText(c.prototype->GetTypeName())));

    // Without the required-field check the same bytes are read.
    std::unique_ptr<MessageLite> partial(c.prototype->New());
    // ParsePartialFromString skips the required-field check, so success here shows the bytes
    // themselves decode.
    EXPECT_TRUE(partial->ParsePartialFromString(bytes(c.incomplete)));
    // IsInitialized still reports the gap after a partial parse. The check happens after decoding,
    // not during it.
    EXPECT_FALSE(partial->IsInitialized());

    // A new message, so nothing left over from the failed parse can satisfy the required field.
    std::unique_ptr<MessageLite> good(c.prototype->New());
    const ParseOutcome ok = parseCapturing(*good, bytes(c.completed));
    // The completed input must parse, so the failure above came from the missing field and not
    // from the bytes around it.
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.log, "");
}

// Required fields are checked inside sub-messages too. For example, a response of 1a 00 without
// its Id fails the server envelope, while 0a 04 08 01 1a 00 passes.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, MissingRequiredField,
    testing::Values(
        IncompleteCase{"ClientWithoutId", &ServiceAPIClientMsg::default_instance(), "0a 01 53 12 01 6f",
                       "0a 01 53 12 01 6f 18 01"},
        IncompleteCase{"ResponseWithoutId", &ServiceAPIResponse::default_instance(), "1a 00", "08 01 1a 00"},
        IncompleteCase{"ServerResponseWithoutId", &ServiceAPIServerMsg::default_instance(), "0a 02 1a 00",
                       "0a 04 08 01 1a 00"},
        IncompleteCase{"ServerNotificationWithoutType", &ServiceAPIServerMsg::default_instance(),
                       "12 04 12 02 08 07", "12 07 0a 01 54 12 02 08 07"},
        IncompleteCase{"ServerNotificationWithoutData", &ServiceAPIServerMsg::default_instance(), "12 03 0a 01 54",
                       "12 05 0a 01 54 12 00"},
        IncompleteCase{"FilterListWithoutAction", &MsgFilterList::default_instance(), "12 03 0a 01 61",
                       "08 00 12 03 0a 01 61"},
        IncompleteCase{"FilterEntryWithoutType", &MsgFilterList::default_instance(), "08 00 12 03 12 01 62",
                       "08 00 12 06 0a 01 61 12 01 62"}),
    incompleteName);

// An empty string or a zero value satisfies a required field. Only presence counts, as 12 00 and
// 18 00 show.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationOptions, MissingRequiredField,
    testing::Values(
        IncompleteCase{"KeyWithoutKey", &MsgArgsOptionKey::default_instance(), "08 00", "08 00 12 00"},
        IncompleteCase{"BoolWithoutValue", &MsgArgsOptionBool::default_instance(), "08 00 12 01 6b",
                       "08 00 12 01 6b 18 00"},
        IncompleteCase{"IntWithoutValue", &MsgArgsOptionInt::default_instance(), "12 01 6b", "12 01 6b 18 00"},
        IncompleteCase{"StringWithoutValue", &MsgArgsOptionString::default_instance(), "12 01 6b",
                       "12 01 6b 1a 00"},
        // A varint under the number of the string value is no value.
        IncompleteCase{"StringValueWithVarintWireType", &MsgArgsOptionString::default_instance(), "12 01 6b 18 05",
                       "12 01 6b 18 05 1a 00"},
        IncompleteCase{"ListIntWithoutKey", &MsgArgsOptionListInt::default_instance(), "18 01", "12 00 18 01"},
        IncompleteCase{"ListStringWithoutKey", &MsgArgsOptionListString::default_instance(), "08 00",
                       "08 00 12 00"}),
    incompleteName);

// ScanOptionWithoutValue nests the gap two levels down, an option inside the configuration inside
// the arguments, so both enclosing lengths grow by two when the field is added.
INSTANTIATE_TEST_SUITE_P(
    Scans, MissingRequiredField,
    testing::Values(
        IncompleteCase{"ScanConfigWithoutConfiguration", &MsgArgsScanConfig::default_instance(), "08 04",
                       "08 04 12 00"},
        IncompleteCase{"ScanOptionWithoutValue", &MsgArgsScanConfig::default_instance(), "12 05 22 03 12 01 6b",
                       "12 07 22 05 12 01 6b 18 01"},
        IncompleteCase{"ProgressWithoutThreats", &NtfScanProgress::default_instance(), "08 01 10 02 18 03",
                       "08 01 10 02 18 03 20 00"},
        IncompleteCase{"StateChangedWithoutState", &NtfScanStateChanged::default_instance(), "08 01 1a 01 6e",
                       "08 01 10 01 1a 01 6e"}),
    incompleteName);

// The module cases differ between builds. The first-generation entries carry no 20 00, so their
// lengths are two bytes shorter.
INSTANTIATE_TEST_SUITE_P(
    StatusAndDiagnostics, MissingRequiredField,
    testing::Values(
        IncompleteCase{"MalwareNameWithoutName", &MalwareInfo::default_instance(), "0a 02 08 05",
                       "0a 05 08 05 12 01 6d"},
#ifndef VESK_GEN1
        IncompleteCase{"ModuleEntryWithoutName", &MsgArgsModuleStatus::default_instance(), "0a 04 08 01 20 00",
                       "0a 07 08 01 12 01 6d 20 00"},
        IncompleteCase{"ModuleStatusEventWithoutName", &NtfModuleStatusEvent::default_instance(),
                       "0a 04 08 01 20 00", "0a 06 08 01 12 00 20 00"},
#else
        IncompleteCase{"ModuleEntryWithoutName", &MsgArgsModuleStatus::default_instance(), "0a 02 08 01",
                       "0a 05 08 01 12 01 6d"},
        IncompleteCase{"ModuleStatusEventWithoutName", &NtfModuleStatusEvent::default_instance(), "0a 02 08 01",
                       "0a 04 08 01 12 00"},
#endif
        IncompleteCase{"SignatureEntryWithoutHash", &MsgArgsSignatureFilesInfo::default_instance(),
                       "0a 04 10 01 18 02", "0a 07 10 01 18 02 22 01 68"},
        IncompleteCase{"SignatureEntryWithoutId", &MsgArgsSignatureFilesInfo::default_instance(),
                       "0a 07 0a 01 66 18 02 22 00", "0a 09 0a 01 66 10 00 18 02 22 00"},
        IncompleteCase{"SignatureEntryWithoutDate", &MsgArgsSignatureFilesInfo_SignatureInfoEntry::default_instance(),
                       "10 01 22 00", "10 01 18 00 22 00"}),
    incompleteName);

// The gaps here sit at different depths, from a top-level field up to the key of a property inside
// a user event.
INSTANTIATE_TEST_SUITE_P(
    EventsAndNotifications, MissingRequiredField,
    testing::Values(
        IncompleteCase{"AskResponseWithoutAction", &MsgArgsWQMAskResponse::default_instance(), "08 ff ff ff ff 0f",
                       "08 ff ff ff ff 0f 12 00"},
        IncompleteCase{"AskUserEventWithoutSampleId", &NtfAskUser::default_instance(),
                       "0a 07 08 01 10 00 1a 01 61", "0a 09 08 01 10 00 1a 01 61 20 02"},
        IncompleteCase{"EventPropertyWithoutValue", &NtfEvent::default_instance(),
                       "08 01 10 00 1a 01 61 20 02 52 02 08 07", "08 01 10 00 1a 01 61 20 02 52 05 08 07 12 01 61"},
        IncompleteCase{"UserEventWithoutDate", &MsgArgsNtfUserEvent::default_instance(), "0a 04 08 01 18 00",
                       "0a 06 08 01 10 02 18 00"},
        IncompleteCase{"UserEventPropertyWithoutKey", &NtfUserEvent::default_instance(),
                       "08 01 10 02 18 00 22 03 12 01 76", "08 01 10 02 18 00 22 06 0a 01 6b 12 01 76"},
        IncompleteCase{"ShutdownWithoutInfo", &NtfShutdownProcess::default_instance(), "12 01 61",
                       "12 01 61 0a 00"}),
    incompleteName);

// A time range that holds only its end (field 2) fails the check. The reports include ranges
// inside the report, inside URL statistics and inside report parameters.
INSTANTIATE_TEST_SUITE_P(
    Reports, MissingRequiredField,
    testing::Values(
        IncompleteCase{"ReportWithEventsWithoutRange", &MsgArgsReport::default_instance(),
                       "0a 09 08 01 10 00 1a 01 61 20 02", "0a 09 08 01 10 00 1a 01 61 20 02 12 02 08 00"},
        IncompleteCase{"ReportRangeWithEndOnly", &MsgArgsReport::default_instance(), "12 02 10 02",
                       "12 04 08 01 10 02"},
        IncompleteCase{"UrlStatisticsRangeWithEndOnly", &URLStatistics::default_instance(), "12 02 10 02",
                       "12 04 08 00 10 02"},
        IncompleteCase{"UrlCategoryWithoutDenied", &URLStatistics::default_instance(),
                       "0a 06 12 04 08 01 10 02 12 02 08 00", "0a 08 12 06 08 01 10 02 18 03 12 02 08 00"},
        IncompleteCase{"ReportParametersRangeWithEndOnly", &MsgArgsReportParameters::default_instance(),
                       "08 00 2a 02 10 02", "08 00 2a 04 08 01 10 02"},
        IncompleteCase{"CategoryCountWithoutCount", &MsgArgsEventsCount::default_instance(),
                       "0a 0a 0a 01 74 10 03 1a 03 0a 01 63", "0a 0c 0a 01 74 10 03 1a 05 0a 01 63 10 02"},
        IncompleteCase{"StatCountersWithoutDetected", &MsgArgsStatCounters::default_instance(), "08 01",
                       "08 01 10 02"}),
    incompleteName);

// Some required fields, such as start time and the task options, sit a level below the task
// configuration.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, MissingRequiredField,
    testing::Values(
        IncompleteCase{"TaskConfigWithoutStartTime", &SchedulerTaskConfig::default_instance(),
                       "0a 01 74 10 01 18 01 20 02", "0a 01 74 10 01 18 01 20 02 28 64"},
        IncompleteCase{"NotificationTaskWithoutInfo", &SchedulerTaskOptions::default_instance(),
                       "08 00 1a 03 0a 01 6e", "08 00 1a 06 0a 01 6e 12 01 69"},
        IncompleteCase{"ScanTaskWithIncompleteScanOption", &SchedulerTaskOptions::default_instance(),
                       "08 01 12 05 22 03 12 01 6b", "08 01 12 07 22 05 12 01 6b 18 01"},
        IncompleteCase{"WholeTaskWithoutOptions", &MsgArgsSchedulerTaskConfig::default_instance(),
                       "12 0b 0a 01 74 10 01 18 01 20 02 28 64",
                       "12 0b 0a 01 74 10 01 18 01 20 02 28 64 1a 02 08 01"},
        // Enable reads true while absent, yet the field is missing.
        IncompleteCase{"ScheduleWithoutEnable", &MsgArgsSchedule::default_instance(), "12 02 08 01",
                       "08 01 12 02 08 01"},
        IncompleteCase{"TimeRangeWithoutEnd", &MsgArgsSchedule_BaseSchedule::default_instance(), "08 01 12 02 08 01",
                       "08 01 12 04 08 01 10 02"}),
    incompleteName);

// Each quarantine case is completed by adding the one field it lacks. ItemDiscardInfoWithoutFlags
// exists only outside the first-generation build.
INSTANTIATE_TEST_SUITE_P(
    Quarantine, MissingRequiredField,
    testing::Values(
        IncompleteCase{"ItemRecordWithoutQuarantineId", &MsgArgsQuarantineItemInfo::default_instance(),
                       "0a 1d 0a 01 66 10 00 1a 01 6f 22 01 74 2a 01 73 32 01 69 3a 01 64 42 01 72 48 01 52 02 08 00",
                       "0a 1f 0a 01 66 10 00 1a 01 6f 22 01 74 2a 01 73 32 01 69 3a 01 64 42 01 72 48 01 52 02 08 00"
                       " 58 01"},
        IncompleteCase{"ItemRecordDiscardInfoWithoutFlags", &QuarantineInfo::default_instance(),
                       "0a 01 66 10 00 1a 01 6f 22 01 74 2a 01 73 32 01 69 3a 01 64 42 01 72 48 01 52 00 58 01",
                       "0a 01 66 10 00 1a 01 6f 22 01 74 2a 01 73 32 01 69 3a 01 64 42 01 72 48 01 52 02 08 00 58 01"},
        IncompleteCase{"ExcludesElementWithoutFlags", &MsgArgsQuarantineExcludes::default_instance(),
                       "0a 02 10 02 10 01", "0a 04 08 01 10 02 10 01"},
        IncompleteCase{"ExcludesWithoutOperation", &MsgArgsQuarantineExcludes::default_instance(), "0a 02 08 01",
                       "0a 02 08 01 10 01"},
#ifndef VESK_GEN1
        IncompleteCase{"ItemDiscardInfoWithoutFlags", &MsgArgsQuarantineItem::default_instance(), "12 00",
                       "12 02 08 00"},
#endif
        IncompleteCase{"FilterWithOnlyAnUnknownField", &MsgArgsQuarantineFilter::default_instance(), "10 02",
                       "10 02 08 02"}),
    incompleteName);

// In the non-first-generation build the metadata bytes end with 70 0e, which the first-generation
// byte strings leave out. Otherwise the two builds test the same gaps.
INSTANTIATE_TEST_SUITE_P(
    ProxyCache, MissingRequiredField,
    testing::Values(
        IncompleteCase{"DetectionWithoutIsStored", &MsgArgsTrvProxyContent_DetectionInfo::default_instance(),
                       "08 01 10 02 18 03 20 04 28 05 30 01", "08 01 10 02 18 03 20 04 28 05 30 01 38 00"},
        // TTL is required whatever HasTTL says.
        IncompleteCase{"EntryWithoutTtlAlthoughHasTtlFalse", &MsgArgsTrvProxyContent_Metadata::default_instance(),
#ifndef VESK_GEN1
                       "08 01 10 02 18 03 20 04 2a 01 66 38 07 40 08 48 00 50 00"
                       " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 70 0e",
                       "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 00 50 00"
                       " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 70 0e"
#else
                       "08 01 10 02 18 03 20 04 2a 01 66 38 07 40 08 48 00 50 00"
                       " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00",
                       "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 00 50 00"
                       " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"
#endif
                       },
        IncompleteCase{"EntryWithoutDetectionInfo", &MsgArgsTrvProxyContent_Metadata::default_instance(),
#ifndef VESK_GEN1
                       "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00 70 0e",
                       "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                       " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00 70 0e"
#else
                       "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00",
                       "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
                       " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"
#endif
                       },
        IncompleteCase{"CacheSizeWithoutValue", &MsgArgsCacheSize::default_instance(), "10 05", "10 05 08 05"}),
    incompleteName);

#ifndef VESK_GEN1
// This group is compiled only outside the first-generation build.
INSTANTIATE_TEST_SUITE_P(
    StsAndVpn, MissingRequiredField,
    testing::Values(
        IncompleteCase{"CountriesListElementWithoutCountry", &MsgArgsVPNCountriesList::default_instance(), "0a 00",
                       "0a 02 0a 00"},
        IncompleteCase{"TrafficStatsWithoutSecondCount", &MsgArgsVPNTrafficStats::default_instance(), "08 01",
                       "08 01 10 02"},
        IncompleteCase{"TrafficStatsUpdatedWithoutSecondCount", &NtfVPNTrafficStatsUpdated::default_instance(),
                       "08 01 10 00", "08 01 10 00 18 00"},
        IncompleteCase{"VpnStateWithDetailOnly", &MsgArgsVPNState::default_instance(), "10 05", "08 03 10 05"},
        IncompleteCase{"VpnStateChangedWithDetailOnly", &NtfVPNStateChanged::default_instance(), "10 05",
                       "08 03 10 05"},
        // The credential arrives as a varint: no credential.
        IncompleteCase{"CredentialWithVarintWireType", &MsgArgsSTSCred::default_instance(), "08 01",
                       "08 01 0a 00"},
        IncompleteCase{"RequestCompleteWithoutValue", &NtfSTSRequestComplete::default_instance(), "10 01",
                       "10 01 08 01"}),
    incompleteName);
#endif

// ---------------------------------------------------------------------------
// A required enumeration field whose value is outside the enumeration stays
// unset: the value goes to the unknown fields (written back after the known
// ones) and the message fails the required-field check.

struct BadRequiredEnumCase {
    // The printable case name used for the test name.
    const char* name;
    const MessageLite* prototype;
    std::string input;
    // The encodePartial output of a partial parse, where the rejected value appears after the
    // known fields.
    std::string partialOutput;
};

void PrintTo(const BadRequiredEnumCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string badEnumName(const testing::TestParamInfo<BadRequiredEnumCase>& info)
{
    return info.param.name;
}

class RequiredEnumOutOfRange : public testing::TestWithParam<BadRequiredEnumCase> {};

// The rejected value makes the checked parse fail like a missing field. The partial parse then
// shows where the value went.
TEST_P(RequiredEnumOutOfRange, LeavesFieldMissingAndKeepsValueAsUnknown)
{
    const BadRequiredEnumCase& c = GetParam();
    std::unique_ptr<MessageLite> msg(c.prototype->New());
    const ParseOutcome out = parseCapturing(*msg, bytes(c.input));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(isOneLogLine(out.log, "ERROR", missingFieldsText(c.prototype->GetTypeName())));

    std::unique_ptr<MessageLite> partial(c.prototype->New());
    // The partial parse must succeed, because an out-of-range value is read normally and not
    // treated as malformed input.
    ASSERT_TRUE(partial->ParsePartialFromString(bytes(c.input)));
    EXPECT_FALSE(partial->IsInitialized());
    // For example, input 10 05 08 01 gives 08 01 10 05: field 2's value 5 becomes unknown and is
    // written after field 1.
    EXPECT_BYTES(encodePartial(*partial), c.partialOutput);
}

// Zero is among the rejected values for some enumerations, so those enumerations do not start at
// zero.
INSTANTIATE_TEST_SUITE_P(
    AllRequiredEnumerationFields, RequiredEnumOutOfRange,
    testing::Values(
        BadRequiredEnumCase{"FilterActionFour", &MsgFilterList::default_instance(), "08 04", "08 04"},
        BadRequiredEnumCase{"ScanStateFive", &MsgArgsScanState::default_instance(), "08 05", "08 05"},
        BadRequiredEnumCase{"ScanStateChangedFive", &NtfScanStateChanged::default_instance(), "10 05 08 01",
                            "08 01 10 05"},
        BadRequiredEnumCase{"DiagnosticStatusZero", &MsgArgDiagnosticInfo::default_instance(), "08 00", "08 00"},
        BadRequiredEnumCase{"DiagnosticStatusFour", &MsgArgDiagnosticInfo::default_instance(), "08 04", "08 04"},
        BadRequiredEnumCase{"ConnectionStatusZero", &NtfConnectionEvent::default_instance(), "08 00", "08 00"},
        BadRequiredEnumCase{"ConnectionStatusFour", &NtfConnectionEvent::default_instance(), "08 04", "08 04"},
        BadRequiredEnumCase{"UpdateTypeSix", &NtfUpdate::default_instance(), "08 06 10 00", "10 00 08 06"},
        BadRequiredEnumCase{"UserEventTypeThree", &NtfUserEvent::default_instance(), "08 01 18 03 10 02",
                            "08 01 10 02 18 03"},
        BadRequiredEnumCase{"UserEventTypeThreeInsideArgument", &MsgArgsNtfUserEvent::default_instance(),
                            "0a 06 08 01 10 02 18 03", "0a 06 08 01 10 02 18 03"},
        BadRequiredEnumCase{"ReportTimespanFour", &MsgArgsReportParameters::default_instance(), "08 04 18 05",
                            "18 05 08 04"},
        BadRequiredEnumCase{"UrlStatTimespanFour", &MsgArgsURLStatParameters::default_instance(), "08 04",
                            "08 04"},
        BadRequiredEnumCase{"FrequencySix", &SchedulerTaskConfig::default_instance(),
                            "0a 01 74 10 01 18 06 20 02 28 64", "0a 01 74 10 01 20 02 28 64 18 06"},
        BadRequiredEnumCase{"FrequencySixInsideWholeTask", &MsgArgsSchedulerTaskConfig::default_instance(),
                            "12 0b 0a 01 74 10 01 18 06 20 02 28 64 1a 02 08 01",
                            "12 0b 0a 01 74 10 01 20 02 28 64 18 06 1a 02 08 01"},
        BadRequiredEnumCase{"TaskTypeTwo", &SchedulerTaskOptions::default_instance(), "08 02", "08 02"},
        BadRequiredEnumCase{"DayOfWeekSeven", &MsgArgsSchedule_BaseSchedule::default_instance(), "08 07", "08 07"},
        BadRequiredEnumCase{"OperationZero", &MsgArgsQuarantineExcludes::default_instance(), "10 00", "10 00"},
        BadRequiredEnumCase{"OperationFour", &MsgArgsQuarantineExcludes::default_instance(), "10 04", "10 04"}
#ifndef VESK_GEN1
        ,
        BadRequiredEnumCase{"VpnErrorTwo", &NtfVPNConnectionError::default_instance(), "08 02", "08 02"},
        BadRequiredEnumCase{"TrafficEventTypeThree", &NtfVPNTrafficStatsUpdated::default_instance(),
                            "08 03 10 00 18 00", "10 00 18 00 08 03"}
#endif
        ),
    badEnumName);

// ---------------------------------------------------------------------------
// Malformed input fails, whatever the message, and is no missing-field case.

TEST(MalformedInput, FailsWithoutLogLine)
{
    // what labels the input through SCOPED_TRACE, so a failure names the broken case.
    struct Malformed {
        const char* what;
        const char* input;
    };
    // Each input breaks the wire format itself, for example by cutting a varint short, giving a
    // length past the end, using a group tag or wire types 6 and 7, or placing a zero tag before
    // the end.
    const std::vector<Malformed> inputs = {
        {"truncated varint value", "08 80"},
        {"value missing after its tag", "08"},
        {"truncated tag", "80"},
        {"varint longer than ten bytes", "08 ff ff ff ff ff ff ff ff ff ff 01"},
        {"length missing", "0a"},
        {"truncated length", "0a 80"},
        {"length beyond the end", "0a 05 61"},
        {"length beyond the end after a valid field", "08 07 0a 05 61"},
        {"truncated fixed64", "09 01 02 03"},
        {"truncated fixed32", "0d 01 02"},
        {"end-group tag", "0c"},
        {"wire type 6", "0e 00"},
        {"wire type 7", "0f 00"},
        // A zero tag ends the message before the end of the input.
        {"zero tag followed by more input", "08 07 00 08 08"},
    };
    // Each input is parsed both by a message without fields and by one with a declared field 1, so
    // the failure does not depend on whether the field number is known.
    for (const Malformed& m : inputs) {
        SCOPED_TRACE(m.what);
        MsgArgsNone none;
        const ParseOutcome noneOut = parseCapturing(none, bytes(m.input));
        EXPECT_FALSE(noneOut.ok);
        // No log line is expected, because decoding failures are not reported the way missing
        // required fields are.
        EXPECT_EQ(noneOut.log, "");
        MsgArgsScanId id;
        const ParseOutcome idOut = parseCapturing(id, bytes(m.input));
        EXPECT_FALSE(idOut.ok);
        EXPECT_EQ(idOut.log, "");
    }
}

TEST(MalformedInput, MalformedSubMessageFailsTheEnvelope)
{
    // The envelope holds a response sub-message that cannot be decoded.
    ServiceAPIServerMsg env;
    // The response claims three bytes holding a varint cut short.
    const ParseOutcome out = parseCapturing(env, bytes("0a 03 08 80 80"));
    // The varint inside the response never ends within the three bytes its length allows, so
    // decoding stops there and the whole envelope fails.
    EXPECT_FALSE(out.ok);
    // Nothing is logged even though the failure lies inside a sub-message.
    EXPECT_EQ(out.log, "");
}

// ---------------------------------------------------------------------------
// Parsing replaces, merging combines.

TEST(ParseReplaces, PreviousContentAndUnknownFieldsAreGone)
{
    MsgArgsOptionListInt msg;
    // Sets profile 2, key "z", value 9 and unknown field 15 (78 01). The second parse must drop
    // all of them.
    ASSERT_TRUE(msg.ParseFromString(bytes("08 02 12 01 7a 18 09 78 01")));
    // Nothing from the first parse may survive, not even the unknown field.
    ASSERT_TRUE(msg.ParseFromString(bytes("12 01 6b 18 01")));
    EXPECT_FALSE(msg.has_profile());
    EXPECT_EQ(msg.key(), "k");
    ASSERT_EQ(msg.value_size(), 1);
    EXPECT_EQ(msg.value(0), 1u);
    // The re-encoded bytes are exactly the second input.
    EXPECT_BYTES(encode(msg), "12 01 6b 18 01");

    const std::string again = bytes("12 01 6a 18 02");
    // ParseFromArray takes an int size, so the size_t length is narrowed here.
    ASSERT_TRUE(msg.ParseFromArray(again.data(), static_cast<int>(again.size())));
    EXPECT_BYTES(encode(msg), "12 01 6a 18 02");
}

TEST(ParseReplaces, EnvelopeThroughParseFromArrayNamesTheOuterType)
{
    // A notification without Type inside a server envelope, parsed the way
    // the client library parses incoming frames.
    const std::string frame = bytes("12 04 12 02 08 07");
    ServiceAPIServerMsg env;
    testing::internal::CaptureStderr();
    // The envelope's own parse reports the error, and the error names ServiceAPIServerMsg, not the
    // nested notification that lacks Type.
    const bool ok = env.ParseFromArray(frame.data(), static_cast<int>(frame.size()));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(isOneLogLine(log, "ERROR", missingFieldsText("Velmo.ServiceAPI.ServiceAPIServerMsg")));
}

TEST(Merge, ScalarsOverwriteListsAppendSubMessagesMergeUnknownFieldsAppend)
{
    MsgArgsScanConfig target;
    // ParsePartialFromString is used so the required-field check plays no part in setting up the
    // merge.
    ASSERT_TRUE(target.ParsePartialFromString(bytes("08 04 12 0c 0a 01 61 28 01 32 01 74 40 00 78 01")));
    MsgArgsScanConfig source;
    // The source's configuration carries path "b", ScanType 2, field 7 and an unknown field 16,
    // written as tag 80 01.
    ASSERT_TRUE(source.ParsePartialFromString(bytes("12 0a 0a 01 62 28 02 38 01 80 01 01")));

    // Both configurations are merged field by field, not replaced.
    target.MergeFrom(source);
    // ScanId 4 untouched; paths a then b; ScanType 2 from the source;
    // ScanName "t" and UsePermanentProtection false untouched; the source's
    // PendingShutdown; unknown fields of the target, then of the source.
    EXPECT_BYTES(encode(target), "08 04 12 14 0a 01 61 0a 01 62 28 02 32 01 74 38 01 40 00 78 01 80 01 01");

    MsgArgsScanConfig viaLite;
    ASSERT_TRUE(viaLite.ParsePartialFromString(bytes("08 04 12 0c 0a 01 61 28 01 32 01 74 40 00 78 01")));
    // The MessageLite entry point checks the type and must merge exactly as MergeFrom does.
    viaLite.CheckTypeAndMergeFrom(static_cast<const MessageLite&>(source));
    // Comparing with target shows the two merge paths give identical bytes.
    EXPECT_EQ(encode(viaLite), encode(target));
}

TEST(Merge, AbsentSubMessageIsCreatedFromTheSource)
{
    // Only TaskId is set, so the merge starts with no TaskOptions at all.
    MsgArgsSchedulerTaskConfig target;
    target.set_taskid(1);
    MsgArgsSchedulerTaskConfig source;
    // The source sets TaskOptions and nothing else.
    source.mutable_taskoptions()->set_tasktype(SCHEDULER_SCAN);
    target.MergeFrom(source);
    // Merging creates the missing TaskOptions in the target. SchedulerConfig, absent from both
    // messages, is not created.
    EXPECT_TRUE(target.has_taskoptions());
    EXPECT_FALSE(target.has_schedulerconfig());
    // encodePartial is used because required fields are still missing.
    EXPECT_BYTES(encodePartial(target), "08 01 1a 02 08 01");
}

// ---------------------------------------------------------------------------
// Copies and swaps carry the unknown fields.

TEST(CopyAndSwap, CopyIsDeepAndKeepsUnknownFields)
{
    NtfEvent original;
    // The event carries an unknown field 7 (38 05), which every copy must keep.
    ASSERT_TRUE(original.ParseFromString(bytes("08 01 10 00 1a 01 61 20 02 52 05 08 07 12 01 61 38 05")));

    NtfEvent copy(original);
    // The copy constructor keeps the unknown field, which stays in its place at the end.
    EXPECT_BYTES(encode(copy), "08 01 10 00 1a 01 61 20 02 52 05 08 07 12 01 61 38 05");

    NtfEvent assigned;
    assigned.set_name("old");
    // CopyFrom overwrites the name "old" instead of merging with it.
    assigned.CopyFrom(original);
    EXPECT_EQ(encode(assigned), encode(original));

    // Changing the copy leaves the original alone.
    ASSERT_EQ(copy.properties_size(), 1);
    // The property and its whole message are changed in the copy only, which shows the copy is
    // deep.
    copy.mutable_properties(0)->set_value("b");
    copy.Clear();
    EXPECT_BYTES(encode(original), "08 01 10 00 1a 01 61 20 02 52 05 08 07 12 01 61 38 05");

    // Copying a message onto itself changes nothing.
    original.CopyFrom(original);
    // Copying onto itself must neither clear the message nor duplicate anything.
    EXPECT_BYTES(encode(original), "08 01 10 00 1a 01 61 20 02 52 05 08 07 12 01 61 38 05");
}

TEST(CopyAndSwap, SwapExchangesFieldsPresenceAndUnknownFields)
{
    MsgArgsOptionKey a;
    ASSERT_TRUE(a.ParseFromString(bytes("08 02 12 01 61 78 01")));
    MsgArgsOptionKey b;
    ASSERT_TRUE(b.ParseFromString(bytes("12 01 62")));
    // Swap exchanges declared fields, presence bits and unknown fields together.
    a.Swap(&b);
    EXPECT_BYTES(encode(a), "12 01 62");
    // Presence moves with the swap. a gets b's absent profile, not just its value.
    EXPECT_FALSE(a.has_profile());
    EXPECT_BYTES(encode(b), "08 02 12 01 61 78 01");
    // Swapping a message with itself leaves it unchanged.
    b.Swap(&b);
    EXPECT_BYTES(encode(b), "08 02 12 01 61 78 01");
}

TEST(Clear, DropsUnknownFieldsAndEmptiesLists)
{
    MsgArgsOptionListString msg;
    ASSERT_TRUE(msg.ParseFromString(bytes("08 01 12 01 6b 1a 01 61 78 01")));
    // Clear removes unknown field 15, the repeated values and the presence bits alike.
    msg.Clear();
    EXPECT_EQ(msg.value_size(), 0);
    EXPECT_FALSE(msg.has_key());
    // encodePartial is needed because Clear also removed the required key.
    EXPECT_EQ(encodePartial(msg), "");
}

#ifndef VESK_GEN1
// The runtime linked here has its debug checks: serializing a message that
// lacks a required field is stopped, while the partial form is written.
TEST(SerializeIncomplete, RefusedByTheRuntimeCheckPartialFormWritten)
{
    // Only the key is set, so the required value field is missing.
    MsgArgsOptionBool msg;
    msg.set_key("k");
    testing::internal::CaptureStderr();
    std::string out;
    try {
        // With these checks enabled, the runtime throws FatalException instead of returning.
        // ADD_FAILURE therefore runs only if serialization goes through.
        msg.SerializeToString(&out);
        ADD_FAILURE() << "an incomplete message was serialized";
    } catch (const google::protobuf::FatalException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "CHECK failed: IsInitialized(): Can't serialize message of type "
                  "\"Velmo.ServiceAPI.MsgArgsOptionBool\" because it is missing required fields: "
                  "(cannot determine missing fields for lite message)");
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // The same check also writes one FATAL line to stderr before throwing.
    EXPECT_TRUE(isOneLogLine(log, "FATAL", "CHECK failed: IsInitialized(): "));
    // Partial serialization writes whatever fields are present without the required-field check.
    EXPECT_BYTES(encodePartial(msg), "12 01 6b");
}
#endif

}  // namespace
