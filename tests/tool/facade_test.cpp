// The facade's remote operations against the fake agent
// service: the argument message each method sends, the value it returns from
// a scripted result, and the Configuration error lines. One facade per TEST:
// the client's in-process queue endpoint is fixed, so a process has one
// client (each TEST runs in a process of its own under CTest).
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <Poco/Timestamp.h>
#include <gtest/gtest.h>

#include "CException.h"
#include "CServiceAPI.h"
#include "FacadeTestSupport.h"
#include "JsonAdapters.h"

using nlohmann::json;
using namespace Velmo::ServiceAPI;
using vesk_test::Answer;
using vesk_test::CoutCapture;
using vesk_test::FacadeSession;
using vesk_test::ReceivedMessage;
using vesk_test::sameMessage;

namespace {

// Adding seconds since 1970 times 10^7 to this gives a UTC time value: kMarch2017 is 1488371696 ×
// 10^7 plus kUtcEpoch.
const int64_t kUtcEpoch = 122192928000000000LL;  // 1970-01-01 as a UTC time value
const uint64_t kMarch2017 = 137076644960000000ULL;  // 2017-03-01 12:34:56 UTC
// The same instant in Poco microseconds since 1970: 1488371696 × 10^6, which equals (kMarch2017 −
// kUtcEpoch) / 10.
const Poco::Timestamp::TimeVal kMarch2017Us = 1488371696000000LL;

// --- Messages of the scripts and of the expected arguments -------------------

template <typename T>
std::shared_ptr<google::protobuf::MessageLite> shared(const T& message)
{
    // Copies the typed message into a shared pointer to its MessageLite base, so one table column
    // can hold any argument type for sameMessage.
    return std::make_shared<T>(message);
}

// The builders below set every field they take, even at 0 or false, so those fields are present in
// the expected bytes.
MsgArgsOptionKey optionKey(ConfigurationProfile profile, const std::string& key)
{
    MsgArgsOptionKey m;
    m.set_profile(profile);
    m.set_key(key);
    return m;
}

MsgArgsOptionBool optionBool(ConfigurationProfile profile, const std::string& key, bool value)
{
    MsgArgsOptionBool m;
    m.set_profile(profile);
    m.set_key(key);
    m.set_value(value);
    return m;
}

MsgArgsOptionInt optionInt(ConfigurationProfile profile, const std::string& key, uint64_t value)
{
    MsgArgsOptionInt m;
    m.set_profile(profile);
    m.set_key(key);
    m.set_value(value);
    return m;
}

MsgArgsOptionString optionString(ConfigurationProfile profile, const std::string& key, const std::string& value)
{
    MsgArgsOptionString m;
    m.set_profile(profile);
    m.set_key(key);
    m.set_value(value);
    return m;
}

// Values are added in the given order, duplicates included.
MsgArgsOptionListInt optionListInt(ConfigurationProfile profile, const std::string& key,
                                   const std::vector<uint64_t>& values)
{
    MsgArgsOptionListInt m;
    m.set_profile(profile);
    m.set_key(key);
    for (uint64_t v : values) {
        m.add_value(v);
    }
    return m;
}

MsgArgsOptionListString optionListString(ConfigurationProfile profile, const std::string& key,
                                         const std::vector<std::string>& values)
{
    MsgArgsOptionListString m;
    m.set_profile(profile);
    m.set_key(key);
    for (const std::string& v : values) {
        m.add_value(v);
    }
    return m;
}

// Sets only the paths and scan type of the nested configuration. The facade's start calls are
// expected to set nothing more (see ArgumentFieldsLeftUnset).
MsgArgsScanConfig scanStart(const std::vector<std::string>& paths, ScanType type)
{
    MsgArgsScanConfig m;
    MsgScanConfig* config = m.mutable_configuration();
    for (const std::string& p : paths) {
        config->add_scanpaths(p);
    }
    config->set_scantype(type);
    return m;
}

// The id is set even when it is 0, so pauseScan(0) still has argument bytes to compare.
MsgArgsScanId scanId(int32_t id)
{
    MsgArgsScanId m;
    m.set_scanid(id);
    return m;
}

MsgArgsTaskId taskId(int32_t id)
{
    MsgArgsTaskId m;
    m.set_taskid(id);
    return m;
}

// The timespan is set even for TIMESPAN_NONE, matching what the facade sends.
MsgArgsReportParameters reportParameters(ReportTimespan timespan)
{
    MsgArgsReportParameters m;
    m.set_timespan(timespan);
    return m;
}

// The filter is set even at 0, so quarantineFilter(0) still encodes to bytes.
MsgArgsQuarantineFilter quarantineFilter(uint32_t filter)
{
    MsgArgsQuarantineFilter m;
    m.set_filter(filter);
    return m;
}

// A two-event report: the first event has one property keyed 503316483, the second has none. Rows
// compare the facade's result with toJson of these events, so both shapes are covered.
MsgArgsReport report()
{
    MsgArgsReport m;
    NtfEvent* first = m.add_events();
    first->set_id(1);
    first->set_date(static_cast<int64_t>(kMarch2017));
    first->set_name("Detection");
    first->set_sampleid(9);
    NtfEvent_PropertyEntry* p = first->add_properties();
    p->set_key(503316483);
    p->set_value("/tmp/eicar");
    NtfEvent* second = m.add_events();
    second->set_id(2);
    second->set_date(0);
    second->set_name("Update");
    second->set_sampleid(0);
    m.mutable_range()->set_begin(0);
    return m;
}

// One quarantine entry with discard flags and size set. It serves both as the scripted items
// answer and as the source of the expected JSON.
MsgArgsQuarantineItemInfo quarantineItems()
{
    MsgArgsQuarantineItemInfo m;
    QuarantineInfo* item = m.add_items();
    item->set_filename("q-1");
    item->set_entrydate(kMarch2017);
    item->set_originalpath("/home/u/eicar.com");
    item->set_malwaretype("Virus");
    item->set_malwaresubtype("Test");
    item->set_malwareid("0x1");
    item->set_detectionid("77");
    item->set_recommendedaction("delete");
    item->set_excluded(false);
    item->mutable_discardinfo()->set_flags(1);
    item->mutable_discardinfo()->set_size(10);
    item->set_quarantineid(5);
    return m;
}

// A scheduled custom scan task. scanTaskJson is its JSON form, and the task rows rely on the two
// matching field for field.
MsgArgsSchedulerTaskConfig scanTask(int32_t id)
{
    MsgArgsSchedulerTaskConfig task;
    task.set_taskid(id);
    SchedulerTaskConfig* config = task.mutable_schedulerconfig();
    config->set_taskname("nightly");
    config->set_enabled(true);
    config->set_frequency(FREQUENCY_DAILY);
    config->set_day(0);
    config->set_timespan(static_cast<int64_t>(kMarch2017));
    SchedulerTaskOptions* options = task.mutable_taskoptions();
    options->set_tasktype(SCHEDULER_SCAN);
    MsgScanConfig* scan = options->mutable_scanoptions();
    scan->set_scanname("home");
    scan->set_scantype(SCAN_TYPE_CUSTOM);
    scan->set_pendingshutdown(false);
    scan->set_usepermanentprotection(true);
    scan->add_scanpaths("/home");
    MsgArgsOptionBool* option = scan->add_option();
    option->set_profile(ON_DEMAND);
    option->set_key("scan.archives");
    option->set_value(true);
    return task;
}

// The JSON the facade turns into scanTask's message. Frequency 0, ScanType 2, TaskType 1 and
// Profile 3 stand for FREQUENCY_DAILY, SCAN_TYPE_CUSTOM, SCHEDULER_SCAN and ON_DEMAND, as the
// addTask row expects. StartTime equals kMarch2017. Changing either side breaks the addTask and
// updateTaskConfig rows.
json scanTaskJson(bool withId)
{
    json task = json::parse(R"({
        "TaskName": "nightly", "Enabled": true, "Frequency": 0, "DayOfWeek": 0,
        "StartTime": 137076644960000000, "TaskType": 1,
        "ScanInfo": {"ScanName": "home", "ScanType": 2, "PendingShutdown": false,
                     "UsePermanentProtectionCfg": true, "ScanPaths": ["/home"],
                     "ExcludedPaths": [], "ExcludedExtensions": [],
                     "Options": [{"Profile": 3, "Key": "scan.archives", "Value": true}]}})");
    // Without TaskID the converted message has no taskid field at all, matching newTask, where
    // clear_taskid removes it.
    if (withId) {
        task["TaskID"] = 21;
    }
    return task;
}

