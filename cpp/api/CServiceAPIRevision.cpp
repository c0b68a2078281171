// The facade operations of the current protocol revision whose form differs
// from the first generation's, and those that only this revision has:
// records come back as JSON arrays (JsonAdapters.h).
#include "CServiceAPI.h"

#include <vector>

#include "CApiCall.h"
#include "JsonAdapters.h"
#include "ResultConverters.h"
#include "TextForms.h"

using namespace Velmo::ServiceAPI;

namespace {

// startCriticalScan reads this key from the DEFAULT profile, and the list becomes the scan paths.
const char* const kCriticalAreasKey = "protection.av.critical.areas.list";

}  // namespace

// --- "Scan" -----------------------------------------------------------------

int32_t CServiceAPI::startScanList(const std::list<std::string>& paths)
{
    // An empty list still sends the start request, with no scan paths.
    CApiCall<MsgArgsScanConfig, MsgArgsScanId> call(this, "Scan", "start");
    MsgScanConfig* config = call.request()->args()->mutable_configuration();
    for (const std::string& path : paths) {
        config->add_scanpaths(path);
    }
    config->set_scantype(SCAN_TYPE_CUSTOM);
    // The result belongs to the call, so the id is copied out before the call is released.
    return call.execute()->scanid();
}

int32_t CServiceAPI::startCriticalScan()
{
    // The start request is created first (it takes the lower request id);
    // the critical areas are read with a call of their own before it is
    // filled and sent.
    CApiCall<MsgArgsScanConfig, MsgArgsScanId> call(this, "Scan", "start");
    // If this read fails, its exception leaves the function. The start call already created is
    // then released without being executed.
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
    // A full scan always sends the single path "/".
    config->add_scanpaths("/");
    config->set_scantype(SCAN_TYPE_FULL);
    return call.execute()->scanid();
}

nlohmann::json CServiceAPI::getScanConfig(int32_t scanId)
{
    CApiCall<MsgArgsScanId, MsgArgsScanConfig> call(this, "Scan", "config");
    call.request()->args()->set_scanid(scanId);
    // The configuration comes back with the key names scanConfigFromJson reads, so it can be
    // reused as a task's ScanInfo.
    return toJson(call.execute()->configuration());
}

// --- "Reports" --------------------------------------------------------------

nlohmann::json CServiceAPI::getEvents()
{
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    // getEvents, getScanEvents and getEventsByTimespan use the same operation and differ only in
    // their arguments.
    call.request()->args()->set_timespan(TIMESPAN_NONE);
    return toJsonArray(call.execute()->events());
}

nlohmann::json CServiceAPI::getScanEvents(int32_t scanId)
{
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    MsgArgsReportParameters* args = call.request()->args();
    args->set_timespan(TIMESPAN_NONE);
    // The scan id is the only addition to the request getEvents sends.
    args->set_scanid(scanId);
    return toJsonArray(call.execute()->events());
}

nlohmann::json CServiceAPI::getEventsByTimespan(const std::string& timespan)
{
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    // reportTimespan turns an unknown or differently cased text, e.g. "day", into 0 instead of
    // failing.
    call.request()->args()->set_timespan(static_cast<ReportTimespan>(reportTimespan(timespan)));
    return toJsonArray(call.execute()->events());
}

nlohmann::json CServiceAPI::getUrlStatCounters(const std::string& timespan)
{
    CApiCall<MsgArgsURLStatParameters, URLStatistics> call(this, "Reports", "getUrlStatCounters");
    call.request()->args()->set_timespan(static_cast<ReportTimespan>(reportTimespan(timespan)));
    return toJsonArray(call.execute()->records());
}

nlohmann::json CServiceAPI::getStatCounters()
{
    CApiCall<MsgArgsNone, MsgArgsStatCounters> call(this, "Reports", "getStatCounters");
    // The result is one object with TOTAL_SCANNED and TOTAL_DETECTED, not an array.
    return toJson(*call.execute());
}

nlohmann::json CServiceAPI::getEventsCount(const std::string& timespan)
{
    CApiCall<MsgArgsReportParameters, MsgArgsEventsCount> call(this, "Reports", "getEventsCount");
    call.request()->args()->set_timespan(static_cast<ReportTimespan>(reportTimespan(timespan)));
    return toJsonArray(call.execute()->eventscount());
}

