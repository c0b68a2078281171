// Exact encodings of each message family. Every expected byte string is
// worked out by hand: tag = field number * 8 + wire type (0 varint,
// 2 length-delimited), varints little-endian in 7-bit groups, negative int32
// and int64 values sign-extended to ten bytes.
//
// Each case is checked both ways: the message built through its accessors
// serializes to exactly these bytes (sized with ByteSizeLong, written with
// SerializeToArray like the client library does), and the bytes parse into a
// complete message that serializes back to them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "schema_test_support.h"
#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;
using namespace schema_test;

namespace {

using Builder = std::function<std::unique_ptr<MessageLite>()>;
using Reader = std::function<void(const MessageLite&)>;

// One row of the parameterized test. The name becomes the test name, build makes the message
// afresh, hexText holds the expected bytes, and reads is nullptr when there is nothing extra to
// check.
struct EncodingCase {
    const char* name;
    Builder build;
    std::string hexText;
    // Optional checks of the accessors of the message parsed from the bytes.
    Reader reads;
};

// gtest finds this printer by argument-dependent lookup and prints only the name for the
// parameter, instead of the raw bytes of a struct holding function objects.
void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Wraps a fill function into a Builder that makes a new M on each call, so every run starts from
// an empty message. The fill function is copied into the closure.
template <class M, class F>
Builder make(F fill)
{
    return [fill]() {
        auto m = std::make_unique<M>();
        fill(*m);
        return std::unique_ptr<MessageLite>(std::move(m));
    };
}

// The downcast holds because the message passed in comes from New() on a message that make<M>
// built, so a case must use the same M in both.
template <class M, class F>
Reader reads(F check)
{
    return [check](const MessageLite& m) { check(static_cast<const M&>(m)); };
}

// gtest names each instance after its case. Names must stay unique within a suite and use only
// letters, digits and underscores, which every name below does.
std::string caseName(const testing::TestParamInfo<EncodingCase>& info)
{
    return info.param.name;
}

class Encoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, WritesExactlyTheseBytesAndReadsThemBack)
{
    const EncodingCase& c = GetParam();
    // Each run builds its own message, so no two cases share state.
    const std::unique_ptr<MessageLite> msg = c.build();
    const std::string expected = bytes(c.hexText);

    // Every case must be complete before its encoding is checked and parsed.
    ASSERT_TRUE(msg->IsInitialized());
    // The computed size must equal the exact expected byte count.
    EXPECT_EQ(msg->ByteSizeLong(), expected.size());
    EXPECT_BYTES(encode(*msg), c.hexText);

    // Skipped for an empty encoding because size() - 1 on an unsigned zero would wrap to a huge
    // length.
    if (!expected.empty()) {
        // A buffer one byte short of the size is refused.
        std::string shortBuffer(expected.size() - 1, '\0');
        // SerializeToArray must return false when the buffer is one byte too small.
        EXPECT_FALSE(msg->SerializeToArray(&shortBuffer[0], static_cast<int>(shortBuffer.size())));
    }

    // New() gives an empty message of the same concrete type, so the bytes are parsed through the
    // schema they were built from.
    std::unique_ptr<MessageLite> parsed(msg->New());
    const ParseOutcome out = parseCapturing(*parsed, expected);
    ASSERT_TRUE(out.ok);
    // The parse must also leave no captured log text, so any logged warning fails the case.
    EXPECT_EQ(out.log, "");
    // The parsed message must re-encode to the same bytes, so nothing was lost or added on the
    // way.
    EXPECT_BYTES(encode(*parsed), c.hexText);
    // Field checks of the parsed message run only for cases that supply them.
    if (c.reads)
        c.reads(*parsed);
}

// ---------------------------------------------------------------------------
// Envelopes and subscription

std::vector<EncodingCase> envelopeCases()
{
    // Client and server envelopes, filter lists and the empty argument message.
    return {
        {"ClientGetBoolOfProductManaged",
         make<ServiceAPIClientMsg>([](ServiceAPIClientMsg& m) {
             m.set_id(1);
             m.set_service("Configuration");
             m.set_operation("getBool");
             MsgArgsOptionKey arg;
             arg.set_profile(DEFAULT);
             arg.set_key("product.managed");
             // The argument is encoded on its own and carried as opaque bytes in field 4. Its 19
             // bytes are "08 00" for the profile, then "12 0f" and the 15 bytes of the key.
             const std::string data = encode(arg);
             // The length is passed explicitly because the argument bytes start with 08 00. A copy
             // that stopped at the first zero byte would keep only one byte.
             m.set_data(data.data(), data.size());
         }),
         // 1 "Configuration", 2 "getBool", 3 id 1, 4 the 19 argument bytes
         "0a 0d 43 6f 6e 66 69 67 75 72 61 74 69 6f 6e"
         " 12 07 67 65 74 42 6f 6f 6c"
         " 18 01"
         " 22 13 08 00 12 0f 70 72 6f 64 75 63 74 2e 6d 61 6e 61 67 65 64",
         nullptr},
        {"ClientOperationWithoutArgumentHasNoDataField",
         make<ServiceAPIClientMsg>([](ServiceAPIClientMsg& m) {
             // No data is set, so field 4 is left out entirely.
             m.set_id(2);
             m.set_service("Scan");
             m.set_operation("list");
         }),
         // "Scan", "list", id 2; no field 4 at all, not even an empty one
         "0a 04 53 63 61 6e 12 04 6c 69 73 74 18 02",
         reads<ServiceAPIClientMsg>([](const ServiceAPIClientMsg& m) { EXPECT_FALSE(m.has_data()); })},
        {"ClientNegativeIdTakesTenBytes",
         make<ServiceAPIClientMsg>([](ServiceAPIClientMsg& m) {
             // -1 is sign-extended: tag 0x18 is followed by ten bytes, nine of 0xff and a final
             // 0x01.
             m.set_id(-1);
             m.set_service("S");
             m.set_operation("o");
         }),
         "0a 01 53 12 01 6f 18 ff ff ff ff ff ff ff ff ff 01",
         reads<ServiceAPIClientMsg>([](const ServiceAPIClientMsg& m) { EXPECT_EQ(m.id(), -1); })},
        {"ServerResponseWithResult",
         make<ServiceAPIServerMsg>([](ServiceAPIServerMsg& m) {
             m.mutable_response()->set_id(3);
             // The response is field 1 with length 6: the id as "08 03" and the result bytes as
             // field 3 ("1a 02 08 07").
             m.mutable_response()->set_result(bytes("08 07"));
         }),
         "0a 06 08 03 1a 02 08 07",
         reads<ServiceAPIServerMsg>([](const ServiceAPIServerMsg& m) {
             EXPECT_TRUE(m.has_response());
             EXPECT_FALSE(m.has_notification());
             EXPECT_FALSE(m.response().has_error());
             EXPECT_EQ(m.response().result(), bytes("08 07"));
         })},
        {"ServerResponseWithEmptyError",
         make<ServiceAPIServerMsg>([](ServiceAPIServerMsg& m) {
             m.mutable_response()->set_id(3);
             // An empty error is still present and is written as field 2 with length 0.
             m.mutable_response()->set_error("");
         }),
         "0a 04 08 03 12 00",
         reads<ServiceAPIServerMsg>([](const ServiceAPIServerMsg& m) {
             EXPECT_TRUE(m.response().has_error());
             EXPECT_FALSE(m.response().has_result());
         })},
        {"ServerNotificationOfScanProgress",
         make<ServiceAPIServerMsg>([](ServiceAPIServerMsg& m) {
             ServiceAPINotification* n = m.mutable_notification();
             n->set_type("Velmo.ServiceAPI.NtfScanProgress");
             // The data is the NtfScanProgress encoding used in the ProgressWithZeroThreats case
             // below.
             n->set_data(bytes("08 01 10 32 18 64 20 00"));
             n->set_subtype("s");
             n->set_source("q");
         }),
         // field 2 (50 bytes): 1 the 32-byte type name, 2 the data, 3 "s", 4 "q"
         "12 32"
         " 0a 20 56 65 6c 6d 6f 2e 53 65 72 76 69 63 65 41 50 49 2e 4e 74 66 53 63 61 6e 50 72 6f 67 72 65 73 73"
         " 12 08 08 01 10 32 18 64 20 00"
         " 1a 01 73"
         " 22 01 71",
         reads<ServiceAPIServerMsg>([](const ServiceAPIServerMsg& m) {
             EXPECT_FALSE(m.has_response());
             // The type field carries the full type name as returned by GetTypeName.
             EXPECT_EQ(m.notification().type(), NtfScanProgress::default_instance().GetTypeName());
             EXPECT_EQ(m.notification().source(), "q");
         })},
        {"ServerResponseAndNotificationWithEmptyData",
         make<ServiceAPIServerMsg>([](ServiceAPIServerMsg& m) {
             m.mutable_response()->set_id(1);
             m.mutable_notification()->set_type("T");
             // Both members of the server message may be set at once. The empty data stays present
             // and is written as "12 00".
             m.mutable_notification()->set_data("");
         }),
         "0a 02 08 01 12 05 0a 01 54 12 00",
         reads<ServiceAPIServerMsg>([](const ServiceAPIServerMsg& m) {
             EXPECT_TRUE(m.notification().has_data());
             EXPECT_FALSE(m.notification().has_source());
         })},
        {"ScanNotificationSubscription",
         make<MsgFilterList>([](MsgFilterList& m) {
             // FILTER_ACTION_SET is written as 0. Each filter is its own field 2 entry whose
             // length covers the nested type string, e.g. 0x11 = 2 + 15.
             m.set_action(MsgFilterList::FILTER_ACTION_SET);
             m.add_filters()->set_type("NtfScanProgress");
             m.add_filters()->set_type("NtfScanStateChanged");
         }),
         "08 00"
         " 12 11 0a 0f 4e 74 66 53 63 61 6e 50 72 6f 67 72 65 73 73"
         " 12 15 0a 13 4e 74 66 53 63 61 6e 53 74 61 74 65 43 68 61 6e 67 65 64",
         nullptr},
        {"FilterWithSubType",
         make<MsgFilterList_Filter>([](MsgFilterList_Filter& m) {
             m.set_type("a");
             m.set_subtype("b");
         }),
         "0a 01 61 12 01 62", nullptr},
        {"FilterListClearWithoutEntries",
         make<MsgFilterList>([](MsgFilterList& m) { m.set_action(MsgFilterList::FILTER_ACTION_CLEAR); }), "08 03",
         nullptr},
        {"ArgsNoneIsEmpty", make<MsgArgsNone>([](MsgArgsNone&) {}), "", nullptr},
    };
}

