#include "DisplayTransforms.h"

#include <cstdint>
#include <cstdlib>

#include "JsonAdapters.h"
#include "TextForms.h"
#include "formatString.h"

using nlohmann::json;

namespace {

std::string hex32(uint32_t value)
{
    return formatString("%X", static_cast<unsigned>(value));
}

std::string utcDate(const json& value)
{
    return formatUtcDateTime(numberAs<uint64_t>(value));
}

std::string compactDate(const json& value)
{
    return formatCompactDateTime(numberAs<uint64_t>(value));
}

}  // namespace

json signatureFileToDisplay(const json& file)
{
    json display = file;
    display["fileId"] = hex32(numberAs<uint32_t>(file, "fileId", 0u));
    display["datetime"] = utcDate(file.at("datetime"));
    const bool full = file.contains("isfull") && file.at("isfull") == true;
    display["type"] = full ? "FULL" : "PATCH";
    return display;
}

json reportEventToDisplay(const json& event)
{
    json display = event;
    json named;
    const json data = event.value("Data", json());
    for (const auto& member : data.items()) {
        const int key = static_cast<int>(std::atol(member.key().c_str()));
        named[eventKeyToString(key)] = member.value();
    }
    display["Date"] = utcDate(event.at("Date"));
    display["Data"] = named;
    return display;
}

json quarantineItemToDisplay(const json& item)
{
    json display = item;
    display["EntryDate"] = utcDate(item.at("EntryDate"));
    display["IsRestored"] = item.at("IsRestored").get<bool>() ? "Restored" : "Quarantined";
    display["InfoDiscard.Flags"] = hex32(numberAs<uint32_t>(item, "InfoDiscard.Flags", 0u));
    display["InfoDiscard.Size"] =
        formatString("%lX", static_cast<unsigned long>(numberAs<uint64_t>(item, "InfoDiscard.Size", uint64_t(0))));
    display["InfoDiscard.Crc32"] = hex32(numberAs<uint32_t>(item, "InfoDiscard.Crc32", 0u));
    return display;
}

json taskConfigToDisplay(const json& task)
{
    json display = task;
    display["Frequency"] = schedulerTaskFrequencyToString(numberAs<int>(task.at("Frequency")));
    display["StartTime"] = compactDate(task.at("StartTime"));
    if (task.contains("EndTime") && !task.at("EndTime").is_null()) {
        display["EndTime"] = compactDate(task.at("EndTime"));
    }
    display["TaskType"] = schedulerTaskTypeToString(numberAs<int>(task.at("TaskType")));
    if (task.contains("ScanInfo") && !task.at("ScanInfo").empty()) {
        json& scan = display["ScanInfo"];
        scan["ScanType"] = scanTypeToString(numberAs<int>(scan.at("ScanType")));
        if (scan.contains("Options")) {
            for (json& option : scan["Options"]) {
                if (option.contains("Profile") && !option.at("Profile").is_null()) {
                    option["Profile"] = configurationProfileToString(numberAs<int>(option.at("Profile")));
                }
            }
        }
    }
    return display;
}

std::string recordText(const json& record)
{
    return record.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string valueText(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