// --- The table --------------------------------------------------------------

struct Case {
    // The facade method, optionally followed by a space and a variant tag. Only the part before
    // the space counts in the method tally.
    std::string name;
    // service and operation are what the envelope must carry, and also the keys under which the
    // fake's answer is scripted.
    std::string service;
    std::string operation;
    // What the fake replies for this row: a result message, an empty answer or an error.
    Answer answer;
    // The argument message the service receives; null: no argument bytes.
    std::shared_ptr<google::protobuf::MessageLite> args;
    // Calls the method and checks what it returns.
    std::function<void(CServiceAPI&)> call;
};

// Builds one row per facade call, pairing the scripted answer with the expected argument message
// and a call that checks the return value. Lambdas capture the messages they compare by value, so
// the rows stay usable after this function returns.
std::vector<Case> operationTable()
{
    std::vector<Case> t;
    // D shortens DEFAULT. Most scripted answers carry it whatever profile the call used.
    const ConfigurationProfile D = DEFAULT;

    // "Configuration": the returned value is the service's, not the one given.
    t.push_back({"getBool", "Configuration", "getBool", Answer::result(optionBool(ON_ACCESS, "av.enable", true)),
                 shared(optionKey(ON_ACCESS, "av.enable")),
                 [](CServiceAPI& api) { EXPECT_TRUE(api.getBool(ON_ACCESS, "av.enable")); }});
    // setBool sends true and the service answers false. The method returns false, the service's
    // value.
    t.push_back({"setBool", "Configuration", "setBool", Answer::result(optionBool(D, "fw.enable", false)),
                 shared(optionBool(D, "fw.enable", true)),
                 [](CServiceAPI& api) { EXPECT_FALSE(api.setBool(DEFAULT, "fw.enable", true)); }});
    // The largest uint64_t comes back unchanged, so the value is not narrowed to a signed type on
    // the way.
    t.push_back({"getInt", "Configuration", "getInt",
                 Answer::result(optionInt(D, "n", std::numeric_limits<uint64_t>::max())),
                 shared(optionKey(PERMANENT_PROTECTION, "n")), [](CServiceAPI& api) {
                     EXPECT_EQ(std::numeric_limits<uint64_t>::max(), api.getInt(PERMANENT_PROTECTION, "n"));
                 }});
    t.push_back({"setInt", "Configuration", "setInt", Answer::result(optionInt(D, "n", 43)),
                 shared(optionInt(D, "n", 42)), [](CServiceAPI& api) { EXPECT_EQ(43u, api.setInt(DEFAULT, "n", 42)); }});
    // Order, duplicates and a value above 2^63 all come back as the service sent them.
    t.push_back({"getListInt", "Configuration", "getListInt",
                 Answer::result(optionListInt(D, "l", {3, (uint64_t(1) << 63) + 1, 3})), shared(optionKey(ON_EXEC, "l")),
                 [](CServiceAPI& api) {
                     EXPECT_EQ((std::vector<uint64_t>{3, (uint64_t(1) << 63) + 1, 3}), api.getListInt(ON_EXEC, "l"));
                 }});
    t.push_back({"setListInt", "Configuration", "setListInt", Answer::result(optionListInt(D, "l", {9})),
                 shared(optionListInt(D, "l", {1, 2, 1})), [](CServiceAPI& api) {
                     EXPECT_EQ((std::vector<uint64_t>{9}), api.setListInt(DEFAULT, "l", {1, 2, 1}));
                 }});
    // An empty list still sends an argument, because profile and key are set.
    t.push_back({"setListInt empty", "Configuration", "setListInt", Answer::result(optionListInt(D, "l", {})),
                 shared(optionListInt(D, "l", {})),
                 [](CServiceAPI& api) { EXPECT_TRUE(api.setListInt(DEFAULT, "l", {}).empty()); }});
    t.push_back({"getString", "Configuration", "getString", Answer::result(optionString(D, "s", "text")),
                 shared(optionKey(ON_DEMAND, "s")),
                 [](CServiceAPI& api) { EXPECT_EQ("text", api.getString(ON_DEMAND, "s")); }});
    t.push_back({"setString", "Configuration", "setString", Answer::result(optionString(D, "s", "stored")),
                 shared(optionString(D, "s", "new")),
                 [](CServiceAPI& api) { EXPECT_EQ("stored", api.setString(DEFAULT, "s", "new")); }});
    // The empty string and the duplicate entry come back in place.
    t.push_back({"getListString", "Configuration", "getListString",
                 Answer::result(optionListString(D, "ls", {"a", "", "a"})), shared(optionKey(ON_PREFETCH, "ls")),
                 [](CServiceAPI& api) {
                     EXPECT_EQ((std::vector<std::string>{"a", "", "a"}), api.getListString(ON_PREFETCH, "ls"));
                 }});
    t.push_back({"setListString", "Configuration", "setListString", Answer::result(optionListString(D, "ls", {"z"})),
                 shared(optionListString(D, "ls", {"x", "y"})), [](CServiceAPI& api) {
                     EXPECT_EQ((std::vector<std::string>{"z"}), api.setListString(DEFAULT, "ls", {"x", "y"}));
                 }});
    // getTime goes through the service's getInt and converts the answer: (137076644960000000 −
    // 122192928000000000) / 10 = 1488371696000000 µs, which is kMarch2017Us.
    t.push_back({"getTime", "Configuration", "getInt", Answer::result(optionInt(D, "t", kMarch2017)),
                 shared(optionKey(D, "t")), [](CServiceAPI& api) {
                     EXPECT_EQ(kMarch2017Us, api.getTime(DEFAULT, "t").epochMicroseconds());
                 }});
    // setTime(0 µs) sends kUtcEpoch through setInt. It returns the converted answer, here March
    // 2017, not the time it was given.
    t.push_back({"setTime", "Configuration", "setInt", Answer::result(optionInt(D, "t", kMarch2017)),
                 shared(optionInt(D, "t", static_cast<uint64_t>(kUtcEpoch))), [](CServiceAPI& api) {
                     EXPECT_EQ(kMarch2017Us, api.setTime(DEFAULT, "t", Poco::Timestamp(0)).epochMicroseconds());
                 }});

    // "Logger"
    MsgArgsLogLevels levels;
    levels.set_logconfigurationstring("AV:3,FW:1");
    // nullptr: the envelope must carry no data field.
    t.push_back({"getModulesLogLevel", "Logger", "getModulesLogLevel", Answer::result(levels), nullptr,
                 [](CServiceAPI& api) { EXPECT_EQ("AV:3,FW:1", api.getModulesLogLevel()); }});

    // "Notification"
    MsgFilterList filters;
    filters.set_action(MsgFilterList::FILTER_ACTION_SET);
    filters.add_filters()->set_type("Velmo.ServiceAPI.NtfScanProgress");
    filters.add_filters()->set_type("Velmo.ServiceAPI.NtfScanStateChanged");
    // Filter types go into the message in list order under FILTER_ACTION_SET, and the call returns
    // nothing.
    t.push_back({"setNtfFilter", "Notification", "setNtfFilter", Answer::empty(), shared(filters), [](CServiceAPI& api) {
                     api.setNtfFilter({"Velmo.ServiceAPI.NtfScanProgress", "Velmo.ServiceAPI.NtfScanStateChanged"});
                 }});
    MsgFilterList noFilters;
    noFilters.set_action(MsgFilterList::FILTER_ACTION_SET);
    // An empty list still sends the action field, so there are argument bytes.
    t.push_back({"setNtfFilter empty", "Notification", "setNtfFilter", Answer::empty(), shared(noFilters),
                 [](CServiceAPI& api) { api.setNtfFilter({}); }});

    // "Scan"
    MsgArgsScanIdList scans;
    scans.add_scanidlist(5);
    scans.add_scanidlist(-1);
    scans.add_scanidlist(5);
    // Scan ids come back as a list in the answer's order, with the negative id and the duplicate
    // kept.
    t.push_back({"listScans", "Scan", "list", Answer::result(scans), nullptr,
                 [](CServiceAPI& api) { EXPECT_EQ((std::list<int32_t>{5, -1, 5}), api.listScans()); }});
    // startScan wraps its single path in a custom scan and returns the new scan id.
    t.push_back({"startScan", "Scan", "start", Answer::result(scanId(11)),
                 shared(scanStart({"/home"}, SCAN_TYPE_CUSTOM)),
                 [](CServiceAPI& api) { EXPECT_EQ(11, api.startScan("/home")); }});
    t.push_back({"startScanList", "Scan", "start", Answer::result(scanId(12)),
                 shared(scanStart({"/b", "/a", "/b"}, SCAN_TYPE_CUSTOM)),
                 [](CServiceAPI& api) { EXPECT_EQ(12, api.startScanList({"/b", "/a", "/b"})); }});
    // A full scan is the path / with SCAN_TYPE_FULL. A negative id is returned as received.
    t.push_back({"startFullScan", "Scan", "start", Answer::result(scanId(-13)), shared(scanStart({"/"}, SCAN_TYPE_FULL)),
                 [](CServiceAPI& api) { EXPECT_EQ(-13, api.startFullScan()); }});
    t.push_back({"cancelScan", "Scan", "cancel", Answer::empty(), shared(scanId(7)),
                 [](CServiceAPI& api) { api.cancelScan(7); }});
    t.push_back({"resumeScan", "Scan", "resume", Answer::empty(), shared(scanId(-7)),
                 [](CServiceAPI& api) { api.resumeScan(-7); }});
    // Id 0 is sent like any other.
    t.push_back({"pauseScan", "Scan", "pause", Answer::empty(), shared(scanId(0)),
                 [](CServiceAPI& api) { api.pauseScan(0); }});
    t.push_back({"attachScan", "Scan", "attach", Answer::empty(), shared(scanId(8)),
                 [](CServiceAPI& api) { api.attachScan(8); }});
    t.push_back({"detachScan", "Scan", "detach", Answer::empty(), shared(scanId(9)),
                 [](CServiceAPI& api) { api.detachScan(9); }});
    MsgArgsScanConfig config = scanStart({"/srv", "/opt"}, SCAN_TYPE_FULL);
    config.mutable_configuration()->set_scanname("weekly");
    config.mutable_configuration()->add_excludedextensions("iso");
    // The result is toJson of the nested configuration only, not of the whole MsgArgsScanConfig.
    t.push_back({"getScanConfig", "Scan", "config", Answer::result(config), shared(scanId(3)),
                 [config](CServiceAPI& api) { EXPECT_EQ(toJson(config.configuration()), api.getScanConfig(3)); }});

    // "Reports"
    const json events = json::array({toJson(report().events(0)), toJson(report().events(1))});
    // Each report row expects the same two-element array, and only the argument differs:
    // TIMESPAN_NONE alone, TIMESPAN_NONE with scanid 42, or WEEK from the text.
    t.push_back({"getEvents", "Reports", "getEvents", Answer::result(report()),
                 shared(reportParameters(TIMESPAN_NONE)),
                 [events](CServiceAPI& api) { EXPECT_EQ(events, api.getEvents()); }});
    MsgArgsReportParameters ofScan = reportParameters(TIMESPAN_NONE);
    ofScan.set_scanid(42);
    t.push_back({"getScanEvents", "Reports", "getEvents", Answer::result(report()), shared(ofScan),
                 [events](CServiceAPI& api) { EXPECT_EQ(events, api.getScanEvents(42)); }});
    t.push_back({"getEventsByTimespan", "Reports", "getEvents", Answer::result(report()),
                 shared(reportParameters(WEEK)),
                 [events](CServiceAPI& api) { EXPECT_EQ(events, api.getEventsByTimespan("WEEK")); }});
    // resetEvents sends no argument and returns nothing.
    t.push_back({"resetEvents", "Reports", "resetEvents", Answer::empty(), nullptr,
                 [](CServiceAPI& api) { api.resetEvents(); }});
    URLStatistics statistics;
    URLRecord* record = statistics.add_records();
    record->set_date(17);
    URLCategory* category = record->add_statistics();
    category->set_category(1);
    category->set_allowed(2);
    category->set_denied(3);
    statistics.add_records();
    statistics.mutable_range()->set_begin(0);
    MsgArgsURLStatParameters urlParameters;
    urlParameters.set_timespan(MONTH);
    // The text MONTH becomes the MONTH timespan. The result holds both records in order, including
    // the empty second one.
    t.push_back({"getUrlStatCounters", "Reports", "getUrlStatCounters", Answer::result(statistics),
                 shared(urlParameters), [statistics](CServiceAPI& api) {
                     const json result = api.getUrlStatCounters("MONTH");
                     EXPECT_EQ(json::array({toJson(statistics.records(0)), toJson(statistics.records(1))}), result);
                 }});
    MsgArgsStatCounters counters;
    counters.set_totalscanned(100);
    counters.set_totaldetected(2);
    t.push_back({"getStatCounters", "Reports", "getStatCounters", Answer::result(counters), nullptr,
                 [](CServiceAPI& api) {
                     // The counters come back as an object with fixed upper-case names, not as
                     // toJson of the message.
                     EXPECT_EQ(json({{"TOTAL_SCANNED", 100}, {"TOTAL_DETECTED", 2}}), api.getStatCounters());
                 }});
    MsgArgsEventsCount counts;
    EventsCount* count = counts.add_eventscount();
    count->set_eventtype("Detection");
    count->set_count(4);
    // DAY is sent as the DAY timespan, and the single count comes back as a one-element array.
    t.push_back({"getEventsCount", "Reports", "getEventsCount", Answer::result(counts), shared(reportParameters(DAY)),
                 [counts](CServiceAPI& api) {
                     EXPECT_EQ(json::array({toJson(counts.eventscount(0))}), api.getEventsCount("DAY"));
                 }});

    // "Quarantine"
    const json items = json::array({toJson(quarantineItems().items(0))});
    // The text QUARANTINED is sent as filter 2.
    t.push_back({"getQuarantineItems", "Quarantine", "getItems", Answer::result(quarantineItems()),
                 shared(quarantineFilter(2)),
                 [items](CServiceAPI& api) { EXPECT_EQ(items, api.getQuarantineItems("QUARANTINED")); }});
    MsgArgsQuarantineItem sized;
    sized.add_filename("q-1");
    sized.mutable_discardinfo()->set_flags(1);
    sized.mutable_discardinfo()->set_size(10);
    // A Size key in the JSON sends discard size 10 with flags 1, next to the file name.
    t.push_back({"getQuarantineItemInfo", "Quarantine", "getItemInfo", Answer::result(quarantineItems()),
                 shared(sized), [items](CServiceAPI& api) {
                     EXPECT_EQ(items, api.getQuarantineItemInfo("q-1", json::parse(R"({"Size": 10})")));
                 }});
    MsgArgsQuarantineItem byName;
    byName.add_filename("q-2");
    // A null JSON adds no discard information, so only the file name goes out.
    t.push_back({"restoreQuarantineItem", "Quarantine", "restoreItem", Answer::empty(), shared(byName),
                 [](CServiceAPI& api) { api.restoreQuarantineItem("q-2", json()); }});
    MsgArgsQuarantineItem hashed;
    hashed.mutable_discardinfo()->set_flags(6);
    hashed.mutable_discardinfo()->set_crc32(5);
    hashed.mutable_discardinfo()->set_hash("AbC");
    // An empty name adds no file name. Hash together with Crc32 gives flags 6, and the hash keeps
    // its case.
    t.push_back({"deleteQuarantineItem", "Quarantine", "deleteItem", Answer::empty(), shared(hashed),
                 [](CServiceAPI& api) {
                     api.deleteQuarantineItem("", json::parse(R"({"Hash": "AbC", "Crc32": 5})"));
                 }});
    MsgArgsQuarantineItem other;
    other.add_filename("q-3");
    // An empty object, like null, adds no discard information.
    t.push_back({"unRestoreQuarantineItem", "Quarantine", "unRestoreItem", Answer::empty(), shared(other),
                 [](CServiceAPI& api) { api.unRestoreQuarantineItem("q-3", json::object()); }});
    MsgArgsQuarantineCount quarantineCount;
    quarantineCount.set_num(0xFFFFFFFFu);
    // EXCLUDED is filter 1, and the count 0xFFFFFFFF comes back whole.
    t.push_back({"getQuarantineItemsCount", "Quarantine", "getItemsCount", Answer::result(quarantineCount),
                 shared(quarantineFilter(1)),
                 [](CServiceAPI& api) { EXPECT_EQ(0xFFFFFFFFu, api.getQuarantineItemsCount("EXCLUDED")); }});

    // "Update"
    MsgArgsUpdateNow force;
    force.set_force(true);
    // force is set in both rows, so false goes out as a present field rather than being left off.
    t.push_back({"updateNow", "Update", "updateNow", Answer::empty(), shared(force),
                 [](CServiceAPI& api) { api.updateNow(true); }});
    MsgArgsUpdateNow noForce;
    noForce.set_force(false);
    t.push_back({"updateNow false", "Update", "updateNow", Answer::empty(), shared(noForce),
                 [](CServiceAPI& api) { api.updateNow(false); }});
    MsgArgsSignatureFilesInfo files;
    MsgArgsSignatureFilesInfo_SignatureInfoEntry* file = files.add_infos();
    file->set_filename("daily.sig");
    file->set_fileid(255);
    file->set_filedate(static_cast<int64_t>(kMarch2017));
    file->set_filehash("abc");
    file->set_isfull(false);
    file->set_updated(true);
    // The current files come back as an array with toJson of each entry.
    t.push_back({"getCurrentFilesInfo", "Update", "currentFilesInfo", Answer::result(files), nullptr,
                 [files](CServiceAPI& api) {
                     EXPECT_EQ(json::array({toJson(files.infos(0))}), api.getCurrentFilesInfo());
                 }});
    MsgArgsSignatureFilesInfo update;
    MsgArgsSignatureFilesInfo_SignatureInfoEntry* full = update.add_infos();
    full->set_filepath("/opt/sig/full.sig");
    full->set_fileid(1);
    full->set_filedate(static_cast<int64_t>(kMarch2017));
    full->set_filehash("abcdef");
    full->set_isfull(true);
    MsgArgsSignatureFilesInfo_SignatureInfoEntry* patch = update.add_infos();
    patch->set_filepath("/opt/sig/patch.sig");
    patch->set_fileid(2);
    patch->set_filedate(0);
    patch->set_filehash("00");
    // Each JSON entry becomes one info, and filedatetime fills filedate. The hash is sent in lower
    // case (ABCDEF becomes abcdef). A null isfull leaves isfull unset, as on the expected patch
    // entry.
    t.push_back({"updateSigFiles", "Update", "updateSigFiles", Answer::empty(), shared(update), [](CServiceAPI& api) {
                     api.updateSigFiles(json::parse(R"([
                         {"filepath": "/opt/sig/full.sig", "fileid": 1, "filedatetime": 137076644960000000,
                          "filehash": "ABCDEF", "isfull": true},
                         {"filepath": "/opt/sig/patch.sig", "fileid": 2, "filedatetime": 0,
                          "filehash": "00", "isfull": null}])"));
                 }});

    // "Cache"
    MsgArgsTrvProxyContent cache;
    cache.set_sequencenumber(1);
    MsgArgsTrvProxyContent_Metadata* entry = cache.add_items();
    entry->set_type(1);
    entry->set_volumeid(2);
    entry->set_mtime(3);
    entry->set_fsize(4);
    entry->set_filename("obj");
    entry->set_ttl(5);
    entry->set_creationtime(6);
    entry->set_updatetime(7);
    entry->set_hasttl(true);
    entry->set_incomplete(false);
    entry->set_signaturetime(8);
    MsgArgsTrvProxyContent_DetectionInfo* detection = entry->mutable_detinfo();
    detection->set_code(1);
    detection->set_category(2);
    detection->set_detectiontype(3);
    detection->set_recomendedaction(4);
    detection->set_malwareid(5);
    detection->set_miravoanalyzed(false);
    detection->set_isstored(true);
    // Every field of the cache entry and its detection info is set, so toJson must carry all of
    // them into the result array.
    t.push_back({"dumpCache", "Cache", "dumpCache", Answer::result(cache), nullptr, [cache](CServiceAPI& api) {
                     EXPECT_EQ(json::array({toJson(cache.items(0))}), api.dumpCache());
                 }});
    MsgArgsCacheSize cacheSize;
    cacheSize.set_value(uint64_t(1) << 40);
    // 2^40 shows the size is returned as a 64-bit value.
    t.push_back({"clearCache", "Cache", "clearCache", Answer::result(cacheSize), nullptr,
                 [](CServiceAPI& api) { EXPECT_EQ(uint64_t(1) << 40, api.clearCache()); }});

    // "Diagnostic"
    MsgArgsPIDsList pids;
    pids.add_pidslist(1);
    pids.add_pidslist(0xFFFFFFFFu);
    // 0xFFFFFFFF comes back as 4294967295 in the int64 list, not as −1.
    t.push_back({"getPIDsList", "Diagnostic", "getPIDsList", Answer::result(pids), nullptr,
                 [](CServiceAPI& api) { EXPECT_EQ((std::list<int64_t>{1, 4294967295LL}), api.getPIDsList()); }});
    MsgArgDiagnosticInfo offline;
    offline.set_networkstatus(OFFLINE);
    // The network status is returned as the enum value itself.
    t.push_back({"getConnectionStatus", "Diagnostic", "getConnectionStatus", Answer::result(offline), nullptr,
                 [](CServiceAPI& api) { EXPECT_EQ(OFFLINE, api.getConnectionStatus()); }});
    MsgArgsModuleStatus modules;
    ModuleStatusInfo* module = modules.add_items();
    module->set_state(false);
    module->set_modulename("engine");
    module->set_errormsg("down");
    module->set_statuscode(3);
    t.push_back({"getModuleStatus", "Diagnostic", "getModuleStatus", Answer::result(modules), nullptr,
                 [modules](CServiceAPI& api) {
                     EXPECT_EQ(json::array({toJson(modules.items(0))}), api.getModuleStatus());
                 }});
    // forceShutdown sends no argument and expects an empty answer.
    t.push_back({"forceShutdown", "Diagnostic", "forceShutdown", Answer::empty(), nullptr,
                 [](CServiceAPI& api) { api.forceShutdown(); }});

    // "Scheduler"
    MsgArgsSchedulerTaskConfig newTask = scanTask(0);
    // addTask's message has no taskid, because scanTaskJson(false) has no TaskID key.
    newTask.clear_taskid();
    t.push_back({"addTask", "Scheduler", "addTask", Answer::result(taskId(21)), shared(newTask),
                 [](CServiceAPI& api) { EXPECT_EQ(21, api.addTask(scanTaskJson(false))); }});
    t.push_back({"deleteTask", "Scheduler", "deleteTask", Answer::empty(), shared(taskId(21)),
                 [](CServiceAPI& api) { api.deleteTask(21); }});
    MsgArgsTaskIdList tasks;
    tasks.add_taskid(3);
    tasks.add_taskid(-1);
    tasks.add_taskid(2);
    // Ids keep their order and sign. Each JSON number must be a signed integer, so -1 is not
    // stored as an unsigned value.
    t.push_back({"listTasks", "Scheduler", "listTasks", Answer::result(tasks), nullptr, [](CServiceAPI& api) {
                     const json ids = api.listTasks();
                     EXPECT_EQ(json::array({3, -1, 2}), ids);
                     for (const json& id : ids) {
                         EXPECT_TRUE(id.is_number_integer() && !id.is_number_unsigned());
                     }
                 }});
    // getTaskConfig returns toJson of the whole task message, with its id 3.
    t.push_back({"getTaskConfig", "Scheduler", "taskConfig", Answer::result(scanTask(3)), shared(taskId(3)),
                 [](CServiceAPI& api) { EXPECT_EQ(toJson(scanTask(3)), api.getTaskConfig(3)); }});
    // updateTaskConfig converts scanTaskJson(true) into scanTask(21), TaskID included.
    t.push_back({"updateTaskConfig", "Scheduler", "updateTaskConfig", Answer::empty(), shared(scanTask(21)),
                 [](CServiceAPI& api) { api.updateTaskConfig(scanTaskJson(true)); }});
    t.push_back({"forceStartTask", "Scheduler", "forceStartTask", Answer::empty(), shared(taskId(4)),
                 [](CServiceAPI& api) { api.forceStartTask(4); }});

    // "SystemInfo"
    MsgArgsMuid muid;
    muid.set_muid("muid-123");
    t.push_back({"getMUID", "SystemInfo", "getMUID", Answer::result(muid), nullptr,
                 [](CServiceAPI& api) { EXPECT_EQ("muid-123", api.getMUID()); }});

    // "Trevix"
    MsgArgMalwarenameRequest names;
    // Detection ids go out in the given order, with a duplicate and a value with the top bit set.
    // The answer has fewer items than the request, and only those come back.
    names.add_detectionid(7);
    names.add_detectionid(0x80000000u);
    names.add_detectionid(7);
    MalwareInfo malware;
    MalwareInfo_MalwareNameInfo* name = malware.add_items();
    name->set_detectionid(7);
    name->set_malwarename("EICAR");
    t.push_back({"getMalwareName", "Trevix", "getMalwareName", Answer::result(malware), shared(names),
                 [malware](CServiceAPI& api) {
                     EXPECT_EQ(json::array({toJson(malware.items(0))}), api.getMalwareName({7, 0x80000000u, 7}));
                 }});
    return t;
}

