// "--report", "--quarantine" and "--scheduler": the records the service keeps,
// printed in their display forms (JSON in the current generation, text maps
// in the first).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;
using namespace Velmo::ServiceAPI;

namespace {

// The events of the canned report, as each generation prints them.
const std::string kScanStarted = R"({
  "Data": {
    "SCAN_ID": "3",
    "SCAN_PATHS": "/home",
    "SCAN_TYPE": "2"
  },
  "Date": "2024-03-01T08:30:00",
  "EventID": 101,
  "Name": "ScanStarted",
  "SampleID": 0
}
)";
// The scan-id test expects this event together with the one before and the one after it, the three
// that carry SCAN_ID 3.
const std::string kMalwareDetected = R"({
  "Data": {
    "ACTION": "QUARANTINE",
    "DETECTION_ID": "88213",
    "FILEPATH": "/home/alice/Downloads/invoice.pdf.exe",
    "MALWARE_TYPE": "Trojan",
    "SCAN_ID": "3"
  },
  "Date": "2024-03-01T08:31:35",
  "EventID": 102,
  "Name": "MalwareDetected",
  "SampleID": 17
}
)";
const std::string kScanFinished = R"({
  "Data": {
    "RESULT": "1",
    "SCAN_ID": "3"
  },
  "Date": "2024-03-01T08:40:00",
  "EventID": 103,
  "Name": "ScanFinished",
  "SampleID": 0
}
)";
const std::string kUrlBlocked = R"({
  "Data": {
    "CATEGORIES": "malware",
    "PID": "2291",
    "URL": "http://malware.example.test/dropper"
  },
  "Date": "2024-03-04T12:15:00",
  "EventID": 104,
  "Name": "UrlBlocked",
  "SampleID": 0
}
)";
// With no properties the JSON form shows Data as null; the text form below just leaves it out.
const std::string kSignaturesUpdated = R"({
  "Data": null,
  "Date": "2024-03-05T02:00:42",
  "EventID": 105,
  "Name": "SignaturesUpdated",
  "SampleID": 0
}
)";
// The key given as a number stays a number in both forms, while the first generation also shows
// the process-name key as a number (see its text form below).
const std::string kProcessBlocked = R"({
  "Data": {
    "503316520": "unnamed",
    "FILEPATH": "/opt/bin/xmrig",
    "KEY_PROCESS_NAME": "xmrig"
  },
  "Date": "2024-03-05T02:05:00",
  "EventID": 106,
  "Name": "ProcessBlocked",
  "SampleID": 0
}
)";

// In the text form the Data members join Date, EventID, Name and SampleID in one map, sorted byte
// by byte (so SCAN_ID comes before SampleID), and each record ends with an empty line, which the
// JSON event forms lack.
const std::string kScanStartedText = R"({
    Date: 2024-03-01T08:30:00
    EventID: 101
    Name: ScanStarted
    SCAN_ID: 3
    SCAN_PATHS: /home
    SCAN_TYPE: 2
    SampleID: 0
}

)";
const std::string kMalwareDetectedText = R"({
    ACTION: QUARANTINE
    DETECTION_ID: 88213
    Date: 2024-03-01T08:31:35
    EventID: 102
    FILEPATH: /home/alice/Downloads/invoice.pdf.exe
    MALWARE_TYPE: Trojan
    Name: MalwareDetected
    SCAN_ID: 3
    SampleID: 17
}

)";
const std::string kScanFinishedText = R"({
    Date: 2024-03-01T08:40:00
    EventID: 103
    Name: ScanFinished
    RESULT: 1
    SCAN_ID: 3
    SampleID: 0
}

)";
const std::string kUrlBlockedText = R"({
    CATEGORIES: malware
    Date: 2024-03-04T12:15:00
    EventID: 104
    Name: UrlBlocked
    PID: 2291
    SampleID: 0
    URL: http://malware.example.test/dropper
}

)";
const std::string kSignaturesUpdatedText = R"({
    Date: 2024-03-05T02:00:42
    EventID: 105
    Name: SignaturesUpdated
    SampleID: 0
}

)";
// The first generation has no name for the process-name key.
const std::string kProcessBlockedText = R"({
    503316498: xmrig
    503316520: unnamed
    Date: 2024-03-05T02:05:00
    EventID: 106
    FILEPATH: /opt/bin/xmrig
    Name: ProcessBlocked
    SampleID: 0
}

)";

