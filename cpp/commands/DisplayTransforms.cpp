#include "DisplayTransforms.h"

#include <cstdint>
#include <cstdlib>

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
    return formatUtcDateTime(value.get<uint64_t>());
}

std::string compactDate(const json& value)
{
    return formatCompactDateTime(value.get<uint64_t>());
}

}  // namespace

json signatureFileToDisplay(const json& file)
{
    json display = file;
    display["fileId"] = hex32(file.value("fileId", 0u));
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
    display["InfoDiscard.Flags"] = hex32(item.value("InfoDiscard.Flags", 0u));
    display["InfoDiscard.Size"] =
        formatString("%lX", static_cast<unsigned long>(item.value("InfoDiscard.Size", uint64_t(0))));
    display["InfoDiscard.Crc32"] = hex32(item.value("InfoDiscard.Crc32", 0u));
    return display;
}

json taskConfigToDisplay(const json& task)
{
    json display = task;
    display["Frequency"] = schedulerTaskFrequencyToString(task.at("Frequency").get<int>());
    display["StartTime"] = compactDate(task.at("StartTime"));
    if (task.contains("EndTime") && !task.at("EndTime").is_null()) {
        display["EndTime"] = compactDate(task.at("EndTime"));
    }
    display["TaskType"] = schedulerTaskTypeToString(task.at("TaskType").get<int>());
    if (task.contains("ScanInfo") && !task.at("ScanInfo").empty()) {
        json& scan = display["ScanInfo"];
        scan["ScanType"] = scanTypeToString(scan.at("ScanType").get<int>());
        if (scan.contains("Options")) {
            for (json& option : scan["Options"]) {
                if (option.contains("Profile") && !option.at("Profile").is_null()) {
                    option["Profile"] = configurationProfileToString(option.at("Profile").get<int>());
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
