/*
 * Converts between the service's protobuf messages and the JSON values the facade returns and
 * accepts. The toJson overloads flatten each record into an object with fixed key names. The
 * fromJson overloads read such objects back into request messages. On input, null or empty members
 * count as absent, through presentValue. Enumeration numbers are checked with toEnum before any
 * generated setter sees them, and a bad number throws InvalidEnumValue. Required members are read
 * with at(), so a missing one throws the JSON library's out_of_range. Some key names read differ
 * from those written, for signature files and discard information.
 */
#include "JsonAdapters.h"

#include <climits>
#include <cstdint>

#include "formatString.h"

using nlohmann::json;
using namespace Velmo::ServiceAPI;

// The message names the key, the enumeration and the number. For example, 9 for "Frequency" gives:
// invalid value 9 for "Frequency": not a SchedulerTaskFrequency number.
InvalidEnumValue::InvalidEnumValue(const std::string& key, const std::string& enumeration, long long value)
    : std::out_of_range("invalid value " + std::to_string(value) + " for \"" + key + "\": not a " + enumeration +
                        " number")
{
}

namespace {

// The member under key when it is present and not empty (null, an empty
// object or an empty array count as empty); a non-object fails with the JSON
// library's type error 306.
bool presentValue(const json& object, const char* key, json& value)
{
    // An absent key and an explicit null both yield null and count as absent. A string (even ""),
    // a number or a boolean is never empty, so it counts as present.
    value = object.value(key, json());
    return !value.empty();
}

// A JSON number that must be a member of an enumeration. The number is
// tested with the enumeration's validator before anything is set: the
// generated setters accept members only.
template <typename Enum>
Enum toEnum(const json& value, const char* key, const char* enumeration, bool (*isValid)(int))
{
    const long long number = numberAs<long long>(value);
    // The bounds test must come before the cast to int. Without it, 4294967297 would become 1 and
    // could pass the validator.
    if (number < INT_MIN || number > INT_MAX || !isValid(static_cast<int>(number))) {
        throw InvalidEnumValue(key, enumeration, number);
    }
    return static_cast<Enum>(number);
}

ConfigurationProfile toProfile(const json& value)
{
    return toEnum<ConfigurationProfile>(value, "Profile", "ConfigurationProfile", ConfigurationProfile_IsValid);
}

json stringArray(const google::protobuf::RepeatedPtrField<std::string>& field)
{
    // The result is always an array, so an empty repeated field gives [] rather than null.
    json array = json::array();
    for (const std::string& text : field) {
        array.push_back(text);
    }
    return array;
}

void appendStrings(const json& scanInfo, const char* key, google::protobuf::RepeatedPtrField<std::string>* target)
{
    json values;
    // An absent, null or empty member adds nothing. Every element must be a string, or get throws.
    if (!presentValue(scanInfo, key, values)) {
        return;
    }
    for (const json& value : values) {
        target->Add(value.get<std::string>());
    }
}

void scanConfigFromJson(const json& scanInfo, MsgScanConfig* config)
{
    // ScanName and ScanType are required; at() throws when either is missing.
    config->set_scanname(scanInfo.at("ScanName").get<std::string>());
    config->set_scantype(toEnum<ScanType>(scanInfo.at("ScanType"), "ScanType", "ScanType", ScanType_IsValid));
    json value;
    // Absent or null booleans take defaults: PendingShutdown false, UsePermanentProtectionCfg
    // true.
    config->set_pendingshutdown(presentValue(scanInfo, "PendingShutdown", value) ? value.get<bool>() : false);
    config->set_usepermanentprotection(
        presentValue(scanInfo, "UsePermanentProtectionCfg", value) ? value.get<bool>() : true);
    appendStrings(scanInfo, "ScanPaths", config->mutable_scanpaths());
    appendStrings(scanInfo, "ExcludedPaths", config->mutable_excludedpaths());
    appendStrings(scanInfo, "ExcludedExtensions", config->mutable_excludedextensions());
    json options;
    if (presentValue(scanInfo, "Options", options)) {
        for (const json& element : options) {
            MsgArgsOptionBool* option = config->add_option();
            json profile;
            // An option's Profile is optional and stays unset when missing. Key and Value are
            // required.
            if (presentValue(element, "Profile", profile)) {
                option->set_profile(toProfile(profile));
            }
            option->set_key(element.at("Key").get<std::string>());
            option->set_value(element.at("Value").get<bool>());
        }
    }
}

}  // namespace

