// The display forms of records, their printed text, and the record the
// directory update builds from a signature file's name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DisplayTransforms.h"
#include "UpdateCommand.h"

using nlohmann::json;

namespace {

// 2017-03-01T12:34:56Z as a UTC time value.
const uint64_t kMarch2017 = 1488371696ULL * 10000000ULL + 122192928000000000ULL;

// signatureFileToDisplay returns a new object. fileId becomes upper-case hex text and datetime
// becomes dashed date-and-time text with no zone. A "type" key is added from isfull, and isfull
// itself stays. With kMarch2017 the datetime reads 2017-03-01T12:34:56, and 255 reads FF.
TEST(DisplayTransformsTest, SignatureFileShowsIdInHexAndItsKind)
{
    const json file = {{"file", "sig.vdb"}, {"fileId", 255}, {"datetime", kMarch2017},
                       {"hash", "ab"},      {"isfull", false}, {"updated", true}};
    const json display = signatureFileToDisplay(file);
    EXPECT_EQ(json({{"file", "sig.vdb"},
                    {"fileId", "FF"},
                    {"datetime", "2017-03-01T12:34:56"},
                    {"hash", "ab"},
                    {"isfull", false},
                    {"type", "PATCH"},
                    {"updated", true}}),
              display);
    EXPECT_EQ(255, file.at("fileId"));  // the input stays as it was

    // isfull true gives FULL. Every other case in this test gives PATCH.
    EXPECT_EQ("FULL", signatureFileToDisplay({{"datetime", 0}, {"isfull", true}}).at("type"));
    // Without an id or a kind: 0 and a patch; a negative id as 32 bits.
    const json bare = signatureFileToDisplay({{"datetime", 0}});
    EXPECT_EQ("0", bare.at("fileId"));
    EXPECT_EQ("PATCH", bare.at("type"));
    // A datetime of 0 prints "<not available>" instead of a date. The same text appears for zero
    // times in the other display forms below.
    EXPECT_EQ("<not available>", bare.at("datetime"));
    // -1 taken as 32 bits is 0xFFFFFFFF, so the text has eight F digits, not sixteen.
    EXPECT_EQ("FFFFFFFF", signatureFileToDisplay({{"datetime", 0}, {"fileId", -1}}).at("fileId"));
}

// reportEventToDisplay replaces the numeric keys of Data by property names where it has one:
// 503316483 becomes FILEPATH and 1577058317 becomes SCAN_ID, as expected here. Any other key, such
// as 32, keeps its text, and the values are untouched.
TEST(DisplayTransformsTest, ReportEventNamesItsProperties)
{
    const json event = {{"EventID", 7},
                        {"Date", kMarch2017},
                        {"Name", "MalwareDetected"},
                        {"SampleID", 3},
                        {"Data", {{"503316483", "/tmp/x"}, {"1577058317", "9"}, {"32", "odd"}}}};
    const json display = reportEventToDisplay(event);
    EXPECT_EQ(json({{"FILEPATH", "/tmp/x"}, {"SCAN_ID", "9"}, {"32", "odd"}}), display.at("Data"));
    // Date goes through the same time text as the signature file's datetime.
    EXPECT_EQ("2017-03-01T12:34:56", display.at("Date"));
    // Fields with no display form, such as EventID, keep their numeric type.
    EXPECT_EQ(7, display.at("EventID"));
    // The input's Data still has its three original keys after the call.
    EXPECT_EQ(event.at("Data").size(), 3u);

    // No properties: "Data" stays null.
    const json bare = reportEventToDisplay({{"EventID", 1}, {"Date", 0}, {"Name", "x"}, {"SampleID", 0}, {"Data", nullptr}});
    // A null Data passes through as null rather than becoming an empty object.
    EXPECT_TRUE(bare.at("Data").is_null());
    EXPECT_EQ("<not available>", bare.at("Date"));
    // recordText indents by two spaces and prints keys in sorted order, because nlohmann's default
    // object is a sorted map. That is why Data comes first although it was given last.
    EXPECT_EQ(R"({
  "Data": null,
  "Date": "<not available>",
  "EventID": 1,
  "Name": "x",
  "SampleID": 0
})",
              recordText(bare));
    // Keys read as atol does; two keys of one name leave the later one.
    EXPECT_EQ(json({{"FILEPATH", "second"}}),
              reportEventToDisplay({{"Date", 0}, {"Data", {{"0503316483", "first"}, {"503316483", "second"}}}}).at("Data"));
}

