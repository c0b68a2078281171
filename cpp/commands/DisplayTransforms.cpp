/*
 * Turns the service's JSON records into display copies and prints them as text. Each transform
 * copies its const input and overwrites fields in the copy, so fields it does not rewrite pass
 * through unchanged. Numbers become texts through small helpers: upper-case hexadecimal, UTC
 * dates, compact dates, and enumeration names from TextForms. recordText and valueText write the
 * JSON with invalid UTF-8 replaced, then escape DEL and the C1 controls in the written text.
 */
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
    // Upper-case hexadecimal without prefix or padding: 255 gives "FF", 0 gives "0".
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
    // Only the JSON boolean true counts; a missing key, false, or a number such as 1 gives
    // "PATCH".
    const bool full = file.contains("isfull") && file.at("isfull") == true;
    display["type"] = full ? "FULL" : "PATCH";
    return display;
}

json reportEventToDisplay(const json& event)
{
    json display = event;
    json named;
    // A missing "Data" yields null, whose iteration is empty, so the copy's "Data" becomes null
    // too.
    const json data = event.value("Data", json());
    for (const auto& member : data.items()) {
        // Keys are decimal texts; atol reads the leading digits, so "12" gives 12 and a
        // non-numeric key gives 0. When keys map to the same name, the value of the one iterated
        // last is kept.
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
    // The size is read as 64 bits, so it gets its own %lX format instead of going through hex32.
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
    // A null end time stays null in the copy.
    if (task.contains("EndTime") && !task.at("EndTime").is_null()) {
        display["EndTime"] = compactDate(task.at("EndTime"));
    }
    display["TaskType"] = schedulerTaskTypeToString(numberAs<int>(task.at("TaskType")));
    if (task.contains("ScanInfo") && !task.at("ScanInfo").empty()) {
        // scan refers into the copy, so the edits below leave the input untouched; an empty
        // ScanInfo (null, {} or []) is left as it is.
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

namespace {

// The JSON writer escapes the C0 controls only. DEL and the C1 controls
// (U+0080 to U+009F) drive a terminal too: they get the same escapes, in the
// writer's lower-case hex ("\u007f", "\u009b"), so the JSON keeps its value.
// The written text is valid UTF-8, so C2 followed by 80 to 9F is always one
// of those characters, and both can only stand inside a string.
std::string withControlsEscaped(const std::string& written)
{
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(written.size());
    for (std::string::size_type i = 0; i < written.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(written[i]);
        unsigned char control = 0;
        if (byte == 0x7F) {
            control = byte;
        } else if (byte == 0xC2 && i + 1 < written.size() && static_cast<unsigned char>(written[i + 1]) <= 0x9F) {
            control = static_cast<unsigned char>(written[++i]);
        }
        if (control == 0) {
            escaped += written[i];
        } else {
            escaped += "\\u00";
            escaped += kHex[control >> 4];
            escaped += kHex[control & 0x0F];
        }
    }
    return escaped;
}

}  // namespace

std::string recordText(const json& record)
{
    // The escaping runs on the written text because the replace handler makes it valid UTF-8,
    // which withControlsEscaped relies on.
    return withControlsEscaped(record.dump(2, ' ', false, json::error_handler_t::replace));
}

std::string valueText(const json& value)
{
    return withControlsEscaped(value.dump(-1, ' ', false, json::error_handler_t::replace));
}
