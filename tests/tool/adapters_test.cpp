// Result converters and message/JSON adapters.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FacadeTestSupport.h"
#include "DisplayTransforms.h"
#include "JsonAdapters.h"
#include "ResultConverters.h"

using nlohmann::json;
using namespace Velmo::ServiceAPI;

namespace {

// The JSON kinds that expectRecord checks besides the value. SIGNED and UNSIGNED are kept apart
// because the JSON library compares 5 and 5u as equal, so value equality alone cannot tell which
// integer storage an adapter chose.
enum Kind { NUL, OBJECT, ARRAY, STRING, BOOL, SIGNED, UNSIGNED };

// Indexed by the Kind value, so the names must stay in the same order as the enumerators.
const char* kindName(Kind kind)
{
    static const char* const names[] = {"null", "object", "array", "string", "boolean", "signed", "unsigned"};
    return names[kind];
}

// is_number_integer is true for both signed and unsigned storage, so SIGNED also has to rule out
// is_number_unsigned. A floating-point number matches none of the kinds.
bool hasKind(const json& value, Kind kind)
{
    switch (kind) {
    case NUL:
        return value.is_null();
    case OBJECT:
        return value.is_object();
    case ARRAY:
        return value.is_array();
    case STRING:
        return value.is_string();
    case BOOL:
        return value.is_boolean();
    case SIGNED:
        return value.is_number_integer() && !value.is_number_unsigned();
    case UNSIGNED:
        return value.is_number_unsigned();
    }
    // Reached only for a value outside the enumeration. The switch covers every enumerator.
    return false;
}

// One expected entry of a record. The value is compared with == and the kind is checked
// separately, because == ignores the integer kind.
struct Key {
    const char* name;
    json value;
    Kind kind;
};

// The record has exactly these keys, each with its value and JSON kind.
void expectRecord(const json& record, std::initializer_list<Key> keys, const std::string& what)
{
    // Labels every failure below with the case name, so one test body can check many records.
    SCOPED_TRACE(what);
    // An ASSERT in a void helper returns from the helper only. It keeps the size and at() checks
    // from running on a value that is not an object.
    ASSERT_TRUE(record.is_object()) << record.dump();
    // An equal size together with every listed name being present means the record has no extra
    // keys. This holds as long as the listed names are distinct.
    EXPECT_EQ(keys.size(), record.size()) << record.dump();
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(record.contains(key.name)) << record.dump();
        // Skips the value checks for a missing key, because at() would throw out of the helper.
        if (!record.contains(key.name)) {
            continue;
        }
        const json& value = record.at(key.name);
        // This passes for 5 against 5u, so the next check has to catch an unsigned value where a
        // signed one was expected.
        EXPECT_EQ(key.value, value);
        EXPECT_TRUE(hasKind(value, key.kind)) << "expected " << kindName(key.kind) << ", got " << value.type_name();
    }
}

// Runs f and returns the what() text of an Exception, "unknown exception" for any other throw, or
// "no exception" when nothing is thrown. Each outcome is a distinct string, so a test can compare
// one string. Passing a base class such as std::exception also catches derived types.
template <typename Exception, typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
    return "no exception";
}

// For code that throws a plain C string instead of an exception object. Anything else thrown gives
// "other exception".
template <typename F>
std::string thrownText(F&& f)
{
    try {
        f();
    } catch (const char* text) {
        return text;
    } catch (...) {
        return "other exception";
    }
    return "no exception";
}

// A scan task message with every field the adapters handle set, paired with scanTaskJson for the
// round-trip tests. The second option has no profile, so the tests can check that an unset profile
// is left out of the JSON and left unset when read back.
MsgArgsSchedulerTaskConfig scanTask()
{
    MsgArgsSchedulerTaskConfig task;
    task.set_taskid(7);
    SchedulerTaskConfig* config = task.mutable_schedulerconfig();
    config->set_taskname("nightly");
    config->set_enabled(true);
    config->set_frequency(FREQUENCY_WEEKLY);
    config->set_day(3);
    config->set_timespan(137076644960000000LL);
    config->set_lastruntime(137076644970000000LL);
    SchedulerTaskOptions* options = task.mutable_taskoptions();
    options->set_tasktype(SCHEDULER_SCAN);
    MsgScanConfig* scan = options->mutable_scanoptions();
    scan->set_scanname("home");
    scan->set_scantype(SCAN_TYPE_CUSTOM);
    scan->set_pendingshutdown(true);
    scan->set_usepermanentprotection(false);
    scan->add_scanpaths("/home");
    scan->add_scanpaths("/root");
    scan->add_excludedpaths("/home/cache");
    scan->add_excludedextensions("iso");
    MsgArgsOptionBool* withProfile = scan->add_option();
    withProfile->set_profile(ON_DEMAND);
    withProfile->set_key("scan.archives");
    withProfile->set_value(true);
    MsgArgsOptionBool* withoutProfile = scan->add_option();
    withoutProfile->set_key("scan.mail");
    withoutProfile->set_value(false);
    return task;
}

// The JSON that scanTask is expected to become. The round-trip test fixes the mapping this relies
// on: FREQUENCY_WEEKLY as 1, SCHEDULER_SCAN as 1, SCAN_TYPE_CUSTOM as 2, ON_DEMAND as 3. It also
// fixes day as DayOfWeek, timespan as StartTime and lastruntime as EndTime.
json scanTaskJson()
{
    return json::parse(R"({
        "TaskID": 7, "TaskName": "nightly", "Enabled": true, "Frequency": 1, "DayOfWeek": 3,
        "StartTime": 137076644960000000, "EndTime": 137076644970000000, "TaskType": 1,
        "ScanInfo": {
            "ScanName": "home", "ScanType": 2, "PendingShutdown": true, "UsePermanentProtectionCfg": false,
            "ScanPaths": ["/home", "/root"], "ExcludedPaths": ["/home/cache"], "ExcludedExtensions": ["iso"],
            "Options": [{"Profile": 3, "Key": "scan.archives", "Value": true},
                        {"Key": "scan.mail", "Value": false}]
        }
    })");
}

}  // namespace

// --- Converters ---------------------------------------------------------------

