/*
 * Turns the service's UTC time values into fixed-pattern UTC text, and its enumeration numbers
 * into names by table lookup, with a printf-style fallback for numbers no table knows. The small
 * number-name tables are searched in full by lookup. Event keys instead sit in two arrays indexed
 * by the key's distance from a block base, and the two blocks are tried one after the other. The
 * quarantine filter parser maps its two accepted names to numbers.
 */
#include "TextForms.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

#include "Generation.h"
#include "formatString.h"

namespace {

const char* const kNotAvailable = "<not available>";

std::string formatUtc(uint64_t utcTime, const char* pattern)
{
    // A zero value never reaches Poco: it is the only input that gives the placeholder text.
    if (utcTime == 0) {
        return kNotAvailable;
    }
    // The value is handed over as Poco's 100-ns UTC time value, with no unit conversion.
    const Poco::Timestamp time = Poco::Timestamp::fromUtcTime(static_cast<Poco::Timestamp::UtcTimeVal>(utcTime));
    // A Timestamp is formatted from its UTC fields; the UTC differential adds
    // no offset and, with these patterns, no zone text.
    return Poco::DateTimeFormatter::format(time, pattern, Poco::DateTimeFormatter::UTC);
}

struct NumberName {
    int number;
    const char* name;
};

template <std::size_t N>
const char* lookup(const NumberName (&table)[N], int number)
{
    // The whole table is scanned, so entry order does not matter and the first matching number
    // wins. A number missing from the table gives null, which each caller turns into its own
    // fallback text.
    for (const NumberName& entry : table) {
        if (entry.number == number) {
            return entry.name;
        }
    }
    return nullptr;
}

const int kEventKeyBlock1 = 0x1E000000;
const int kEventKeyBlock2 = 0x5E000000;

// Names by offset from the block's base; null where an offset has no name.
const char* const kEventKeys1[] = {
    "ENABLED",         "STATUS",           "ACTION",      "FILEPATH",          "SCAN_CLIENT",
    "SCAN_EVENT",      "SCAN_TYPE",        "SCAN_ORIGIN", "SCAN_NAME",         "TASK_NAME",
    "TASK_ID",         "SCAN_PATHS",       "QUAR_ID",     "QUAR_DISCARD_INFO", "QUAR_ELEMENT_SIZE",
    "QUAR_ELEMENT_TYPE", "QUAR_REASON",       "KEY_FILENAME_OLD", "KEY_PROCESS_NAME",
};
// The first generation's table ends before the last two names.
constexpr long long kEventKeys1Count = kFirstGeneration ? 17 : sizeof(kEventKeys1) / sizeof(kEventKeys1[0]);

// Offset 22 holds null, so the key at this block's base plus 22 has no name and prints as its
// decimal number.
const char* const kEventKeys2[] = {
    "TYPE",           "PROTOCOL",   "PID",                 "UID",
    "URL",            "FILENAME",   "CATEGORIES",          "RECOMMENDED_ACTION",
    "POPUP",          "ASK_USER_SUSPICIOUS", "ASK_USER_SUSPICIOUS_RESPONSE", "INFECTED",
    "ONDEMAND",       "SCAN_ID",    "CLASSIFICATION",      "SUB_CLASSIFICATION",
    "MALWARE_ID",     "DETECTION_ID", "MALWARE_TYPE",      "MALWARE_SUBTYPE",
    "RESULT",         "IS_CRITICAL", nullptr,              "MALWARE_IS_STORED",
    "ASYNC",          "MALWARE_TECHNOLOGY_ID",
};

// For example, a key of the first block's base plus 3 gives offset 3, "FILEPATH". Base plus 17 is
// at or past the first generation's count of 17 and gives null there, but gives "KEY_FILENAME_OLD"
// in later generations.
const char* eventKeyName(const char* const* names, long long count, int base, int key)
{
    // Offsets are computed in 64 bits: any int key is accepted.
    const long long offset = static_cast<long long>(key) - base;
    // A key below the base gives a negative offset, and a key past the table gives an offset at or
    // above count. Both return null, so the caller can try the next block.
    if (offset < 0 || offset >= count) {
        return nullptr;
    }
    return names[offset];
}

}  // namespace

std::string formatUtcDateTime(uint64_t utcTime)
{
    return formatUtc(utcTime, "%Y-%m-%dT%H:%M:%S");
}

std::string formatCompactDateTime(uint64_t utcTime)
{
    return formatUtc(utcTime, "%Y%m%dT%H%M%S");
}

std::string diagnosticNetworkStatusToString(int status)
{
    static const NumberName table[] = {{1, "ONLINE"}, {2, "OFFLINE"}};
    const char* name = lookup(table, status);
    return name != nullptr ? name : "UNKNOWN";
}

std::string eventKeyToString(int key)
{
    // The second base lies far above the first block's last offset, so a key in the first block's
    // range gives a negative offset in the second. At most one block can name any key.
    const char* name = eventKeyName(kEventKeys1, kEventKeys1Count, kEventKeyBlock1, key);
    if (name == nullptr) {
        const long long count = sizeof(kEventKeys2) / sizeof(kEventKeys2[0]);
        name = eventKeyName(kEventKeys2, count, kEventKeyBlock2, key);
    }
    // An unnamed key prints as the whole key in decimal, not as its offset from a base.
    return name != nullptr ? std::string(name) : formatString("%d", key);
}

std::string configurationProfileToString(int profile)
{
    // The entries are not in number order (5 comes before 3); lookup's full scan makes that
    // harmless.
    static const NumberName table[] = {{0, "DEFAULT"},     {1, "ON_EXEC"},   {2, "ON_ACCESS"},
                                       {5, "ON_PREFETCH"}, {3, "ON_DEMAND"}, {4, "PERMANENT_PROTECTION"}};
    const char* name = lookup(table, profile);
    return name != nullptr ? name : "UNKNOWN";
}

std::string schedulerTaskFrequencyToString(int frequency)
{
    static const NumberName table[] = {{0, "FREQUENCY_DAILY"},  {1, "FREQUENCY_WEEKLY"}, {2, "FREQUENCY_MONTHLY"},
                                       {3, "FREQUENCY_YEARLY"}, {4, "FREQUENCY_HOURLY"}, {5, "FREQUENCY_ONCE"}};
    const char* name = lookup(table, frequency);
    // For example, frequency 7 gives "FREQUENCY_7".
    return name != nullptr ? std::string(name) : formatString("FREQUENCY_%d", frequency);
}

std::string schedulerTaskTypeToString(int type)
{
    static const NumberName table[] = {{0, "SCHEDULER_NTF"}, {1, "SCHEDULER_SCAN"}};
    const char* name = lookup(table, type);
    return name != nullptr ? std::string(name) : formatString("SCHEDULER_TASK_TYPE_%d", type);
}

std::string scanTypeToString(int type)
{
    static const NumberName table[] = {{0, "SCAN_TYPE_CRITICAL"}, {1, "SCAN_TYPE_FULL"}, {2, "SCAN_TYPE_CUSTOM"}};
    const char* name = lookup(table, type);
    return name != nullptr ? std::string(name) : formatString("SCAN_TYPE_%d", type);
}

uint32_t parseQuarantineFilter(const std::string& name)
{
    if (name == "EXCLUDED") {
        return 1;
    }
    if (name == "QUARANTINED") {
        return 2;
    }
    return 0;
}