// The canned quarantine items, each with its empty line.
const std::string kInvoiceItem = R"({
  "DetectionId": "88213",
  "EntryDate": "2024-03-01T08:31:36",
  "FileName": "Q-0001.bin",
  "InfoDiscard.Crc32": "3A5F19C2",
  "InfoDiscard.Flags": "7",
  "InfoDiscard.Hash": "9b1f0c4e2d7a86b35e0f1c2d3a4b5c6d",
  "InfoDiscard.Size": "BC55",
  "IsRestored": "Quarantined",
  "MalwareId": "412",
  "MalwareSubType": "Downloader",
  "MalwareType": "Trojan",
  "OriginalPath": "/home/alice/Downloads/invoice.pdf.exe",
  "QuarantineId": 1,
  "RecommendedAction": "DELETE"
}

)";
const std::string kMinerItem = R"({
  "DetectionId": "90117",
  "EntryDate": "2024-03-04T12:15:30",
  "FileName": "Q-0002.bin",
  "InfoDiscard.Crc32": "BADF00D",
  "InfoDiscard.Flags": "7",
  "InfoDiscard.Hash": "0f4e3d2c1b0a99887766554433221100",
  "InfoDiscard.Size": "1CE365",
  "IsRestored": "Quarantined",
  "MalwareId": "977",
  "MalwareSubType": "CoinMiner",
  "MalwareType": "PUA",
  "OriginalPath": "/tmp/.x11-cache/miner",
  "QuarantineId": 2,
  "RecommendedAction": "DELETE"
}

)";
// The only canned item marked Restored: "--showall" leaves it out and "--restored" prints it
// alone.
const std::string kKeygenItem = R"({
  "DetectionId": "71002",
  "EntryDate": "2024-03-04T13:15:00",
  "FileName": "Q-0003.bin",
  "InfoDiscard.Crc32": "77E1D2C3",
  "InfoDiscard.Flags": "7",
  "InfoDiscard.Hash": "aa55aa55aa55aa55aa55aa55aa55aa55",
  "InfoDiscard.Size": "5000",
  "IsRestored": "Restored",
  "MalwareId": "120",
  "MalwareSubType": "Keygen",
  "MalwareType": "Riskware",
  "OriginalPath": "/home/bob/tools/keygen",
  "QuarantineId": 3,
  "RecommendedAction": "DELETE"
}

)";
// In the text form every value, QuarantineId included, loses its quotes, while the keys keep the
// order of the JSON form.
const std::string kInvoiceItemText = R"({
    DetectionId: 88213
    EntryDate: 2024-03-01T08:31:36
    FileName: Q-0001.bin
    InfoDiscard.Crc32: 3A5F19C2
    InfoDiscard.Flags: 7
    InfoDiscard.Hash: 9b1f0c4e2d7a86b35e0f1c2d3a4b5c6d
    InfoDiscard.Size: BC55
    IsRestored: Quarantined
    MalwareId: 412
    MalwareSubType: Downloader
    MalwareType: Trojan
    OriginalPath: /home/alice/Downloads/invoice.pdf.exe
    QuarantineId: 1
    RecommendedAction: DELETE
}

)";
const std::string kMinerItemText = R"({
    DetectionId: 90117
    EntryDate: 2024-03-04T12:15:30
    FileName: Q-0002.bin
    InfoDiscard.Crc32: BADF00D
    InfoDiscard.Flags: 7
    InfoDiscard.Hash: 0f4e3d2c1b0a99887766554433221100
    InfoDiscard.Size: 1CE365
    IsRestored: Quarantined
    MalwareId: 977
    MalwareSubType: CoinMiner
    MalwareType: PUA
    OriginalPath: /tmp/.x11-cache/miner
    QuarantineId: 2
    RecommendedAction: DELETE
}

)";
const std::string kKeygenItemText = R"({
    DetectionId: 71002
    EntryDate: 2024-03-04T13:15:00
    FileName: Q-0003.bin
    InfoDiscard.Crc32: 77E1D2C3
    InfoDiscard.Flags: 7
    InfoDiscard.Hash: aa55aa55aa55aa55aa55aa55aa55aa55
    InfoDiscard.Size: 5000
    IsRestored: Restored
    MalwareId: 120
    MalwareSubType: Keygen
    MalwareType: Riskware
    OriginalPath: /home/bob/tools/keygen
    QuarantineId: 3
    RecommendedAction: DELETE
}

)";

// The canned scheduler tasks, each with its id line and empty line.
const std::string kDailyTask = R"(TaskID: 1
{
  "DayOfWeek": 0,
  "Enabled": true,
  "EndTime": "20240305T020000",
  "Frequency": "FREQUENCY_DAILY",
  "ScanInfo": {
    "ExcludedExtensions": [],
    "ExcludedPaths": [],
    "Options": [
      {
        "Key": "scan.archives",
        "Profile": "ON_DEMAND",
        "Value": true
      },
      {
        "Key": "scan.heuristics",
        "Value": false
      }
    ],
    "PendingShutdown": false,
    "ScanName": "Daily critical areas scan",
    "ScanPaths": [
      "/bin",
      "/etc"
    ],
    "ScanType": "SCAN_TYPE_CRITICAL",
    "UsePermanentProtectionCfg": true
  },
  "StartTime": "20240301T083000",
  "TaskID": 1,
  "TaskName": "Daily critical areas scan",
  "TaskType": "SCHEDULER_SCAN"
}

)";
// Unlike the daily task this one has no EndTime member, and its empty Options list is still
// printed as an empty array.
const std::string kWeeklyTask = R"(TaskID: 2
{
  "DayOfWeek": 0,
  "Enabled": true,
  "Frequency": "FREQUENCY_WEEKLY",
  "ScanInfo": {
    "ExcludedExtensions": [],
    "ExcludedPaths": [],
    "Options": [],
    "PendingShutdown": false,
    "ScanName": "Weekly full scan",
    "ScanPaths": [
      "/"
    ],
    "ScanType": "SCAN_TYPE_FULL",
    "UsePermanentProtectionCfg": true
  },
  "StartTime": "20240304T121500",
  "TaskID": 2,
  "TaskName": "Weekly full scan",
  "TaskType": "SCHEDULER_SCAN"
}

)";
// Task ids need not follow one another: the listing test expects taskConfig requests for 1, 2 and
// 7, in that order.
const std::string kMonthlyTask = R"(TaskID: 7
{
  "DayOfWeek": 1,
  "Enabled": false,
  "Frequency": "FREQUENCY_MONTHLY",
  "ScanInfo": {
    "ExcludedExtensions": [
      "iso"
    ],
    "ExcludedPaths": [
      "/home/alice/vm"
    ],
    "Options": [],
    "PendingShutdown": true,
    "ScanName": "Monthly home scan",
    "ScanPaths": [
      "/home",
      "/srv/share"
    ],
    "ScanType": "SCAN_TYPE_CUSTOM",
    "UsePermanentProtectionCfg": false
  },
  "StartTime": "20240305T020000",
  "TaskID": 7,
  "TaskName": "Monthly home scan",
  "TaskType": "SCHEDULER_SCAN"
}

)";

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A file that a test creates and removes again.
void writeFile(const std::string& path, const std::string& content)
{
    // Binary mode writes the content byte for byte; the stream closes when the function returns,
    // so the file is complete before the tool reads it.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

}  // namespace