// Every list of cases goes through the same round-trip test under its own prefix.
INSTANTIATE_TEST_SUITE_P(Envelopes, Encoding, testing::ValuesIn(envelopeCases()), caseName);

// ---------------------------------------------------------------------------
// Configuration options

std::vector<EncodingCase> optionCases()
{
    // Option arguments: the profile is field 1, the key field 2 and the value field 3.
    return {
        {"GetBoolArgumentOfProductManaged",
         make<MsgArgsOptionKey>([](MsgArgsOptionKey& m) {
             // DEFAULT is 0 but is written as "08 00" because it was set.
             m.set_profile(DEFAULT);
             m.set_key("product.managed");
         }),
         "08 00 12 0f 70 72 6f 64 75 63 74 2e 6d 61 6e 61 67 65 64",
         reads<MsgArgsOptionKey>([](const MsgArgsOptionKey& m) { EXPECT_TRUE(m.has_profile()); })},
        {"SetBoolArgumentOfProtectionAvEnable",
         make<MsgArgsOptionBool>([](MsgArgsOptionBool& m) {
             m.set_profile(DEFAULT);
             m.set_key("protection.av.enable");
             m.set_value(true);
         }),
         "08 00 12 14 70 72 6f 74 65 63 74 69 6f 6e 2e 61 76 2e 65 6e 61 62 6c 65 18 01",
         reads<MsgArgsOptionBool>([](const MsgArgsOptionBool& m) { EXPECT_TRUE(m.value()); })},
        {"KeyWithoutProfileOmitsFieldOne",
         make<MsgArgsOptionKey>([](MsgArgsOptionKey& m) { m.set_key("k"); }), "12 01 6b",
         reads<MsgArgsOptionKey>([](const MsgArgsOptionKey& m) {
             // An unset profile is left out of the output and reads as DEFAULT.
             EXPECT_FALSE(m.has_profile());
             EXPECT_EQ(m.profile(), DEFAULT);
         })},
        {"EmptyKeyIsPresent",
         make<MsgArgsOptionKey>([](MsgArgsOptionKey& m) {
             m.set_profile(DEFAULT);
             m.set_key("");
         }),
         "08 00 12 00", reads<MsgArgsOptionKey>([](const MsgArgsOptionKey& m) { EXPECT_TRUE(m.has_key()); })},
        {"IntWithAllBitsSet",
         make<MsgArgsOptionInt>([](MsgArgsOptionInt& m) {
             m.set_profile(DEFAULT);
             m.set_key("k");
             // UINT64_MAX takes ten varint bytes, the same bytes as int64 -1, which is why the
             // cast back gives -1.
             m.set_value(UINT64_MAX);
         }),
         "08 00 12 01 6b 18 ff ff ff ff ff ff ff ff ff 01",
         reads<MsgArgsOptionInt>([](const MsgArgsOptionInt& m) { EXPECT_EQ(static_cast<int64_t>(m.value()), -1); })},
        {"IntHoldingTheUnixEpochAsTimeValue",
         make<MsgArgsOptionInt>([](MsgArgsOptionInt& m) {
             m.set_profile(DEFAULT);
             m.set_key("k");
             m.set_value(122192928000000000ull);
         }),
         // 0x01B21DD213814000 in 7-bit groups
         "08 00 12 01 6b 18 80 80 85 9c a1 ba 87 d9 01",
         reads<MsgArgsOptionInt>([](const MsgArgsOptionInt& m) { EXPECT_EQ(m.value(), 0x01B21DD213814000ull); })},
        {"StringWithPermanentProtectionProfile",
         make<MsgArgsOptionString>([](MsgArgsOptionString& m) {
             // PERMANENT_PROTECTION is written as 4.
             m.set_profile(PERMANENT_PROTECTION);
             m.set_key("k");
             m.set_value("v");
         }),
         "08 04 12 01 6b 1a 01 76", nullptr},
        {"ListIntOneTagPerElement",
         make<MsgArgsOptionListInt>([](MsgArgsOptionListInt& m) {
             m.set_profile(DEFAULT);
             m.set_key("k");
             m.add_value(1);
             // Repeated values are not packed: each carries its own tag 0x18. 300 is 0x12C: its
             // low seven bits 0x2C with the continuation bit give 0xac, and 300 >> 7 = 2 follows.
             m.add_value(300);
         }),
         "08 00 12 01 6b 18 01 18 ac 02",
         reads<MsgArgsOptionListInt>([](const MsgArgsOptionListInt& m) {
             ASSERT_EQ(m.value_size(), 2);
             EXPECT_EQ(m.value(0), 1u);
             EXPECT_EQ(m.value(1), 300u);
         })},
        {"ListIntEmptyCarriesOnlyProfileAndKey",
         make<MsgArgsOptionListInt>([](MsgArgsOptionListInt& m) {
             m.set_profile(DEFAULT);
             // An empty list writes no field 3 at all.
             m.set_key("k");
         }),
         "08 00 12 01 6b", nullptr},
        {"ListStringKeepsEmptyElements",
         make<MsgArgsOptionListString>([](MsgArgsOptionListString& m) {
             m.set_profile(ON_DEMAND);
             m.set_key("k");
             m.add_value("a");
             // The empty element is kept and written as "1a 00". ON_DEMAND is 3.
             m.add_value("");
         }),
         "08 03 12 01 6b 1a 01 61 1a 00", nullptr},
#ifndef VESK_GEN1
        {"KeyWithOnPrefetchProfile",
         make<MsgArgsOptionKey>([](MsgArgsOptionKey& m) {
             // ON_PREFETCH exists only when VESK_GEN1 is not defined and is written as 5.
             m.set_profile(ON_PREFETCH);
             m.set_key("k");
         }),
         "08 05 12 01 6b", nullptr},
#endif
    };
}