TEST(Converters, VectorsAndListsKeepOrderAndValues)
{
    // An empty repeated field converts to an empty vector. The values that follow include the
    // uint64 maximum and 2^63+5, which would change if the conversion went through a signed type,
    // and a repeated 0 to show that duplicates are kept in order.
    MsgArgsOptionListInt ints;
    EXPECT_TRUE(toVector(ints.value()).empty());
    ints.add_value(std::numeric_limits<uint64_t>::max());
    ints.add_value(0);
    ints.add_value((uint64_t(1) << 63) + 5);
    ints.add_value(0);
    EXPECT_EQ((std::vector<uint64_t>{std::numeric_limits<uint64_t>::max(), 0, (uint64_t(1) << 63) + 5, 0}),
              toVector(ints.value()));

    MsgArgsOptionListString strings;
    EXPECT_TRUE(toVector(strings.value()).empty());
    strings.add_value("a");
    strings.add_value("");
    strings.add_value("a");
    EXPECT_EQ((std::vector<std::string>{"a", "", "a"}), toVector(strings.value()));

    MsgArgsScanIdList scans;
    EXPECT_TRUE(toList(scans.scanidlist()).empty());
    scans.add_scanidlist(4);
    scans.add_scanidlist(-2);
    // INT32_MIN checks that the 32-bit signed ids pass through unchanged.
    scans.add_scanidlist(std::numeric_limits<int32_t>::min());
    EXPECT_EQ((std::list<int32_t>{4, -2, std::numeric_limits<int32_t>::min()}), toList(scans.scanidlist()));

    MsgArgsPIDsList pids;
    EXPECT_TRUE(toList(pids.pidslist()).empty());
    pids.add_pidslist(1);
    // 0x80000000 and 0xFFFFFFFF are expected as 2147483648 and 4294967295 in the int64_t list.
    // Both come out positive, with no sign extension from 32 bits.
    pids.add_pidslist(0x80000000u);
    pids.add_pidslist(0xFFFFFFFFu);
    EXPECT_EQ((std::list<int64_t>{1, 2147483648LL, 4294967295LL}), toList(pids.pidslist()));
}

TEST(Converters, JsonArraysHaveOneObjectPerRecord)
{
    MsgArgsMuid unused;
    (void)unused;
    MalwareInfo info;
    // A record list with no items still becomes a JSON array, dumped as "[]", not null.
    const json empty = toJsonArray(info.items());
    EXPECT_TRUE(empty.is_array());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ("[]", empty.dump());
    for (uint32_t i = 0; i < 5; ++i) {
        MalwareInfo_MalwareNameInfo* item = info.add_items();
        item->set_detectionid(100 + i);
        item->set_malwarename("name" + std::to_string(i));
    }
    const json array = toJsonArray(info.items());
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(5u, array.size());
    for (uint32_t i = 0; i < 5; ++i) {
        // Each array element must equal both single-record converters applied to the same item, so
        // toJsonArray goes through one of them.
        EXPECT_EQ(toJson(info.items(static_cast<int>(i))), array[i]);
        EXPECT_EQ(toJsonItem(info.items(static_cast<int>(i))), array[i]);
        EXPECT_EQ(100 + i, array[i]["DetectionId"].get<uint32_t>());
    }
}

// --- Message to JSON ------------------------------------------------------------

TEST(AdaptersToJson, SignatureFileEntry)
{
    MsgArgsSignatureFilesInfo_SignatureInfoEntry entry;
    // With a file name set, "file" carries the name. filedate appears as "datetime" and filehash
    // as "hash", with its case unchanged.
    entry.set_filename("daily.sig");
    entry.set_fileid(-3);
    entry.set_filedate(137076644960000000LL);
    entry.set_filehash("ABCdef");
    entry.set_isfull(true);
    entry.set_updated(true);
    expectRecord(toJson(entry),
                 {{"file", "daily.sig", STRING},
                  {"fileId", -3, SIGNED},
                  {"datetime", 137076644960000000LL, SIGNED},
                  {"hash", "ABCdef", STRING},
                  {"isfull", true, BOOL},
                  {"updated", true, BOOL}},
                 "with a file name");

    // With only a path set, "file" carries the path. isfull and updated are unset and are still
    // written, as false.
    MsgArgsSignatureFilesInfo_SignatureInfoEntry path;
    path.set_filepath("/opt/sig/full.sig");
    path.set_fileid(255);
    path.set_filedate(0);
    path.set_filehash("");
    expectRecord(toJson(path),
                 {{"file", "/opt/sig/full.sig", STRING},
                  {"fileId", 255, SIGNED},
                  {"datetime", 0, SIGNED},
                  {"hash", "", STRING},
                  {"isfull", false, BOOL},
                  {"updated", false, BOOL}},
                 "with a file path");

    MsgArgsSignatureFilesInfo_SignatureInfoEntry neither;
    // With neither a name nor a path, "file" is still present, as an empty string.
    EXPECT_EQ(json(""), toJson(neither)["file"]);
}

TEST(AdaptersToJson, ModuleStatus)
{
    ModuleStatusInfo status;
    status.set_state(false);
    status.set_modulename("engine");
    status.set_errormsg("not loaded");
    status.set_statuscode(-12);
    // A record with an error message has four keys. The next check pins the exact text, with keys
    // in alphabetical order.
    expectRecord(toJson(status),
                 {{"Name", "engine", STRING},
                  {"Status", false, BOOL},
                  {"Error", "not loaded", STRING},
                  {"StatusCode", -12, SIGNED}},
                 "with an error");
    EXPECT_EQ(R"({"Error":"not loaded","Name":"engine","Status":false,"StatusCode":-12})", toJson(status).dump());

    ModuleStatusInfo ok;
    ok.set_state(true);
    ok.set_modulename("proxy");
    ok.set_statuscode(0);
    // With no error message set, the record has only three keys: "Error" is written only when the
    // field is present.
    expectRecord(toJson(ok), {{"Name", "proxy", STRING}, {"Status", true, BOOL}, {"StatusCode", 0, SIGNED}},
                 "without an error");

    ModuleStatusInfo emptyError;
    emptyError.set_errormsg("");
    // Presence, not content, decides: an empty but set message still gives "Error".
    EXPECT_TRUE(toJson(emptyError).contains("Error"));  // present, though empty
}

