// Enumerations: validators, range constants, value numbers and the value an
// unset field reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "schema_test_support.h"
#include "service_api.pb.h"

namespace api = Velmo::ServiceAPI;
using namespace schema_test;

namespace {

// One row of the table that the two EnumValidators tests walk: the generated validator and range
// constants for an enumeration, next to the numbers the test expects that enumeration to accept.
struct EnumRange {
    const char* name;
    bool (*isValid)(int);
    // Kept as an ordered std::set, so begin() and rbegin() give the lowest and highest accepted
    // number, and count() gives a plain yes or no per number.
    std::set<int> valid;
    int min;
    int max;
    int arraySize;
};

// Builds the table anew on each call and returns it by value, so each test gets its own copy.
// Without VESK_GEN1 the table lists seven enumerations between the #ifndef and #else, including a
// ConfigurationProfile that accepts 0 to 5. With VESK_GEN1 it lists only ConfigurationProfile,
// accepting 0 to 4, and drops both VPN enumerations.
std::vector<EnumRange> enumRanges()
{
    // Expected sets need not be contiguous or start at zero: QuarantineDiscardInfoFlag accepts
    // only 1, 2, 4 and 7, and OperationEnum and DiagnosticNetworkStatus start at 1.
    std::vector<EnumRange> all = {
        {"MsgFilterList_FilterAction", api::MsgFilterList_FilterAction_IsValid, {0, 1, 2, 3},
         api::MsgFilterList::FilterAction_MIN, api::MsgFilterList::FilterAction_MAX,
         api::MsgFilterList::FilterAction_ARRAYSIZE},
        {"MsgArgsURLStatParameters_URLAgregation", api::MsgArgsURLStatParameters_URLAgregation_IsValid, {0, 1},
         api::MsgArgsURLStatParameters::URLAgregation_MIN, api::MsgArgsURLStatParameters::URLAgregation_MAX,
         api::MsgArgsURLStatParameters::URLAgregation_ARRAYSIZE},
        {"NtfUserEvent_Type", api::NtfUserEvent_Type_IsValid, {0, 1, 2}, api::NtfUserEvent::Type_MIN,
         api::NtfUserEvent::Type_MAX, api::NtfUserEvent::Type_ARRAYSIZE},
        {"MsgArgsSchedule_eDayOfWeek", api::MsgArgsSchedule_eDayOfWeek_IsValid, {0, 1, 2, 3, 4, 5, 6},
         api::MsgArgsSchedule::eDayOfWeek_MIN, api::MsgArgsSchedule::eDayOfWeek_MAX,
         api::MsgArgsSchedule::eDayOfWeek_ARRAYSIZE},
#ifndef VESK_GEN1
        {"ConfigurationProfile", api::ConfigurationProfile_IsValid, {0, 1, 2, 3, 4, 5},
         api::ConfigurationProfile_MIN, api::ConfigurationProfile_MAX, api::ConfigurationProfile_ARRAYSIZE},
        {"NtfVPNConnectionError_VPNError", api::NtfVPNConnectionError_VPNError_IsValid, {0, 1},
         api::NtfVPNConnectionError::VPNError_MIN, api::NtfVPNConnectionError::VPNError_MAX,
         api::NtfVPNConnectionError::VPNError_ARRAYSIZE},
        {"NtfVPNTrafficStatsUpdated_EventType", api::NtfVPNTrafficStatsUpdated_EventType_IsValid, {0, 1, 2},
         api::NtfVPNTrafficStatsUpdated::EventType_MIN, api::NtfVPNTrafficStatsUpdated::EventType_MAX,
         api::NtfVPNTrafficStatsUpdated::EventType_ARRAYSIZE},
#else
        // The first generation knows the profiles 0 to 4 only.
        {"ConfigurationProfile", api::ConfigurationProfile_IsValid, {0, 1, 2, 3, 4},
         api::ConfigurationProfile_MIN, api::ConfigurationProfile_MAX, api::ConfigurationProfile_ARRAYSIZE},
#endif
        {"ScanState", api::ScanState_IsValid, {0, 1, 2, 3, 4}, api::ScanState_MIN, api::ScanState_MAX,
         api::ScanState_ARRAYSIZE},
        {"ScanType", api::ScanType_IsValid, {0, 1, 2}, api::ScanType_MIN, api::ScanType_MAX,
         api::ScanType_ARRAYSIZE},
        {"SchedulerTaskFrequency", api::SchedulerTaskFrequency_IsValid, {0, 1, 2, 3, 4, 5},
         api::SchedulerTaskFrequency_MIN, api::SchedulerTaskFrequency_MAX, api::SchedulerTaskFrequency_ARRAYSIZE},
        {"SchedulerTaskType", api::SchedulerTaskType_IsValid, {0, 1}, api::SchedulerTaskType_MIN,
         api::SchedulerTaskType_MAX, api::SchedulerTaskType_ARRAYSIZE},
        {"ReportTimespan", api::ReportTimespan_IsValid, {0, 1, 2, 3}, api::ReportTimespan_MIN,
         api::ReportTimespan_MAX, api::ReportTimespan_ARRAYSIZE},
        {"QuarantineFilter", api::QuarantineFilter_IsValid, {0, 1, 2}, api::QuarantineFilter_MIN,
         api::QuarantineFilter_MAX, api::QuarantineFilter_ARRAYSIZE},
        {"QuarantineDiscardInfoFlag", api::QuarantineDiscardInfoFlag_IsValid, {1, 2, 4, 7},
         api::QuarantineDiscardInfoFlag_MIN, api::QuarantineDiscardInfoFlag_MAX,
         api::QuarantineDiscardInfoFlag_ARRAYSIZE},
        {"OperationEnum", api::OperationEnum_IsValid, {1, 2, 3}, api::OperationEnum_MIN, api::OperationEnum_MAX,
         api::OperationEnum_ARRAYSIZE},
        {"DiagnosticNetworkStatus", api::DiagnosticNetworkStatus_IsValid, {1, 2, 3},
         api::DiagnosticNetworkStatus_MIN, api::DiagnosticNetworkStatus_MAX,
         api::DiagnosticNetworkStatus_ARRAYSIZE},
        {"UpdateEventType", api::UpdateEventType_IsValid, {0, 1, 2, 3, 4, 5}, api::UpdateEventType_MIN,
         api::UpdateEventType_MAX, api::UpdateEventType_ARRAYSIZE},
    };
    // An entry added here is checked by both EnumValidators tests without further code.
    return all;
}

}  // namespace