// Envelopes the fake received (probes and keep-alives left out).
std::vector<ReceivedMessage> envelopes(vesk_test::FakeAgentService& fake)
{
    // Keeps only messages that carry a client envelope, so the counts below are counts of real
    // calls.
    std::vector<ReceivedMessage> calls;
    for (const ReceivedMessage& m : fake.received()) {
        if (m.hasEnvelope) {
            calls.push_back(m);
        }
    }
    return calls;
}

// Runs f and returns an empty string if nothing escapes; otherwise it returns a line naming what
// was thrown. CException is caught first and reported with its message and context. Comparing with
// "" in EXPECT_EQ puts that line in the failure output.
template <typename F>
std::string nothingThrown(F&& f)
{
    try {
        f();
    } catch (const CException& e) {
        return "CException: " + e.message + " (" + e.context + ")";
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    } catch (const char* text) {
        // A thrown string literal is caught here as const char*.
        // BadJsonFailsBeforeTheRequestIsSent compares this "text: " form.
        return std::string("text: ") + text;
    } catch (...) {
        return "unknown exception";
    }
    return "";
}

}  // namespace

// Runs every row on one session. Before each call the received list is cleared and the row's
// answer scripted, so exactly one envelope must be present afterwards.
TEST(Facade, EveryOperationSendsItsArgumentsAndReturnsItsResult)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    const std::vector<Case> table = operationTable();
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        session.fake().clearReceived();
        session.fake().script(c.service, c.operation, c.answer);
        EXPECT_EQ("", nothingThrown([&] { c.call(session.api()); }));
        const std::vector<ReceivedMessage> calls = envelopes(session.fake());
        EXPECT_EQ(1u, calls.size());
        // A wrong count skips the checks that index calls[0].
        if (calls.size() != 1u) {
            continue;
        }
        const ServiceAPIClientMsg& envelope = calls[0].envelope;
        EXPECT_EQ(c.service, envelope.service());
        EXPECT_EQ(c.operation, envelope.operation());
        // No expected args means the envelope must have no data field. If it has one, its bytes
        // are printed in hex.
        if (c.args == nullptr) {
            EXPECT_FALSE(envelope.has_data()) << vesk_test::hexBytes(envelope.data());
        } else {
            EXPECT_TRUE(envelope.has_data());
            // With no data there is nothing to compare, so the row ends here.
            if (!envelope.has_data()) {
                continue;
            }
            EXPECT_TRUE(sameMessage(*c.args, envelope.data()));
        }
    }
    // Every method of the facade is in the table: 56 methods less the two
    // that make two calls, which have tests of their own below.
    std::set<std::string> methods;
    for (const Case& c : table) {
        // Names such as "setListInt empty" are cut at the space, so each method counts once.
        methods.insert(c.name.substr(0, c.name.find(' ')));
    }
    EXPECT_EQ(54u, methods.size());
    EXPECT_EQ(0u, methods.count("setModulesLogLevel") + methods.count("startCriticalScan"));
}