TEST(AdaptersToJson, ReportEvent)
{
    NtfEvent event;
    event.set_id(12);
    event.set_date(137076644960000000LL);
    event.set_name("Detection");
    event.set_sampleid(-1);
    NtfEvent_PropertyEntry* path = event.add_properties();
    path->set_key(503316483);
    path->set_value("/tmp/eicar");
    NtfEvent_PropertyEntry* url = event.add_properties();
    url->set_key(0x5E000004);
    url->set_value("http://a");
    NtfEvent_PropertyEntry* negative = event.add_properties();
    negative->set_key(-5);
    negative->set_value("neg");
    NtfEvent_PropertyEntry* again = event.add_properties();
    again->set_key(503316483);
    again->set_value("/tmp/later");
    // Property keys become the decimal text of the number. 0x5E000004 gives "1577058308" and -5
    // gives "-5". The key 503316483 occurs twice and the later value "/tmp/later" wins, so Data
    // has three entries, not four.
    expectRecord(toJson(event),
                 {{"EventID", 12, SIGNED},
                  {"Date", 137076644960000000LL, SIGNED},
                  {"Name", "Detection", STRING},
                  {"SampleID", -1, SIGNED},
                  {"Data", json({{"503316483", "/tmp/later"}, {"1577058308", "http://a"}, {"-5", "neg"}}), OBJECT}},
                 "with properties, one key twice");

    NtfEvent bare;
    bare.set_id(1);
    bare.set_date(0);
    bare.set_name("");
    bare.set_sampleid(0);
    // With no properties, Data is null, not an empty object. Array-valued keys elsewhere behave
    // differently.
    expectRecord(toJson(bare),
                 {{"EventID", 1, SIGNED},
                  {"Date", 0, SIGNED},
                  {"Name", "", STRING},
                  {"SampleID", 0, SIGNED},
                  {"Data", nullptr, NUL}},
                 "without properties");
    EXPECT_EQ(R"({"Data":null,"Date":0,"EventID":1,"Name":"","SampleID":0})", toJson(bare).dump());
}

TEST(AdaptersToJson, QuarantineItem)
{
    QuarantineInfo item;
    item.set_filename("q-0001");
    item.set_entrydate(137076644960000000ULL);
    item.set_originalpath("/home/u/eicar.com");
    item.set_malwaretype("Virus");
    item.set_malwaresubtype("Test");
    item.set_malwareid("0x1234");
    item.set_detectionid("77");
    item.set_recommendedaction("delete");
    item.set_excluded(true);
    item.set_quarantineid(18446744073709551615ULL);
    QuarantineItemDiscardInfo* discard = item.mutable_discardinfo();
    discard->set_flags(5);
    discard->set_size(4096);
    discard->set_crc32(0xFFFFFFFFu);
    discard->set_hash("AbC");
    // excluded is written as "IsRestored". The discard fields are flattened into keys with the
    // "InfoDiscard." prefix. The uint64 maximum as QuarantineId must stay unsigned.
    const json record = toJson(item);
    expectRecord(record,
                 {{"FileName", "q-0001", STRING},
                  {"EntryDate", 137076644960000000ULL, UNSIGNED},
                  {"OriginalPath", "/home/u/eicar.com", STRING},
                  {"MalwareType", "Virus", STRING},
                  {"MalwareSubType", "Test", STRING},
                  {"MalwareId", "0x1234", STRING},
                  {"DetectionId", "77", STRING},
                  {"RecommendedAction", "delete", STRING},
                  {"IsRestored", true, BOOL},
                  {"QuarantineId", 18446744073709551615ULL, UNSIGNED},
                  {"InfoDiscard.Flags", 5u, UNSIGNED},
                  {"InfoDiscard.Size", 4096u, UNSIGNED},
                  {"InfoDiscard.Crc32", 0xFFFFFFFFu, UNSIGNED},
                  {"InfoDiscard.Hash", "AbC", STRING}},
                 "quarantine item");
    // Object keys are stored sorted, so "DetectionId" comes before "EntryDate" and every other key
    // of this record.
    EXPECT_EQ("DetectionId", record.begin().key());  // printed keys come alphabetically

    // All fourteen keys are written even for an empty message. The unset discard sub-message
    // contributes its four default values.
    QuarantineInfo unset;  // absent discard information reads as defaults
    expectRecord(toJson(unset),
                 {{"FileName", "", STRING},
                  {"EntryDate", 0u, UNSIGNED},
                  {"OriginalPath", "", STRING},
                  {"MalwareType", "", STRING},
                  {"MalwareSubType", "", STRING},
                  {"MalwareId", "", STRING},
                  {"DetectionId", "", STRING},
                  {"RecommendedAction", "", STRING},
                  {"IsRestored", false, BOOL},
                  {"QuarantineId", 0u, UNSIGNED},
                  {"InfoDiscard.Flags", 0u, UNSIGNED},
                  {"InfoDiscard.Size", 0u, UNSIGNED},
                  {"InfoDiscard.Crc32", 0u, UNSIGNED},
                  {"InfoDiscard.Hash", "", STRING}},
                 "unset item");
}

TEST(AdaptersToJson, SchedulerTaskOfTypeScan)
{
    const json task = toJson(scanTask());
    // The enumeration fields Frequency and TaskType come out as signed numbers, not unsigned.
    expectRecord(task,
                 {{"TaskID", 7, SIGNED},
                  {"TaskName", "nightly", STRING},
                  {"Enabled", true, BOOL},
                  {"Frequency", 1, SIGNED},
                  {"DayOfWeek", 3, SIGNED},
                  {"StartTime", 137076644960000000LL, SIGNED},
                  {"EndTime", 137076644970000000LL, SIGNED},
                  {"TaskType", 1, SIGNED},
                  {"ScanInfo", scanTaskJson()["ScanInfo"], OBJECT}},
                 "scan task");
    const json& scan = task["ScanInfo"];
    expectRecord(scan,
                 {{"ScanName", "home", STRING},
                  {"ScanType", 2, SIGNED},
                  {"PendingShutdown", true, BOOL},
                  {"UsePermanentProtectionCfg", false, BOOL},
                  {"ScanPaths", json({"/home", "/root"}), ARRAY},
                  {"ExcludedPaths", json({"/home/cache"}), ARRAY},
                  {"ExcludedExtensions", json({"iso"}), ARRAY},
                  {"Options", scanTaskJson()["ScanInfo"]["Options"], ARRAY}},
                 "scan info");
    // The option with a profile has three keys and the one without has two, so Profile is written
    // only when set.
    expectRecord(scan["Options"][0], {{"Profile", 3, SIGNED}, {"Key", "scan.archives", STRING}, {"Value", true, BOOL}},
                 "option with profile");
    expectRecord(scan["Options"][1], {{"Key", "scan.mail", STRING}, {"Value", false, BOOL}},
                 "option without profile");
}