INSTANTIATE_TEST_SUITE_P(ConfigurationOptions, Encoding, testing::ValuesIn(optionCases()), caseName);

// ---------------------------------------------------------------------------
// Scans

std::vector<EncodingCase> scanCases()
{
    // Scan arguments, scan configurations and scan notifications.
    return {
        {"StartOfTmp",
         make<MsgArgsScanConfig>([](MsgArgsScanConfig& m) {
             m.mutable_configuration()->add_scanpaths("/tmp");
             // The configuration is field 2 with length 8: the path entry "0a 04" with four bytes,
             // then SCAN_TYPE_CUSTOM as "28 02".
             m.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
         }),
         "12 08 0a 04 2f 74 6d 70 28 02",
         reads<MsgArgsScanConfig>([](const MsgArgsScanConfig& m) {
             EXPECT_FALSE(m.has_scanid());
             EXPECT_TRUE(m.configuration().usepermanentprotection());
             // UsePermanentProtection was never set, so it is absent and still reads true.
             EXPECT_FALSE(m.configuration().has_usepermanentprotection());
         })},
        {"StartOfEmptyPath",
         make<MsgArgsScanConfig>([](MsgArgsScanConfig& m) {
             // An empty path is kept, as an entry of length 0.
             m.mutable_configuration()->add_scanpaths("");
             m.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
         }),
         "12 04 0a 00 28 02", nullptr},
        {"StartOfFullScan",
         make<MsgArgsScanConfig>([](MsgArgsScanConfig& m) {
             m.mutable_configuration()->add_scanpaths("/");
             m.mutable_configuration()->set_scantype(SCAN_TYPE_FULL);
         }),
         "12 05 0a 01 2f 28 01", nullptr},
        {"StartOfCriticalAreas",
         make<MsgArgsScanConfig>([](MsgArgsScanConfig& m) {
             m.mutable_configuration()->add_scanpaths("/a");
             m.mutable_configuration()->add_scanpaths("/b");
             // SCAN_TYPE_CRITICAL is 0 and is still written, as "28 00", because it was set.
             m.mutable_configuration()->set_scantype(SCAN_TYPE_CRITICAL);
         }),
         "12 0a 0a 02 2f 61 0a 02 2f 62 28 00", nullptr},
        {"ConfigResultWithScanIdAndEmptyConfiguration",
         make<MsgArgsScanConfig>([](MsgArgsScanConfig& m) {
             m.set_scanid(4);
             // Mutable access alone makes the configuration present, and it is written as "12 00".
             m.mutable_configuration();
         }),
         "08 04 12 00", nullptr},
        {"ScanConfigWithEveryField",
         make<MsgScanConfig>([](MsgScanConfig& m) {
             m.add_scanpaths("a");
             m.add_excludedpaths("b");
             m.add_excludedextensions("c");
             MsgArgsOptionBool* o = m.add_option();
             o->set_key("k");
             o->set_value(true);
             m.set_scantype(SCAN_TYPE_FULL);
             m.set_scanname("n");
             m.set_pendingshutdown(true);
             // The explicit false is written as "40 00" even though the default is true. The
             // option is field 4 with length 5 and holds no profile.
             m.set_usepermanentprotection(false);
         }),
         "0a 01 61 12 01 62 1a 01 63 22 05 12 01 6b 18 01 28 01 32 01 6e 38 01 40 00",
         reads<MsgScanConfig>([](const MsgScanConfig& m) {
             EXPECT_FALSE(m.usepermanentprotection());
             ASSERT_EQ(m.option_size(), 1);
             EXPECT_FALSE(m.option(0).has_profile());
         })},
        {"ScanId7", make<MsgArgsScanId>([](MsgArgsScanId& m) { m.set_scanid(7); }), "08 07", nullptr},
        {"ScanIdListOneTagPerId",
         make<MsgArgsScanIdList>([](MsgArgsScanIdList& m) {
             // Each scan id is written with its own tag, not packed.
             m.add_scanidlist(1);
             m.add_scanidlist(2);
         }),
         "08 01 08 02", nullptr},
        {"ScanStateRunning", make<MsgArgsScanState>([](MsgArgsScanState& m) { m.set_state(RUNNING); }), "08 01",
         nullptr},
        {"ProgressWithZeroThreats",
         make<NtfScanProgress>([](NtfScanProgress& m) {
             m.set_scanid(1);
             m.set_progress(50);
             m.set_total(100);
             // 50 and 100 fit in one byte each (0x32 and 0x64). The zero threat count is still
             // written, as "20 00".
             m.set_treats(0);
         }),
         "08 01 10 32 18 64 20 00", nullptr},
        {"StateChangedWithName",
         make<NtfScanStateChanged>([](NtfScanStateChanged& m) {
             m.set_scanid(3);
             // COMPLETED is written as 3.
             m.set_scanstate(COMPLETED);
             m.set_scannameid("n");
         }),
         "08 03 10 03 1a 01 6e", nullptr},
        {"ScanComplete", make<NtfScanComplete>([](NtfScanComplete& m) { m.set_scanid(9); }), "08 09", nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(Scans, Encoding, testing::ValuesIn(scanCases()), caseName);

// ---------------------------------------------------------------------------
// Status and diagnostics

void fillFpModule(ModuleStatusInfo& m)
{
    // Used by the module status, module list and module status event cases. Only outside VESK_GEN1
    // does it set StatusCode, written as "20 00", so the expected lengths of those cases differ by
    // two bytes between builds.
    m.set_state(true);
    m.set_modulename("FPModule");
#ifndef VESK_GEN1
    m.set_statuscode(0);
#endif
}

// Outside VESK_GEN1 the module status carries StatusCode in field 4. The first-generation rows
// expect the same messages without it.
std::vector<EncodingCase> statusCases()
{
    return {
#ifndef VESK_GEN1
        {"ModuleStatusOfFPModule", make<ModuleStatusInfo>(fillFpModule),
         "08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00", nullptr},
        {"ModuleStatusWithErrorAndNegativeCode",
         make<ModuleStatusInfo>([](ModuleStatusInfo& m) {
             m.set_state(false);
             m.set_modulename("m");
             m.set_errormsg("e");
             // The negative StatusCode in field 4 is sign-extended to ten bytes.
             m.set_statuscode(-1);
         }),
         "08 00 12 01 6d 1a 01 65 20 ff ff ff ff ff ff ff ff ff 01", nullptr},
        {"ModuleStatusList",
         make<MsgArgsModuleStatus>([](MsgArgsModuleStatus& m) { fillFpModule(*m.add_items()); }),
         "0a 0e 08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00", nullptr},
        {"LoadKernResultNegative",
         make<MsgArgsLoadKernResult>([](MsgArgsLoadKernResult& m) { m.set_result(-1); }),
         "08 ff ff ff ff ff ff ff ff ff 01", nullptr},
#else
        // The first generation has no StatusCode.
        {"ModuleStatusOfFPModule", make<ModuleStatusInfo>(fillFpModule), "08 01 12 08 46 50 4d 6f 64 75 6c 65",
         nullptr},
        {"ModuleStatusWithError",
         make<ModuleStatusInfo>([](ModuleStatusInfo& m) {
             m.set_state(false);
             m.set_modulename("m");
             m.set_errormsg("e");
         }),
         "08 00 12 01 6d 1a 01 65", nullptr},
        {"ModuleStatusList",
         make<MsgArgsModuleStatus>([](MsgArgsModuleStatus& m) { fillFpModule(*m.add_items()); }),
         "0a 0c 08 01 12 08 46 50 4d 6f 64 75 6c 65", nullptr},
#endif
        {"DiagnosticOffline",
         make<MsgArgDiagnosticInfo>([](MsgArgDiagnosticInfo& m) { m.set_networkstatus(OFFLINE); }), "08 02",
         nullptr},
        {"DiagnosticThirdStatus",
         make<MsgArgDiagnosticInfo>([](MsgArgDiagnosticInfo& m) { m.set_networkstatus(NETWORK_STATUS_UNKNOWN); }),
         "08 03", nullptr},
        {"MalwareNameRequestOneTagPerId",
         make<MsgArgMalwarenameRequest>([](MsgArgMalwarenameRequest& m) {
             m.add_detectionid(5);
             m.add_detectionid(300);
         }),
         "08 05 08 ac 02", nullptr},
        {"MalwareInfoOneItem",
         make<MalwareInfo>([](MalwareInfo& m) {
             // Each item is its own field 1 entry of 5 bytes: the id as "08 05" and the name as
             // "12 01 6d".
             MalwareInfo_MalwareNameInfo* i = m.add_items();
             i->set_detectionid(5);
             i->set_malwarename("m");
         }),
         "0a 05 08 05 12 01 6d", nullptr},
        {"PidsList",
         make<MsgArgsPIDsList>([](MsgArgsPIDsList& m) {
             // 1234 = 9 * 128 + 82. The low group 82 (0x52) with the continuation bit gives 0xd2,
             // followed by 9.
             m.add_pidslist(1234);
             m.add_pidslist(1);
         }),
         "08 d2 09 08 01", nullptr},
        {"EmptyMuidIsPresent", make<MsgArgsMuid>([](MsgArgsMuid& m) { m.set_muid(""); }), "0a 00", nullptr},
        {"UpdateNowNotForced", make<MsgArgsUpdateNow>([](MsgArgsUpdateNow& m) { m.set_force(false); }), "08 00",
         nullptr},
        {"UpdateNowForced", make<MsgArgsUpdateNow>([](MsgArgsUpdateNow& m) { m.set_force(true); }), "08 01",
         nullptr},
        {"BoolResult", make<MsgArgsBoolResult>([](MsgArgsBoolResult& m) { m.set_result(true); }), "08 01",
         nullptr},
        {"LogLevels",
         make<MsgArgsLogLevels>([](MsgArgsLogLevels& m) { m.set_logconfigurationstring("scan:1,squid:4"); }),
         "0a 0e 73 63 61 6e 3a 31 2c 73 71 75 69 64 3a 34", nullptr},
        {"SignatureEntryWithPathInFieldOrder",
         make<MsgArgsSignatureFilesInfo_SignatureInfoEntry>([](MsgArgsSignatureFilesInfo_SignatureInfoEntry& m) {
             // Filepath is set first but written last, as field 6 after fields 2 to 4, because
             // serialization follows field numbers.
             m.set_filepath("/p");
             m.set_fileid(1);
             m.set_filedate(2);
             m.set_filehash("h");
         }),
         "10 01 18 02 22 01 68 32 02 2f 70",
         reads<MsgArgsSignatureFilesInfo_SignatureInfoEntry>(
             [](const MsgArgsSignatureFilesInfo_SignatureInfoEntry& m) {
                 EXPECT_EQ(m.fileinfo_case(), 6);
                 EXPECT_EQ(m.filename(), "");
             })},
        {"SignatureEntryWithPathAndBothFlags",
         make<MsgArgsSignatureFilesInfo_SignatureInfoEntry>([](MsgArgsSignatureFilesInfo_SignatureInfoEntry& m) {
             m.set_updated(true);
             m.set_isfull(false);
             m.set_filehash("h");
             m.set_filedate(2);
             m.set_fileid(1);
             // The setters run in reverse, yet output is in field order. Isfull (field 5, false)
             // and then the oneof member Filepath (field 6) sit between filehash (field 4) and
             // updated (field 7).
             m.set_filepath("/p");
         }),
         "10 01 18 02 22 01 68 28 00 32 02 2f 70 38 01", nullptr},
        {"SignatureEntryWithNameComesFirst",
         make<MsgArgsSignatureFilesInfo_SignatureInfoEntry>([](MsgArgsSignatureFilesInfo_SignatureInfoEntry& m) {
             m.set_fileid(1);
             m.set_filedate(2);
             m.set_filehash("h");
             // With Filename chosen, the oneof member is field 1, so it leads the output.
             m.set_filename("f");
         }),
         "0a 01 66 10 01 18 02 22 01 68", nullptr},
        {"SignatureEntryNegativeIdAndDate",
         make<MsgArgsSignatureFilesInfo_SignatureInfoEntry>([](MsgArgsSignatureFilesInfo_SignatureInfoEntry& m) {
             m.set_filename("f");
             m.set_fileid(-2);
             m.set_filedate(-1);
             // -2 is written as fe, eight ff and then 01. The empty hash is present as "22 00".
             m.set_filehash("");
         }),
         "0a 01 66 10 fe ff ff ff ff ff ff ff ff 01 18 ff ff ff ff ff ff ff ff ff 01 22 00", nullptr},
        {"SignatureFilesInfoOneEntry",
         make<MsgArgsSignatureFilesInfo>([](MsgArgsSignatureFilesInfo& m) {
             MsgArgsSignatureFilesInfo_SignatureInfoEntry* e = m.add_infos();
             e->set_filepath("/p");
             e->set_fileid(1);
             e->set_filedate(2);
             // The entry is field 1 with length 11, holding the same bytes as the
             // SignatureEntryWithPathInFieldOrder case.
             e->set_filehash("h");
         }),
         "0a 0b 10 01 18 02 22 01 68 32 02 2f 70", nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(StatusAndDiagnostics, Encoding, testing::ValuesIn(statusCases()), caseName);

// ---------------------------------------------------------------------------
// Events and notifications

void fillEvent(NtfEvent& e)
{
    // Shared event body for several cases: fields 1 to 4 in nine bytes, with the zero date still
    // written as "10 00".
    e.set_id(1);
    e.set_date(0);
    e.set_name("a");
    e.set_sampleid(2);
}

std::vector<EncodingCase> eventCases()
{
    // Events, user events and the notifications built around them.
    return {
        {"EventWithFilenameProperty",
         make<NtfEvent>([](NtfEvent& m) {
             fillEvent(m);
             NtfEvent_PropertyEntry* p = m.add_properties();
             p->set_key(FILENAME);
             // The entry length 9 covers the key tag, the key's five-byte varint and "12 01 78".
             p->set_value("x");
         }),
         // field 10 under key byte 0x52, the key 0x5E000005 as a five-byte varint
         "08 01 10 00 1a 01 61 20 02 52 09 08 85 80 80 f0 05 12 01 78",
         reads<NtfEvent>([](const NtfEvent& m) {
             ASSERT_EQ(m.properties_size(), 1);
             EXPECT_EQ(m.properties(0).key(), 0x5E000005);
             EXPECT_EQ(m.properties(0).value(), "x");
         })},
        {"EventPropertyKeyMinusOne",
         make<NtfEvent>([](NtfEvent& m) {
             fillEvent(m);
             NtfEvent_PropertyEntry* p = m.add_properties();
             p->set_key(-1);
             // A key of -1 needs ten bytes, so the entry length grows to 0x0e (1 + 10 + 3).
             p->set_value("x");
         }),
         "08 01 10 00 1a 01 61 20 02 52 0e 08 ff ff ff ff ff ff ff ff ff 01 12 01 78",
         reads<NtfEvent>([](const NtfEvent& m) {
             ASSERT_EQ(m.properties_size(), 1);
             EXPECT_EQ(m.properties(0).key(), -1);
         })},
        {"EventTwoPropertiesWithTheSameKey",
         make<NtfEvent>([](NtfEvent& m) {
             fillEvent(m);
             for (const char* v : {"a", "b"}) {
                 NtfEvent_PropertyEntry* p = m.add_properties();
                 p->set_key(7);
                 // Entries with the same key stay separate and keep their order. Nothing merges
                 // them.
                 p->set_value(v);
             }
         }),
         "08 01 10 00 1a 01 61 20 02 52 05 08 07 12 01 61 52 05 08 07 12 01 62",
         reads<NtfEvent>([](const NtfEvent& m) {
             ASSERT_EQ(m.properties_size(), 2);
             EXPECT_EQ(m.properties(1).value(), "b");
         })},
        {"EventDatedAtTheUnixEpoch",
         make<NtfEvent>([](NtfEvent& m) {
             fillEvent(m);
             // This overwrites the zero date set by fillEvent.
             m.set_date(122192928000000000);
         }),
         "08 01 10 80 80 85 9c a1 ba 87 d9 01 1a 01 61 20 02", nullptr},
        {"AskResponseLargestEventIdEmptyAction",
         make<MsgArgsWQMAskResponse>([](MsgArgsWQMAskResponse& m) {
             m.set_eventid(4294967295u);
             // The unsigned 32-bit maximum takes five bytes ending in 0x0f, not the ten of a
             // negative signed value. The empty action id is still present.
             m.set_actionid("");
         }),
         "08 ff ff ff ff 0f 12 00",
         reads<MsgArgsWQMAskResponse>([](const MsgArgsWQMAskResponse& m) {
             EXPECT_EQ(m.eventid(), 4294967295u);
             EXPECT_TRUE(m.has_actionid());
         })},
        {"ModuleStatusEvent",
         make<NtfModuleStatusEvent>([](NtfModuleStatusEvent& m) { fillFpModule(*m.mutable_modulestatus()); }),
#ifndef VESK_GEN1
         "0a 0e 08 01 12 08 46 50 4d 6f 64 75 6c 65 20 00",
#else
         "0a 0c 08 01 12 08 46 50 4d 6f 64 75 6c 65",
#endif
         nullptr},
        {"ConnectionEventOnline",
         make<NtfConnectionEvent>([](NtfConnectionEvent& m) { m.set_networkstatus(ONLINE); }), "08 01",
         reads<NtfConnectionEvent>([](const NtfConnectionEvent& m) { EXPECT_TRUE(m.has_networkstatus()); })},
        {"ProductConfigurationChangedKeepsEmptyName",
         make<NtfProductConfigurationChangedEvent>([](NtfProductConfigurationChangedEvent& m) {
             m.add_configurationname("a");
             // The empty name is kept, as an entry of length 0.
             m.add_configurationname("");
         }),
         "0a 01 61 0a 00", nullptr},
        {"UIChangedKeepsEmptyName",
         make<NtfUIChangedEvent>([](NtfUIChangedEvent& m) {
             m.add_configurationname("a");
             m.add_configurationname("");
         }),
         "0a 01 61 0a 00", nullptr},
        {"UserEventWithDestination",
         make<MsgArgsNtfUserEvent>([](MsgArgsNtfUserEvent& m) {
             NtfUserEvent* e = m.mutable_event();
             e->set_id(1);
             e->set_date(2);
             e->set_type(NtfUserEvent::CLIENT_EVENT_TYPE_ASK);
             NtfUserEvent_Property* p = e->add_properties();
             p->set_key("k");
             p->set_value("v");
             // The event is field 1 with 14 bytes. Inside it, CLIENT_EVENT_TYPE_ASK is written as
             // 1 and the property is field 4 with 6 bytes. The destination follows as field 2.
             m.set_destination("d");
         }),
         "0a 0e 08 01 10 02 18 01 22 06 0a 01 6b 12 01 76 12 01 64", nullptr},
        {"UserEventWithoutDestination",
         make<MsgArgsNtfUserEvent>([](MsgArgsNtfUserEvent& m) {
             m.mutable_event()->set_id(1);
             m.mutable_event()->set_date(2);
             // CLIENT_EVENT_TYPE_INFO is 0 and is still written, as "18 00". No destination is
             // set, so there is no field 2.
             m.mutable_event()->set_type(NtfUserEvent::CLIENT_EVENT_TYPE_INFO);
         }),
         "0a 06 08 01 10 02 18 00", nullptr},
        {"AskUser", make<NtfAskUser>([](NtfAskUser& m) { fillEvent(*m.mutable_event()); }),
         "0a 09 08 01 10 00 1a 01 61 20 02", nullptr},
        {"ShutdownProcess", make<NtfShutdownProcess>([](NtfShutdownProcess& m) { m.set_info("i"); }), "0a 01 69",
         nullptr},
        {"UpdateWithoutResult", make<NtfUpdate>([](NtfUpdate& m) { m.set_update_type(UPDATE_EVENT_3); }), "08 03",
         reads<NtfUpdate>([](const NtfUpdate& m) {
             EXPECT_FALSE(m.has_result());
             // Result is absent and reads its default, true.
             EXPECT_TRUE(m.result());
         })},
        {"UpdateWithResultFalse",
         make<NtfUpdate>([](NtfUpdate& m) {
             m.set_update_type(UPDATE_EVENT_3);
             // Setting false writes "10 00".
             m.set_result(false);
         }),
         "08 03 10 00", reads<NtfUpdate>([](const NtfUpdate& m) { EXPECT_FALSE(m.result()); })},
    };
}

INSTANTIATE_TEST_SUITE_P(EventsAndNotifications, Encoding, testing::ValuesIn(eventCases()), caseName);

// ---------------------------------------------------------------------------
// Reports, event counts, URL statistics

std::vector<EncodingCase> reportCases()
{
    // Report, event count and URL statistics arguments.
    return {
        {"ReportParametersOfTheTool",
         make<MsgArgsReportParameters>([](MsgArgsReportParameters& m) { m.set_timespan(TIMESPAN_NONE); }), "08 00",
         nullptr},
        {"ReportParametersWithScanIdZero",
         make<MsgArgsReportParameters>([](MsgArgsReportParameters& m) {
             m.set_timespan(TIMESPAN_NONE);
             // Scan id 0 is present and is written as field 3.
             m.set_scanid(0);
         }),
         "08 00 18 00",
         reads<MsgArgsReportParameters>([](const MsgArgsReportParameters& m) { EXPECT_TRUE(m.has_scanid()); })},
        {"ReportParametersWithEveryField",
         make<MsgArgsReportParameters>([](MsgArgsReportParameters& m) {
             m.set_timespan(DAY);
             m.add_eventstypes("e");
             m.set_scanid(5);
             m.set_limit(-1);
             m.mutable_range()->set_begin(1);
             // DAY is 3. The limit of -1 in field 4 takes ten bytes, and the range is field 5 with
             // length 4.
             m.mutable_range()->set_end(2);
         }),
         "08 03 12 01 65 18 05 20 ff ff ff ff ff ff ff ff ff 01 2a 04 08 01 10 02", nullptr},
        {"UrlStatParametersOfADay",
         make<MsgArgsURLStatParameters>([](MsgArgsURLStatParameters& m) { m.set_timespan(DAY); }), "08 03",
         reads<MsgArgsURLStatParameters>([](const MsgArgsURLStatParameters& m) {
             EXPECT_FALSE(m.has_agregation());
             EXPECT_EQ(m.agregation(), MsgArgsURLStatParameters::AGREGATE_BY_TOTAL);
         })},
        {"UrlStatParametersWithEveryField",
         make<MsgArgsURLStatParameters>([](MsgArgsURLStatParameters& m) {
             m.set_timespan(MONTH);
             m.set_agregation(MsgArgsURLStatParameters::AGREGATE_BY_DAY);
             // MONTH is 1 and AGREGATE_BY_DAY is 0, written because it was set. The range, of
             // length 0x0b, holds begin -1: one tag plus ten bytes.
             m.mutable_range()->set_begin(-1);
         }),
         "08 01 10 00 1a 0b 08 ff ff ff ff ff ff ff ff ff 01", nullptr},
        {"ReportWithOneEvent",
         make<MsgArgsReport>([](MsgArgsReport& m) {
             fillEvent(*m.add_events());
             // The range holds only begin 0, and its unset end reads 0.
             m.mutable_range()->set_begin(0);
         }),
         "0a 09 08 01 10 00 1a 01 61 20 02 12 02 08 00",
         reads<MsgArgsReport>([](const MsgArgsReport& m) {
             EXPECT_FALSE(m.range().has_end());
             EXPECT_EQ(m.range().end(), 0);
         })},
        {"ReportWithoutEvents",
         make<MsgArgsReport>([](MsgArgsReport& m) {
             m.mutable_range()->set_begin(1);
             m.mutable_range()->set_end(2);
         }),
         "12 04 08 01 10 02", nullptr},
        {"EventsCountWithCategory",
         make<MsgArgsEventsCount>([](MsgArgsEventsCount& m) {
             EventsCount* e = m.add_eventscount();
             e->set_eventtype("t");
             e->set_count(3);
             CategoryEventsCount* c = e->add_categoryeventscount();
             c->set_category("c");
             // The count entry is 12 bytes: the type (3), the count (2) and the category entry
             // with its header (7).
             c->set_eventscount(2);
         }),
         "0a 0c 0a 01 74 10 03 1a 05 0a 01 63 10 02", nullptr},
        {"UrlStatisticsWithLargestAllowedCount",
         make<URLStatistics>([](URLStatistics& m) {
             URLRecord* r = m.add_records();
             r->set_date(1);
             URLCategory* c = r->add_statistics();
             c->set_category(1);
             c->set_allowed(4294967295u);
             c->set_denied(0);
             // The category's 10 bytes are "08 01", allowed at 0xffffffff in five bytes after its
             // tag, and "18 00". The record adds "08 01" and "12 0a", for 14 bytes.
             m.mutable_range()->set_begin(0);
         }),
         "0a 0e 08 01 12 0a 08 01 10 ff ff ff ff 0f 18 00 12 02 08 00", nullptr},
        {"UrlRecordWithoutDate",
         make<URLRecord>([](URLRecord& m) {
             URLCategory* c = m.add_statistics();
             c->set_category(0);
             c->set_allowed(0);
             // Without a date, the record holds only field 2.
             c->set_denied(0);
         }),
         "12 06 08 00 10 00 18 00", nullptr},
        {"StatCountersAtInt32Limits",
         make<MsgArgsStatCounters>([](MsgArgsStatCounters& m) {
             m.set_totalscanned(INT32_MIN);
             // INT32_MIN is sign-extended to ten bytes, while INT32_MAX needs five, ending in
             // 0x07.
             m.set_totaldetected(INT32_MAX);
         }),
         "08 80 80 80 80 f8 ff ff ff ff 01 10 ff ff ff ff 07", nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(Reports, Encoding, testing::ValuesIn(reportCases()), caseName);

// ---------------------------------------------------------------------------
// Scheduler

void fillTaskConfig(SchedulerTaskConfig& c)
{
    // Shared task config: 11 bytes over fields 1 to 5, with FREQUENCY_WEEKLY as 1 and timespan 100
    // as 0x64.
    c.set_taskname("t");
    c.set_enabled(true);
    c.set_frequency(FREQUENCY_WEEKLY);
    c.set_day(2);
    c.set_timespan(100);
}

std::vector<EncodingCase> schedulerCases()
{
    // Task ids, task configs, task options and weekly schedules.
    return {
        {"TaskIdMinusOne", make<MsgArgsTaskId>([](MsgArgsTaskId& m) { m.set_taskid(-1); }),
         "08 ff ff ff ff ff ff ff ff ff 01", nullptr},
        {"TaskIdListOneTagPerId",
         make<MsgArgsTaskIdList>([](MsgArgsTaskIdList& m) {
             m.add_taskid(3);
             m.add_taskid(4);
         }),
         "08 03 08 04", nullptr},
        {"TaskConfigWithRequiredFieldsOnly", make<SchedulerTaskConfig>(fillTaskConfig),
         "0a 01 74 10 01 18 01 20 02 28 64",
         reads<SchedulerTaskConfig>([](const SchedulerTaskConfig& m) {
             EXPECT_EQ(m.validwindowtime(), -1);
             // ValidWindowTime was never set, so it reads its default -1 without being present.
             // Lastruntime reads 0.
             EXPECT_FALSE(m.has_validwindowtime());
             EXPECT_FALSE(m.has_lastruntime());
             EXPECT_EQ(m.lastruntime(), 0);
         })},
        {"TaskConfigWithEveryField",
         make<SchedulerTaskConfig>([](SchedulerTaskConfig& m) {
             fillTaskConfig(m);
             m.set_lastruntime(122192928000000000);
             // Setting -1, the default, still writes field 7, in ten bytes.
             m.set_validwindowtime(-1);
         }),
         "0a 01 74 10 01 18 01 20 02 28 64 30 80 80 85 9c a1 ba 87 d9 01 38 ff ff ff ff ff ff ff ff ff 01",
         reads<SchedulerTaskConfig>([](const SchedulerTaskConfig& m) { EXPECT_TRUE(m.has_validwindowtime()); })},
        {"ScanTaskOptions",
         make<SchedulerTaskOptions>([](SchedulerTaskOptions& m) {
             m.set_tasktype(SCHEDULER_SCAN);
             // SCHEDULER_SCAN is 1. The scan options are field 2, holding one path.
             m.mutable_scanoptions()->add_scanpaths("/");
         }),
         "08 01 12 03 0a 01 2f", nullptr},
        {"ScanTaskOptionsWithoutScanOptions",
         make<SchedulerTaskOptions>([](SchedulerTaskOptions& m) { m.set_tasktype(SCHEDULER_SCAN); }), "08 01",
         reads<SchedulerTaskOptions>([](const SchedulerTaskOptions& m) {
             EXPECT_FALSE(m.has_scanoptions());
             // Absent scan options read as a default configuration, whose UsePermanentProtection
             // is true.
             EXPECT_TRUE(m.scanoptions().usepermanentprotection());
         })},
        {"NotificationTaskOptions",
         make<SchedulerTaskOptions>([](SchedulerTaskOptions& m) {
             m.set_tasktype(SCHEDULER_NTF);
             m.mutable_ntfoptions()->set_ntfname("n");
             // SCHEDULER_NTF is 0 and is still written. The notification options are field 3.
             m.mutable_ntfoptions()->set_ntfinfo("i");
         }),
         "08 00 1a 06 0a 01 6e 12 01 69", nullptr},
        {"WholeTask",
         make<MsgArgsSchedulerTaskConfig>([](MsgArgsSchedulerTaskConfig& m) {
             m.set_taskid(9);
             fillTaskConfig(*m.mutable_schedulerconfig());
             m.mutable_taskoptions()->set_tasktype(SCHEDULER_SCAN);
             // The task nests the 11 bytes from fillTaskConfig as field 2 and the 7 bytes of the
             // ScanTaskOptions case as field 3.
             m.mutable_taskoptions()->mutable_scanoptions()->add_scanpaths("/");
         }),
         "08 09 12 0b 0a 01 74 10 01 18 01 20 02 28 64 1a 07 08 01 12 03 0a 01 2f", nullptr},
        {"WeeklyScheduleSwitchedOff",
         make<MsgArgsSchedule>([](MsgArgsSchedule& m) {
             m.set_enable(false);
             MsgArgsSchedule_BaseSchedule* day = m.add_schedule();
             day->set_dayofweek(MsgArgsSchedule::eDayOfWeek_Saturday);
             MsgArgsSchedule_TimeRange* r = day->add_range();
             r->set_start(1);
             // Enable false is written as "08 00". The day entry holds eDayOfWeek_Saturday as 6
             // and one range with start 1 and end 2.
             r->set_end(2);
         }),
         "08 00 12 08 08 06 12 04 08 01 10 02", nullptr},
        {"WeeklyScheduleWithoutEntries", make<MsgArgsSchedule>([](MsgArgsSchedule& m) { m.set_enable(true); }),
         "08 01", nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(Scheduler, Encoding, testing::ValuesIn(schedulerCases()), caseName);

// ---------------------------------------------------------------------------
// Quarantine

void fillQuarantineInfo(QuarantineInfo& m)
{
    m.set_filename("f");
    m.set_entrydate(0);
    m.set_originalpath("o");
    m.set_malwaretype("t");
    m.set_malwaresubtype("s");
    m.set_malwareid("i");
    m.set_detectionid("d");
    m.set_recommendedaction("r");
    m.set_excluded(true);
    m.mutable_discardinfo()->set_flags(0);
    // Sets fields 1 to 11 in 31 bytes, the 0x1f length seen in ItemInfoList. The discard info is
    // field 10 with flags 0.
    m.set_quarantineid(1);
}

std::vector<EncodingCase> quarantineCases()
{
    // Quarantine filters, counts, items, item info and excludes.
    return {
        {"FilterOfItemsInQuarantine", make<MsgArgsQuarantineFilter>([](MsgArgsQuarantineFilter& m) { m.set_filter(2); }),
         "08 02", nullptr},
        {"FilterOutsideTheEnumeration",
         make<MsgArgsQuarantineFilter>([](MsgArgsQuarantineFilter& m) { m.set_filter(3); }), "08 03", nullptr},
        {"Count", make<MsgArgsQuarantineCount>([](MsgArgsQuarantineCount& m) { m.set_num(3); }), "08 03", nullptr},
        {"ItemByName", make<MsgArgsQuarantineItem>([](MsgArgsQuarantineItem& m) { m.add_filename("a"); }),
         "0a 01 61", nullptr},
        {"ItemWithNothingIsEmpty", make<MsgArgsQuarantineItem>([](MsgArgsQuarantineItem&) {}), "", nullptr},
#ifndef VESK_GEN1
        {"ItemByIdentifyingData",
         make<MsgArgsQuarantineItem>([](MsgArgsQuarantineItem& m) {
             QuarantineItemDiscardInfo* d = m.mutable_discardinfo();
             d->set_flags(7);
             d->set_size(10);
             d->set_crc32(0xDEADBEEF);
             // The discard info is field 2 with 13 bytes. Crc32 0xDEADBEEF takes five varint bytes
             // after its tag.
             d->set_hash("h");
         }),
         "12 0d 08 07 10 0a 18 ef fd b6 f5 0d 22 01 68", nullptr},
        {"ItemWithIdentifyingDataWithoutKeys",
         make<MsgArgsQuarantineItem>([](MsgArgsQuarantineItem& m) { m.mutable_discardinfo()->set_flags(0); }),
         "12 02 08 00", nullptr},
#endif
        {"DiscardInfoFlagsOutsideTheEnumeration",
         make<QuarantineItemDiscardInfo>([](QuarantineItemDiscardInfo& m) { m.set_flags(8); }), "08 08", nullptr},
        {"QuarantineInfoEveryField", make<QuarantineInfo>(fillQuarantineInfo),
         "0a 01 66 10 00 1a 01 6f 22 01 74 2a 01 73 32 01 69 3a 01 64 42 01 72 48 01 52 02 08 00 58 01", nullptr},
        {"ItemInfoList",
         make<MsgArgsQuarantineItemInfo>([](MsgArgsQuarantineItemInfo& m) { fillQuarantineInfo(*m.add_items()); }),
         "0a 1f 0a 01 66 10 00 1a 01 6f 22 01 74 2a 01 73 32 01 69 3a 01 64 42 01 72 48 01 52 02 08 00 58 01",
         nullptr},
        {"Excludes",
         make<MsgArgsQuarantineExcludes>([](MsgArgsQuarantineExcludes& m) {
             QuarantineItemDiscardInfo* d = m.add_items();
             d->set_flags(1);
             d->set_size(0x100000000ull);
             // Size 0x100000000 is 2^32, written as four zero groups with continuation bits and
             // then 0x10. OPERATION_CODE_3 is written as 3 in field 2.
             m.set_operation(OPERATION_CODE_3);
         }),
         "0a 08 08 01 10 80 80 80 80 10 10 03", nullptr},
        {"ExcludesWithOperationOneSetExplicitly",
         make<MsgArgsQuarantineExcludes>([](MsgArgsQuarantineExcludes& m) { m.set_operation(OPERATION_CODE_1); }),
         "10 01", nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(Quarantine, Encoding, testing::ValuesIn(quarantineCases()), caseName);

// ---------------------------------------------------------------------------
// Proxy cache

void fillDetection(MsgArgsTrvProxyContent_DetectionInfo& d)
{
    d.set_code(1);
    d.set_category(2);
    d.set_detectiontype(3);
    d.set_recomendedaction(4);
    d.set_malwareid(5);
    d.set_miravoanalyzed(true);
    // Fields 1 to 7 in 14 bytes, nested as field 11 ("5a 0e") in each entry.
    d.set_isstored(false);
}

void fillEntry(MsgArgsTrvProxyContent_Metadata& m)
{
    // Sets fields 1 to 10 and the detection info in field 11. Outside VESK_GEN1 it also sets
    // fields 12 to 14.
    m.set_type(1);
    m.set_volumeid(2);
    m.set_mtime(3);
    m.set_fsize(4);
    m.set_filename("f");
    m.set_ttl(6);
    m.set_creationtime(7);
    m.set_updatetime(8);
    m.set_hasttl(true);
    m.set_incomplete(false);
    fillDetection(*m.mutable_detinfo());
#ifndef VESK_GEN1
    // Md5 is field 12, holding two raw bytes. Fileid and signaturetime follow in fields 13 and 14.
    m.set_md5(std::string("\x01\x02", 2));
    m.set_fileid(13);
    m.set_signaturetime(14);
#endif
}

std::vector<EncodingCase> proxyCacheCases()
{
    // Detection info, cache entries and cache dumps. The expected bytes depend on VESK_GEN1.
    return {
        {"CacheSize", make<MsgArgsCacheSize>([](MsgArgsCacheSize& m) { m.set_value(5); }), "08 05", nullptr},
        {"DetectionInfo", make<MsgArgsTrvProxyContent_DetectionInfo>(fillDetection),
         "08 01 10 02 18 03 20 04 28 05 30 01 38 00", nullptr},
#ifndef VESK_GEN1
        {"EntryWithEveryField", make<MsgArgsTrvProxyContent_Metadata>(fillEntry),
         "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
         " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"
         " 62 02 01 02 68 0d 70 0e",
         nullptr},
        {"EntryWithoutMd5AndFileId",
         make<MsgArgsTrvProxyContent_Metadata>([](MsgArgsTrvProxyContent_Metadata& m) {
             fillEntry(m);
             m.clear_md5();
             // Clearing md5 and fileid drops fields 12 and 13, while signaturetime in field 14
             // remains.
             m.clear_fileid();
         }),
         "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
         " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"
         " 70 0e",
         nullptr},
        {"DumpWithOneEntry",
         make<MsgArgsTrvProxyContent>([](MsgArgsTrvProxyContent& m) {
             fillEntry(*m.add_items());
             // The entry is 45 bytes (0x2d): 21 for fields 1 to 10, 16 for the detection info with
             // its header, and 8 for fields 12 to 14. Sequencenumber follows as field 2.
             m.set_sequencenumber(1);
         }),
         "0a 2d 08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
         " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"
         " 62 02 01 02 68 0d 70 0e"
         " 10 01",
         nullptr},
        {"DumpWithoutEntries",
         make<MsgArgsTrvProxyContent>([](MsgArgsTrvProxyContent& m) { m.set_sequencenumber(1); }), "10 01",
         nullptr},
#else
        // First generation: entries end at field 11, the dump has a required
        // SignatureVersion in field 3.
        {"EntryWithEveryField", make<MsgArgsTrvProxyContent_Metadata>(fillEntry),
         "08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
         " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00",
         nullptr},
        {"DumpWithOneEntry",
         make<MsgArgsTrvProxyContent>([](MsgArgsTrvProxyContent& m) {
             fillEntry(*m.add_items());
             m.set_sequencenumber(1);
             // Here the entry is 37 bytes (0x25), and signatureversion is written as field 3.
             m.set_signatureversion(5);
         }),
         "0a 25 08 01 10 02 18 03 20 04 2a 01 66 30 06 38 07 40 08 48 01 50 00"
         " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"
         " 10 01 18 05",
         nullptr},
        {"DumpWithoutEntries",
         make<MsgArgsTrvProxyContent>([](MsgArgsTrvProxyContent& m) {
             m.set_sequencenumber(1);
             m.set_signatureversion(5);
         }),
         "10 01 18 05", nullptr},
#endif
    };
}

INSTANTIATE_TEST_SUITE_P(ProxyCache, Encoding, testing::ValuesIn(proxyCacheCases()), caseName);

// ---------------------------------------------------------------------------
// STS and VPN, current revision only

#ifndef VESK_GEN1
std::vector<EncodingCase> stsVpnCases()
{
    // The credential bytes pass through parse and re-encode unchanged.
    return {
        {"CredentialWithBytesThatAreNoUtf8",
         make<MsgArgsSTSCred>([](MsgArgsSTSCred& m) { m.set_credential(std::string("\xff\x00\xc3", 3)); }),
         "0a 03 ff 00 c3", nullptr},
        {"RequestResultLargestValue",
         make<MsgArgsSTSRequestResult>([](MsgArgsSTSRequestResult& m) { m.set_value(UINT64_MAX); }),
         "08 ff ff ff ff ff ff ff ff ff 01",
         reads<MsgArgsSTSRequestResult>([](const MsgArgsSTSRequestResult& m) { EXPECT_EQ(m.value(), UINT64_MAX); })},
        {"RequestComplete", make<NtfSTSRequestComplete>([](NtfSTSRequestComplete& m) { m.set_value(1); }), "08 01",
         nullptr},
        {"VpnStateWithoutDetail", make<MsgArgsVPNState>([](MsgArgsVPNState& m) { m.set_state(3); }), "08 03",
         reads<MsgArgsVPNState>([](const MsgArgsVPNState& m) {
             EXPECT_FALSE(m.has_detail());
             // An unset detail is left out and reads 0.
             EXPECT_EQ(m.detail(), 0u);
         })},
        {"VpnStateWithDetail",
         make<MsgArgsVPNState>([](MsgArgsVPNState& m) {
             m.set_state(3);
             m.set_detail(5);
         }),
         "08 03 10 05", nullptr},
        {"VpnStateChangedWithDetail",
         make<NtfVPNStateChanged>([](NtfVPNStateChanged& m) {
             m.set_state(3);
             m.set_detail(5);
         }),
         "08 03 10 05", nullptr},
        {"VpnCountry", make<MsgArgsVPNCountry>([](MsgArgsVPNCountry& m) { m.set_country("fr"); }), "0a 02 66 72",
         nullptr},
        {"VpnCountriesListWithEmptyCountry",
         make<MsgArgsVPNCountriesList>([](MsgArgsVPNCountriesList& m) { m.add_countries()->set_country(""); }),
         "0a 02 0a 00", nullptr},
        {"VpnTrafficStatsNegative",
         make<MsgArgsVPNTrafficStats>([](MsgArgsVPNTrafficStats& m) {
             m.set_count1(-1);
             // A count of -1 takes ten bytes.
             m.set_count2(2);
         }),
         "08 ff ff ff ff ff ff ff ff ff 01 10 02", nullptr},
        {"TrafficStatsUpdatedWithZeroCounts",
         make<NtfVPNTrafficStatsUpdated>([](NtfVPNTrafficStatsUpdated& m) {
             m.set_event_type(NtfVPNTrafficStatsUpdated::TRAFFIC_EVENT_1);
             m.set_count1(0);
             // The zero counts are written because they were set.
             m.set_count2(0);
         }),
         "08 01 10 00 18 00", nullptr},
        {"TrafficStatsUpdatedNegative",
         make<NtfVPNTrafficStatsUpdated>([](NtfVPNTrafficStatsUpdated& m) {
             m.set_event_type(NtfVPNTrafficStatsUpdated::TRAFFIC_EVENT_2);
             m.set_count1(1);
             // -2 in field 3 is written as fe, eight ff and then 01.
             m.set_count2(-2);
         }),
         "08 02 10 01 18 fe ff ff ff ff ff ff ff ff 01", nullptr},
        {"ConnectionError",
         make<NtfVPNConnectionError>([](NtfVPNConnectionError& m) { m.set_error(NtfVPNConnectionError::VPN_ERROR_1); }),
         "08 01", nullptr},
        {"CountriesListUpdatedKeepsEmptyText",
         make<NtfVPNCountriesListUpdated>([](NtfVPNCountriesListUpdated& m) {
             m.add_countries("abc");
             m.add_countries("");
         }),
         "0a 03 61 62 63 0a 00", nullptr},
    };
}

// This suite exists only when VESK_GEN1 is not defined.
INSTANTIATE_TEST_SUITE_P(StsAndVpn, Encoding, testing::ValuesIn(stsVpnCases()), caseName);
#endif

}  // namespace