// Checks what the byte comparison in the table cannot show. The has_ checks tell fields left unset
// from fields set to their default value.
TEST(Facade, ArgumentFieldsLeftUnset)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    vesk_test::FakeAgentService& fake = session.fake();
    fake.script("Scan", "start", Answer::result(scanId(1)));
    fake.script("Reports", "getUrlStatCounters", Answer::result([] {
                    URLStatistics s;
                    s.mutable_range()->set_begin(0);
                    return s;
                }()));
    fake.script("Reports", "getEvents", Answer::result(report()));

    session.api().startFullScan();
    ReceivedMessage call;
    ASSERT_TRUE(session.onlyCall("Scan", "start", &call));
    MsgArgsScanConfig start;
    // The argument bytes must parse as the scan start message.
    ASSERT_TRUE(start.ParseFromString(call.envelope.data()));
    // A start sets no scan id, only the nested configuration.
    EXPECT_FALSE(start.has_scanid());
    const MsgScanConfig& config = start.configuration();
    ASSERT_EQ(1, config.scanpaths_size());
    EXPECT_EQ("/", config.scanpaths(0));
    EXPECT_TRUE(config.has_scantype());
    EXPECT_EQ(SCAN_TYPE_FULL, config.scantype());
    EXPECT_EQ(0, config.excludedpaths_size());
    EXPECT_EQ(0, config.excludedextensions_size());
    EXPECT_EQ(0, config.option_size());
    EXPECT_FALSE(config.has_scanname());
    EXPECT_FALSE(config.has_pendingshutdown());
    EXPECT_FALSE(config.has_usepermanentprotection());
    EXPECT_TRUE(config.usepermanentprotection());  // the schema default

    session.api().getUrlStatCounters("WEEK");
    ASSERT_TRUE(session.onlyCall("Reports", "getUrlStatCounters", &call));
    MsgArgsURLStatParameters url;
    ASSERT_TRUE(url.ParseFromString(call.envelope.data()));
    EXPECT_EQ(WEEK, url.timespan());
    EXPECT_FALSE(url.has_agregation());
    // Left unset, agregation still reads AGREGATE_BY_TOTAL, so only has_agregation tells it apart
    // from an explicit default.
    EXPECT_EQ(MsgArgsURLStatParameters::AGREGATE_BY_TOTAL, url.agregation());
    EXPECT_FALSE(url.has_range());

    session.api().getScanEvents(-3);
    ASSERT_TRUE(session.onlyCall("Reports", "getEvents", &call));
    MsgArgsReportParameters parameters;
    ASSERT_TRUE(parameters.ParseFromString(call.envelope.data()));
    // The timespan is set explicitly even at TIMESPAN_NONE, next to the scan id.
    EXPECT_TRUE(parameters.has_timespan());
    EXPECT_EQ(TIMESPAN_NONE, parameters.timespan());
    EXPECT_EQ(-3, parameters.scanid());
    EXPECT_EQ(0, parameters.eventstypes_size());
    EXPECT_FALSE(parameters.has_limit());
    EXPECT_FALSE(parameters.has_range());
}