TEST(AdaptersToJson, SchedulerTaskOnlyWhenPresentKeys)
{
    // Clearing taskid and lastruntime must drop TaskID and EndTime. Clearing scanoptions must not
    // drop ScanInfo, as the next checks show.
    MsgArgsSchedulerTaskConfig task = scanTask();
    task.clear_taskid();
    task.mutable_schedulerconfig()->clear_lastruntime();
    task.mutable_taskoptions()->clear_scanoptions();
    const json record = toJson(task);
    EXPECT_FALSE(record.contains("TaskID"));
    EXPECT_FALSE(record.contains("EndTime"));
    // ScanInfo is written for a scan task even without scan options: the
    // defaults, with empty arrays.
    expectRecord(record["ScanInfo"],
                 {{"ScanName", "", STRING},
                  {"ScanType", 0, SIGNED},
                  {"PendingShutdown", false, BOOL},
                  {"UsePermanentProtectionCfg", true, BOOL},
                  {"ScanPaths", json::array(), ARRAY},
                  {"ExcludedPaths", json::array(), ARRAY},
                  {"ExcludedExtensions", json::array(), ARRAY},
                  {"Options", json::array(), ARRAY}},
                 "default scan info");
    // The nine keys of the full scan task, less TaskID and EndTime.
    EXPECT_EQ(7u, record.size());
}

TEST(AdaptersToJson, SchedulerTaskOfTypeNotificationIsNotImplemented)
{
    MsgArgsSchedulerTaskConfig task = scanTask();
    task.mutable_taskoptions()->set_tasktype(SCHEDULER_NTF);
    // A notification task makes toJson throw the C string "NOT IMPLEMENTED", which thrownText
    // catches as const char*.
    EXPECT_EQ("NOT IMPLEMENTED", thrownText([&] { toJson(task); }));
}

TEST(AdaptersToJson, ScanConfiguration)
{
    MsgScanConfig config;
    config.add_scanpaths("/");
    // The same path twice is kept twice. The list is not deduplicated.
    config.add_scanpaths("/");
    config.set_scantype(SCAN_TYPE_FULL);
    expectRecord(toJson(config),
                 {{"ScanName", "", STRING},
                  {"ScanType", 1, SIGNED},
                  {"PendingShutdown", false, BOOL},
                  {"UsePermanentProtectionCfg", true, BOOL},
                  {"ScanPaths", json({"/", "/"}), ARRAY},
                  {"ExcludedPaths", json::array(), ARRAY},
                  {"ExcludedExtensions", json::array(), ARRAY},
                  {"Options", json::array(), ARRAY}},
                 "scan configuration");
}

TEST(AdaptersToJson, CountersStatisticsCountsAndMalwareNames)
{
    MsgArgsStatCounters counters;
    counters.set_totalscanned(1000);
    // A negative TOTAL_DETECTED checks that the counter is stored signed.
    counters.set_totaldetected(-1);
    expectRecord(toJson(counters), {{"TOTAL_SCANNED", 1000, SIGNED}, {"TOTAL_DETECTED", -1, SIGNED}}, "counters");

    URLRecord record;
    URLCategory* category = record.add_statistics();
    category->set_category(4);
    category->set_allowed(0xFFFFFFFFu);
    category->set_denied(2);
    // A URL record without a date still has "Date" as unsigned 0. Its categories become an array
    // of objects with unsigned counts; 0xFFFFFFFF must not wrap negative.
    expectRecord(toJson(record),
                 {{"Date", 0u, UNSIGNED}, {"Statistics", json::array({{{"Category", 4u}, {"Allowed", 0xFFFFFFFFu}, {"Denied", 2u}}}), ARRAY}},
                 "URL record without a date");
    expectRecord(toJson(record)["Statistics"][0],
                 {{"Category", 4u, UNSIGNED}, {"Allowed", 0xFFFFFFFFu, UNSIGNED}, {"Denied", 2u, UNSIGNED}},
                 "URL category");
    URLRecord dated;
    // A date with no categories gives an empty Statistics array.
    dated.set_date(20170301);
    expectRecord(toJson(dated), {{"Date", 20170301u, UNSIGNED}, {"Statistics", json::array(), ARRAY}},
                 "URL record with a date");

    EventsCount count;
    count.set_eventtype("Detection");
    count.set_count(3);
    CategoryEventsCount* byCategory = count.add_categoryeventscount();
    byCategory->set_category("Virus");
    byCategory->set_eventscount(2);
    expectRecord(toJson(count),
                 {{"EventType", "Detection", STRING},
                  {"Count", 3, SIGNED},
                  {"CategoryEventsCount", json::array({{{"Category", "Virus"}, {"Count", 2}}}), ARRAY}},
                 "events count");
    expectRecord(toJson(count)["CategoryEventsCount"][0], {{"Category", "Virus", STRING}, {"Count", 2, SIGNED}},
                 "category count");
    EventsCount none;
    // An empty category list is [] and never null, unlike NtfEvent's Data.
    EXPECT_EQ(json::array(), toJson(none)["CategoryEventsCount"]);
    EXPECT_TRUE(toJson(none)["CategoryEventsCount"].is_array());

    MalwareInfo_MalwareNameInfo name;
    // A detection id above INT32_MAX must stay unsigned.
    name.set_detectionid(0x80000001u);
    name.set_malwarename("EICAR-Test");
    expectRecord(toJson(name), {{"DetectionId", 0x80000001u, UNSIGNED}, {"MalwareName", "EICAR-Test", STRING}},
                 "malware name");
}