// quarantineItemToDisplay writes the three InfoDiscard numbers as upper-case hex text: 4096 is
// 0x1000, so "1000"; 255 is "FF"; 5 stays "5". It turns IsRestored into a word and keeps the hash
// and the other fields as given.
TEST(DisplayTransformsTest, QuarantineItemShowsItsDiscardInformationInHex)
{
    const json item = {{"FileName", "Q-1.bin"},       {"EntryDate", 0},          {"IsRestored", true},
                       {"InfoDiscard.Flags", 5},      {"InfoDiscard.Size", 4096}, {"InfoDiscard.Crc32", 255},
                       {"InfoDiscard.Hash", "cafe"}, {"QuarantineId", 9}};
    const json display = quarantineItemToDisplay(item);
    EXPECT_EQ(json({{"FileName", "Q-1.bin"},
                    {"EntryDate", "<not available>"},
                    {"IsRestored", "Restored"},
                    {"InfoDiscard.Flags", "5"},
                    {"InfoDiscard.Size", "1000"},
                    {"InfoDiscard.Crc32", "FF"},
                    {"InfoDiscard.Hash", "cafe"},
                    {"QuarantineId", 9}}),
              display);

    // Size 0x1234567890 needs more than 32 bits, and its text keeps all of them, unlike the 32-bit
    // form a negative fileId takes above.
    const json big = quarantineItemToDisplay(
        {{"EntryDate", kMarch2017}, {"IsRestored", false}, {"InfoDiscard.Size", 0x1234567890ULL}});
    EXPECT_EQ("1234567890", big.at("InfoDiscard.Size"));
    // Absent Flags and Crc32 are shown as "0", so these discard keys appear in the display even
    // when the input lacks them.
    EXPECT_EQ("0", big.at("InfoDiscard.Flags"));
    EXPECT_EQ("0", big.at("InfoDiscard.Crc32"));
    // false reads Quarantined and true reads Restored.
    EXPECT_EQ("Quarantined", big.at("IsRestored"));
    EXPECT_EQ("2017-03-01T12:34:56", big.at("EntryDate"));
}

// taskConfigToDisplay replaces enum numbers by names and recurses into ScanInfo and its Options.
// Numbers without a name come out as a prefix plus the number: Frequency 9 gives FREQUENCY_9,
// TaskType 7 gives SCHEDULER_TASK_TYPE_7.
TEST(DisplayTransformsTest, TaskShowsItsNumbersByName)
{
    const json task = {{"TaskID", 4},
                       {"TaskName", "Nightly"},
                       {"Enabled", true},
                       {"Frequency", 9},
                       {"DayOfWeek", 2},
                       {"StartTime", kMarch2017},
                       {"EndTime", 0},
                       {"TaskType", 1},
                       {"ScanInfo",
                        {{"ScanName", "Nightly"},
                         {"ScanType", 3},
                         {"Options", {{{"Profile", 5}, {"Key", "a"}, {"Value", true}}, {{"Key", "b"}, {"Value", false}}}},
                         {"ScanPaths", {"/"}}}}};
    const json display = taskConfigToDisplay(task);
    EXPECT_EQ("FREQUENCY_9", display.at("Frequency"));
    // Task times use the compact form 20170301T123456, not the dashed form the other records use.
    EXPECT_EQ("20170301T123456", display.at("StartTime"));
    // An EndTime of 0 reads <not available>, as a zero time does elsewhere.
    EXPECT_EQ("<not available>", display.at("EndTime"));
    EXPECT_EQ("SCHEDULER_SCAN", display.at("TaskType"));
    EXPECT_EQ("SCAN_TYPE_3", display.at("ScanInfo").at("ScanType"));
    // Each option's Profile is named, so 5 gives ON_PREFETCH. An option without a Profile gets
    // none added, and Key and Value stay as given.
    EXPECT_EQ(json({{{"Profile", "ON_PREFETCH"}, {"Key", "a"}, {"Value", true}}, {{"Key", "b"}, {"Value", false}}}),
              display.at("ScanInfo").at("Options"));
    EXPECT_EQ(json({"/"}), display.at("ScanInfo").at("ScanPaths"));
    // DayOfWeek keeps its number.
    EXPECT_EQ(2, display.at("DayOfWeek"));

    // No end time, a null end time, and no scan information stay as they are.
    const json plain = {{"Frequency", 0}, {"StartTime", 0}, {"TaskType", 7}};
    // Keys absent from the input are not added, so the output has exactly the three input keys.
    EXPECT_EQ(json({{"Frequency", "FREQUENCY_DAILY"}, {"StartTime", "<not available>"},
                    {"TaskType", "SCHEDULER_TASK_TYPE_7"}}),
              taskConfigToDisplay(plain));
    json nulls = plain;
    nulls["EndTime"] = nullptr;
    nulls["ScanInfo"] = json::object();
    const json shown = taskConfigToDisplay(nulls);
    // A null EndTime stays null instead of reading <not available>.
    EXPECT_TRUE(shown.at("EndTime").is_null());
    // An empty ScanInfo gains no ScanType or Options keys.
    EXPECT_EQ(json::object(), shown.at("ScanInfo"));
}