// Every Configuration method, on an error answer, prints one ERROR line to stdout. It then throws
// a CApiException carrying the service's message and the Service.operation context.
TEST(Facade, ConfigurationErrorLineThenTheSameException)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    CServiceAPI& api = session.api();
    struct ErrorCase {
        const char* operation;
        std::function<void()> call;
        const char* line;
    };
    // Getters print the profile name and the key. Setters print ", ..." in place of the value, so
    // setString's "secret" never appears.
    const ErrorCase cases[] = {
        {"getBool", [&] { api.getBool(DEFAULT, "product.managed"); },
         "ERROR calling Configuration.getBool('DEFAULT','product.managed')"},
        {"setBool", [&] { api.setBool(ON_EXEC, "a.b", true); }, "ERROR calling Configuration.setBool('ON_EXEC','a.b', ...)"},
        {"getInt", [&] { api.getInt(ON_ACCESS, "c"); }, "ERROR calling Configuration.getInt('ON_ACCESS','c')"},
        {"setInt", [&] { api.setInt(DEFAULT, "update.last", 77); },
         "ERROR calling Configuration.setInt('DEFAULT','update.last', ...)"},
        {"getListInt", [&] { api.getListInt(ON_DEMAND, "d"); }, "ERROR calling Configuration.getListInt('ON_DEMAND','d')"},
        {"setListInt", [&] { api.setListInt(PERMANENT_PROTECTION, "e", {1}); },
         "ERROR calling Configuration.setListInt('PERMANENT_PROTECTION','e', ...)"},
        {"getString", [&] { api.getString(ON_PREFETCH, "f"); },
         "ERROR calling Configuration.getString('ON_PREFETCH','f')"},
        {"setString", [&] { api.setString(DEFAULT, "g", "secret"); },
         "ERROR calling Configuration.setString('DEFAULT','g', ...)"},
        {"getListString", [&] { api.getListString(DEFAULT, "h"); },
         "ERROR calling Configuration.getListString('DEFAULT','h')"},
        {"setListString", [&] { api.setListString(DEFAULT, "i", {"x"}); },
         "ERROR calling Configuration.setListString('DEFAULT','i', ...)"},
        // getTime and setTime fail through getInt and setInt.
        {"getInt", [&] { api.getTime(DEFAULT, "t"); }, "ERROR calling Configuration.getInt('DEFAULT','t')"},
        {"setInt", [&] { api.setTime(ON_EXEC, "t", Poco::Timestamp(5)); },
         "ERROR calling Configuration.setInt('ON_EXEC','t', ...)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.line);
        session.fake().script("Configuration", c.operation, Answer::error(std::string("refused: ") + c.operation));
        // A new capture for each case, so out.text() holds only this call's line.
        CoutCapture out;
        bool caught = false;
        try {
            c.call();
        } catch (const CApiException& e) {
            caught = true;
            EXPECT_EQ(std::string("refused: ") + c.operation, e.message);
            EXPECT_EQ(std::string("Configuration.") + c.operation, e.context);
        } catch (...) {
            // Any other exception type fails the case, and caught stays false.
            ADD_FAILURE() << "not the CApiException of the call";
        }
        EXPECT_TRUE(caught);
        EXPECT_EQ(std::string(c.line) + "\n", out.text());
    }

    // A result that fails to parse is the call's error too; the line comes
    // first as well.
    session.fake().script("Configuration", "getBool", Answer::resultBytes(std::string("\xff\xff", 2)));
    CoutCapture out;
    try {
        api.getBool(DEFAULT, "x");
        ADD_FAILURE() << "no exception";
    } catch (const CApiException& e) {
        EXPECT_EQ("Failed to parse server response", e.message);
        EXPECT_EQ("Configuration.getBool", e.context);
    }
    // The parse failure prints the same ERROR line, before the exception propagates.
    EXPECT_EQ("ERROR calling Configuration.getBool('DEFAULT','x')\n", out.text());
}