TEST(AdaptersToJson, WebProxyCacheRecord)
{
    MsgArgsTrvProxyContent_Metadata record;
    record.set_type(-2);
    record.set_volumeid(-9);
    record.set_mtime(18446744073709551615ULL);
    record.set_fsize(1234);
    record.set_filename("cache/obj");
    record.set_ttl(60);
    record.set_creationtime(100);
    record.set_updatetime(200);
    record.set_hasttl(true);
    record.set_incomplete(true);
    record.set_fileid(-4);
    record.set_signaturetime(0xFFFFFFFFu);
    // The explicit length 3 keeps the embedded zero byte. The MD5 bytes are expected back byte for
    // byte as the JSON string.
    record.set_md5(std::string("\x00\xff\x10", 3));
    MsgArgsTrvProxyContent_DetectionInfo* detection = record.mutable_detinfo();
    detection->set_code(1);
    detection->set_category(2);
    detection->set_detectiontype(3);
    detection->set_recomendedaction(4);
    detection->set_malwareid(5);
    detection->set_miravoanalyzed(true);
    detection->set_isstored(false);
    // With hasttl set, the record has Cache.TTL and Cache.UpdateTime and no Cache.SignatureTime.
    expectRecord(toJson(record),
                 {{"Cache.Type", -2, SIGNED},
                  {"Cache.CreationTime", 100, SIGNED},
                  {"Cache.TTL", 60, SIGNED},
                  {"Cache.UpdateTime", 200, SIGNED},
                  {"File.VolumeID", -9, SIGNED},
                  {"File.Name", "cache/obj", STRING},
                  {"File.FileID", -4, SIGNED},
                  {"File.Size", 1234, SIGNED},
                  {"File.MTime", 18446744073709551615ULL, UNSIGNED},
                  {"File.MD5", std::string("\x00\xff\x10", 3), STRING},
                  {"Detection.FurtherAnalysisRequired", true, BOOL},
                  {"Detection.RecomendedAction", 4u, UNSIGNED},
                  {"Detection.Code", 1u, UNSIGNED},
                  {"Detection.Category", 2u, UNSIGNED},
                  {"Detection.DetectionType", 3u, UNSIGNED},
                  {"Detection.MiravoAnalyzed", true, BOOL},
                  {"Detection.IsStored", false, BOOL},
                  {"Detection.MalwareId", 5u, UNSIGNED}},
                 "with a time to live");

    // Turning hasttl off swaps Cache.TTL and Cache.UpdateTime for Cache.SignatureTime, so the key
    // set still has eighteen entries. Cleared md5 and fileid are still written, as "" and 0.
    record.set_hasttl(false);
    record.clear_md5();
    record.clear_fileid();
    expectRecord(toJson(record),
                 {{"Cache.Type", -2, SIGNED},
                  {"Cache.CreationTime", 100, SIGNED},
                  {"Cache.SignatureTime", 0xFFFFFFFFu, UNSIGNED},
                  {"File.VolumeID", -9, SIGNED},
                  {"File.Name", "cache/obj", STRING},
                  {"File.FileID", 0, SIGNED},
                  {"File.Size", 1234, SIGNED},
                  {"File.MTime", 18446744073709551615ULL, UNSIGNED},
                  {"File.MD5", "", STRING},
                  {"Detection.FurtherAnalysisRequired", true, BOOL},
                  {"Detection.RecomendedAction", 4u, UNSIGNED},
                  {"Detection.Code", 1u, UNSIGNED},
                  {"Detection.Category", 2u, UNSIGNED},
                  {"Detection.DetectionType", 3u, UNSIGNED},
                  {"Detection.MiravoAnalyzed", true, BOOL},
                  {"Detection.IsStored", false, BOOL},
                  {"Detection.MalwareId", 5u, UNSIGNED}},
                 "without a time to live");
}

// --- JSON to message ------------------------------------------------------------

TEST(AdaptersFromJson, SignatureFileEntry)
{
    MsgArgsSignatureFilesInfo_SignatureInfoEntry entry;
    // The reading side uses its own key names: "filepath", "fileid", "filedatetime", "filehash".
    // Unknown keys such as "other" are ignored.
    fromJson(json::parse(R"({"filepath": "/opt/sig/a.sig", "fileid": 255, "filedatetime": 137076644960000000,
                             "filehash": "AbCDef09", "isfull": true, "other": 1})"),
             &entry);
    MsgArgsSignatureFilesInfo_SignatureInfoEntry expected;
    expected.set_filepath("/opt/sig/a.sig");
    expected.set_fileid(255);
    expected.set_filedate(137076644960000000LL);
    // The hash is stored lower-cased: "AbCDef09" becomes "abcdef09".
    expected.set_filehash("abcdef09");
    expected.set_isfull(true);
    EXPECT_TRUE(vesk_test::sameMessage(expected, entry.SerializeAsString()));
    EXPECT_TRUE(entry.has_filepath());
    EXPECT_FALSE(entry.has_filename());
    // No JSON key sets updated, and filename stays unset because the input has a path only.
    EXPECT_FALSE(entry.has_updated());

    // Absent and empty values (null, {}, []) leave their fields unset.
    MsgArgsSignatureFilesInfo_SignatureInfoEntry sparse;
    // null, {} and [] all count as absent, so nothing is set and the message serializes to zero
    // bytes.
    fromJson(json::parse(R"({"filepath": null, "fileid": {}, "filehash": [], "isfull": null})"), &sparse);
    EXPECT_EQ(0u, sparse.ByteSizeLong());
    EXPECT_FALSE(sparse.has_isfull());
    MsgArgsSignatureFilesInfo_SignatureInfoEntry none;
    fromJson(json::object(), &none);
    EXPECT_EQ(0u, none.ByteSizeLong());

    // An empty string is not empty in the JSON library's sense.
    MsgArgsSignatureFilesInfo_SignatureInfoEntry emptyHash;
    // The JSON library's empty() is false for every string, so "" is stored and marks the field
    // present.
    fromJson(json::parse(R"({"filehash": ""})"), &emptyHash);
    EXPECT_TRUE(emptyHash.has_filehash());
}