// For each enumeration in the table, checks that the validator agrees with the expected set on a
// dense band of small numbers and rejects a handful of far-off numbers.
TEST(EnumValidators, AcceptExactlyTheListedNumbers)
{
    for (const EnumRange& e : enumRanges()) {
        // Adds the enumeration name to any failure reported inside this loop iteration.
        SCOPED_TRACE(e.name);
        // Every listed number lies between 0 and 7, so this band covers all of them, plus the gaps
        // such as 3, 5 and 6 for QuarantineDiscardInfoFlag, a few negatives and many numbers above
        // each maximum.
        for (int v = -3; v <= 300; ++v)
            EXPECT_EQ(e.isValid(v), e.valid.count(v) == 1) << "value " << v;
        // Extremes of the int range, 0x10000, and 0x1E000000, which is EventKey_MIN as checked
        // below. None of the table's enumerations may accept any of them.
        for (int v : {INT32_MIN, -0x7FFFFFF0, 0x10000, 0x1E000000, INT32_MAX})
            EXPECT_FALSE(e.isValid(v)) << "value " << v;
    }
}

// MIN must be the lowest listed number and MAX the highest. ARRAYSIZE is MAX plus one whatever the
// gaps are, so QuarantineDiscardInfoFlag, with four values up to 7, has ARRAYSIZE 8.
// OperationEnum, with values 1 to 3, has ARRAYSIZE 4.
TEST(EnumValidators, RangeConstantsAreLowestHighestAndHighestPlusOne)
{
    for (const EnumRange& e : enumRanges()) {
        SCOPED_TRACE(e.name);
        // Dereferencing begin() needs a non-empty set, so every table row must list at least one
        // number.
        EXPECT_EQ(e.min, *e.valid.begin());
        EXPECT_EQ(e.max, *e.valid.rbegin());
        EXPECT_EQ(e.arraySize, e.max + 1);
    }
}