// Invalid UTF-8 in a string is replaced with U+FFFD (EF BF BD). Here that is the lone 0xFF and the
// unfinished two-byte start 0xC3 at the end, one replacement for each bad byte. Valid multi-byte
// text such as ï and ü passes unchanged.
TEST(DisplayTransformsTest, RecordTextKeepsValidTextAndReplacesBadBytes)
{
    const json record = {{"b", "naïve ü"}, {"a", "x\xff" "y\xc3"}, {"c", {1, 2}}, {"q", "say \"hi\"\n"}};
    // Keys are sorted and arrays break one element per line at the next indent. Quotes and
    // newlines inside strings become JSON escapes.
    EXPECT_EQ("{\n  \"a\": \"x\xEF\xBF\xBDy\xEF\xBF\xBD\",\n  \"b\": \"naïve ü\",\n  \"c\": [\n    1,\n    2\n  ],\n"
              "  \"q\": \"say \\\"hi\\\"\\n\"\n}",
              recordText(record));
    // valueText is the one-line dump with the same byte replacement, and scalars print bare.
    EXPECT_EQ("\"naïve\"", valueText("naïve"));
    EXPECT_EQ("\"\xEF\xBF\xBD\"", valueText("\x80"));
    EXPECT_EQ("17", valueText(17));
    // Nested values print with no spaces after colons or commas.
    EXPECT_EQ("{\"a\":[1,true]}", valueText(json({{"a", {1, true}}})));
}

// Both writers are checked against the same escapedValue, so recordText and valueText must agree
// on every escape.
TEST(DisplayTransformsTest, ControlCharactersAreJsonEscapes)
{
    // C0 as the writer escapes them, DEL and the C1 controls (U+0080 to
    // U+009F) the same way; U+00A0 and the rest of the text stay as they are,
    // in keys too.
    const json record = {{"p\x7F", "a\x1B[2J\x7F\xC2\x80\xC2\x9B" "1m\xC2\x9F\xC2\xA0\xC3\x9F\xE2\x82\xAC"}};
    const std::string escapedValue = "\"a\\u001b[2J\\u007f\\u0080\\u009b1m\\u009f\xC2\xA0\xC3\x9F\xE2\x82\xAC\"";
    EXPECT_EQ("{\n  \"p\\u007f\": " + escapedValue + "\n}", recordText(record));
    EXPECT_EQ("{\"p\\u007f\":" + escapedValue + "}", valueText(record));
    // The escapes read back as the same value.
    EXPECT_EQ(record, json::parse(recordText(record)));
    // A lone C1 byte is no UTF-8: it is replaced, as any bad byte is.
    EXPECT_EQ("\"\xEF\xBF\xBD\"", valueText("\x9B"));
}

// --- The record of a signature file ------------------------------------------------

class SignatureFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX of pattern in place and creates the directory, so each
    // test gets a fresh, empty directory. The ASSERT ends SetUp, and with it the test, if creation
    // fails.
    void SetUp() override
    {
        char pattern[] = "/tmp/vesk-parse-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    // Each created entry is removed before the directory itself, because rmdir only removes an
    // empty directory. An entry that std::remove cannot delete is tried with rmdir. Anything
    // created in dir without being listed in made leaves the directory behind.
    void TearDown() override
    {
        for (const std::string& path : made) {
            if (std::remove(path.c_str()) != 0) {
                rmdir(path.c_str());
            }
        }
        rmdir(dir.c_str());
    }
    // The temporary ofstream writes one byte and is closed at the end of the statement, before the
    // path is recorded for TearDown.
    void file(const std::string& name)
    {
        std::ofstream(dir + "/" + name) << "x";
        made.push_back(dir + "/" + name);
    }
    // parseSignatureFile's result, record and printed text.
    bool parse(const std::string& directory, const std::string& name, json& record, std::string& printed)
    {
        // UpdateCommand is built with a null argument. parseSignatureFile is its only method these
        // tests call.
        UpdateCommand command(nullptr);
        ::testing::internal::CaptureStdout();
        // Stdout is captured only around parseSignatureFile, so printed holds what that call alone
        // wrote.
        const bool result = command.parseSignatureFile(directory, name, record);
        printed = ::testing::internal::GetCapturedStdout();
        return result;
    }

    // The temporary directory made by SetUp, without a trailing slash.
    std::string dir;
    // Every file and directory a test creates in dir, in creation order, for TearDown.
    std::vector<std::string> made;
};

