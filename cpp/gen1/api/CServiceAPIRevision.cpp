// The first generation's forms of the facade operations that differ from the
// current generation's: records come back as text maps (RecordMaps.h),
// signature files as copies of their entry messages, and the quarantine item
// operations take the path the file had before it was quarantined.
#include "CServiceAPI.h"

#include <cstdlib>

#include "CApiCall.h"
#include "RecordMaps.h"

using namespace Velmo::ServiceAPI;

namespace {

// The quarantine filter the first generation always asks for.
const uint32_t kQuarantined = QUARANTINED;

// The path as the only file name of the item.
void quarantineItemCall(CServiceAPI* api, const char* operation, const std::string& path)
{
    // The path goes in as the request's single file name. The answer carries no arguments, so
    // nothing is read back after execute.
    CApiCall<MsgArgsQuarantineItem, MsgArgsNone> call(api, "Quarantine", operation);
    call.request()->args()->add_filename(path);
    call.execute();
}

// The value under key, when the record has the key.
const std::string* find(const TextRecord& record, const char* key)
{
    // The pointer points into record, so it is only good while record lives unchanged;
    // updateSigFiles reads it at once.
    const TextRecord::const_iterator found = record.find(key);
    return found != record.end() ? &found->second : nullptr;
}

}  // namespace

// --- "Reports" --------------------------------------------------------------

TextRecords CServiceAPI::getEvents()
{
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    // This sends the same "getEvents" request as getScanEvents, except that no scan id is set.
    call.request()->args()->set_timespan(TIMESPAN_NONE);
    return toTextRecords(call.execute()->events());
}

TextRecords CServiceAPI::getScanEvents(int32_t scanId)
{
    CApiCall<MsgArgsReportParameters, MsgArgsReport> call(this, "Reports", "getEvents");
    MsgArgsReportParameters* args = call.request()->args();
    args->set_timespan(TIMESPAN_NONE);
    // The scan id is the only thing that sets this request apart from the one getEvents sends.
    args->set_scanid(scanId);
    return toTextRecords(call.execute()->events());
}

// --- "Quarantine" -----------------------------------------------------------

TextRecords CServiceAPI::getQuarantineItems()
{
    CApiCall<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo> call(this, "Quarantine", "getItems");
    // The filter is fixed at kQuarantined, so the first generation never lists items under any
    // other filter.
    call.request()->args()->set_filter(kQuarantined);
    return toTextRecords(call.execute()->items());
}

TextRecords CServiceAPI::getQuarantineItemInfo(const std::string& path)
{
    CApiCall<MsgArgsQuarantineItem, MsgArgsQuarantineItemInfo> call(this, "Quarantine", "getItemInfo");
    // The path selects the item, and the answer's item list is converted the same way as in
    // getQuarantineItems.
    call.request()->args()->add_filename(path);
    return toTextRecords(call.execute()->items());
}

void CServiceAPI::restoreQuarantineItem(const std::string& path)
{
    // Restore and delete share quarantineItemCall and differ only in the operation name.
    quarantineItemCall(this, "restoreItem", path);
}

void CServiceAPI::deleteQuarantineItem(const std::string& path)
{
    quarantineItemCall(this, "deleteItem", path);
}

// --- "Update" ---------------------------------------------------------------

std::list<MsgArgsSignatureFilesInfo_SignatureInfoEntry> CServiceAPI::getCurrentFilesInfo()
{
    CApiCall<MsgArgsNone, MsgArgsSignatureFilesInfo> call(this, "Update", "currentFilesInfo");
    const MsgArgsSignatureFilesInfo* result = call.execute();
    // The entries are copied into the list, so the caller keeps them after call goes out of scope
    // on return.
    return std::list<MsgArgsSignatureFilesInfo_SignatureInfoEntry>(result->infos().begin(), result->infos().end());
}

void CServiceAPI::updateSigFiles(const TextRecords& files)
{
    CApiCall<MsgArgsSignatureFilesInfo, MsgArgsNone> call(this, "Update", "updateSigFiles");
    MsgArgsSignatureFilesInfo* args = call.request()->args();
    // Each text record becomes one entry. A key that a record lacks leaves that field unset, and
    // the record's other keys are ignored.
    for (const TextRecord& file : files) {
        MsgArgsSignatureFilesInfo_SignatureInfoEntry* entry = args->add_infos();
        if (const std::string* value = find(file, "filepath")) {
            entry->set_filepath(*value);
        }
        if (const std::string* value = find(file, "fileid")) {
            // atoi reads only the leading digits: "12abc" gives 12, and text with no number gives
            // 0.
            entry->set_fileid(std::atoi(value->c_str()));
        }
        if (const std::string* value = find(file, "filedatetime")) {
            // The record key is "filedatetime", but its value goes to filedate, parsed with atol
            // under the same rules as fileid.
            entry->set_filedate(std::atol(value->c_str()));
        }
        if (const std::string* value = find(file, "filehash")) {
            entry->set_filehash(*value);
        }
        if (const std::string* value = find(file, "isfull")) {
            // Only the exact text "true" sets the flag; "TRUE" or "1" set it false.
            entry->set_isfull(*value == "true");
        }
    }
    // Every entry is added before this single execute, so all files go out in one request.
    call.execute();
}

// --- "Cache" ----------------------------------------------------------------

TextRecords CServiceAPI::dumpCache()
{
    // The cache content is converted to text records, in the same way as the other list
    // operations.
    CApiCall<MsgArgsNone, MsgArgsTrvProxyContent> call(this, "Cache", "dumpCache");
    return toTextRecords(call.execute()->items());
}

// --- "Diagnostic" -----------------------------------------------------------

TextRecords CServiceAPI::getModuleStatus()
{
    // Each module status item becomes one text record.
    CApiCall<MsgArgsNone, MsgArgsModuleStatus> call(this, "Diagnostic", "getModuleStatus");
    return toTextRecords(call.execute()->items());
}
