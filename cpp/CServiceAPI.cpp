/*
 * Implements the facade. The constructor opens the service client with keys from loadCurveKeys and
 * can poll until the client reports a connection. Each remote operation builds a CApiCall on its
 * own stack, fills the typed argument, executes it and turns the reply into a plain value, a list
 * or JSON. The object passes itself as the IServiceConnection, so every call goes through
 * `_client`, which is set from a successful connect until disconnect. Configuration reads and
 * writes share one helper that prints an error line on failure, and operations that take only a
 * scan id, a task id or a quarantine item share small helpers too. Failures are thrown, never
 * returned.
 */
#include "CServiceAPI.h"

#include <cstring>
#include <iostream>
#include <utility>
#include <new>
#include <sstream>

#include <unistd.h>

#include "CApiCall.h"
#include "CException.h"
#include "Console.h"
#include "CurveKeys.h"
#include "JsonAdapters.h"
#include "ResultConverters.h"
#include "TextForms.h"
#include "formatString.h"

using Velmo::ServiceAPI::CertificatesInfo;
using Velmo::ServiceAPI::ClientContext;
using Velmo::ServiceAPI::ServiceAPIClient;

// connect either sets _client or throws, so the poll below always has a client. When the
// constructor throws, the destructor never runs for this object, which is why the timeout path
// calls disconnect itself before failing.
CServiceAPI::CServiceAPI(bool waitForConnection) : _client(nullptr), _nullStream(nullptr)
{
    connect();
    if (!waitForConnection) {
        return;
    }
    // The counter runs from 100 down to 0. That gives 101 checks, each followed by a 100 ms pause,
    // so about 10.1 s pass before the client is torn down and "Connection timeout" is thrown.
    int counter = CONNECTION_CHECKS;
    do {
        if (_client->connectionState() == ClientContext::CONNECTED) {
            return;
        }
        usleep(CONNECTION_CHECK_INTERVAL_US);
        --counter;
    } while (counter >= 0);
    disconnect();
    fail("Connection timeout");
}

CServiceAPI::~CServiceAPI()
{
    // disconnect nulls both pointers, so an object whose connect already failed and disconnected
    // is not torn down a second time.
    if (_client != nullptr) {
        disconnect();
    }
}

// Gen1 builds throw the bare C string. Others throw a CApiException with an empty context, because
// no service or operation is involved at this point.
void CServiceAPI::fail(const char* message)
{
#ifdef VESK_GEN1
    throw message;
#else
    throw CApiException(message, "");
#endif
}

std::string CServiceAPI::clientIdentity()
{
    // The process id gives each running tool its own identity towards the service, e.g.
    // "vesk-client-api-4242" for pid 4242.
    std::ostringstream identity;
#ifdef VESK_GEN1
    identity << "vesk-tool-" << getpid();
#else
    identity << "vesk-client-api-" << getpid();
#endif
    return identity.str();
}

bool CServiceAPI::connect()
{
    // The client library writes to /dev/null for as long as the connection lives. disconnect hands
    // it nullptr and closes the file.
    _nullStream = std::fopen("/dev/null", "w");
    ServiceAPIClient::setOutputStream(_nullStream);

    CurveKeys keys;
    // A key failure undoes the stream setup through disconnect before throwing, since the
    // constructor's caller never gets an object to destroy.
    if (!loadCurveKeys(keys, std::cerr)) {
        disconnect();
        fail("Create service connection error");
    }
    // The server's public key, then the client's own public and secret keys.
    CertificatesInfo certificates;
    certificates.setServerKey(keys.serverPublic.c_str());
    certificates.setCertificate(keys.clientPublic.c_str(), keys.clientSecret.c_str());

    // The nothrow form yields nullptr instead of throwing std::bad_alloc, so an allocation failure
    // is reported with the same message as a key failure.
    _client = new (std::nothrow) ServiceAPIClient(clientIdentity(), certificates);
    if (_client == nullptr) {
        disconnect();
        fail("Create service connection error");
    }
    // disconnect removes this listener before deleting the client. connect returns true whenever
    // it returns at all, because every failure throws.
    _client->addConnectionStateListener(this);
    return true;
}