TEST(AdaptersFromJson, SignatureFileEntryErrors)
{
    MsgArgsSignatureFilesInfo_SignatureInfoEntry entry;
    // Type mismatches surface as the JSON library's own type_error texts, not wrapped in an
    // exception of the adapter's.
    EXPECT_EQ("[json.exception.type_error.302] type must be number, but is string",
              errorOf<json::type_error>([&] { fromJson(json::parse(R"({"fileid": "12"})"), &entry); }));
    EXPECT_EQ("[json.exception.type_error.302] type must be boolean, but is number",
              errorOf<json::type_error>([&] { fromJson(json::parse(R"({"isfull": 1})"), &entry); }));
    EXPECT_EQ("[json.exception.type_error.302] type must be string, but is number",
              errorOf<json::type_error>([&] { fromJson(json::parse(R"({"filepath": 1})"), &entry); }));
    // A top-level value that is not an object fails at the first value() lookup, with error 306
    // naming its type.
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with null",
              errorOf<json::type_error>([&] { fromJson(json(), &entry); }));
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with string",
              errorOf<json::type_error>([&] { fromJson(json("a.sig"), &entry); }));
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with array",
              errorOf<json::type_error>([&] { fromJson(json::array(), &entry); }));
}

TEST(AdaptersFromJson, QuarantineItem)
{
    // One case: the item name, the discard JSON, whether discard information is expected, and the
    // flags expected in it.
    struct Case {
        const char* what;
        std::string name;
        json discard;
        bool hasDiscard;
        uint32_t flags;
    };
    // The flags come from which keys hold a non-empty value, never from a "Flags" key. Size alone
    // gives 1, Hash with Crc32 gives 6, all three give 7. Any non-empty object creates the discard
    // information even when none of its keys count, so flags can be 0.
    const Case cases[] = {
        {"empty name, null", "", json(), false, 0},
        {"empty name, empty object", "", json::object(), false, 0},
        {"empty name, empty array", "", json::array(), false, 0},
        {"name only", "q-1", json(), false, 0},
        {"size only", "", json::parse(R"({"Size": 10})"), true, 1},
        {"hash and crc", "q-2", json::parse(R"({"Hash": "AbC", "Crc32": 255})"), true, 6},
        {"all three", "", json::parse(R"({"Hash": "h", "Crc32": 0, "Size": 18446744073709551615})"), true, 7},
        {"other keys only", "", json::parse(R"({"size": 10, "Flags": 7})"), true, 0},
        {"empty values", "", json::parse(R"({"Size": null, "Crc32": {}, "Hash": []})"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgArgsQuarantineItem item;
        // An empty name adds no filename entry. A non-empty name adds exactly one.
        fromJson(c.name, c.discard, &item);
        MsgArgsQuarantineItem expected;
        if (!c.name.empty()) {
            expected.add_filename(c.name);
        }
        if (c.hasDiscard) {
            QuarantineItemDiscardInfo* info = expected.mutable_discardinfo();
            info->set_flags(c.flags);
            // The expected message applies the same rule as the adapter: a key counts only when it
            // is present and its value is not null, {} or [].
            if (c.discard.contains("Size") && !c.discard["Size"].empty()) {
                info->set_size(c.discard["Size"].get<uint64_t>());
            }
            if (c.discard.contains("Crc32") && !c.discard["Crc32"].empty()) {
                info->set_crc32(c.discard["Crc32"].get<uint32_t>());
            }
            if (c.discard.contains("Hash") && !c.discard["Hash"].empty()) {
                info->set_hash(c.discard["Hash"].get<std::string>());
            }
        }
        // The serialized bytes are compared, so a field set to its default would fail where an
        // unset one is expected.
        EXPECT_EQ(expected.SerializeAsString(), item.SerializeAsString());
        EXPECT_EQ(c.hasDiscard, item.has_discardinfo());
        EXPECT_EQ(c.name.empty() ? 0 : 1, item.filename_size());
        if (c.hasDiscard) {
            EXPECT_EQ(c.flags, item.discardinfo().flags());
        }
    }

    MsgArgsQuarantineItem sized;
    fromJson("", json::parse(R"({"Size": 10})"), &sized);
    EXPECT_EQ(10u, sized.discardinfo().size());
    EXPECT_FALSE(sized.discardinfo().has_crc32());
    EXPECT_FALSE(sized.discardinfo().has_hash());
    MsgArgsQuarantineItem hashed;
    fromJson("", json::parse(R"({"Hash": "AbC"})"), &hashed);
    // Unlike the signature file hash, the discard hash keeps its case.
    EXPECT_EQ("AbC", hashed.discardinfo().hash());  // case unchanged
}

TEST(AdaptersFromJson, QuarantineItemErrors)
{
    MsgArgsQuarantineItem item;
    // A discard value that is a string, number, boolean or non-empty array fails on value(). The
    // empty array in the table above counts as absent and is accepted.
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with string",
              errorOf<json::type_error>([&] { fromJson("", json("abc"), &item); }));
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with number",
              errorOf<json::type_error>([&] { fromJson("", json(5), &item); }));
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with boolean",
              errorOf<json::type_error>([&] { fromJson("", json(false), &item); }));
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with array",
              errorOf<json::type_error>([&] { fromJson("", json::array({1}), &item); }));
    EXPECT_EQ("[json.exception.type_error.302] type must be number, but is string",
              errorOf<json::type_error>([&] { fromJson("", json::parse(R"({"Size": "10"})"), &item); }));
    EXPECT_EQ("[json.exception.type_error.302] type must be string, but is number",
              errorOf<json::type_error>([&] { fromJson("", json::parse(R"({"Hash": 1})"), &item); }));
}