namespace {

// Reference predicate that EventKey_IsValid is compared against. It accepts two blocks of
// consecutive numbers, and the bounds differ by build.
bool inEventKeyRange(int v)
{
#ifndef VESK_GEN1
    // Without VESK_GEN1: 0x1E000000 to 0x1E000017, 0x5E000000 to 0x5E00001F, and the single value
    // 0x5E000108.
    return (v >= 0x1E000000 && v <= 0x1E000017) || (v >= 0x5E000000 && v <= 0x5E00001F) || v == 0x5E000108;
#else
    // With VESK_GEN1: the shorter blocks 0x1E000000 to 0x1E000010 and 0x5E000000 to 0x5E00001B,
    // and no value beyond 0x5E00001B.
    return (v >= 0x1E000000 && v <= 0x1E000010) || (v >= 0x5E000000 && v <= 0x5E00001B);
#endif
}

}  // namespace

// Compares the validator with inEventKeyRange on every probe. The probes cover zero, ±1, both int
// extremes, three numbers outside both blocks, and a dense sweep around each block.
TEST(EventKey, ValidatorAcceptsTheTwoBlocksOfTheRevision)
{
    // 0x1E000100, 0x5E000208 and 0x3E000000 lie outside every accepted range in either build, so
    // the validator must reject each of them.
    std::vector<int> probes = {0, -1, 1, INT32_MAX, INT32_MIN, 0x1E000100, 0x5E000208, 0x3E000000};
    // Each sweep runs from four below the block start to 0x24 above it. That reaches past the last
    // accepted number of the block in either build, for example 0x5E00001F versus 0x5E000024, so
    // both edges of each block are hit.
    for (int base : {0x1E000000, 0x5E000000})
        for (int v = base - 4; v <= base + 0x24; ++v)
            probes.push_back(v);
    // Sweeps 8 either side of 0x5E000108. In the build without VESK_GEN1 only the centre value may
    // pass, and with VESK_GEN1 none may.
    for (int v = 0x5E000100; v <= 0x5E000110; ++v)
        probes.push_back(v);
    for (int v : probes)
        EXPECT_EQ(api::EventKey_IsValid(v), inEventKeyRange(v)) << std::hex << "0x" << v;
}

// MIN is the first block's start in both builds. MAX follows the build: the lone value 0x5E000108
// without VESK_GEN1, and the end of the second block with it.
TEST(EventKey, RangeConstants)
{
    EXPECT_EQ(api::EventKey_MIN, 0x1E000000);
#ifndef VESK_GEN1
    EXPECT_EQ(api::EventKey_MAX, 0x5E000108);
#else
    EXPECT_EQ(api::EventKey_MAX, 0x5E00001B);
#endif
}