void CServiceAPI::disconnect()
{
    // The listener is removed before the client is deleted, so the client drops its pointer to
    // this object first. The output stream is reset to nullptr before fclose, so the library is
    // never left holding a closed FILE. Both pointers are nulled, so further calls do nothing but
    // reset the stream again.
    if (_client != nullptr) {
        _client->removeConnectionStateListener(this);
        delete _client;
        _client = nullptr;
    }
    ServiceAPIClient::setOutputStream(nullptr);
    if (_nullStream != nullptr) {
        std::fclose(_nullStream);
        _nullStream = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Remote operations
// ---------------------------------------------------------------------------

using namespace Velmo::ServiceAPI;

namespace {

// The configuration key whose string list supplies the paths of a critical scan. startCriticalScan
// reads it from the DEFAULT profile.
const char* const kCriticalAreasKey = "protection.av.critical.areas.list";

// The Configuration error line; the first generation prints none.
void printConfigurationError(const std::string& line)
{
#ifdef VESK_GEN1
    (void)line;
#else
    printLine(line);
#endif
}

// Works for any message with set_profile and set_key. The plain key argument of the getters and
// the value-carrying arguments of the setters both go through it.
template <typename Message>
void setOptionKey(Message* message, const CServiceAPI::Profile& profile, const std::string& key)
{
    message->set_profile(profile);
    message->set_key(key.c_str());
}

// One "Configuration" call: the option's profile and key in the argument,
// `fill` for the rest of it, `read` for what the caller gets back. A failure
// prints the error line and goes on unchanged.
template <typename Args, typename Result, typename Fill, typename Read>
auto configurationCall(IServiceConnection* connection, const char* operation, const CServiceAPI::Profile& profile,
                       const std::string& key, Fill fill, Read read) -> decltype(read(std::declval<const Result&>()))
{
    // The request is created outside the try block. A creation failure therefore throws without
    // the Configuration error line; only posting, waiting and read are covered by it.
    CApiCall<Args, Result> call(connection, "Configuration", operation);
    Args* args = call.request()->args();
    setOptionKey(args, profile, key);
    fill(*args);
    try {
        return read(*call.execute());
    } catch (...) {
        // Setters show ", ..." in place of their value. For example, getInt on key "a.b" prints
        // "ERROR calling Configuration.getInt('P','a.b')", and setInt prints "...setInt('P','a.b',
        // ...)", where P is the text from configurationProfileToString.
        const bool writes = std::strncmp(operation, "set", 3) == 0;
        printConfigurationError(formatString("ERROR calling Configuration.%s('%s','%s'%s)", operation,
                                             configurationProfileToString(profile).c_str(), key.c_str(),
                                             writes ? ", ..." : ""));
        // The bare throw rethrows the original exception object unchanged, after the line has been
        // printed.
        throw;
    }
}

// noValue is the fill used by the getters, whose argument carries only the profile and key.
// readValue takes the single value from a reply, and readValues converts the repeated field
// through toVector. The helper's return type is deduced from whichever reader is passed.
const auto noValue = [](auto&) {};
const auto readValue = [](const auto& result) { return result.value(); };
const auto readValues = [](const auto& result) { return toVector(result.value()); };

// The UTC time value (100-ns units since 1582-10-15) that travels for a
// timestamp, and back.
uint64_t toUtcTimeValue(const Poco::Timestamp& time)
{
    return static_cast<uint64_t>(time.utcTime());
}

Poco::Timestamp fromUtcTimeValue(uint64_t value)
{
    return Poco::Timestamp::fromUtcTime(static_cast<Poco::Timestamp::UtcTimeVal>(value));
}

}  // namespace

int CServiceAPI::reportTimespan(const std::string& text)
{
    // The match is exact and case-sensitive. Any other text, "day" and "" included, gives
    // TIMESPAN_NONE, and callers cast that to ReportTimespan just as they cast the three named
    // values.
    if (text == "DAY") {
        return DAY;
    }
    if (text == "WEEK") {
        return WEEK;
    }
    if (text == "MONTH") {
        return MONTH;
    }
    return TIMESPAN_NONE;
}

// --- "Configuration" --------------------------------------------------------

bool CServiceAPI::getBool(const Profile& profile, const std::string& key)
{
    // The argument is the bare profile and key, and the result is the value field of the Bool
    // reply.
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionBool>(this, "getBool", profile, key, noValue, readValue);
}

bool CServiceAPI::setBool(const Profile& profile, const std::string& key, bool value)
{
    // Like every setter here, it returns the value carried back in the reply message, not the
    // argument it was given.
    return configurationCall<MsgArgsOptionBool, MsgArgsOptionBool>(
        this, "setBool", profile, key, [value](MsgArgsOptionBool& args) { args.set_value(value); }, readValue);
}

uint64_t CServiceAPI::getInt(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionInt>(this, "getInt", profile, key, noValue, readValue);
}

uint64_t CServiceAPI::setInt(const Profile& profile, const std::string& key, uint64_t value)
{
    return configurationCall<MsgArgsOptionInt, MsgArgsOptionInt>(
        this, "setInt", profile, key, [value](MsgArgsOptionInt& args) { args.set_value(value); }, readValue);
}

std::vector<uint64_t> CServiceAPI::getListInt(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionListInt>(this, "getListInt", profile, key, noValue,
                                                                     readValues);
}

std::vector<uint64_t> CServiceAPI::setListInt(const Profile& profile, const std::string& key,
                                              const std::vector<uint64_t>& values)
{
    // The lambda runs inside configurationCall before that call returns, so capturing values by
    // reference is valid. An empty vector sends the key with no values.
    return configurationCall<MsgArgsOptionListInt, MsgArgsOptionListInt>(
        this, "setListInt", profile, key,
        [&values](MsgArgsOptionListInt& args) {
            for (uint64_t value : values) {
                args.add_value(value);
            }
        },
        readValues);
}

std::string CServiceAPI::getString(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionString>(this, "getString", profile, key, noValue,
                                                                    readValue);
}

std::string CServiceAPI::setString(const Profile& profile, const std::string& key, const std::string& value)
{
    return configurationCall<MsgArgsOptionString, MsgArgsOptionString>(
        this, "setString", profile, key, [&value](MsgArgsOptionString& args) { args.set_value(value); },
        readValue);
}

std::vector<std::string> CServiceAPI::getListString(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionListString>(this, "getListString", profile, key,
                                                                        noValue, readValues);
}

std::vector<std::string> CServiceAPI::setListString(const Profile& profile, const std::string& key,
                                                    const std::vector<std::string>& values)
{
    return configurationCall<MsgArgsOptionListString, MsgArgsOptionListString>(
        this, "setListString", profile, key,
        [&values](MsgArgsOptionListString& args) {
            for (const std::string& value : values) {
                args.add_value(value);
            }
        },
        readValues);
}

Poco::Timestamp CServiceAPI::getTime(const Profile& profile, const std::string& key)
{
    // Times are kept as integer options: the 100-ns UTC value is read with getInt and turned back
    // into a Timestamp.
    return fromUtcTimeValue(getInt(profile, key));
}

Poco::Timestamp CServiceAPI::setTime(const Profile& profile, const std::string& key, const Poco::Timestamp& time)
{
    // The Timestamp returned is built from the integer in setInt's reply, not from the time that
    // was passed in.
    return fromUtcTimeValue(setInt(profile, key, toUtcTimeValue(time)));
}

// --- "Logger" ---------------------------------------------------------------

std::string CServiceAPI::getModulesLogLevel()
{
    // All module levels travel as one configuration string in the reply.
    CApiCall<MsgArgsNone, MsgArgsLogLevels> call(this, "Logger", "getModulesLogLevel");
    return call.execute()->logconfigurationstring();
}

std::string CServiceAPI::setModulesLogLevel(const std::string& levels)
{
    {
        // The braces destroy the set call's wrapper, and with it its request and reply, before the
        // second call is made. The method returns the levels as re-read by getModulesLogLevel, not
        // the string it sent.
        CApiCall<MsgArgsLogLevels, MsgArgsNone> call(this, "Logger", "setModulesLogLevel");
        call.request()->args()->set_logconfigurationstring(levels);
        call.execute();
    }
    return getModulesLogLevel();
}

// --- "Notification" ---------------------------------------------------------

void CServiceAPI::setNtfFilter(const std::list<std::string>& types)
{
    CApiCall<MsgFilterList, MsgArgsNone> call(this, "Notification", "setNtfFilter");
    MsgFilterList* args = call.request()->args();
    // The whole filter list is replaced, with one entry per type. An empty list sends the set
    // action with no filters.
    args->set_action(MsgFilterList::FILTER_ACTION_SET);
    for (const std::string& type : types) {
        args->add_filters()->set_type(type);
    }
    call.execute();
}

// --- "Scan" -----------------------------------------------------------------

std::list<int32_t> CServiceAPI::listScans()
{
    CApiCall<MsgArgsNone, MsgArgsScanIdList> call(this, "Scan", "list");
    return toList(call.execute()->scanidlist());
}

int32_t CServiceAPI::startScan(const std::string& path)
{
    // A single path, sent as a custom scan. The reply's scan id is returned.
    CApiCall<MsgArgsScanConfig, MsgArgsScanId> call(this, "Scan", "start");
    MsgScanConfig* config = call.request()->args()->mutable_configuration();
    config->add_scanpaths(path);
    config->set_scantype(SCAN_TYPE_CUSTOM);
    return call.execute()->scanid();
}

#ifndef VESK_GEN1
// Every path goes into one request to the same "start" operation that startScan uses.
int32_t CServiceAPI::startScanList(const std::list<std::string>& paths)
{
    CApiCall<MsgArgsScanConfig, MsgArgsScanId> call(this, "Scan", "start");
    MsgScanConfig* config = call.request()->args()->mutable_configuration();
    for (const std::string& path : paths) {
        config->add_scanpaths(path);
    }
    config->set_scantype(SCAN_TYPE_CUSTOM);
    return call.execute()->scanid();
}

int32_t CServiceAPI::startCriticalScan()
{
    // The start request is created first (it takes the lower request id);
    // the critical areas are read with a call of their own before it is
    // filled and sent.
    CApiCall<MsgArgsScanConfig, MsgArgsScanId> call(this, "Scan", "start");
    // If reading the areas throws, the start request is dropped without being posted. An empty
    // area list sends a critical scan with no paths.
    const std::vector<std::string> areas = getListString(DEFAULT, kCriticalAreasKey);
    MsgScanConfig* config = call.request()->args()->mutable_configuration();
    for (const std::string& path : areas) {
        config->add_scanpaths(path);
    }
    config->set_scantype(SCAN_TYPE_CRITICAL);
    return call.execute()->scanid();
}

int32_t CServiceAPI::startFullScan()
{
    CApiCall<MsgArgsScanConfig, MsgArgsScanId> call(this, "Scan", "start");
    MsgScanConfig* config = call.request()->args()->mutable_configuration();
    // A full scan is started with the single path "/".
    config->add_scanpaths("/");
    config->set_scantype(SCAN_TYPE_FULL);
    return call.execute()->scanid();
}
#endif

namespace {

// Shared by the scan operations whose argument is only the scan id and whose reply carries
// nothing.
void scanIdCall(CServiceAPI* api, const char* operation, int32_t scanId)
{
    CApiCall<MsgArgsScanId, MsgArgsNone> call(api, "Scan", operation);
    call.request()->args()->set_scanid(scanId);
    call.execute();
}

}  // namespace

void CServiceAPI::cancelScan(int32_t scanId)
{
    scanIdCall(this, "cancel", scanId);
}

void CServiceAPI::resumeScan(int32_t scanId)
{
    scanIdCall(this, "resume", scanId);
}

void CServiceAPI::pauseScan(int32_t scanId)
{
    scanIdCall(this, "pause", scanId);
}

void CServiceAPI::attachScan(int32_t scanId)
{
    scanIdCall(this, "attach", scanId);
}

void CServiceAPI::detachScan(int32_t scanId)
{
    scanIdCall(this, "detach", scanId);
}

#ifndef VESK_GEN1
nlohmann::json CServiceAPI::getScanConfig(int32_t scanId)
{
    // The stored configuration of one scan, converted as a whole message to JSON.
    CApiCall<MsgArgsScanId, MsgArgsScanConfig> call(this, "Scan", "config");
    call.request()->args()->set_scanid(scanId);
    return toJson(call.execute()->configuration());
}
#endif

// --- "Reports" --------------------------------------------------------------

nlohmann::json CServiceAPI::getEvents()
{
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    // The request carries TIMESPAN_NONE and no scan id. getScanEvents sends the same operation
    // with a scan id added.
    call.request()->args()->set_timespan(TIMESPAN_NONE);
    return toJsonArray(call.execute()->events());
}

nlohmann::json CServiceAPI::getScanEvents(int32_t scanId)
{
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    MsgArgsReportParameters* args = call.request()->args();
    args->set_timespan(TIMESPAN_NONE);
    args->set_scanid(scanId);
    return toJsonArray(call.execute()->events());
}

#ifndef VESK_GEN1
nlohmann::json CServiceAPI::getEventsByTimespan(const std::string& timespan)
{
    // Unknown text maps to TIMESPAN_NONE through reportTimespan, so the request then carries the
    // same fields as getEvents.
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    call.request()->args()->set_timespan(static_cast<ReportTimespan>(reportTimespan(timespan)));
    return toJsonArray(call.execute()->events());
}
#endif

void CServiceAPI::resetEvents()
{
    CApiCall<MsgArgsNone, MsgArgsNone> call(this, "Reports", "resetEvents");
    call.execute();
}

#ifndef VESK_GEN1
nlohmann::json CServiceAPI::getUrlStatCounters(const std::string& timespan)
{
    CApiCall<MsgArgsURLStatParameters, URLStatistics> call(this, "Reports", "getUrlStatCounters");
    call.request()->args()->set_timespan(static_cast<ReportTimespan>(reportTimespan(timespan)));
    return toJsonArray(call.execute()->records());
}

nlohmann::json CServiceAPI::getStatCounters()
{
    CApiCall<MsgArgsNone, MsgArgsStatCounters> call(this, "Reports", "getStatCounters");
    // The whole reply message is converted, not a single repeated field.
    return toJson(*call.execute());
}

nlohmann::json CServiceAPI::getEventsCount(const std::string& timespan)
{
    CApiCall<MsgArgsReportParameters, MsgArgsEventsCount> call(this, "Reports", "getEventsCount");
    call.request()->args()->set_timespan(static_cast<ReportTimespan>(reportTimespan(timespan)));
    return toJsonArray(call.execute()->eventscount());
}
#endif

// --- "Quarantine" -----------------------------------------------------------

nlohmann::json CServiceAPI::getQuarantineItems(const std::string& filter)
{
    CApiCall<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo> call(this, "Quarantine", "getItems");
    // parseQuarantineFilter turns the filter text into the message's filter value.
    call.request()->args()->set_filter(parseQuarantineFilter(filter));
    return toJsonArray(call.execute()->items());
}

nlohmann::json CServiceAPI::getQuarantineItemInfo(const std::string& name, const nlohmann::json& discardInfo)
{
    CApiCall<MsgArgsQuarantineItem, MsgArgsQuarantineItemInfo> call(this, "Quarantine", "getItemInfo");
    fromJson(name, discardInfo, call.request()->args());
    // The result is a JSON array even for one named item, because the reply carries a repeated
    // items field.
    return toJsonArray(call.execute()->items());
}

namespace {

// Shared by the quarantine operations whose argument is an item name plus discard info and whose
// reply is empty.
void quarantineItemCall(CServiceAPI* api, const char* operation, const std::string& name,
                        const nlohmann::json& discardInfo)
{
    CApiCall<MsgArgsQuarantineItem, MsgArgsNone> call(api, "Quarantine", operation);
    fromJson(name, discardInfo, call.request()->args());
    call.execute();
}

}  // namespace

void CServiceAPI::restoreQuarantineItem(const std::string& name, const nlohmann::json& discardInfo)
{
    quarantineItemCall(this, "restoreItem", name, discardInfo);
}

void CServiceAPI::deleteQuarantineItem(const std::string& name, const nlohmann::json& discardInfo)
{
    quarantineItemCall(this, "deleteItem", name, discardInfo);
}

#ifndef VESK_GEN1
void CServiceAPI::unRestoreQuarantineItem(const std::string& name, const nlohmann::json& discardInfo)
{
    quarantineItemCall(this, "unRestoreItem", name, discardInfo);
}

uint32_t CServiceAPI::getQuarantineItemsCount(const std::string& filter)
{
    CApiCall<MsgArgsQuarantineFilter, MsgArgsQuarantineCount> call(this, "Quarantine", "getItemsCount");
    call.request()->args()->set_filter(parseQuarantineFilter(filter));
    return call.execute()->num();
}
#endif

// --- "Update" ---------------------------------------------------------------

void CServiceAPI::updateNow(bool force)
{
    CApiCall<MsgArgsUpdateNow, MsgArgsNone> call(this, "Update", "updateNow");
    // The force flag is passed through unchanged.
    call.request()->args()->set_force(force);
    call.execute();
}

nlohmann::json CServiceAPI::getCurrentFilesInfo()
{
    CApiCall<MsgArgsNone, MsgArgsSignatureFilesInfo> call(this, "Update", "currentFilesInfo");
    return toJsonArray(call.execute()->infos());
}

void CServiceAPI::updateSigFiles(const nlohmann::json& files)
{
    CApiCall<MsgArgsSignatureFilesInfo, MsgArgsNone> call(this, "Update", "updateSigFiles");
    MsgArgsSignatureFilesInfo* args = call.request()->args();
    // Each element of files becomes one info entry in the argument, and the request is posted once
    // for all of them.
    for (const nlohmann::json& file : files) {
        fromJson(file, args->add_infos());
    }
    call.execute();
}

// --- "Cache" ----------------------------------------------------------------

nlohmann::json CServiceAPI::dumpCache()
{
    CApiCall<MsgArgsNone, MsgArgsTrvProxyContent> call(this, "Cache", "dumpCache");
    return toJsonArray(call.execute()->items());
}

uint64_t CServiceAPI::clearCache()
{
    CApiCall<MsgArgsNone, MsgArgsCacheSize> call(this, "Cache", "clearCache");
    // Returns the number carried in the reply's cache size message.
    return call.execute()->value();
}

// --- "Diagnostic" -----------------------------------------------------------

std::list<int64_t> CServiceAPI::getPIDsList()
{
    CApiCall<MsgArgsNone, MsgArgsPIDsList> call(this, "Diagnostic", "getPIDsList");
    return toList(call.execute()->pidslist());
}

DiagnosticNetworkStatus CServiceAPI::getConnectionStatus()
{
    CApiCall<MsgArgsNone, MsgArgDiagnosticInfo> call(this, "Diagnostic", "getConnectionStatus");
    // The network status field of the reply is returned as is, without conversion.
    return call.execute()->networkstatus();
}

nlohmann::json CServiceAPI::getModuleStatus()
{
    CApiCall<MsgArgsNone, MsgArgsModuleStatus> call(this, "Diagnostic", "getModuleStatus");
    return toJsonArray(call.execute()->items());
}

#ifndef VESK_GEN1
void CServiceAPI::forceShutdown()
{
    CApiCall<MsgArgsNone, MsgArgsNone> call(this, "Diagnostic", "forceShutdown");
    call.execute();
}

// --- "Scheduler" ------------------------------------------------------------

int32_t CServiceAPI::addTask(const nlohmann::json& task)
{
    CApiCall<MsgArgsSchedulerTaskConfig, MsgArgsTaskId> call(this, "Scheduler", "addTask");
    // The task configuration is filled from the JSON, and the reply's new task id is returned.
    fromJson(task, call.request()->args());
    return call.execute()->taskid();
}

namespace {

// Shared by the scheduler operations whose argument is only the task id and whose reply carries
// nothing.
void taskIdCall(CServiceAPI* api, const char* operation, int32_t taskId)
{
    CApiCall<MsgArgsTaskId, MsgArgsNone> call(api, "Scheduler", operation);
    call.request()->args()->set_taskid(taskId);
    call.execute();
}

}  // namespace

void CServiceAPI::deleteTask(int32_t taskId)
{
    taskIdCall(this, "deleteTask", taskId);
}

nlohmann::json CServiceAPI::listTasks()
{
    CApiCall<MsgArgsNone, MsgArgsTaskIdList> call(this, "Scheduler", "listTasks");
    const MsgArgsTaskIdList* result = call.execute();
    // Starting from an explicit empty array makes an empty task list give [] rather than JSON
    // null.
    nlohmann::json ids = nlohmann::json::array();
    for (int32_t id : result->taskid()) {
        ids.push_back(id);
    }
    return ids;
}

nlohmann::json CServiceAPI::getTaskConfig(int32_t taskId)
{
    CApiCall<MsgArgsTaskId, MsgArgsSchedulerTaskConfig> call(this, "Scheduler", "taskConfig");
    call.request()->args()->set_taskid(taskId);
    return toJson(*call.execute());
}

void CServiceAPI::updateTaskConfig(const nlohmann::json& task)
{
    CApiCall<MsgArgsSchedulerTaskConfig, MsgArgsNone> call(this, "Scheduler", "updateTaskConfig");
    fromJson(task, call.request()->args());
    call.execute();
}

void CServiceAPI::forceStartTask(int32_t taskId)
{
    taskIdCall(this, "forceStartTask", taskId);
}

// --- "SystemInfo" -----------------------------------------------------------

std::string CServiceAPI::getMUID()
{
    CApiCall<MsgArgsNone, MsgArgsMuid> call(this, "SystemInfo", "getMUID");
    return call.execute()->muid();
}

// --- "Trevix" ---------------------------------------------------------------

nlohmann::json CServiceAPI::getMalwareName(const std::list<uint32_t>& detectionIds)
{
    CApiCall<MsgArgMalwarenameRequest, MalwareInfo> call(this, "Trevix", "getMalwareName");
    MsgArgMalwarenameRequest* args = call.request()->args();
    // Each detection id becomes one entry in the request, and all names come back in a single
    // reply.
    for (uint32_t id : detectionIds) {
        args->add_detectionid(id);
    }
    return toJsonArray(call.execute()->items());
}
#endif