TEST(AdaptersFromJson, SchedulerTaskRoundTrip)
{
    MsgArgsSchedulerTaskConfig message;
    // Reading the JSON must give back scanTask, and writing that message must give back the same
    // JSON, so the two directions agree field by field.
    fromJson(scanTaskJson(), &message);
    EXPECT_TRUE(vesk_test::sameMessage(scanTask(), message.SerializeAsString()));
    EXPECT_EQ(scanTaskJson(), toJson(message));
    // Parts with no JSON key stay unset, including the profile of the option that has none.
    EXPECT_FALSE(message.schedulerconfig().has_validwindowtime());
    EXPECT_FALSE(message.taskoptions().has_ntfoptions());
    EXPECT_FALSE(message.taskoptions().scanoptions().option(1).has_profile());
}

TEST(AdaptersFromJson, SchedulerTaskOptionalKeys)
{
    json task = scanTaskJson();
    // A missing TaskID and a null EndTime both leave their fields unset.
    task.erase("TaskID");
    task["EndTime"] = nullptr;
    json& scan = task["ScanInfo"];
    scan.erase("PendingShutdown");
    scan.erase("UsePermanentProtectionCfg");
    scan.erase("ExcludedPaths");
    scan["ExcludedExtensions"] = json::array();
    scan["ScanPaths"] = json::array();
    scan["Options"] = json::array({{{"Profile", nullptr}, {"Key", "k"}, {"Value", true}}});
    MsgArgsSchedulerTaskConfig message;
    fromJson(task, &message);
    EXPECT_FALSE(message.has_taskid());
    EXPECT_FALSE(message.schedulerconfig().has_lastruntime());
    const MsgScanConfig& options = message.taskoptions().scanoptions();
    // A missing PendingShutdown is still set, to false, and a missing UsePermanentProtectionCfg is
    // set to true. Both are defaulted explicitly, not left unset.
    EXPECT_TRUE(options.has_pendingshutdown());
    EXPECT_FALSE(options.pendingshutdown());
    EXPECT_TRUE(options.has_usepermanentprotection());
    EXPECT_TRUE(options.usepermanentprotection());
    EXPECT_EQ(0, options.scanpaths_size());
    EXPECT_EQ(0, options.excludedpaths_size());
    EXPECT_EQ(0, options.excludedextensions_size());
    ASSERT_EQ(1, options.option_size());
    // A null Profile leaves the profile unset, so writing back omits the key, as the next lines
    // check.
    EXPECT_FALSE(options.option(0).has_profile());
    const json back = toJson(message);
    EXPECT_EQ(json::array(), back["ScanInfo"]["ScanPaths"]);
    EXPECT_EQ(json({{"Key", "k"}, {"Value", true}}), back["ScanInfo"]["Options"][0]);

    // A task type with no options of its own (there is none besides 0 and 1
    // in the enumeration) and a plain task: no ScanInfo read.
    json plain = scanTaskJson();
    plain.erase("ScanInfo");
    plain["TaskType"] = 1;
    MsgArgsSchedulerTaskConfig missing;
    // For TaskType 1, ScanInfo is looked up with at(), so removing it fails with out_of_range 403
    // naming the key.
    EXPECT_EQ("[json.exception.out_of_range.403] key 'ScanInfo' not found",
              errorOf<json::out_of_range>([&] { fromJson(plain, &missing); }));
}

TEST(AdaptersFromJson, SchedulerTaskOfTypeNotificationIsNotImplemented)
{
    json task = scanTaskJson();
    task["TaskType"] = 0;
    MsgArgsSchedulerTaskConfig message;
    // TaskType 0 throws the same C string as the writing side.
    EXPECT_EQ("NOT IMPLEMENTED", thrownText([&] { fromJson(task, &message); }));
    // The throw comes after the task type and the notification options are set, so the target
    // message keeps what was filled in before it.
    EXPECT_TRUE(message.taskoptions().has_ntfoptions());
    EXPECT_EQ(SCHEDULER_NTF, message.taskoptions().tasktype());
    EXPECT_FALSE(message.taskoptions().has_scanoptions());
}

TEST(AdaptersFromJson, SchedulerTaskMissingKeys)
{
    // Each required top-level key is read with at(). Removing one from a fresh copy gives
    // out_of_range 403, with the key's name in the text.
    const char* const required[] = {"TaskName", "Enabled", "Frequency", "DayOfWeek", "StartTime", "TaskType"};
    for (const char* key : required) {
        json task = scanTaskJson();
        task.erase(key);
        MsgArgsSchedulerTaskConfig message;
        EXPECT_EQ(std::string("[json.exception.out_of_range.403] key '") + key + "' not found",
                  errorOf<json::out_of_range>([&] { fromJson(task, &message); }));
    }
    // ScanName and ScanType are required inside ScanInfo. The other scan keys are defaulted, as
    // SchedulerTaskOptionalKeys shows.
    const char* const requiredScan[] = {"ScanName", "ScanType"};
    for (const char* key : requiredScan) {
        json task = scanTaskJson();
        task["ScanInfo"].erase(key);
        MsgArgsSchedulerTaskConfig message;
        EXPECT_EQ(std::string("[json.exception.out_of_range.403] key '") + key + "' not found",
                  errorOf<json::out_of_range>([&] { fromJson(task, &message); }));
    }
    // Key and Value are required in each option. Profile is optional.
    const char* const requiredOption[] = {"Key", "Value"};
    for (const char* key : requiredOption) {
        json task = scanTaskJson();
        task["ScanInfo"]["Options"][0].erase(key);
        MsgArgsSchedulerTaskConfig message;
        EXPECT_EQ(std::string("[json.exception.out_of_range.403] key '") + key + "' not found",
                  errorOf<json::out_of_range>([&] { fromJson(task, &message); }));
    }
}