// Requests as the service received them.
class CliRecordsTest : public CliTest {
protected:
    // The names each quarantine item request carried.
    std::vector<std::vector<std::string>> itemNames(const std::string& operation) const
    {
        // One inner list per request, holding its repeated file names, so {{""}} means one request
        // carrying one empty name and an empty result means no request.
        std::vector<std::vector<std::string>> names;
        for (const MsgArgsQuarantineItem& item : requests<MsgArgsQuarantineItem>("Quarantine", operation)) {
            names.emplace_back(item.filename().begin(), item.filename().end());
        }
        return names;
    }

    // Everything the service received after the managed flag.
    std::vector<std::string> operations() const
    {
        std::vector<std::string> names;
        for (const ReceivedMessage& m : fake.received()) {
            // Every Configuration.getBool call is left out, not only the managed flag, as are
            // messages without an envelope; the rest come as "service.operation" in the order
            // received.
            if (m.hasEnvelope && !m.isCall("Configuration", "getBool")) {
                names.push_back(m.envelope.service() + "." + m.envelope.operation());
            }
        }
        return names;
    }
};

// --- "--report" ----------------------------------------------------------------

class CliReportTest : public CliRecordsTest {};
VESK_BOTH_PROGRAMS(CliReportTest);

// "--showall" prints all six canned events in the generation's form and asks for them with no
// filter at all: no time span, scan id, limit, range or event types.
TEST_P(CliReportTest, ShowAllPrintsEveryEventInItsDisplayForm)
{
    // either() takes the current generation's text first and the first generation's second.
    const std::string events =
        either(kScanStarted + kMalwareDetected + kScanFinished + kUrlBlocked + kSignaturesUpdated + kProcessBlocked,
               kScanStartedText + kMalwareDetectedText + kScanFinishedText + kUrlBlockedText +
                   kSignaturesUpdatedText + kProcessBlockedText);
    // The record text is the same in both modes; only the banner changes.
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "--text");
        fake.clearReceived();
        std::vector<std::string> args = {"--report", "--showall"};
        if (!colour) {
            args.insert(args.begin(), "--text");
        }
        const ToolResult result = runToolWith(args);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(colour) + events + kFinal, result.out);

        const auto asked = requests<MsgArgsReportParameters>("Reports", "getEvents");
        EXPECT_EQ(1u, asked.size());
        // Skipping on a wrong count keeps asked[0] from being read when no request arrived.
        if (asked.size() != 1u) {
            continue;
        }
        EXPECT_EQ(TIMESPAN_NONE, asked[0].timespan());
        EXPECT_FALSE(asked[0].has_scanid());
        EXPECT_FALSE(asked[0].has_limit());
        EXPECT_FALSE(asked[0].has_range());
        EXPECT_EQ(0, asked[0].eventstypes_size());
    }
}

TEST_P(CliReportTest, ScanIdSelectsTheEventsOfOneScan)
{
    // Only the three events carrying SCAN_ID 3 are printed.
    const ToolResult result = runToolWith({"--report", "--scanId", "3"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) +
                  either(kScanStarted + kMalwareDetected + kScanFinished,
                         kScanStartedText + kMalwareDetectedText + kScanFinishedText) +
                  kFinal,
              result.out);

    // The value as atoi reads it; a following option is no value.
    struct Case {
        std::vector<std::string> args;
        int32_t scanId;
    };
    // Worked values: a missing value gives 0, "12abc" gives 12, " 5" gives 5, "-4" is expected as
    // 0, and "x" followed by a later "--report" gives 0, so the option order does not matter.
    for (const Case& c : std::vector<Case>{{{"--report", "--scanId"}, 0},
                                           {{"--report", "--scanId", "12abc"}, 12},
                                           {{"--report", "--scanId", " 5"}, 5},
                                           {{"--report", "--scanId", "-4"}, 0},
                                           {{"--scanId", "x", "--report"}, 0}}) {
        // The trace shows the last argument, so the case without a value shows "--scanId" and the
        // last case "--report".
        SCOPED_TRACE(c.args.back());
        fake.clearReceived();
        const ToolResult run = runToolWith(c.args);
        EXPECT_EQ(0, run.status) << run.err;
        // No canned event belongs to these scans: nothing is printed.
        EXPECT_EQ(programBanner(true) + kFinal, run.out);
        const auto asked = requests<MsgArgsReportParameters>("Reports", "getEvents");
        EXPECT_EQ(1u, asked.size());
        if (asked.size() != 1u) {
            continue;
        }
        EXPECT_EQ(TIMESPAN_NONE, asked[0].timespan());
        // A scan id is sent in every case here, even when its value is 0.
        EXPECT_TRUE(asked[0].has_scanid());
        if (!asked[0].has_scanid()) {
            continue;
        }
        EXPECT_EQ(c.scanId, asked[0].scanid());
    }
}

TEST_P(CliReportTest, ShowAllComesBeforeScanIdAndReportAloneIsNoCommand)
{
    // With both sub-options "--showall" wins and the request carries no scan id.
    ToolResult result = runToolWith({"--report", "--scanId", "3", "--showall"});
    ASSERT_EQ(0, result.status) << result.err;
    const auto asked = requests<MsgArgsReportParameters>("Reports", "getEvents");
    ASSERT_EQ(1u, asked.size());
    EXPECT_FALSE(asked[0].has_scanid());

    fake.clearReceived();
    result = runToolWith({"--report"});
    EXPECT_EQ(programBanner(true) + "Unrecognized parameters\n" + kFinal, result.out);
    // operations() ignores the getBool reads, so an empty list means no other request went out.
    EXPECT_TRUE(operations().empty());
}