// Errors from Reports and Scan still throw CApiException with a Service.operation context, but
// print nothing to stdout.
TEST(Facade, OtherServicesPrintNoErrorLine)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    session.fake().script("Reports", "getEvents", Answer::error("no reports"));
    session.fake().script("Scan", "start", Answer::error("busy"));
    CoutCapture out;
    try {
        session.api().getEvents();
        ADD_FAILURE() << "no exception";
    } catch (const CApiException& e) {
        EXPECT_EQ("no reports", e.message);
        EXPECT_EQ("Reports.getEvents", e.context);
    }
    try {
        session.api().startScan("/");
        ADD_FAILURE() << "no exception";
    } catch (const CApiException& e) {
        EXPECT_EQ("busy", e.message);
        EXPECT_EQ("Scan.start", e.context);
    }
    EXPECT_EQ("", out.text());
}

// Only the exact texts DAY, WEEK and MONTH map to a timespan. Other case, padding, plurals, other
// words and the empty text all give TIMESPAN_NONE. All three text-taking methods must send the
// same mapping.
TEST(Facade, ReportTimespanTexts)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    MsgArgsEventsCount noCounts;
    URLStatistics noStatistics;
    noStatistics.mutable_range()->set_begin(0);
    session.fake().script("Reports", "getEvents", Answer::result(report()));
    session.fake().script("Reports", "getEventsCount", Answer::result(noCounts));
    session.fake().script("Reports", "getUrlStatCounters", Answer::result(noStatistics));
    const struct {
        const char* text;
        ReportTimespan timespan;
    } cases[] = {{"DAY", DAY},           {"WEEK", WEEK},          {"MONTH", MONTH},         {"day", TIMESPAN_NONE},
                 {"Day", TIMESPAN_NONE}, {"", TIMESPAN_NONE},     {"DAYS", TIMESPAN_NONE},  {" DAY", TIMESPAN_NONE},
                 {"YEAR", TIMESPAN_NONE}, {"month", TIMESPAN_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // reportTimespan returns an int, so the enum is cast for the comparison.
        EXPECT_EQ(static_cast<int>(c.timespan), CServiceAPI::reportTimespan(c.text));
        ReceivedMessage call;

        session.fake().clearReceived();
        // report() has two events, so a successful call returns two.
        EXPECT_EQ(2u, session.api().getEventsByTimespan(c.text).size());
        const ::testing::AssertionResult events = session.onlyCall("Reports", "getEvents", &call);
        EXPECT_TRUE(events);
        // Without the call there is no data to compare, so the loop moves on to the next text.
        if (!events) {
            continue;
        }
        EXPECT_TRUE(sameMessage(reportParameters(c.timespan), call.envelope.data()));

        session.fake().clearReceived();
        EXPECT_EQ(json::array(), session.api().getEventsCount(c.text));
        const ::testing::AssertionResult counts = session.onlyCall("Reports", "getEventsCount", &call);
        EXPECT_TRUE(counts);
        if (!counts) {
            continue;
        }
        EXPECT_TRUE(sameMessage(reportParameters(c.timespan), call.envelope.data()));

        session.fake().clearReceived();
        EXPECT_EQ(json::array(), session.api().getUrlStatCounters(c.text));
        const ::testing::AssertionResult counters = session.onlyCall("Reports", "getUrlStatCounters", &call);
        EXPECT_TRUE(counters);
        if (!counters) {
            continue;
        }
        // The URL parameters carry only the timespan. Agregation and range stay unset.
        MsgArgsURLStatParameters url;
        url.set_timespan(c.timespan);
        EXPECT_TRUE(sameMessage(url, call.envelope.data()));
    }
}