TEST(AdaptersFromJson, SchedulerTaskTypeErrors)
{
    MsgArgsSchedulerTaskConfig message;
    // A non-object top level fails on value() with 306. A ScanInfo that is not an object fails
    // later, on at(), with 304.
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with null",
              errorOf<json::type_error>([&] { fromJson(json(), &message); }));
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with array",
              errorOf<json::type_error>([&] { fromJson(json::array({1}), &message); }));
    json task = scanTaskJson();
    task["ScanInfo"] = "abc";
    EXPECT_EQ("[json.exception.type_error.304] cannot use at() with string",
              errorOf<json::type_error>([&] { fromJson(task, &message); }));
    task = scanTaskJson();
    task["ScanInfo"] = nullptr;
    EXPECT_EQ("[json.exception.type_error.304] cannot use at() with null",
              errorOf<json::type_error>([&] { fromJson(task, &message); }));
    task = scanTaskJson();
    task["Enabled"] = "yes";
    EXPECT_EQ("[json.exception.type_error.302] type must be boolean, but is string",
              errorOf<json::type_error>([&] { fromJson(task, &message); }));
    task = scanTaskJson();
    task["Frequency"] = "weekly";
    EXPECT_EQ("[json.exception.type_error.302] type must be number, but is string",
              errorOf<json::type_error>([&] { fromJson(task, &message); }));
    task = scanTaskJson();
    task["ScanInfo"]["ScanPaths"] = json::array({1});
    EXPECT_EQ("[json.exception.type_error.302] type must be string, but is number",
              errorOf<json::type_error>([&] { fromJson(task, &message); }));
    task = scanTaskJson();
    task["ScanInfo"]["Options"] = json::array({"k"});
    // An option that is not an object fails on value(), like a non-object top level.
    EXPECT_EQ("[json.exception.type_error.306] cannot use value() with string",
              errorOf<json::type_error>([&] { fromJson(task, &message); }));
}

TEST(AdaptersFromJson, EnumerationNumbersOutOfRangeAreErrors)
{
    struct Case {
        // One out-of-range case: its label, the changed task and the expected message.
        const char* what;
        json task;
        const char* text;
    };
    // Copies the scan task fixture and applies one change, so each case differs from a valid task
    // in a single key.
    auto with = [](const std::function<void(json&)>& change) {
        json task = scanTaskJson();
        change(task);
        return task;
    };
    // 4294967296 is 2^32, so a check made after truncating to 32 bits would see 0, a valid
    // frequency, and accept it. Options[1] has no profile before the change, so -2 also checks a
    // profile that is added.
    const Case cases[] = {
        {"Frequency 6", with([](json& t) { t["Frequency"] = 6; }),
         "invalid value 6 for \"Frequency\": not a SchedulerTaskFrequency number"},
        {"Frequency -1", with([](json& t) { t["Frequency"] = -1; }),
         "invalid value -1 for \"Frequency\": not a SchedulerTaskFrequency number"},
        {"Frequency 2^32", with([](json& t) { t["Frequency"] = 4294967296LL; }),
         "invalid value 4294967296 for \"Frequency\": not a SchedulerTaskFrequency number"},
        {"TaskType 2", with([](json& t) { t["TaskType"] = 2; }),
         "invalid value 2 for \"TaskType\": not a SchedulerTaskType number"},
        {"ScanType 3", with([](json& t) { t["ScanInfo"]["ScanType"] = 3; }),
         "invalid value 3 for \"ScanType\": not a ScanType number"},
        {"Profile 6", with([](json& t) { t["ScanInfo"]["Options"][0]["Profile"] = 6; }),
         "invalid value 6 for \"Profile\": not a ConfigurationProfile number"},
        {"Profile -2", with([](json& t) { t["ScanInfo"]["Options"][1]["Profile"] = -2; }),
         "invalid value -2 for \"Profile\": not a ConfigurationProfile number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgArgsSchedulerTaskConfig message;
        // The message names the value, the key and the enumeration, for example: invalid value 6
        // for "Frequency".
        EXPECT_EQ(c.text, errorOf<InvalidEnumValue>([&] { fromJson(c.task, &message); }));
        // Reported as a standard exception, like the JSON library's errors.
        EXPECT_EQ(c.text, errorOf<std::exception>([&] { fromJson(c.task, &message); }));
    }
    // Every member is accepted.
    for (int frequency = 0; frequency <= 5; ++frequency) {
        // Frequencies 0 through 5 are all accepted and stored unchanged, so 6 and -1 above are the
        // first values outside the range.
        MsgArgsSchedulerTaskConfig message;
        fromJson(with([frequency](json& t) { t["Frequency"] = frequency; }), &message);
        EXPECT_EQ(frequency, message.schedulerconfig().frequency());
    }
    for (int profile = 0; profile <= 5; ++profile) {
        MsgArgsSchedulerTaskConfig message;
        // Profiles 0 through 5 are all accepted, bracketing the rejected 6 and -2.
        fromJson(with([profile](json& t) { t["ScanInfo"]["Options"][0]["Profile"] = profile; }), &message);
        EXPECT_EQ(profile, message.taskoptions().scanoptions().option(0).profile());
    }
}

TEST(Adapters, FractionsOutsideTheTargetRangeAreRefused)
{
    // A number with a fraction converts as the JSON library converts it while
    // it fits; beyond the field's range it is refused, never converted.
    Velmo::ServiceAPI::MsgArgsQuarantineItem fits;
    // A fraction that fits is truncated the way the JSON library converts it: 4096.75 gives 4096
    // and 255.0 gives 255.
    fromJson("", nlohmann::json::parse(R"({"Size": 4096.75, "Crc32": 255.0})"), &fits);
    EXPECT_EQ(4096u, fits.discardinfo().size());
    EXPECT_EQ(255u, fits.discardinfo().crc32());

    // -13707.644 is below zero for the unsigned Size. 1e300 is far beyond Crc32.
    // 1.8446744073709552e19 is the double nearest 2^64, one past the uint64 maximum. Each must
    // throw std::out_of_range rather than wrap or saturate.
    for (const char* text : {R"({"Size": -13707.644})", R"({"Crc32": 1e300})", R"({"Size": 1.8446744073709552e19})"}) {
        SCOPED_TRACE(text);
        Velmo::ServiceAPI::MsgArgsQuarantineItem item;
        EXPECT_THROW(fromJson("", nlohmann::json::parse(text), &item), std::out_of_range);
    }
    const nlohmann::json record = nlohmann::json::parse(R"({"file": "f", "fileId": 255, "datetime": -13707.644})");
    // The display transform refuses a fractional negative datetime in the same way, with
    // std::out_of_range.
    EXPECT_THROW(signatureFileToDisplay(record), std::out_of_range);
}