TEST_P(CliReportTest, NoEventsPrintNothing)
{
    // With the canned events cleared, only the banner and the final text are printed.
    change([](CannedData& d) { d.report.clear_events(); });
    const ToolResult result = runToolWith({"--report", "--showall"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + kFinal, result.out);
}

TEST_P(CliReportTest, FailedRequestEndsTheCommand)
{
    // A failed request ends the run with status 255 and without the final text; the current
    // generation prints "EXCEPTION!", the first the service's message.
    fake.script("Reports", "getEvents", Answer::error("Reports database locked"));
    const ToolResult result = runToolWith({"--report", "--showall"});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(programBanner(true) + either("EXCEPTION!\n", "Reports database locked\n"), result.out);
}

// --- Bytes that are not UTF-8 ----------------------------------------------------

class CliInvalidUtf8Test : public CliRecordsTest {};
VESK_BOTH_PROGRAMS(CliInvalidUtf8Test);

// A file path from the service need not be UTF-8. The listing goes on past
// it; the current generation shows the bad bytes as U+FFFD, the first prints
// them as they came. Valid non-ASCII text is never escaped.
TEST_P(CliInvalidUtf8Test, ReportEventsAllPrint)
{
    const std::string badPath = "/home/alice/\xff\xfe-r\xe9sum\xe9.doc";
    change([&](CannedData& d) {
        d.report.clear_events();
        for (int i = 0; i < 5; ++i) {
            NtfEvent* e = d.report.add_events();
            e->set_id(200 + i);
            e->set_date(static_cast<int64_t>(utcTimeValue(1709281800)));
            e->set_name("MalwareDetected");
            e->set_sampleid(0);
            NtfEvent::PropertyEntry* p = e->add_properties();
            p->set_key(FILEPATH);
            // Only the fourth event (i == 3) carries the bad path; the others carry valid
            // non-ASCII text that must come out unchanged.
            p->set_value(i == 3 ? badPath : "/home/jürgen/naïve-" + std::to_string(i) + ".txt");
        }
    });
    const ToolResult result = runToolWith({"--report", "--showall"});
    ASSERT_EQ(0, result.status) << result.err;
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        // In the current generation each of the four bytes that are not valid UTF-8 there becomes
        // its own U+FFFD: two at the front of the name and one in each place of the other two.
        const std::string path =
            i == 3 ? either("/home/alice/" + kReplacement + kReplacement + "-r" + kReplacement + "sum" + kReplacement +
                                ".doc",
                            badPath)
                   : "/home/jürgen/naïve-" + std::to_string(i) + ".txt";
        // The first generation's text map puts FILEPATH between EventID and Name by sort order;
        // the current JSON nests it in Data.
        if (gen1()) {
            expected += "{\n    Date: 2024-03-01T08:30:00\n    EventID: " + std::to_string(200 + i) +
                        "\n    FILEPATH: " + path + "\n    Name: MalwareDetected\n    SampleID: 0\n}\n\n";
        } else {
            expected += "{\n  \"Data\": {\n    \"FILEPATH\": \"" + path +
                        "\"\n  },\n  \"Date\": \"2024-03-01T08:30:00\",\n  \"EventID\": " + std::to_string(200 + i) +
                        ",\n  \"Name\": \"MalwareDetected\",\n  \"SampleID\": 0\n}\n";
        }
    }
    EXPECT_EQ(programBanner(true) + expected + kFinal, result.out);
}

TEST_P(CliInvalidUtf8Test, QuarantineItemsAllPrint)
{
    // The first item gets an original path with two lone continuation bytes and a hash that is a
    // lead byte with nothing after it.
    change([](CannedData& d) {
        QuarantineInfo* item = d.quarantine.mutable_items(0);
        item->set_originalpath("/srv/\x80\x81.bin");
        item->mutable_discardinfo()->set_hash("\xc3");  // a sequence cut short
    });
    const ToolResult result = runToolWith({"--text", "--quarantine", "--showall"});
    ASSERT_EQ(0, result.status) << result.err;
    std::string first = either(kInvoiceItem, kInvoiceItemText);
    const std::string oldPath = "/home/alice/Downloads/invoice.pdf.exe";
    const std::string oldHash = "9b1f0c4e2d7a86b35e0f1c2d3a4b5c6d";
    // Each replace changes the first occurrence, which lies in the first item; the miner item is
    // expected as canned.
    first.replace(first.find(oldPath), oldPath.size(),
                  // The first generation's text maps pass the terminal filter,
                  // which shows the lone C1 bytes as "?".
                  either("/srv/" + kReplacement + kReplacement + ".bin", "/srv/??.bin"));
    // The cut-short sequence becomes one U+FFFD in the current generation and passes unchanged in
    // the first.
    first.replace(first.find(oldHash), oldHash.size(), either(kReplacement, "\xc3"));
    EXPECT_EQ(programBanner(false) + first + either(kMinerItem, kMinerItemText) + kFinal, result.out);
}

// --- "--quarantine" --------------------------------------------------------------

class CliQuarantineTest : public CliRecordsTest {};
VESK_BOTH_PROGRAMS(CliQuarantineTest);

TEST_P(CliQuarantineTest, ShowAllListsTheQuarantinedItems)
{
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "--text");
        fake.clearReceived();
        const ToolResult result = runInMode({"--quarantine", "--showall"}, colour);
        EXPECT_EQ(0, result.status) << result.err;
        // Both modes print the same items; only the banner differs.
        EXPECT_EQ(programBanner(colour) + either(kInvoiceItem + kMinerItem, kInvoiceItemText + kMinerItemText) + kFinal,
                  result.out);
        const auto asked = requests<MsgArgsQuarantineFilter>("Quarantine", "getItems");
        EXPECT_EQ(1u, asked.size());
        if (asked.size() != 1u) {
            continue;
        }
        // "--showall" asks with filter 2 and gets the two Quarantined items, not the restored one.
        EXPECT_EQ(2u, asked[0].filter());
    }
}

