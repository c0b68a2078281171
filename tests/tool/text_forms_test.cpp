// Text forms of dates and enumerations.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "TextForms.h"

namespace {

// One row of the date table: the count given to both formatters and the two texts each must
// return. Rows 122192928000000000 and 122192928010000000 differ by 10,000,000 and by one second,
// so one unit is 100 nanoseconds.
struct DateCase {
    uint64_t value;
    const char* utc;
    const char* compact;
};

// Zero is the only value expected to give the not-available text; value 1 already formats as a
// real date. The row ending in 9999999 sits just under the next second and must still show :56, so
// the formatters truncate rather than round.
const DateCase kDates[] = {
    {0, "<not available>", "<not available>"},
    {122192928000000000ULL, "1970-01-01T00:00:00", "19700101T000000"},
    {122192928010000000ULL, "1970-01-01T00:00:01", "19700101T000001"},
    {122192927990000000ULL, "1969-12-31T23:59:59", "19691231T235959"},
    {137076644960000000ULL, "2017-03-01T12:34:56", "20170301T123456"},
    {137076644969999999ULL, "2017-03-01T12:34:56", "20170301T123456"},  // fractions are dropped
    {131659775990000000ULL, "1999-12-31T23:59:59", "19991231T235959"},
    {143667764480000000ULL, "2038-01-19T03:14:08", "20380119T031408"},
    {163267488010000000ULL, "2100-02-28T00:00:01", "21000228T000001"},
    {1, "1582-10-15T00:00:00", "15821015T000000"},
};

// Scoped override of TZ: the constructor saves any earlier value and applies the new zone, and the
// destructor restores or removes it. Both call tzset so the C library rereads the zone at once.
struct TimeZone {
    explicit TimeZone(const char* tz)
    {
        // The text is copied into previous because a following setenv can invalidate the pointer
        // getenv returned.
        const char* old = std::getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) {
            previous = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (hadOld) {
            setenv("TZ", previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    bool hadOld = false;
    std::string previous;
};

// Shared by both date tests so the same table is checked under every zone; the streamed value
// names the failing row, since EXPECT_EQ goes on after a failure.
void expectDates()
{
    for (const DateCase& c : kDates) {
        EXPECT_EQ(c.utc, formatUtcDateTime(c.value)) << "value " << c.value;
        EXPECT_EQ(c.compact, formatCompactDateTime(c.value)) << "value " << c.value;
    }
}

}  // namespace

TEST(TextForms, DatesInUtc)
{
    TimeZone tz("UTC0");
    expectDates();
}

TEST(TextForms, DatesDoNotDependOnTheTimeZone)
{
    // A zone far from UTC with a half-hour offset, then one on the other
    // side with daylight saving time: the texts stay those of UTC.
    {
        // POSIX form for a zone 5 h 30 min ahead of UTC, so a formatter that used local time would
        // shift the texts by a non-whole hour.
        TimeZone tz("VST-05:30");
        // tzset sets timezone to the seconds west of UTC, here -19800; zero would mean the zone
        // string was not taken and the checks below would prove nothing.
        ASSERT_NE(0, timezone);  // the zone is in force
        expectDates();
    }
    {
        // A zone behind UTC with a daylight-saving rule, so the offset a local-time formatter
        // would apply changes with the date.
        TimeZone tz("EST5EDT,M3.2.0,M11.1.0");
        expectDates();
    }
}

TEST(TextForms, NumberTables)
{
    struct Case {
        std::string (*function)(int);
        const char* name;
        int number;
        const char* text;
    };
    // Two fallback styles are pinned down. Network status and profile map numbers outside their
    // tables, negatives included, to UNKNOWN. Frequency, task type and scan type append the signed
    // decimal number to a prefix: 9 gives FREQUENCY_9 and -7 gives FREQUENCY_-7. Network status
    // starts at 1, so 0 is also unknown.
    const Case cases[] = {
        {diagnosticNetworkStatusToString, "network", 1, "ONLINE"},
        {diagnosticNetworkStatusToString, "network", 2, "OFFLINE"},
        {diagnosticNetworkStatusToString, "network", 3, "UNKNOWN"},
        {diagnosticNetworkStatusToString, "network", 0, "UNKNOWN"},
        {diagnosticNetworkStatusToString, "network", -1, "UNKNOWN"},

        {configurationProfileToString, "profile", 0, "DEFAULT"},
        {configurationProfileToString, "profile", 1, "ON_EXEC"},
        {configurationProfileToString, "profile", 2, "ON_ACCESS"},
        {configurationProfileToString, "profile", 3, "ON_DEMAND"},
        {configurationProfileToString, "profile", 4, "PERMANENT_PROTECTION"},
        {configurationProfileToString, "profile", 5, "ON_PREFETCH"},
        {configurationProfileToString, "profile", 6, "UNKNOWN"},
        {configurationProfileToString, "profile", -1, "UNKNOWN"},

        {schedulerTaskFrequencyToString, "frequency", 0, "FREQUENCY_DAILY"},
        {schedulerTaskFrequencyToString, "frequency", 1, "FREQUENCY_WEEKLY"},
        {schedulerTaskFrequencyToString, "frequency", 2, "FREQUENCY_MONTHLY"},
        {schedulerTaskFrequencyToString, "frequency", 3, "FREQUENCY_YEARLY"},
        {schedulerTaskFrequencyToString, "frequency", 4, "FREQUENCY_HOURLY"},
        {schedulerTaskFrequencyToString, "frequency", 5, "FREQUENCY_ONCE"},
        {schedulerTaskFrequencyToString, "frequency", 9, "FREQUENCY_9"},
        {schedulerTaskFrequencyToString, "frequency", -7, "FREQUENCY_-7"},

        {schedulerTaskTypeToString, "task type", 0, "SCHEDULER_NTF"},
        {schedulerTaskTypeToString, "task type", 1, "SCHEDULER_SCAN"},
        {schedulerTaskTypeToString, "task type", 2, "SCHEDULER_TASK_TYPE_2"},
        {schedulerTaskTypeToString, "task type", -1, "SCHEDULER_TASK_TYPE_-1"},

        {scanTypeToString, "scan type", 0, "SCAN_TYPE_CRITICAL"},
        {scanTypeToString, "scan type", 1, "SCAN_TYPE_FULL"},
        {scanTypeToString, "scan type", 2, "SCAN_TYPE_CUSTOM"},
        {scanTypeToString, "scan type", 3, "SCAN_TYPE_3"},
        {scanTypeToString, "scan type", 2147483647, "SCAN_TYPE_2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.function(c.number)) << c.name << " " << c.number;
    }
}

TEST(TextForms, EventKeys)
{
    const int first = 0x1E000000;
    const int second = 0x5E000000;
    // Names for offsets 0 to 18 above first, in order; the array must stay in step with the loop
    // bound of 19.
    const char* const firstNames[] = {
        "ENABLED",         "STATUS",           "ACTION",      "FILEPATH",          "SCAN_CLIENT",
        "SCAN_EVENT",      "SCAN_TYPE",        "SCAN_ORIGIN", "SCAN_NAME",         "TASK_NAME",
        "TASK_ID",         "SCAN_PATHS",       "QUAR_ID",     "QUAR_DISCARD_INFO", "QUAR_ELEMENT_SIZE",
        "QUAR_ELEMENT_TYPE", "QUAR_REASON",    "KEY_FILENAME_OLD", "KEY_PROCESS_NAME",
    };
    // Offsets 0 to 25 above second. The nullptr at offset 22 marks a slot with no name, for which
    // the decimal text of the full key is expected.
    const char* const secondNames[] = {
        "TYPE",       "PROTOCOL",     "PID",                 "UID",
        "URL",        "FILENAME",     "CATEGORIES",          "RECOMMENDED_ACTION",
        "POPUP",      "ASK_USER_SUSPICIOUS", "ASK_USER_SUSPICIOUS_RESPONSE", "INFECTED",
        "ONDEMAND",   "SCAN_ID",      "CLASSIFICATION",      "SUB_CLASSIFICATION",
        "MALWARE_ID", "DETECTION_ID", "MALWARE_TYPE",        "MALWARE_SUBTYPE",
        "RESULT",     "IS_CRITICAL",  nullptr,               "MALWARE_IS_STORED",
        "ASYNC",      "MALWARE_TECHNOLOGY_ID",
    };
    for (int offset = 0; offset < 19; ++offset) {
        EXPECT_EQ(firstNames[offset], eventKeyToString(first + offset)) << "first block, offset " << offset;
    }
    for (int offset = 0; offset < 26; ++offset) {
        const std::string expected =
            secondNames[offset] != nullptr ? secondNames[offset] : std::to_string(second + offset);
        EXPECT_EQ(expected, eventKeyToString(second + offset)) << "second block, offset " << offset;
    }
    // The decimal text of the report events: 503316483 is offset 3.
    EXPECT_EQ("FILEPATH", eventKeyToString(503316483));
    // Numbers without a name, in signed decimal.
    EXPECT_EQ("7", eventKeyToString(7));
    EXPECT_EQ("0", eventKeyToString(0));
    EXPECT_EQ("-1", eventKeyToString(-1));
    // Keys just past either block, just before the first, and far past both all fall back to
    // decimal text, so only the listed offsets are named.
    EXPECT_EQ(std::to_string(first + 19), eventKeyToString(first + 19));
    EXPECT_EQ(std::to_string(first + 32), eventKeyToString(first + 32));
    EXPECT_EQ(std::to_string(first - 1), eventKeyToString(first - 1));
    EXPECT_EQ(std::to_string(second + 26), eventKeyToString(second + 26));
    EXPECT_EQ(std::to_string(second + 0x108), eventKeyToString(second + 0x108));
    EXPECT_EQ("2147483647", eventKeyToString(2147483647));
    // Written as -2147483647 - 1 because 2147483648 does not fit in int, so the literal
    // -2147483648 would not have type int.
    EXPECT_EQ("-2147483648", eventKeyToString(-2147483647 - 1));
}

TEST(TextForms, QuarantineFilterNames)
{
    // Matching is exact and case-sensitive: only the two upper-case names map to 1 and 2, and any
    // other text, empty or a near miss, gives 0.
    EXPECT_EQ(1u, parseQuarantineFilter("EXCLUDED"));
    EXPECT_EQ(2u, parseQuarantineFilter("QUARANTINED"));
    EXPECT_EQ(0u, parseQuarantineFilter(""));
    EXPECT_EQ(0u, parseQuarantineFilter("excluded"));
    EXPECT_EQ(0u, parseQuarantineFilter("quarantined"));
    EXPECT_EQ(0u, parseQuarantineFilter("QUARANTINED "));
    EXPECT_EQ(0u, parseQuarantineFilter(" EXCLUDED"));
    EXPECT_EQ(0u, parseQuarantineFilter("EXCLUDE"));
    // Nine characters ending in a NUL: the parser must compare the whole string length, not stop
    // at the NUL as a C-string comparison would.
    EXPECT_EQ(0u, parseQuarantineFilter(std::string("EXCLUDED\0", 9)));
    EXPECT_EQ(0u, parseQuarantineFilter("ALL"));
}