// --- Message to JSON ---------------------------------------------------------

json toJson(const MsgArgsSignatureFilesInfo_SignatureInfoEntry& entry)
{
    json j;
    // filename is used when set, otherwise filepath, so the key "file" carries either one.
    j["file"] = entry.has_filename() ? entry.filename() : entry.filepath();
    j["fileId"] = static_cast<int32_t>(entry.fileid());
    j["datetime"] = static_cast<int64_t>(entry.filedate());
    j["hash"] = entry.filehash();
    j["isfull"] = entry.isfull();
    j["updated"] = entry.updated();
    return j;
}

json toJson(const ModuleStatusInfo& status)
{
    json j;
    j["Name"] = status.modulename();
    j["Status"] = status.state();
    // Error appears only when the service set an error message.
    if (status.has_errormsg()) {
        j["Error"] = status.errormsg();
    }
    j["StatusCode"] = static_cast<int32_t>(status.statuscode());
    return j;
}

json toJson(const NtfEvent& event)
{
    json j;
    j["EventID"] = static_cast<int32_t>(event.id());
    j["Date"] = static_cast<int64_t>(event.date());
    j["Name"] = event.name();
    j["SampleID"] = static_cast<int32_t>(event.sampleid());
    json data;
    for (const NtfEvent_PropertyEntry& property : event.properties()) {
        // Property keys become decimal texts, e.g. key 7 gives "7". With no properties, data stays
        // null, so Data is null rather than {}.
        data[formatString("%d", static_cast<int>(property.key()))] = property.value();
    }
    j["Data"] = data;
    return j;
}

json toJson(const QuarantineInfo& item)
{
    json j;
    j["FileName"] = item.filename();
    j["EntryDate"] = static_cast<uint64_t>(item.entrydate());
    j["OriginalPath"] = item.originalpath();
    j["MalwareType"] = item.malwaretype();
    j["MalwareSubType"] = item.malwaresubtype();
    j["MalwareId"] = item.malwareid();
    j["DetectionId"] = item.detectionid();
    j["RecommendedAction"] = item.recommendedaction();
    // IsRestored carries the excluded flag.
    j["IsRestored"] = item.excluded();
    j["QuarantineId"] = static_cast<uint64_t>(item.quarantineid());
    const QuarantineItemDiscardInfo& discard = item.discardinfo();
    // The discard information is flattened into dotted keys. The quarantine request reader below
    // expects Size, Crc32 and Hash without the prefix.
    j["InfoDiscard.Flags"] = static_cast<uint32_t>(discard.flags());
    j["InfoDiscard.Size"] = static_cast<uint64_t>(discard.size());
    j["InfoDiscard.Crc32"] = static_cast<uint32_t>(discard.crc32());
    j["InfoDiscard.Hash"] = discard.hash();
    return j;
}

json toJson(const MsgScanConfig& config)
{
    json j;
    j["ScanName"] = config.scanname();
    j["ScanType"] = static_cast<int32_t>(config.scantype());
    j["PendingShutdown"] = config.pendingshutdown();
    j["UsePermanentProtectionCfg"] = config.usepermanentprotection();
    j["ScanPaths"] = stringArray(config.scanpaths());
    j["ExcludedPaths"] = stringArray(config.excludedpaths());
    j["ExcludedExtensions"] = stringArray(config.excludedextensions());
    // Options is always an array. The keys match those scanConfigFromJson reads, so this output
    // can serve as a task's ScanInfo.
    json options = json::array();
    for (const MsgArgsOptionBool& option : config.option()) {
        json o;
        if (option.has_profile()) {
            o["Profile"] = static_cast<int32_t>(option.profile());
        }
        o["Key"] = option.key();
        o["Value"] = option.value();
        options.push_back(o);
    }
    j["Options"] = options;
    return j;
}

