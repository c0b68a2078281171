// Display forms of the service's records: copies in which numbers have become
// the texts the tool shows (dates, hexadecimal values, enumeration names),
// and the record texts that the commands print.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// "fileId" as "%X", "datetime" as a UTC date text, and "type" added ("FULL"
// or "PATCH"); "isfull" stays.
nlohmann::json signatureFileToDisplay(const nlohmann::json& file);
// "Data" keyed by event-key names instead of numbers (null stays null),
// "Date" as a UTC date text.
nlohmann::json reportEventToDisplay(const nlohmann::json& event);
// "EntryDate" as a UTC date text, "IsRestored" as "Restored"/"Quarantined",
// the discard information's flags, size and CRC in hexadecimal.
nlohmann::json quarantineItemToDisplay(const nlohmann::json& item);
// Frequency, task type, scan type and option profiles by name; start and end
// times as compact date texts.
nlohmann::json taskConfigToDisplay(const nlohmann::json& task);

// A record as it is printed: indented by 2 blanks per level, keys in order,
// characters beyond ASCII as they are. Bytes that are not valid UTF-8 are
// shown as U+FFFD, so one bad path cannot stop a listing. Control
// characters, DEL and the C1 controls included, are JSON escapes.
std::string recordText(const nlohmann::json& record);
// A value in JSON notation on one line, with the same replacement.
std::string valueText(const nlohmann::json& value);