TEST_P(CliQuarantineTest, RestoredListsTheRestoredItemsInTheCurrentGenerationOnly)
{
    const ToolResult result = runToolWith({"--quarantine", "--restored"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + either(kKeygenItem, "") + kFinal, result.out);
    const auto asked = requests<MsgArgsQuarantineFilter>("Quarantine", "getItems");
    // "--restored" asks with filter 1 in the current generation; the first sends nothing and
    // prints only banner and final text.
    if (gen1()) {
        EXPECT_TRUE(operations().empty());
    } else {
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(1u, asked[0].filter());
    }
}

TEST_P(CliQuarantineTest, SubOptionsAreTestedInOrder)
{
    // "--showall" wins over the others; "--quarantine" alone prints nothing.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> operations;
        std::string out;
    };
    // Worked cases: "--showall" beats "--getItem" and "--restoreItem", so nothing is fetched or
    // restored; with "--getItem" and "--restored" the current generation runs the restored listing
    // and the first the item request, both printing the keygen item; "--quarantine" alone or with
    // only "--qid" sends and prints nothing.
    const std::vector<Case> cases = {
        {{"--quarantine", "--getItem", "Q-0002.bin", "--showall", "--restored"},
         {"Quarantine.getItems"},
         either(kInvoiceItem + kMinerItem, kInvoiceItemText + kMinerItemText)},
        {{"--quarantine", "--getItem", "Q-0003.bin", "--restored"},
         {either("Quarantine.getItems", "Quarantine.getItemInfo")},
         either(kKeygenItem, kKeygenItemText)},
        {{"--quarantine", "--restoreItem", "/tmp/.x11-cache/miner", "--showall"},
         {"Quarantine.getItems"},
         either(kInvoiceItem + kMinerItem, kInvoiceItemText + kMinerItemText)},
        {{"--quarantine"}, {}, ""},
        {{"--quarantine", "--qid", "x"}, {}, ""},
    };
    for (const Case& c : cases) {
        // The trace names the first sub-option, or "alone".
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "alone");
        fake.clearReceived();
        const ToolResult result = runToolWith(c.args);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + c.out + kFinal, result.out);
        // operations() leaves the getBool reads out, so an empty list means no quarantine request.
        EXPECT_EQ(c.operations, operations());
    }
}

TEST_P(CliQuarantineTest, GetItemAsksForTheNamedItem)
{
    // A named item gives one request with that single file name and no discard information.
    ToolResult result = runToolWith({"--quarantine", "--getItem", "/home/alice/Downloads/invoice.pdf.exe"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + either(kInvoiceItem, kInvoiceItemText) + kFinal, result.out);
    auto asked = requests<MsgArgsQuarantineItem>("Quarantine", "getItemInfo");
    ASSERT_EQ(1u, asked.size());
    ASSERT_EQ(1, asked[0].filename_size());
    EXPECT_EQ("/home/alice/Downloads/invoice.pdf.exe", asked[0].filename(0));
    EXPECT_FALSE(asked[0].has_discardinfo());

    // Without a name: the first generation sends an empty one; the current
    // one has nothing to send, and a request without any argument cannot be
    // posted.
    fake.clearReceived();
    // "--text" after "--getItem" is not taken as the name: the first generation sends one empty
    // name, the current none.
    result = runToolWith({"--quarantine", "--getItem", "--text"});
    if (gen1()) {
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(false) + kFinal, result.out);
        EXPECT_EQ(std::vector<std::vector<std::string>>{{""}}, itemNames("getItemInfo"));
    } else {
        EXPECT_EQ(255, result.status);
        EXPECT_EQ(programBanner(false) + "EXCEPTION!\n", result.out);
        EXPECT_TRUE(operations().empty());
    }
}

// Tests of the current generation that need files: each gets a fresh temporary folder, and every
// file made through file() is removed in TearDown.
class CliQuarantineCurrentTest : public CliRecordsTest {
protected:
    void SetUp() override
    {
        CliRecordsTest::SetUp();
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/vesk-qid-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override
    {
        // The files go first, since rmdir only removes an empty folder; removing "sub" fails
        // quietly in tests that never made it.
        for (const std::string& file : files) {
            std::remove(file.c_str());
        }
        rmdir((dir + "/sub").c_str());
        rmdir(dir.c_str());
    }
    // Writes the file in the test folder, records it for removal and returns the full path for the
    // command line.
    std::string file(const std::string& name, const std::string& content)
    {
        const std::string path = dir + "/" + name;
        writeFile(path, content);
        files.push_back(path);
        return path;
    }

    // dir is the folder mkdtemp made; files lists what file() wrote, for TearDown.
    std::string dir;
    std::vector<std::string> files;
};
VESK_CURRENT_PROGRAM(CliQuarantineCurrentTest);

TEST_P(CliQuarantineCurrentTest, QidFileGivesTheDiscardInformationAndReplacesTheName)
{
    // The discard information comes from the file: Hash, Size and Crc32 are sent as given, while
    // the flags go out as 7, not the file's 99, and the name "Q-0001.bin" is dropped; the item
    // printed is the keygen item, not the named one.
    const std::string qid = file("item.json", R"({"Hash": "aa55aa55aa55aa55aa55aa55aa55aa55", "Size": 20480,
                                                  "Crc32": 2011288259, "Flags": 99})");
    const ToolResult result = runToolWith({"--quarantine", "--getItem", "Q-0001.bin", "--qid", qid});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(banner(true) + kKeygenItem + kFinal, result.out);
    const auto asked = requests<MsgArgsQuarantineItem>("Quarantine", "getItemInfo");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(0, asked[0].filename_size());
    ASSERT_TRUE(asked[0].has_discardinfo());
    const QuarantineItemDiscardInfo& info = asked[0].discardinfo();
    EXPECT_EQ(7u, info.flags());
    EXPECT_EQ(20480u, info.size());
    EXPECT_EQ(2011288259u, info.crc32());
    EXPECT_EQ("aa55aa55aa55aa55aa55aa55aa55aa55", info.hash());
}