json toJson(const MsgArgsSchedulerTaskConfig& task)
{
    const SchedulerTaskConfig& config = task.schedulerconfig();
    const SchedulerTaskOptions& options = task.taskoptions();
    json j;
    // TaskID and EndTime are written only when set; StartTime carries the timespan field.
    if (task.has_taskid()) {
        j["TaskID"] = static_cast<int32_t>(task.taskid());
    }
    j["TaskName"] = config.taskname();
    j["Enabled"] = config.enabled();
    j["Frequency"] = static_cast<int32_t>(config.frequency());
    j["DayOfWeek"] = static_cast<int32_t>(config.day());
    j["StartTime"] = static_cast<int64_t>(config.timespan());
    if (config.has_lastruntime()) {
        j["EndTime"] = static_cast<int64_t>(config.lastruntime());
    }
    const int type = static_cast<int>(options.tasktype());
    j["TaskType"] = static_cast<int32_t>(type);
    if (type == SCHEDULER_NTF) {
        throw "NOT IMPLEMENTED";
    }
    // ScanInfo appears only for scan tasks.
    if (type == SCHEDULER_SCAN) {
        j["ScanInfo"] = toJson(options.scanoptions());
    }
    return j;
}

json toJson(const MsgArgsStatCounters& counters)
{
    json j;
    j["TOTAL_SCANNED"] = static_cast<int32_t>(counters.totalscanned());
    j["TOTAL_DETECTED"] = static_cast<int32_t>(counters.totaldetected());
    return j;
}

json toJson(const URLRecord& record)
{
    json j;
    j["Date"] = static_cast<uint32_t>(record.date());
    json statistics = json::array();
    for (const URLCategory& category : record.statistics()) {
        json c;
        c["Category"] = static_cast<uint32_t>(category.category());
        c["Allowed"] = static_cast<uint32_t>(category.allowed());
        c["Denied"] = static_cast<uint32_t>(category.denied());
        statistics.push_back(c);
    }
    j["Statistics"] = statistics;
    return j;
}

json toJson(const EventsCount& count)
{
    json j;
    j["EventType"] = count.eventtype();
    j["Count"] = static_cast<int32_t>(count.count());
    json categories = json::array();
    for (const CategoryEventsCount& category : count.categoryeventscount()) {
        json c;
        c["Category"] = category.category();
        c["Count"] = static_cast<int32_t>(category.eventscount());
        categories.push_back(c);
    }
    j["CategoryEventsCount"] = categories;
    return j;
}

json toJson(const MalwareInfo_MalwareNameInfo& info)
{
    json j;
    j["DetectionId"] = static_cast<uint32_t>(info.detectionid());
    j["MalwareName"] = info.malwarename();
    return j;
}

json toJson(const MsgArgsTrvProxyContent_Metadata& record)
{
    const MsgArgsTrvProxyContent_DetectionInfo& detection = record.detinfo();
    json j;
    j["Cache.Type"] = static_cast<int32_t>(record.type());
    j["Cache.CreationTime"] = static_cast<int64_t>(record.creationtime());
    // hasttl chooses the time keys: TTL and UpdateTime when true, SignatureTime otherwise. A
    // record never has all three.
    if (record.hasttl()) {
        j["Cache.TTL"] = static_cast<int64_t>(record.ttl());
        j["Cache.UpdateTime"] = static_cast<int64_t>(record.updatetime());
    } else {
        j["Cache.SignatureTime"] = static_cast<uint32_t>(record.signaturetime());
    }
    j["File.VolumeID"] = static_cast<int64_t>(record.volumeid());
    j["File.Name"] = record.filename();
    j["File.FileID"] = static_cast<int32_t>(record.fileid());
    j["File.Size"] = static_cast<int64_t>(record.fsize());
    j["File.MTime"] = static_cast<uint64_t>(record.mtime());
    // A missing MD5 gives an empty string, not an absent key.
    j["File.MD5"] = record.has_md5() ? record.md5() : std::string();
    j["Detection.FurtherAnalysisRequired"] = record.incomplete();
    j["Detection.RecomendedAction"] = static_cast<uint32_t>(detection.recomendedaction());
    j["Detection.Code"] = static_cast<uint32_t>(detection.code());
    j["Detection.Category"] = static_cast<uint32_t>(detection.category());
    j["Detection.DetectionType"] = static_cast<uint32_t>(detection.detectiontype());
    j["Detection.MiravoAnalyzed"] = detection.miravoanalyzed();
    j["Detection.IsStored"] = detection.isstored();
    j["Detection.MalwareId"] = static_cast<uint32_t>(detection.malwareid());
    return j;
}