// Only EXCLUDED (1) and QUARANTINED (2) map to a filter. Lower case, a trailing space and any
// other text send filter 0, which is still set on the message.
TEST(Facade, QuarantineFilterTexts)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    MsgArgsQuarantineItemInfo none;
    MsgArgsQuarantineCount three;
    three.set_num(3);
    session.fake().script("Quarantine", "getItems", Answer::result(none));
    session.fake().script("Quarantine", "getItemsCount", Answer::result(three));
    const struct {
        const char* text;
        uint32_t filter;
    } cases[] = {{"EXCLUDED", 1},    {"QUARANTINED", 2},  {"", 0},           {"quarantined", 0},
                 {"excluded", 0},    {"QUARANTINED ", 0}, {"RESTORED", 0},   {"ALL", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        ReceivedMessage call;
        session.fake().clearReceived();
        const json items = session.api().getQuarantineItems(c.text);
        // An answer with no items gives an empty array, not null.
        EXPECT_TRUE(items.is_array());
        EXPECT_TRUE(items.empty());
        const ::testing::AssertionResult itemsCall = session.onlyCall("Quarantine", "getItems", &call);
        EXPECT_TRUE(itemsCall);
        if (!itemsCall) {
            continue;
        }
        EXPECT_TRUE(sameMessage(quarantineFilter(c.filter), call.envelope.data()));

        session.fake().clearReceived();
        EXPECT_EQ(3u, session.api().getQuarantineItemsCount(c.text));
        const ::testing::AssertionResult countCall = session.onlyCall("Quarantine", "getItemsCount", &call);
        EXPECT_TRUE(countCall);
        if (!countCall) {
            continue;
        }
        EXPECT_TRUE(sameMessage(quarantineFilter(c.filter), call.envelope.data()));
    }
}

// The table's empty-list row again, checked field by field: the action is present and there are no
// filters.
TEST(Facade, SetNtfFilterWithAnEmptyList)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    session.fake().script("Notification", "setNtfFilter", Answer::empty());
    session.api().setNtfFilter(std::list<std::string>());
    ReceivedMessage call;
    ASSERT_TRUE(session.onlyCall("Notification", "setNtfFilter", &call));
    MsgFilterList filters;
    ASSERT_TRUE(filters.ParseFromString(call.envelope.data()));
    EXPECT_TRUE(filters.has_action());
    EXPECT_EQ(MsgFilterList::FILTER_ACTION_SET, filters.action());
    EXPECT_EQ(0, filters.filters_size());
}

TEST(Facade, ListTasksWithNoIdsGivesAnEmptyArray)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    // A result without ids, and an answer without result bytes at all.
    session.fake().scriptOnce("Scheduler", "listTasks", Answer::result(MsgArgsTaskIdList()));
    session.fake().scriptOnce("Scheduler", "listTasks", Answer::empty());
    // The two queued answers are used one per call, first the empty result and then the answer
    // with no result bytes.
    for (int i = 0; i < 2; ++i) {
        const json ids = session.api().listTasks();
        EXPECT_TRUE(ids.is_array());
        EXPECT_TRUE(ids.empty());
        // The dump is [], so neither answer gives null.
        EXPECT_EQ("[]", ids.dump());
    }
    EXPECT_EQ(2u, session.fake().calls("Scheduler", "listTasks").size());
}

// startCriticalScan reads the DEFAULT critical areas list through getListString. It starts a
// SCAN_TYPE_CRITICAL scan of those paths and returns the scan id Scan.start answers.
TEST(Facade, StartCriticalScanReadsTheAreasBetweenCreatingAndSendingItsStart)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    session.fake().script("Configuration", "getListString",
                          Answer::result(optionListString(DEFAULT, "protection.av.critical.areas.list",
                                                          {"/boot", "/etc", "/boot"})));
    session.fake().script("Scan", "start", Answer::result(scanId(31)));
    EXPECT_EQ(31, session.api().startCriticalScan());

    // The two envelopes, in the order the fake received them.
    const std::vector<ReceivedMessage> calls = envelopes(session.fake());
    ASSERT_EQ(2u, calls.size());
    // The option is read first, by a call of its own...
    EXPECT_TRUE(calls[0].isCall("Configuration", "getListString"));
    EXPECT_TRUE(sameMessage(optionKey(DEFAULT, "protection.av.critical.areas.list"), calls[0].envelope.data()));
    // ...but the start request was created first: it has the lower id.
    EXPECT_TRUE(calls[1].isCall("Scan", "start"));
    EXPECT_LT(calls[1].envelope.id(), calls[0].envelope.id());
    // The paths go out exactly as read, with order and the duplicate /boot kept.
    EXPECT_TRUE(sameMessage(scanStart({"/boot", "/etc", "/boot"}, SCAN_TYPE_CRITICAL), calls[1].envelope.data()));
}

TEST(Facade, StartCriticalScanWithoutAreasSendsNoPath)
{
    // No critical areas: the start argument has only ScanType set, which
    // still encodes, so the call goes out without a scan path.
    FacadeSession session;
    ASSERT_TRUE(session.start());
    session.fake().script("Scan", "start", Answer::result(scanId(32)));
    EXPECT_EQ(32, session.api().startCriticalScan());  // the fake's default: an empty list
    ReceivedMessage call;
    ASSERT_TRUE(session.onlyCall("Scan", "start", &call));
    // scanStart({}, ...) sets only the scan type.
    EXPECT_TRUE(sameMessage(scanStart({}, SCAN_TYPE_CRITICAL), call.envelope.data()));
}

// setModulesLogLevel sends the new levels, then reads them back with getModulesLogLevel. It
// returns the value read back, which can differ from what was sent.
TEST(Facade, SetModulesLogLevelReadsTheLevelsBack)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    MsgArgsLogLevels after;
    after.set_logconfigurationstring("AV:4,FW:2,UPD:0");
    session.fake().script("Logger", "setModulesLogLevel", Answer::empty());
    session.fake().script("Logger", "getModulesLogLevel", Answer::result(after));
    EXPECT_EQ("AV:4,FW:2,UPD:0", session.api().setModulesLogLevel("AV:4,FW:2"));

    const std::vector<ReceivedMessage> calls = envelopes(session.fake());
    ASSERT_EQ(2u, calls.size());
    EXPECT_TRUE(calls[0].isCall("Logger", "setModulesLogLevel"));
    MsgArgsLogLevels sent;
    sent.set_logconfigurationstring("AV:4,FW:2");
    EXPECT_TRUE(sameMessage(sent, calls[0].envelope.data()));
    EXPECT_TRUE(calls[1].isCall("Logger", "getModulesLogLevel"));
    // The read-back call carries no argument.
    EXPECT_FALSE(calls[1].envelope.has_data());

    // A refused change reads nothing back.
    session.fake().clearReceived();
    session.fake().script("Logger", "setModulesLogLevel", Answer::error("bad level"));
    try {
        session.api().setModulesLogLevel("AV:9");
        ADD_FAILURE() << "no exception";
    } catch (const CApiException& e) {
        EXPECT_EQ("bad level", e.message);
        EXPECT_EQ("Logger.setModulesLogLevel", e.context);
    }
    // After the error, no getModulesLogLevel call reached the fake.
    EXPECT_TRUE(session.fake().calls("Logger", "getModulesLogLevel").empty());
}