// The tool prints these names; each must stand for the number of the
// protocol.
TEST(EnumNames, NamedValuesHaveTheirProtocolNumbers)
{
    // Pairs a generated constant with the literal number it must equal. The name is only used to
    // label a failure.
    struct Named {
        const char* name;
        int value;
        int expected;
    };
    // The first-block and second-block entries use the same numbers that inEventKeyRange accepts.
    // ON_EXEC and its neighbours share their numbers with ScanState and the other enums, since
    // each list is checked on its own.
    const std::vector<Named> names = {
        {"FILTER_ACTION_SET", api::MsgFilterList::FILTER_ACTION_SET, 0},
        {"FILTER_ACTION_ADD", api::MsgFilterList::FILTER_ACTION_ADD, 1},
        {"FILTER_ACTION_REMOVE", api::MsgFilterList::FILTER_ACTION_REMOVE, 2},
        {"FILTER_ACTION_CLEAR", api::MsgFilterList::FILTER_ACTION_CLEAR, 3},
        {"AGREGATE_BY_DAY", api::MsgArgsURLStatParameters::AGREGATE_BY_DAY, 0},
        {"AGREGATE_BY_TOTAL", api::MsgArgsURLStatParameters::AGREGATE_BY_TOTAL, 1},
        {"CLIENT_EVENT_TYPE_INFO", api::NtfUserEvent::CLIENT_EVENT_TYPE_INFO, 0},
        {"CLIENT_EVENT_TYPE_ASK", api::NtfUserEvent::CLIENT_EVENT_TYPE_ASK, 1},
        {"CLIENT_EVENT_TYPE_REPLY", api::NtfUserEvent::CLIENT_EVENT_TYPE_REPLY, 2},
        {"eDayOfWeek_Sunday", api::MsgArgsSchedule::eDayOfWeek_Sunday, 0},
        {"eDayOfWeek_Monday", api::MsgArgsSchedule::eDayOfWeek_Monday, 1},
        {"eDayOfWeek_Tuesday", api::MsgArgsSchedule::eDayOfWeek_Tuesday, 2},
        {"eDayOfWeek_Wednesday", api::MsgArgsSchedule::eDayOfWeek_Wednesday, 3},
        {"eDayOfWeek_Thursday", api::MsgArgsSchedule::eDayOfWeek_Thursday, 4},
        {"eDayOfWeek_Friday", api::MsgArgsSchedule::eDayOfWeek_Friday, 5},
        {"eDayOfWeek_Saturday", api::MsgArgsSchedule::eDayOfWeek_Saturday, 6},
        {"DEFAULT", api::DEFAULT, 0},
        {"ON_EXEC", api::ON_EXEC, 1},
        {"ON_ACCESS", api::ON_ACCESS, 2},
        {"ON_DEMAND", api::ON_DEMAND, 3},
        {"PERMANENT_PROTECTION", api::PERMANENT_PROTECTION, 4},
#ifndef VESK_GEN1
        {"ON_PREFETCH", api::ON_PREFETCH, 5},
#endif
        {"NOT_STARTED", api::NOT_STARTED, 0},
        {"RUNNING", api::RUNNING, 1},
        {"PAUSED", api::PAUSED, 2},
        {"COMPLETED", api::COMPLETED, 3},
        {"CANCELED", api::CANCELED, 4},
        {"SCAN_TYPE_CRITICAL", api::SCAN_TYPE_CRITICAL, 0},
        {"SCAN_TYPE_FULL", api::SCAN_TYPE_FULL, 1},
        {"SCAN_TYPE_CUSTOM", api::SCAN_TYPE_CUSTOM, 2},
        {"FREQUENCY_DAILY", api::FREQUENCY_DAILY, 0},
        {"FREQUENCY_WEEKLY", api::FREQUENCY_WEEKLY, 1},
        {"FREQUENCY_MONTHLY", api::FREQUENCY_MONTHLY, 2},
        {"FREQUENCY_YEARLY", api::FREQUENCY_YEARLY, 3},
        {"FREQUENCY_HOURLY", api::FREQUENCY_HOURLY, 4},
        {"FREQUENCY_ONCE", api::FREQUENCY_ONCE, 5},
        {"SCHEDULER_NTF", api::SCHEDULER_NTF, 0},
        {"SCHEDULER_SCAN", api::SCHEDULER_SCAN, 1},
        {"MONTH", api::MONTH, 1},
        {"WEEK", api::WEEK, 2},
        {"DAY", api::DAY, 3},
        {"EXCLUDED", api::EXCLUDED, 1},
        {"QUARANTINED", api::QUARANTINED, 2},
        {"ONLINE", api::ONLINE, 1},
        {"OFFLINE", api::OFFLINE, 2},
        // EventKey, first block
        {"ENABLED", api::ENABLED, 0x1E000000},
        {"STATUS", api::STATUS, 0x1E000001},
        {"ACTION", api::ACTION, 0x1E000002},
        {"FILEPATH", api::FILEPATH, 0x1E000003},
        {"SCAN_CLIENT", api::SCAN_CLIENT, 0x1E000004},
        {"SCAN_EVENT", api::SCAN_EVENT, 0x1E000005},
        {"SCAN_TYPE", api::SCAN_TYPE, 0x1E000006},
        {"SCAN_ORIGIN", api::SCAN_ORIGIN, 0x1E000007},
        {"SCAN_NAME", api::SCAN_NAME, 0x1E000008},
        {"TASK_NAME", api::TASK_NAME, 0x1E000009},
        {"TASK_ID", api::TASK_ID, 0x1E00000A},
        {"SCAN_PATHS", api::SCAN_PATHS, 0x1E00000B},
        {"QUAR_ID", api::QUAR_ID, 0x1E00000C},
        {"QUAR_DISCARD_INFO", api::QUAR_DISCARD_INFO, 0x1E00000D},
        {"QUAR_ELEMENT_SIZE", api::QUAR_ELEMENT_SIZE, 0x1E00000E},
        {"QUAR_ELEMENT_TYPE", api::QUAR_ELEMENT_TYPE, 0x1E00000F},
        {"QUAR_REASON", api::QUAR_REASON, 0x1E000010},
#ifndef VESK_GEN1
        {"KEY_FILENAME_OLD", api::KEY_FILENAME_OLD, 0x1E000011},
        {"KEY_PROCESS_NAME", api::KEY_PROCESS_NAME, 0x1E000012},
#endif
        // EventKey, second block
        {"TYPE", api::TYPE, 0x5E000000},
        {"PROTOCOL", api::PROTOCOL, 0x5E000001},
        {"PID", api::PID, 0x5E000002},
        {"UID", api::UID, 0x5E000003},
        {"URL", api::URL, 0x5E000004},
        {"FILENAME", api::FILENAME, 0x5E000005},
        {"CATEGORIES", api::CATEGORIES, 0x5E000006},
        {"RECOMMENDED_ACTION", api::RECOMMENDED_ACTION, 0x5E000007},
        {"POPUP", api::POPUP, 0x5E000008},
        {"ASK_USER_SUSPICIOUS", api::ASK_USER_SUSPICIOUS, 0x5E000009},
        {"ASK_USER_SUSPICIOUS_RESPONSE", api::ASK_USER_SUSPICIOUS_RESPONSE, 0x5E00000A},
        {"INFECTED", api::INFECTED, 0x5E00000B},
        {"ONDEMAND", api::ONDEMAND, 0x5E00000C},
        {"SCAN_ID", api::SCAN_ID, 0x5E00000D},
        {"CLASSIFICATION", api::CLASSIFICATION, 0x5E00000E},
        {"SUB_CLASSIFICATION", api::SUB_CLASSIFICATION, 0x5E00000F},
        {"MALWARE_ID", api::MALWARE_ID, 0x5E000010},
        {"DETECTION_ID", api::DETECTION_ID, 0x5E000011},
        {"MALWARE_TYPE", api::MALWARE_TYPE, 0x5E000012},
        {"MALWARE_SUBTYPE", api::MALWARE_SUBTYPE, 0x5E000013},
        {"RESULT", api::RESULT, 0x5E000014},
        {"IS_CRITICAL", api::IS_CRITICAL, 0x5E000015},
        {"MALWARE_IS_STORED", api::MALWARE_IS_STORED, 0x5E000017},
        {"ASYNC", api::ASYNC, 0x5E000018},
        {"MALWARE_TECHNOLOGY_ID", api::MALWARE_TECHNOLOGY_ID, 0x5E000019},
    };
    // Each mismatch is reported on its own with its name, so one run shows every wrong number
    // rather than only the first.
    for (const Named& n : names)
        EXPECT_EQ(n.value, n.expected) << n.name;
}