TEST_P(CliQuarantineCurrentTest, QidFileThatIsNoObject)
{
    // Only the "directory" case needs this folder; TearDown removes it.
    mkdir((dir + "/sub").c_str(), 0700);
    const std::string emptyInput =
        "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
        "unexpected end of input; expected '[', '{', or a literal\n";
    struct Case {
        std::string name;
        std::string path;
        std::string out;           // after the banner
        bool sent;                 // the request went out
        bool discardInfo = false;  // with discard information
    };
    // Worked cases: an empty, missing or directory path and a missing name all give the parse
    // error of empty input at column 1; "{"Size": " is 9 characters, so its input ends at column
    // 10. An empty object, empty array or null leaves nothing to send; an array, number or string
    // fails on value(); a key that does not match exactly, such as "size", still sends discard
    // information.
    const std::vector<Case> cases = {
        {"empty file", file("empty.json", ""), emptyInput, false},
        {"missing file", dir + "/missing.json", emptyInput, false},
        {"directory", dir + "/sub", emptyInput, false},
        {"no file name", "", emptyInput, false},
        {"bad JSON", file("bad.json", "{\"Size\": "),
         "[json.exception.parse_error.101] parse error at line 1, column 10: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal\n",
         false},
        // Empty discard information leaves the request without any argument,
        // which cannot be posted.
        {"empty object", file("object.json", "{}"), "EXCEPTION!\n", false},
        {"empty array", file("array.json", " [ ] "), "EXCEPTION!\n", false},
        {"null", file("null.json", "null"), "EXCEPTION!\n", false},
        {"array", file("list.json", "[{\"Size\": 20480}]"),
         "[json.exception.type_error.306] cannot use value() with array\n", false},
        {"number", file("number.json", "42"), "[json.exception.type_error.306] cannot use value() with number\n",
         false},
        {"text", file("text.json", "\"Q-0001.bin\""),
         "[json.exception.type_error.306] cannot use value() with string\n", false},
        {"other keys", file("other.json", "{\"size\": 1}"), "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearReceived();
        std::vector<std::string> args = {"--quarantine", "--getItem", "--qid"};
        // In the "no file name" case "--qid" is the last argument.
        if (!c.path.empty()) {
            args.push_back(c.path);
        }
        const ToolResult result = runToolWith(args);
        // A non-empty expected output means a failure: status 255 and no final text.
        EXPECT_EQ(c.out.empty() ? 0 : 255, result.status);
        EXPECT_EQ(banner(true) + c.out + (c.out.empty() ? kFinal : ""), result.out);
        const auto asked = requests<MsgArgsQuarantineItem>("Quarantine", "getItemInfo");
        // Only the "other keys" case sends a request.
        EXPECT_EQ(c.sent ? 1u : 0u, asked.size());
        if (asked.size() != (c.sent ? 1u : 0u)) {
            continue;
        }
        if (c.sent) {
            EXPECT_EQ(0, asked[0].filename_size());
            EXPECT_EQ(c.discardInfo, asked[0].has_discardinfo());
            if (c.discardInfo) {
                EXPECT_EQ(0u, asked[0].discardinfo().flags());
                // The unmatched "size" key sets no size, and the flags go out as 0 here.
                EXPECT_FALSE(asked[0].discardinfo().has_size());
            }
        }
    }
}

// A file far larger or deeper than any discard information is refused with
// one line that names it, and nothing is sent; one of normal size and depth
// reads as any other.
TEST_P(CliQuarantineCurrentTest, QidFileTooLargeOrTooDeepIsRefused)
{
    const std::size_t kMiB = 1024 * 1024;
    // nested(n, inner) wraps inner in n arrays, so each bracket pair adds one level.
    const auto nested = [](std::size_t levels, const std::string& inner) {
        return std::string(levels, '[') + inner + std::string(levels, ']');
    };
    // objects(n) builds n single-member objects around the value 1, one level each.
    const auto objects = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) {
            text += "{\"a\":";
        }
        return text + "1" + std::string(levels, '}');
    };
    const std::string size = "{\"Size\": 20480";  // completed by "}" or ", ...}"
    const std::string tooLarge = "Discard-information file larger than 1 MiB: ";
    const std::string tooDeep = "Discard-information file nested deeper than 128 levels: ";
    struct Case {
        std::string name;
        std::string path;
        std::string error;  // the text before the path; empty when the file is read
    };
    // Worked sizes: "{"Size": 20480" is 14 characters, so it, kMiB - 15 blanks and "}" make
    // exactly 1 MiB and are read, and one blank more is refused. Worked depths: the outer object
    // plus 127 arrays is 128 levels and is read; 128 arrays make 129 and are refused.
    const std::vector<Case> cases = {
        {"1 MiB", file("full.json", size + std::string(kMiB - size.size() - 1, ' ') + "}"), ""},
        {"1 MiB and one byte", file("over.json", size + std::string(kMiB - size.size(), ' ') + "}"), tooLarge},
        {"2 MiB", file("large.json", size + ", \"Hash\": \"" + std::string(2 * kMiB, 'a') + "\"}"), tooLarge},
        // The object is the first level, the member's arrays the others.
        {"128 levels", file("deep.json", size + ", \"x\": " + nested(127, "1") + "}"), ""},
        {"129 levels", file("deeper.json", size + ", \"x\": " + nested(128, "1") + "}"), tooDeep},
        {"129 levels of arrays", file("arrays.json", nested(129, "")), tooDeep},
        // Under 1 MiB, but deep enough to overflow the stack while it is
        // copied.
        {"a member nested 400,000 levels deep", file("abyss.json", "{\"Size\": " + nested(400000, "20480") + "}"),
         tooDeep},
        {"a member in 100,000 nested objects", file("objects.json", "{\"Size\": " + objects(100000) + "}"), tooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearReceived();
        const ToolResult result = runToolWith({"--quarantine", "--getItem", "--qid", c.path});
        // A deep file must not end the tool by a signal; this check comes first so a crash is
        // named.
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        const auto asked = requests<MsgArgsQuarantineItem>("Quarantine", "getItemInfo");
        if (c.error.empty()) {
            EXPECT_EQ(0, result.status) << result.out;
            EXPECT_EQ(1u, asked.size());
            if (asked.size() != 1u) {
                continue;
            }
            // Files that are read send the Size of 20480 from their first member.
            EXPECT_EQ(20480u, asked[0].discardinfo().size());
        } else {
            EXPECT_EQ(255, result.status);
            // A refusal prints the reason and the path on one line after the banner, with no final
            // text.
            EXPECT_EQ(banner(true) + c.error + c.path + "\n", result.out);
            EXPECT_TRUE(asked.empty());
        }
    }
}