// setTime turns Poco microseconds since 1970 into 100-nanosecond units since 1582 as µs × 10 +
// kUtcEpoch, and getTime reverses it. One microsecond gives kUtcEpoch + 10. One second before 1970
// gives kUtcEpoch − 10000000.
TEST(Facade, TimeValuesAreUtcHundredsOfNanosecondsSince1582)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    CServiceAPI& api = session.api();
    const struct {
        Poco::Timestamp::TimeVal microseconds;  // since 1970-01-01 UTC
        // The same instant as sent through setInt.
        uint64_t utc;
    } cases[] = {
        {0, static_cast<uint64_t>(kUtcEpoch)},
        {1, static_cast<uint64_t>(kUtcEpoch) + 10},
        {kMarch2017Us, kMarch2017},
        {-1000000, static_cast<uint64_t>(kUtcEpoch) - 10000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microseconds);
        // The fake's standing answer echoes the argument of a set.
        session.fake().clearReceived();
        EXPECT_EQ(c.microseconds, api.setTime(DEFAULT, "k", Poco::Timestamp(c.microseconds)).epochMicroseconds());
        ReceivedMessage call;
        const ::testing::AssertionResult setCall = session.onlyCall("Configuration", "setInt", &call);
        EXPECT_TRUE(setCall);
        if (!setCall) {
            continue;
        }
        // The setInt argument holds kUtcEpoch + 10 × microseconds.
        EXPECT_TRUE(sameMessage(optionInt(DEFAULT, "k", c.utc), call.envelope.data()));

        // A one-time answer with that value must read back to the starting microseconds.
        session.fake().scriptOnce("Configuration", "getInt", Answer::result(optionInt(DEFAULT, "k", c.utc)));
        EXPECT_EQ(c.microseconds, api.getTime(DEFAULT, "k").epochMicroseconds());
    }
    // Values that are no multiple of 10, read as signed and divided with
    // truncation toward zero.
    const struct {
        uint64_t utc;
        Poco::Timestamp::TimeVal microseconds;
    } back[] = {
        {static_cast<uint64_t>(kUtcEpoch) + 19, 1},
        {static_cast<uint64_t>(kUtcEpoch) - 19, -1},
        {0, -kUtcEpoch / 10},
        {std::numeric_limits<uint64_t>::max(), (-1 - kUtcEpoch) / 10},
    };
    // Traced: kUtcEpoch + 19 gives 19 / 10 = 1. kUtcEpoch − 19 gives −19 / 10 = −1, not −2. 0
    // gives −kUtcEpoch / 10. The largest uint64_t read as signed is −1, giving (−1 − kUtcEpoch) /
    // 10.
    for (const auto& b : back) {
        SCOPED_TRACE(b.utc);
        session.fake().scriptOnce("Configuration", "getInt", Answer::result(optionInt(DEFAULT, "k", b.utc)));
        EXPECT_EQ(b.microseconds, api.getTime(DEFAULT, "k").epochMicroseconds());
        session.fake().scriptOnce("Configuration", "setInt", Answer::result(optionInt(DEFAULT, "k", b.utc)));
        // setTime returns its converted answer, not its argument, so the same division applies.
        EXPECT_EQ(b.microseconds, api.setTime(DEFAULT, "k", Poco::Timestamp(0)).epochMicroseconds());
    }
}

TEST(Facade, ArgumentsThatEncodeToNoBytesAreNotSent)
{
    // An argument message with no field set encodes to zero bytes, which
    // the client refuses to post: the call fails with
    // "Can't perform the request" and nothing reaches the service.
    FacadeSession session;
    ASSERT_TRUE(session.start());
    session.fake().script("Quarantine", "getItemInfo", Answer::result(quarantineItems()));
    session.fake().script("Update", "updateSigFiles", Answer::empty());
    session.fake().script("Trevix", "getMalwareName", Answer::result(MalwareInfo()));
    const struct {
        const char* context;
        std::function<void(CServiceAPI&)> call;
    } cases[] = {
        {"Quarantine.getItemInfo", [](CServiceAPI& api) { api.getQuarantineItemInfo("", json()); }},
        {"Quarantine.getItemInfo", [](CServiceAPI& api) { api.getQuarantineItemInfo("", json::object()); }},
        {"Update.updateSigFiles", [](CServiceAPI& api) { api.updateSigFiles(json::array()); }},
        {"Trevix.getMalwareName", [](CServiceAPI& api) { api.getMalwareName({}); }},
    };
    // Each case must throw without sending, and the check after the loop shows no envelope was
    // posted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        try {
            c.call(session.api());
            ADD_FAILURE() << "no exception";
        } catch (const CApiException& e) {
            EXPECT_EQ("Can't perform the request", e.message);
            EXPECT_EQ(c.context, e.context);
        }
    }
    // None of the four calls reached the fake.
    EXPECT_TRUE(envelopes(session.fake()).empty());
}

// Failures converting the JSON arguments surface as the converter's own exceptions, not as
// CApiException, and stop the call before any envelope is sent.
TEST(Facade, BadJsonFailsBeforeTheRequestIsSent)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    CServiceAPI& api = session.api();
    session.fake().script("Scheduler", "addTask", Answer::result(taskId(1)));
    session.fake().script("Scheduler", "updateTaskConfig", Answer::empty());
    session.fake().script("Update", "updateSigFiles", Answer::empty());
    session.fake().script("Quarantine", "getItemInfo", Answer::result(quarantineItems()));

    json badFrequency = scanTaskJson(false);
    badFrequency["Frequency"] = 17;
    // 17 is no SchedulerTaskFrequency value, so the converter throws a std::exception naming the
    // key.
    EXPECT_EQ("exception: invalid value 17 for \"Frequency\": not a SchedulerTaskFrequency number",
              nothingThrown([&] { api.addTask(badFrequency); }));
    json notification = scanTaskJson(true);
    notification["TaskType"] = 0;
    // Task type 0 is thrown as the plain text NOT IMPLEMENTED.
    EXPECT_EQ("text: NOT IMPLEMENTED", nothingThrown([&] { api.updateTaskConfig(notification); }));
    json noName = scanTaskJson(true);
    noName.erase("TaskName");
    // A missing TaskName fails in nlohmann's at() with out_of_range 403.
    EXPECT_EQ("exception: [json.exception.out_of_range.403] key 'TaskName' not found",
              nothingThrown([&] { api.updateTaskConfig(noName); }));
    // A string fileid fails nlohmann's number conversion with type_error 302.
    EXPECT_EQ("exception: [json.exception.type_error.302] type must be number, but is string",
              nothingThrown([&] { api.updateSigFiles(json::parse(R"([{"fileid": "12"}])")); }));
    // A discard JSON that is a string rather than an object fails nlohmann's value() with
    // type_error 306.
    EXPECT_EQ("exception: [json.exception.type_error.306] cannot use value() with string",
              nothingThrown([&] { api.getQuarantineItemInfo("q", json("abc")); }));
    EXPECT_TRUE(envelopes(session.fake()).empty());

    // A task of type 0 from the service cannot be converted either.
    MsgArgsSchedulerTaskConfig task = scanTask(5);
    // Converting the reply in getTaskConfig throws the same NOT IMPLEMENTED text for a
    // SCHEDULER_NTF task.
    task.mutable_taskoptions()->set_tasktype(SCHEDULER_NTF);
    session.fake().script("Scheduler", "taskConfig", Answer::result(task));
    EXPECT_EQ("text: NOT IMPLEMENTED", nothingThrown([&] { api.getTaskConfig(5); }));
}