// What an enumeration field reads while unset, and again after Clear(): the
// first declared value (or the explicit default), never present, never
// written.
namespace {

// One enumeration field to probe. The probe is a type-erased closure, so the test loop treats
// fields of different message types and enum types alike.
struct EnumFieldCase {
    const char* field;
    int expected;
    // Output slots the probe fills: the value, presence and encoded bytes of a freshly built
    // message, then the value and presence after a set followed by Clear().
    std::function<void(int& freshValue, bool& freshHas, std::string& freshBytes, int& clearedValue,
                       bool& clearedHas)>
        probe;
};

// The message type and enum type are deduced from the member-function pointers. The getter's
// return type fixes E, so `other` must be a value of that same enum.
template <class Msg, class E>
EnumFieldCase enumField(const char* field, E (Msg::*get)() const, bool (Msg::*has)() const,
                        void (Msg::*set)(E), E other, int expected)
{
    // Capturing by value copies the member pointers and `other` into the closure, so it stays
    // usable after enumField returns and after the vector is built.
    return {field, expected, [=](int& fv, bool& fh, std::string& fb, int& cv, bool& ch) {
                Msg m;
                fv = (m.*get)();
                fh = (m.*has)();
                // Records the bytes of the untouched message. The test later requires them to be
                // empty, showing that an unset field is not written.
                fb = encodePartial(m);
                (m.*set)(other);
                // Clear() runs after a set so that it has a stored value to undo. `other` is
                // picked to differ from the expected reading; for example, the Agregation case
                // stores AGREGATE_BY_DAY, which is 0, while the field must read 1.
                m.Clear();
                cv = (m.*get)();
                ch = (m.*has)();
            }};
}

}  // namespace