// The name's fields give the record. 0017 gives fileid 17, and 0A1b2C is kept with its mixed case
// as filehash. 20170301 and 123456 give kMarch2017, and the .patch ending gives isfull false.
TEST_F(SignatureFileTest, NameGivesTheRecord)
{
    const std::string name = "engine_x_0017_0A1b2C_20170301_123456.patch";
    file(name);
    // With or without a trailing slash, the directory gives the same filepath with a single slash.
    for (const std::string& directory : {dir + "/", dir}) {
        SCOPED_TRACE(directory);
        // The record starts as a string, so the equality below shows it is replaced whole, not
        // merged into.
        json record = "left over";
        std::string printed;
        const bool parsed = parse(directory, name, record, printed);
        EXPECT_TRUE(parsed);
        if (!parsed) {
            continue;
        }
        EXPECT_EQ(json({{"filepath", dir + "/" + name},
                        {"isfull", false},
                        {"filedatetime", static_cast<int64_t>(kMarch2017)},
                        {"filehash", "0A1b2C"},
                        {"fileid", 17}}),
                  record);
        // The equality above would also hold for an unsigned value, since nlohmann compares the
        // two numerically, so the signed integer type is checked on its own.
        EXPECT_TRUE(record.at("filedatetime").is_number_integer());
        // The printed text shows date, time and id as they appear in the name (0017, not 17), one
        // field per line, and ends with an empty line.
        EXPECT_EQ("filepath: " + dir + "/" + name +
                      "\nisfull: false\nfiledatetime: 20170301_123456\nfilehash: 0A1b2C\nfileid: 0017\n\n",
                  printed);
    }
}

TEST_F(SignatureFileTest, NamesThatAreNoSignatureFile)
{
    // Six tokens or more, but no date of eight digits and time of six.
    const std::vector<std::string> stray = {
        "README_for_the_sig_files.txt", "a_b_c_d_e_f",          "s_1_ab_2017031_123456.full",
        "s_1_ab_201703011_123456.full", "s_1_ab_20170301_12345.full", "s_1_ab_20170301_1234567.full",
        "s_1_ab_2017030x_123456.full",  "s_1_ab_20170301_12345x.full", "s_1_ab_+2017030_123456.full",
        "s_1_ab_20170301_ 12345.full",
    };
    // Each stray name becomes a real file, so a refusal comes from the name and not from a missing
    // file.
    for (const std::string& name : stray) {
        file(name);
    }
    file("0017_0a1b2c_20170301_123456.patch");  // five tokens
    file("readme.txt");
    // This directory has a well-formed name, yet it must still be refused like the files.
    mkdir((dir + "/d_1_ab_20170301_123456.full").c_str(), 0755);
    made.push_back(dir + "/d_1_ab_20170301_123456.full");
    std::vector<std::string> names = {"0017_0a1b2c_20170301_123456.patch", "readme.txt", "d_1_ab_20170301_123456.full",
                                      ".", "..", "missing_1_ab_20170301_123456.full"};
    names.insert(names.end(), stray.begin(), stray.end());
    // Every name must be refused, print nothing, and leave the record without the stale key put in
    // beforehand.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        json record = {{"stale", true}};
        std::string printed;
        EXPECT_FALSE(parse(dir, name, record, printed));
        EXPECT_EQ("", printed);
        EXPECT_FALSE(record.contains("stale"));
    }
}

// s_12abc gives 12 because atol stops at the first non-digit. x gives 0 because atol reads no
// digits. The .full ending gives isfull true.
TEST_F(SignatureFileTest, IdIsReadAsAtolDoes)
{
    file("s_12abc_ff_20170301_123456.full");
    file("s_x_ff_20170301_123456.full");
    json record;
    std::string printed;
    ASSERT_TRUE(parse(dir, "s_12abc_ff_20170301_123456.full", record, printed));
    EXPECT_EQ(12, record.at("fileid"));
    EXPECT_EQ(true, record.at("isfull"));
    // The record from the first parse is reused, and the second call overwrites its fileid.
    ASSERT_TRUE(parse(dir, "s_x_ff_20170301_123456.full", record, printed));
    EXPECT_EQ(0, record.at("fileid"));
}

}  // namespace