// --- The first generation's restore and delete by original path -----------------

class CliQuarantineByPathTest : public CliRecordsTest {
protected:
    void SetUp() override
    {
        CliRecordsTest::SetUp();
        char pattern[] = "/tmp/vesk-restore-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override
    {
        removeLostAndFound();
        for (const std::string& file : files) {
            std::remove(file.c_str());
        }
        rmdir(dir.c_str());
    }

    // The folder where the agent puts restored files whose folder is gone;
    // only what the test made is removed again.
    void makeLostAndFound()
    {
        // Parent before child, each put at the front, so made lists the child first and removal
        // goes child then parent; a folder that already existed (mkdir fails) is never recorded or
        // removed.
        for (const std::string& folder : {kOrvane, kLostAndFound}) {
            if (mkdir(folder.c_str(), 0755) == 0) {
                made.insert(made.begin(), folder);
            }
        }
    }
    void removeLostAndFound()
    {
        // Files go before folders, since rmdir only removes an empty folder.
        for (const std::string& file : lostFiles) {
            std::remove(file.c_str());
        }
        lostFiles.clear();
        for (const std::string& folder : made) {
            rmdir(folder.c_str());
        }
        made.clear();
    }
    void lostAndFoundFile(const std::string& name)
    {
        makeLostAndFound();
        // kLostAndFound ends in a slash, so the name is appended as it is.
        writeFile(kLostAndFound + name, "restored");
        lostFiles.push_back(kLostAndFound + name);
    }

    // kOrvane is the parent of kLostAndFound; both lie outside the test folder, which is why only
    // folders the test made are removed.
    const std::string kOrvane = "/usr/local/orvane";
    const std::string kLostAndFound = "/usr/local/orvane/lostandfound/";
    std::string dir;
    std::vector<std::string> files, made, lostFiles;
};
VESK_FIRST_PROGRAM(CliQuarantineByPathTest);

TEST_P(CliQuarantineByPathTest, RestoreLooksWhereTheFileLanded)
{
    struct stat existing;
    // The cases need kOrvane absent at the start, since "empty path, no lostandfound" expects that
    // folder missing; otherwise the test is skipped.
    if (stat(kOrvane.c_str(), &existing) == 0) {
        GTEST_SKIP() << kOrvane << " exists on this machine";
    }
    const std::string restored = "File restored\n";
    const std::string lost =
        "File moved to the lostandfound directory, because its original location does not exist\n";
    const std::string notFound =
        "The file has not been found in its original location nor in the lostandfound directory, so the operation "
        "might have failed\nFile NOT restored\n";
    const std::string here = dir + "/invoice.pdf.exe";
    const std::string gone = dir + "/gone/miner";

    struct Case {
        std::string name;
        std::string path;  // the item's original path
        std::function<void()> arrange;
        std::string out;
    };
    // Worked cases: a file at its original path is restored in place; a path whose folder is gone
    // is found in lostandfound by its file name; a path found in neither place is reported, even
    // when lostandfound exists without the file; an empty path counts as found as soon as
    // lostandfound exists.
    const std::vector<Case> cases = {
        {"back where it was", here,
         [&] {
             writeFile(here, "x");
             files.push_back(here);
         },
         restored},
        {"in lostandfound", gone, [&] { lostAndFoundFile("miner"); }, lost + restored},
        {"nowhere", gone, [] {}, notFound},
        {"nowhere, lostandfound exists", gone, [&] { makeLostAndFound(); }, notFound},
        {"name without a folder", "keygen", [&] { lostAndFoundFile("keygen"); }, lost + restored},
        {"empty path, lostandfound exists", "", [&] { makeLostAndFound(); }, lost + restored},
        {"empty path, no lostandfound", "", [] {}, notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearReceived();
        // The restore answer is scripted anew in each round, after the received messages are
        // cleared.
        fake.script("Quarantine", "restoreItem", Answer::result(MsgArgsNone()));
        c.arrange();
        std::vector<std::string> args = {"--quarantine", "--restoreItem"};
        if (!c.path.empty()) {
            args.push_back(c.path);
        }
        args.push_back("--text");
        const ToolResult result = runToolWith(args);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(banner(false, kFirstProgram.version) + c.out + kFinal, result.out);
        // The path goes to the service as given, an empty one as one empty name.
        EXPECT_EQ(std::vector<std::vector<std::string>>{{c.path}}, itemNames("restoreItem"));
        EXPECT_EQ(std::vector<std::string>{"Quarantine.restoreItem"}, operations());
        // Each case cleans up before the next, so no lostandfound folder or restored file carries
        // over.
        removeLostAndFound();
        for (const std::string& file : files) {
            std::remove(file.c_str());
        }
        files.clear();
    }
}

TEST_P(CliQuarantineByPathTest, FailedRestorePrintsOnlyTheError)
{
    // The canned service knows no item of this path.
    const std::string path = dir + "/unknown";
    // The file exists at the path, yet only the service's error is printed, with status 255 and no
    // final text.
    writeFile(path, "x");
    files.push_back(path);
    const ToolResult result = runToolWith({"--quarantine", "--restoreItem", path});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(banner(true, kFirstProgram.version) + "Quarantine item not found\n", result.out);
    EXPECT_EQ(std::vector<std::vector<std::string>>{{path}}, itemNames("restoreItem"));
}

TEST_P(CliQuarantineByPathTest, DeleteAsksTheServiceOnly)
{
    ToolResult result = runToolWith({"--quarantine", "--deleteItem", "/tmp/.x11-cache/miner"});
    ASSERT_EQ(0, result.status) << result.err;
    // Only the service is asked: the canned agent still holds two items afterwards.
    EXPECT_EQ(banner(true, kFirstProgram.version) + "File deleted\n" + kFinal, result.out);
    EXPECT_EQ(std::vector<std::vector<std::string>>{{"/tmp/.x11-cache/miner"}}, itemNames("deleteItem"));
    {
        auto lock = agent.lock();
        EXPECT_EQ(2, agent.data().quarantine.items_size());
    }

    // "--restoreItem" comes first; the service refusing ends the command.
    fake.clearReceived();
    // With both sub-options only restoreItem is sent, and its refusal ends the run.
    result = runToolWith({"--quarantine", "--deleteItem", "/tmp/.x11-cache/miner", "--restoreItem", "/nowhere"});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(banner(true, kFirstProgram.version) + "Quarantine item not found\n", result.out);
    EXPECT_EQ(std::vector<std::string>{"Quarantine.restoreItem"}, operations());
}

// --- "--scheduler" ---------------------------------------------------------------

class CliSchedulerTest : public CliRecordsTest {};
VESK_BOTH_PROGRAMS(CliSchedulerTest);

TEST_P(CliSchedulerTest, ListTasksPrintsEachTaskAfterItsId)
{
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "--text");
        fake.clearReceived();
        const ToolResult result = runInMode({"--scheduler", "--listTasks"}, colour);
        EXPECT_EQ(0, result.status) << result.err;
        if (gen1()) {
            // No scheduler in the first generation.
            EXPECT_EQ(programBanner(colour) + "Unrecognized parameters\n" + kFinal, result.out);
            EXPECT_TRUE(operations().empty());
            continue;
        }
        // Each task prints as its "TaskID:" line and its JSON, after the title and an empty line.
        EXPECT_EQ(banner(colour) + "Scheduled task list\n\n" + kDailyTask + kWeeklyTask + kMonthlyTask + kFinal,
                  result.out);
        // One listTasks, then one taskConfig per listed id, in order.
        EXPECT_EQ((std::vector<std::string>{"Scheduler.listTasks", "Scheduler.taskConfig", "Scheduler.taskConfig",
                                            "Scheduler.taskConfig"}),
                  operations());
        std::vector<int32_t> ids;
        // The ids asked for, in the order the requests arrived.
        for (const MsgArgsTaskId& id : requests<MsgArgsTaskId>("Scheduler", "taskConfig")) {
            ids.push_back(id.taskid());
        }
        EXPECT_EQ((std::vector<int32_t>{1, 2, 7}), ids);
    }
}