// For each listed field, checks that a new message and a cleared message both read the expected
// number, report the field absent, and that the new message encodes to no bytes.
TEST(EnumFieldDefaults, UnsetFieldReadsFirstValueOrExplicitDefault)
{
    using namespace Velmo::ServiceAPI;
    // Without VESK_GEN1 the two VPN fields are also probed; with VESK_GEN1 they are left out,
    // matching the enumeration table above.
    const std::vector<EnumFieldCase> cases = {
        // Enumerations that start at 1 read 1 while unset.
        enumField("MsgArgsQuarantineExcludes.Operation", &MsgArgsQuarantineExcludes::operation,
                  &MsgArgsQuarantineExcludes::has_operation, &MsgArgsQuarantineExcludes::set_operation,
                  OPERATION_CODE_3, 1),
        enumField("MsgArgDiagnosticInfo.NetworkStatus", &MsgArgDiagnosticInfo::networkstatus,
                  &MsgArgDiagnosticInfo::has_networkstatus, &MsgArgDiagnosticInfo::set_networkstatus,
                  NETWORK_STATUS_UNKNOWN, 1),
        enumField("NtfConnectionEvent.NetworkStatus", &NtfConnectionEvent::networkstatus,
                  &NtfConnectionEvent::has_networkstatus, &NtfConnectionEvent::set_networkstatus, OFFLINE, 1),
        // Explicit default.
        enumField("MsgArgsURLStatParameters.Agregation", &MsgArgsURLStatParameters::agregation,
                  &MsgArgsURLStatParameters::has_agregation, &MsgArgsURLStatParameters::set_agregation,
                  MsgArgsURLStatParameters::AGREGATE_BY_DAY, 1),
        // Every other enumeration field reads 0.
        enumField("MsgFilterList.Action", &MsgFilterList::action, &MsgFilterList::has_action,
                  &MsgFilterList::set_action, MsgFilterList::FILTER_ACTION_CLEAR, 0),
        enumField("MsgArgsOptionKey.Profile", &MsgArgsOptionKey::profile, &MsgArgsOptionKey::has_profile,
                  &MsgArgsOptionKey::set_profile, PERMANENT_PROTECTION, 0),
        enumField("MsgArgsOptionListString.Profile", &MsgArgsOptionListString::profile,
                  &MsgArgsOptionListString::has_profile, &MsgArgsOptionListString::set_profile, ON_EXEC, 0),
        enumField("MsgScanConfig.ScanType", &MsgScanConfig::scantype, &MsgScanConfig::has_scantype,
                  &MsgScanConfig::set_scantype, SCAN_TYPE_CUSTOM, 0),
        enumField("MsgArgsScanState.State", &MsgArgsScanState::state, &MsgArgsScanState::has_state,
                  &MsgArgsScanState::set_state, CANCELED, 0),
        enumField("NtfScanStateChanged.ScanState", &NtfScanStateChanged::scanstate,
                  &NtfScanStateChanged::has_scanstate, &NtfScanStateChanged::set_scanstate, PAUSED, 0),
        enumField("NtfUpdate.update_type", &NtfUpdate::update_type, &NtfUpdate::has_update_type,
                  &NtfUpdate::set_update_type, UPDATE_EVENT_5, 0),
        enumField("NtfUserEvent.Type", &NtfUserEvent::type, &NtfUserEvent::has_type, &NtfUserEvent::set_type,
                  NtfUserEvent::CLIENT_EVENT_TYPE_REPLY, 0),
        enumField("MsgArgsReportParameters.Timespan", &MsgArgsReportParameters::timespan,
                  &MsgArgsReportParameters::has_timespan, &MsgArgsReportParameters::set_timespan, DAY, 0),
        enumField("MsgArgsURLStatParameters.Timespan", &MsgArgsURLStatParameters::timespan,
                  &MsgArgsURLStatParameters::has_timespan, &MsgArgsURLStatParameters::set_timespan, WEEK, 0),
        enumField("SchedulerTaskConfig.Frequency", &SchedulerTaskConfig::frequency,
                  &SchedulerTaskConfig::has_frequency, &SchedulerTaskConfig::set_frequency, FREQUENCY_ONCE, 0),
        enumField("SchedulerTaskOptions.TaskType", &SchedulerTaskOptions::tasktype,
                  &SchedulerTaskOptions::has_tasktype, &SchedulerTaskOptions::set_tasktype, SCHEDULER_SCAN, 0),
        enumField("MsgArgsSchedule.BaseSchedule.DayOfWeek", &MsgArgsSchedule_BaseSchedule::dayofweek,
                  &MsgArgsSchedule_BaseSchedule::has_dayofweek, &MsgArgsSchedule_BaseSchedule::set_dayofweek,
                  MsgArgsSchedule::eDayOfWeek_Saturday, 0),
#ifndef VESK_GEN1
        enumField("NtfVPNConnectionError.error", &NtfVPNConnectionError::error, &NtfVPNConnectionError::has_error,
                  &NtfVPNConnectionError::set_error, NtfVPNConnectionError::VPN_ERROR_1, 0),
        enumField("NtfVPNTrafficStatsUpdated.event_type", &NtfVPNTrafficStatsUpdated::event_type,
                  &NtfVPNTrafficStatsUpdated::has_event_type, &NtfVPNTrafficStatsUpdated::set_event_type,
                  NtfVPNTrafficStatsUpdated::TRAFFIC_EVENT_2, 0),
#endif
    };
    for (const EnumFieldCase& c : cases) {
        SCOPED_TRACE(c.field);
        // Starting values the probe must overwrite: -100 is no enum number here, the has-flags
        // start true, and the bytes start non-empty. If the probe skipped a slot, the matching
        // check would fail instead of passing by chance.
        int freshValue = -100, clearedValue = -100;
        bool freshHas = true, clearedHas = true;
        std::string freshBytes = "?";
        // The probe fills every slot in one call, so a single message object yields both the fresh
        // and the cleared readings.
        c.probe(freshValue, freshHas, freshBytes, clearedValue, clearedHas);
        EXPECT_EQ(freshValue, c.expected);
        EXPECT_FALSE(freshHas);
        EXPECT_EQ(freshBytes, "");
        EXPECT_EQ(clearedValue, c.expected);
        EXPECT_FALSE(clearedHas);
    }
}