// --- JSON to message ---------------------------------------------------------

void fromJson(const json& file, MsgArgsSignatureFilesInfo_SignatureInfoEntry* entry)
{
    json value;
    // Every key is optional. The names differ from those toJson writes for an entry: filepath,
    // fileid, filedatetime and filehash instead of file, fileId, datetime and hash.
    if (presentValue(file, "filepath", value)) {
        entry->set_filepath(value.get<std::string>());
    }
    if (presentValue(file, "fileid", value)) {
        entry->set_fileid(numberAs<int32_t>(value));
    }
    if (presentValue(file, "filedatetime", value)) {
        entry->set_filedate(numberAs<int64_t>(value));
    }
    if (presentValue(file, "filehash", value)) {
        std::string hash = value.get<std::string>();
        // Only ASCII capitals are lowered, e.g. "AB12ef" becomes "ab12ef". Other bytes stay as
        // they are.
        for (char& c : hash) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        entry->set_filehash(hash);
    }
    if (presentValue(file, "isfull", value)) {
        entry->set_isfull(value.get<bool>());
    }
}

void fromJson(const std::string& name, const json& discardInfo, MsgArgsQuarantineItem* item)
{
    // An empty name adds no file name at all.
    if (!name.empty()) {
        item->add_filename(name);
    }
    // Null, {} or [] leaves the discard information unset. Any other value creates it, even with
    // none of the keys below, and then the flags are 0.
    if (discardInfo.empty()) {
        return;
    }
    QuarantineItemDiscardInfo* info = item->mutable_discardinfo();
    uint32_t mask = 0;
    json value;
    if (presentValue(discardInfo, "Size", value)) {
        info->set_size(numberAs<uint64_t>(value));
        mask |= DISCARD_INFO_SIZE;
    }
    if (presentValue(discardInfo, "Crc32", value)) {
        info->set_crc32(numberAs<uint32_t>(value));
        mask |= DISCARD_INFO_CRC32;
    }
    if (presentValue(discardInfo, "Hash", value)) {
        info->set_hash(value.get<std::string>());
        mask |= DISCARD_INFO_HASH;
    }
    // The flags record which fields were given. For example, {"Size":10,"Hash":"x"} gives
    // DISCARD_INFO_SIZE | DISCARD_INFO_HASH and no crc32.
    info->set_flags(mask);
}

void fromJson(const json& task, MsgArgsSchedulerTaskConfig* message)
{
    json value;
    if (presentValue(task, "TaskID", value)) {
        message->set_taskid(numberAs<int32_t>(value));
    }

    SchedulerTaskConfig* config = message->mutable_schedulerconfig();
    // TaskName, Enabled, Frequency, DayOfWeek, StartTime and TaskType are required. DayOfWeek is
    // not checked against any enumeration.
    config->set_taskname(task.at("TaskName").get<std::string>());
    config->set_enabled(task.at("Enabled").get<bool>());
    config->set_frequency(toEnum<SchedulerTaskFrequency>(task.at("Frequency"), "Frequency", "SchedulerTaskFrequency",
                                                         SchedulerTaskFrequency_IsValid));
    config->set_day(numberAs<int32_t>(task.at("DayOfWeek")));
    config->set_timespan(numberAs<int64_t>(task.at("StartTime")));
    if (presentValue(task, "EndTime", value)) {
        config->set_lastruntime(numberAs<int64_t>(value));
    }

    SchedulerTaskOptions* options = message->mutable_taskoptions();
    const SchedulerTaskType type =
        toEnum<SchedulerTaskType>(task.at("TaskType"), "TaskType", "SchedulerTaskType", SchedulerTaskType_IsValid);
    options->set_tasktype(type);
    if (type == SCHEDULER_NTF) {
        options->mutable_ntfoptions();
        throw "NOT IMPLEMENTED";
    }
    // ScanInfo is read, and required, only for scan tasks.
    if (type == SCHEDULER_SCAN) {
        scanConfigFromJson(task.at("ScanInfo"), options->mutable_scanoptions());
    }
}