TEST_P(CliSchedulerTest, SchedulerAloneIsNoCommand)
{
    const ToolResult result = runToolWith({"--scheduler"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + "Unrecognized parameters\n" + kFinal, result.out);
}

class CliSchedulerCurrentTest : public CliRecordsTest {};
VESK_CURRENT_PROGRAM(CliSchedulerCurrentTest);

TEST_P(CliSchedulerCurrentTest, NotificationTaskStopsTheListingBeforeItsId)
{
    change([](CannedData& d) {
        MsgArgsSchedulerTaskConfig task;
        task.set_taskid(4);
        SchedulerTaskConfig* config = task.mutable_schedulerconfig();
        config->set_taskname("License reminder");
        config->set_enabled(true);
        config->set_frequency(FREQUENCY_ONCE);
        config->set_day(0);
        config->set_timespan(static_cast<int64_t>(utcTimeValue(1709281800)));
        task.mutable_taskoptions()->set_tasktype(SCHEDULER_NTF);
        // The notification task goes second, between the daily and the weekly task.
        d.tasks.insert(d.tasks.begin() + 1, task);
    });
    const ToolResult result = runToolWith({"--scheduler", "--listTasks"});
    EXPECT_EQ(255, result.status);
    // The daily task prints and the second task is fetched, but "NOT IMPLEMENTED" takes the place
    // of its id line and ends the run with 255, so the weekly and monthly tasks are never asked
    // for.
    EXPECT_EQ(banner(true) + "Scheduled task list\n\n" + kDailyTask + "NOT IMPLEMENTED\n", result.out);
    EXPECT_EQ((std::vector<std::string>{"Scheduler.listTasks", "Scheduler.taskConfig", "Scheduler.taskConfig"}),
              operations());
}

TEST_P(CliSchedulerCurrentTest, NoTasksPrintOnlyTheTitle)
{
    // An empty task list prints the title and its empty line, then the final text.
    change([](CannedData& d) { d.tasks.clear(); });
    const ToolResult result = runToolWith({"--scheduler", "--listTasks"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(banner(true) + "Scheduled task list\n\n" + kFinal, result.out);
}