// --- "Quarantine" -----------------------------------------------------------

nlohmann::json CServiceAPI::getQuarantineItems(const std::string& filter)
{
    CApiCall<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo> call(this, "Quarantine", "getItems");
    // An unknown filter text becomes 0, as the header lists, and is still sent.
    call.request()->args()->set_filter(parseQuarantineFilter(filter));
    return toJsonArray(call.execute()->items());
}

nlohmann::json CServiceAPI::getQuarantineItemInfo(const std::string& name, const nlohmann::json& discardInfo)
{
    CApiCall<MsgArgsQuarantineItem, MsgArgsQuarantineItemInfo> call(this, "Quarantine", "getItemInfo");
    // With an empty name and empty discard information, the request carries no item description.
    fromJson(name, discardInfo, call.request()->args());
    return toJsonArray(call.execute()->items());
}

namespace {

// Shared by restore, delete and unRestore. The empty result is executed only so that a failure is
// raised.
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

// --- "Update" ---------------------------------------------------------------

nlohmann::json CServiceAPI::getCurrentFilesInfo()
{
    CApiCall<MsgArgsNone, MsgArgsSignatureFilesInfo> call(this, "Update", "currentFilesInfo");
    // Entries use the keys file, fileId, datetime, hash, isfull and updated. These are not the
    // keys updateSigFiles reads.
    return toJsonArray(call.execute()->infos());
}

void CServiceAPI::updateSigFiles(const nlohmann::json& files)
{
    CApiCall<MsgArgsSignatureFilesInfo, MsgArgsNone> call(this, "Update", "updateSigFiles");
    MsgArgsSignatureFilesInfo* args = call.request()->args();
    // Each element must be an object, or presentValue throws. The whole list is filled before the
    // call executes, so a bad element sends nothing.
    for (const nlohmann::json& file : files) {
        fromJson(file, args->add_infos());
    }
    call.execute();
}

// --- "Cache" ----------------------------------------------------------------

nlohmann::json CServiceAPI::dumpCache()
{
    CApiCall<MsgArgsNone, MsgArgsTrvProxyContent> call(this, "Cache", "dumpCache");
    // Each record becomes one object with Cache., File. and Detection. keys.
    return toJsonArray(call.execute()->items());
}

// --- "Diagnostic" -----------------------------------------------------------

nlohmann::json CServiceAPI::getModuleStatus()
{
    CApiCall<MsgArgsNone, MsgArgsModuleStatus> call(this, "Diagnostic", "getModuleStatus");
    // Each module gives Name, Status and StatusCode, plus Error when the service set one.
    return toJsonArray(call.execute()->items());
}

void CServiceAPI::forceShutdown()
{
    CApiCall<MsgArgsNone, MsgArgsNone> call(this, "Diagnostic", "forceShutdown");
    // Nothing is returned; a failure of the call is still raised as an exception.
    call.execute();
}

// --- "Scheduler" ------------------------------------------------------------

int32_t CServiceAPI::addTask(const nlohmann::json& task)
{
    CApiCall<MsgArgsSchedulerTaskConfig, MsgArgsTaskId> call(this, "Scheduler", "addTask");
    // A missing required member or an invalid enumeration number throws here, before the call
    // executes.
    fromJson(task, call.request()->args());
    return call.execute()->taskid();
}

namespace {

// Shared by deleteTask and forceStartTask: both send only the task id and ignore the empty result.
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
    // Starting from an explicit array keeps the result [] when no tasks exist, rather than null.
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
    // TaskID and EndTime appear only when the service set them, and ScanInfo only for scan tasks.
    return toJson(*call.execute());
}

void CServiceAPI::updateTaskConfig(const nlohmann::json& task)
{
    CApiCall<MsgArgsSchedulerTaskConfig, MsgArgsNone> call(this, "Scheduler", "updateTaskConfig");
    // Uses the same conversion as addTask, so a conversion error likewise sends nothing.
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
    // Ids are sent in list order. Each returned item becomes an object with DetectionId and
    // MalwareName.
    for (uint32_t id : detectionIds) {
        args->add_detectionid(id);
    }
    return toJsonArray(call.execute()->items());
}
