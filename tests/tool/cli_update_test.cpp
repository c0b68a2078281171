// "--updateNow" and "--update": an on-demand update, the list of signature
// files, and registering the signature files of a directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;
using namespace Velmo::ServiceAPI;

namespace {

// The canned signature files, as each generation lists them.
std::string expectedFiles(const Styles& s, bool gen1)
{
    // Only the "updated" values carry styling: true is bold green and false is bold red, so the
    // same text serves the colour run and the --text run through the Styles passed in.
    const std::string yes = s.bold(s.green("true"));
    const std::string no = s.bold(s.red("false"));
    // The first generation prints every value bare. The other generation, below, puts each string
    // value in double quotes but leaves "updated" unquoted.
    if (gen1) {
        return "{\n  file: sig_main.vdb\n  fileId: 1\n  datetime: 2024-03-05T02:00:00\n"
               "  hash: c4f1d7e8a9b0c1d2e3f4a5b6c7d8e9f0\n  type: FULL\n  updated: " + yes + "\n}\n"
               "{\n  file: sig_daily.vdb\n  fileId: 2\n  datetime: 2024-03-05T02:00:00\n"
               "  hash: 1a2b3c4d5e6f708192a3b4c5d6e7f809\n  type: PATCH\n  updated: " + no + "\n}\n"
               "{\n  file: sig_heur.vdb\n  fileId: 3\n  datetime: 2024-03-04T12:15:00\n"
               "  hash: ffeeddccbbaa99887766554433221100\n  type: FULL\n  updated: " + no + "\n}\n"
               "{\n  file: /var/lib/orvane/sigs/vdb_500_00aa11bb_20240304_121500.patch\n  fileId: 1F4\n"
               "  datetime: 2024-03-04T12:15:00\n  hash: 00aa11bb\n  type: PATCH\n  updated: " + yes + "\n}\n";
    }
    return "{\n  file: \"sig_main.vdb\"\n  fileId: \"1\"\n  datetime: \"2024-03-05T02:00:00\"\n"
           "  hash: \"c4f1d7e8a9b0c1d2e3f4a5b6c7d8e9f0\"\n  type: \"FULL\"\n  updated: " + yes + "\n}\n"
           "{\n  file: \"sig_daily.vdb\"\n  fileId: \"2\"\n  datetime: \"2024-03-05T02:00:00\"\n"
           "  hash: \"1a2b3c4d5e6f708192a3b4c5d6e7f809\"\n  type: \"PATCH\"\n  updated: " + no + "\n}\n"
           "{\n  file: \"sig_heur.vdb\"\n  fileId: \"3\"\n  datetime: \"2024-03-04T12:15:00\"\n"
           "  hash: \"ffeeddccbbaa99887766554433221100\"\n  type: \"FULL\"\n  updated: " + no + "\n}\n"
           "{\n  file: \"/var/lib/orvane/sigs/vdb_500_00aa11bb_20240304_121500.patch\"\n  fileId: \"1F4\"\n"
           "  datetime: \"2024-03-04T12:15:00\"\n  hash: \"00aa11bb\"\n  type: \"PATCH\"\n  updated: " + yes + "\n}\n";
}

// The heading is underlined and followed by three line breaks. The last-update text is printed as
// given, which may be "<not available>" when the date is zero.
std::string infoHead(const Styles& s, const std::string& lastUpdate)
{
    return s.underline("Current signatures file info") + "\n\n\nLast update datetime: " + lastUpdate + "\n\n";
}

}  // namespace

// An empty fixture of its own, so that VESK_BOTH_PROGRAMS can instantiate these TEST_P cases under
// a separate name.
class CliUpdateTest : public CliTest {};
VESK_BOTH_PROGRAMS(CliUpdateTest);

// --- "--updateNow" ---------------------------------------------------------------

TEST_P(CliUpdateTest, UpdateNowAsksForAnUpdate)
{
    // Each pass clears what the fake received, so that requests() sees only the updateNow call
    // from this pass.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "force" : "normal");
        fake.clearReceived();
        std::vector<std::string> args = {"--updateNow"};
        if (force) {
            args.push_back("--force");
        }
        const ToolResult result = runToolWith(args);
        EXPECT_EQ(0, result.status) << result.err;
        // The " (force full update)" suffix appears only with --force. Both passes end on the same
        // blank line before kFinal.
        EXPECT_EQ(programBanner(true) + "Performing an on-demand update ..." + (force ? " (force full update)" : "") +
                      "\n\n" + kFinal,
                  result.out);
        // The request must carry the force field in both passes, so "false" is sent explicitly and
        // never left unset. The continue statements keep a missing request from being indexed.
        const auto asked = requests<MsgArgsUpdateNow>("Update", "updateNow");
        EXPECT_EQ(1u, asked.size());
        if (asked.size() != 1u) {
            continue;
        }
        EXPECT_TRUE(asked[0].has_force());
        if (!asked[0].has_force()) {
            continue;
        }
        EXPECT_EQ(force, asked[0].force());
    }
}

// On a managed product, --updateNow is rejected as an unrecognised parameter. The run still exits
// with 0 and no request reaches the service.
TEST_P(CliUpdateTest, UpdateNowIsNoCommandOnAManagedProduct)
{
    change([](CannedData& d) { d.bools["product.managed"] = true; });
    const ToolResult result = runToolWith({"--updateNow", "--force"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + "Unrecognized parameters\n" + kFinal, result.out);
    EXPECT_TRUE(fake.calls("Update", "updateNow").empty());
}

// An error answer ends the run with status 255 right after the "Performing" line. The current
// generation prints "EXCEPTION!", while the first generation prints the service's own message.
TEST_P(CliUpdateTest, RefusedUpdateEndsTheCommandAfterItsLine)
{
    fake.script("Update", "updateNow", Answer::error("An update is already running"));
    const ToolResult result = runToolWith({"--updateNow"});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(programBanner(true) + "Performing an on-demand update ...\n\n" +
                  either("EXCEPTION!\n", "An update is already running\n"),
              result.out);
}

// --- "--update --showsigfilesinfo" -----------------------------------------------

TEST_P(CliUpdateTest, SignatureFilesInfoListsEveryFile)
{
    // The same listing is checked once with colour and once with --text, which changes both the
    // banner and the styling of the "updated" values.
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "--text");
        fake.clearReceived();
        const ToolResult result = runInMode({"--update", "--showsigfilesinfo"}, colour);
        EXPECT_EQ(0, result.status) << result.err;
        const Styles s{colour};
        EXPECT_EQ(programBanner(colour) + infoHead(s, "2024-03-05T02:00:00") + expectedFiles(s, gen1()) + kFinal,
                  result.out);

        // The last-update date is read with a single getInt of that key in the DEFAULT profile.
        // The file list comes from exactly one currentFilesInfo call.
        const auto keys = requests<MsgArgsOptionKey>("Configuration", "getInt");
        EXPECT_EQ(1u, keys.size());
        if (keys.size() != 1u) {
            continue;
        }
        EXPECT_EQ("update.lastupdate.datetime", keys[0].key());
        EXPECT_EQ(DEFAULT, keys[0].profile());
        EXPECT_EQ(1u, fake.calls("Update", "currentFilesInfo").size());
    }
}

TEST_P(CliUpdateTest, SignatureFilesInfoWithoutDateOrFiles)
{
    // A zero date is shown as "<not available>". An empty list prints nothing between the heading
    // and kFinal.
    change([](CannedData& d) {
        d.ints["update.lastupdate.datetime"] = 0;
        d.signatureFiles.clear_infos();
    });
    const ToolResult result = runToolWith({"--update", "--showsigfilesinfo", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) + infoHead(Styles{false}, "<not available>") + kFinal, result.out);
}

TEST_P(CliUpdateTest, SignatureFileValuesThatAreNotUtf8)
{
    // The first file gets a name with a byte that is not valid UTF-8 and a hash containing a
    // double quote.
    change([](CannedData& d) {
        d.signatureFiles.mutable_infos(0)->set_filename("sig_\xff.vdb");
        d.signatureFiles.mutable_infos(0)->set_filehash("c4\"f1");
    });
    const ToolResult result = runToolWith({"--update", "--showsigfilesinfo", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    std::string files = expectedFiles(Styles{false}, gen1());
    const std::string name = either("\"sig_main.vdb\"", "sig_main.vdb");
    // The current generation prints the bad byte as the UTF-8 replacement character and escapes
    // the quote with a backslash. The first generation prints both strings byte for byte. Each
    // replace touches the only occurrence in the listing.
    files.replace(files.find(name), name.size(), either("\"sig_\xEF\xBF\xBD.vdb\"", "sig_\xff.vdb"));
    const std::string hash = either("\"c4f1d7e8a9b0c1d2e3f4a5b6c7d8e9f0\"", "c4f1d7e8a9b0c1d2e3f4a5b6c7d8e9f0");
    files.replace(files.find(hash), hash.size(), either("\"c4\\\"f1\"", "c4\"f1"));
    EXPECT_EQ(programBanner(false) + infoHead(Styles{false}, "2024-03-05T02:00:00") + files + kFinal, result.out);
}

TEST_P(CliUpdateTest, UpdateRowsAndTheirOrder)
{
    // "--update" with nothing after it is not a command.
    ToolResult result = runToolWith({"--update"});
    EXPECT_EQ(programBanner(true) + "Unrecognized parameters\n" + kFinal, result.out);

    // The listing comes before the directory.
    result = runToolWith({"--update", "--path", "/nonexistent", "--showsigfilesinfo", "--text"});
    // When --showsigfilesinfo is also given, only the listing runs: the nonexistent path writes
    // nothing to stderr and the status stays 0.
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) + infoHead(Styles{false}, "2024-03-05T02:00:00") +
                  expectedFiles(Styles{false}, gen1()) + kFinal,
              result.out);
    EXPECT_EQ("", result.err);
}

// --- "--update --path" -----------------------------------------------------------

class CliUpdateDirectoryTest : public CliUpdateTest {
protected:
    // Each test gets a fresh directory from mkdtemp. If that fails, the ASSERT stops the test
    // before any file is made.
    void SetUp() override
    {
        CliUpdateTest::SetUp();
        char pattern[] = "/tmp/vesk-sigs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override
    {
        // Paths are removed newest first. If std::remove fails, rmdir is tried on the same path.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (std::remove(it->c_str()) != 0) {
                rmdir(it->c_str());
            }
        }
        rmdir(dir.c_str());
    }
    // Every file holds the same short text; only its name matters to the tool. Each path is
    // recorded for TearDown.
    std::string file(const std::string& name)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "signature data\n";
        made.push_back(path);
        return path;
    }
    void folder(const std::string& name)
    {
        mkdir((dir + "/" + name).c_str(), 0755);
        made.push_back(dir + "/" + name);
    }
    // The target need not exist, so a dangling link can be made. The ASSERT fails the test if
    // symlink returns an error.
    void link(const std::string& name, const std::string& target)
    {
        ASSERT_EQ(0, symlink(target.c_str(), (dir + "/" + name).c_str()));
        made.push_back(dir + "/" + name);
    }

    // The lines printed for one signature file.
    std::string block(const std::string& name, bool full, const std::string& dateTime, const std::string& hash,
                      const std::string& id) const
    {
        // The tool prints the full path, then the kind, date, hash and id exactly as they appear
        // in the name, so an id of "0017" prints as "0017".
        return "filepath: " + dir + "/" + name + "\nisfull: " + (full ? "true" : "false") + "\nfiledatetime: " +
               dateTime + "\nfilehash: " + hash + "\nfileid: " + id + "\n\n";
    }

    // One expected entry of the updateSigFiles request. seconds is a UTC Unix time, and
    // utcTimeValue turns it into the value the request carries.
    struct Entry {
        std::string name;
        int32_t id;
        int64_t seconds;
        std::string hash;  // as the service receives it
        bool full;
    };
    // Exactly one updateSigFiles request must arrive, with the entries in the given order. Each
    // entry must be set by file path, must carry isfull and must leave updated unset.
    void expectSent(const std::vector<Entry>& entries)
    {
        const auto sent = requests<MsgArgsSignatureFilesInfo>("Update", "updateSigFiles");
        ASSERT_EQ(1u, sent.size());
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(sent[0].infos_size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(entries[i].name);
            const MsgArgsSignatureFilesInfo::SignatureInfoEntry& e = sent[0].infos(static_cast<int>(i));
            EXPECT_EQ(MsgArgsSignatureFilesInfo::SignatureInfoEntry::kFilepath, e.fileinfo_case());
            EXPECT_EQ(dir + "/" + entries[i].name, e.filepath());
            EXPECT_EQ(entries[i].id, e.fileid());
            EXPECT_EQ(static_cast<int64_t>(utcTimeValue(entries[i].seconds)), e.filedate());
            EXPECT_EQ(entries[i].hash, e.filehash());
            EXPECT_TRUE(e.has_isfull());
            EXPECT_EQ(entries[i].full, e.isfull());
            EXPECT_FALSE(e.has_updated());
        }
    }

    std::string dir;
    std::vector<std::string> made;
};
VESK_BOTH_PROGRAMS(CliUpdateDirectoryTest);

TEST_P(CliUpdateDirectoryTest, SignatureFilesAreSentNameThatSortsLastFirst)
{
    // An accepted name splits at "_" into at least six non-empty tokens. The last four are the id,
    // the hash, the date and the time followed by the kind. For example,
    // "vdb_main_17_0A1B2C_20240305_020000.full" gives id 17, hash 0A1B2C, 2024-03-05T02:00:00 and
    // kind full.
    file("vdb_main_17_0A1B2C_20240305_020000.full");
    file("sig_0017_0a1b2c_20240304_121500.patch");
    file("sig_0017_0a1b2c_20240304_121500.PATCH");  // any kind but "patch" is full
    file("17_abc_20240101_000000.patch");           // five tokens only
    file("a..b__c_9_dd_20240102_030405.full");      // empty tokens do not count
    file("readme.txt");
    file("notes");
    // Six tokens and more, but no date and time of eight and six digits.
    file("README_for_the_sig_files.txt");
    file("a_b_c_d_e_f");
    file("sig_18_0a1b2c_2024030_121500.patch");
    // A directory is skipped even when its name matches. A symlink to a regular file is taken
    // under its own name, and a dangling link is skipped.
    folder("dir_1_ab_20240101_000000.patch");
    link("link_5_ff_20231231_235959.patch", dir + "/readme.txt");
    link("dangling_6_ee_20231231_235959.patch", dir + "/missing");

    // Accepted names come out in descending byte order: "vdb" before "sig", ".patch" before
    // ".PATCH" (lowercase sorts above uppercase), then "link", then "a..b".
    const std::string printed = block("vdb_main_17_0A1B2C_20240305_020000.full", true, "20240305_020000", "0A1B2C",
                                      "17") +
                                block("sig_0017_0a1b2c_20240304_121500.patch", false, "20240304_121500", "0a1b2c",
                                      "0017") +
                                block("sig_0017_0a1b2c_20240304_121500.PATCH", true, "20240304_121500", "0a1b2c",
                                      "0017") +
                                block("link_5_ff_20231231_235959.patch", false, "20231231_235959", "ff", "5") +
                                block("a..b__c_9_dd_20240102_030405.full", true, "20240102_030405", "dd", "9");
    // The directory names its files with or without the final "/".
    for (const std::string& path : {dir + "/", dir}) {
        SCOPED_TRACE(path);
        fake.clearReceived();
        // The id is sent as a number, so "0017" becomes 17. The date and time become UTC seconds:
        // 20240305_020000 gives 1709604000.
        const ToolResult result = runToolWith({"--update", "--path", path});
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + printed + kFinal, result.out);
        // The first generation sends the hash as written, the current one in
        // lower case.
        expectSent({
            {"vdb_main_17_0A1B2C_20240305_020000.full", 17, 1709604000, either("0a1b2c", "0A1B2C"), true},
            {"sig_0017_0a1b2c_20240304_121500.patch", 17, 1709554500, "0a1b2c", false},
            {"sig_0017_0a1b2c_20240304_121500.PATCH", 17, 1709554500, "0a1b2c", true},
            {"link_5_ff_20231231_235959.patch", 5, 1704067199, "ff", false},
            {"a..b__c_9_dd_20240102_030405.full", 9, 1704164645, "dd", true},
        });
    }
}

// When nothing in the directory matches, only the banner is printed and no updateSigFiles request
// is made.
TEST_P(CliUpdateDirectoryTest, NoSignatureFileSendsNothing)
{
    file("readme.txt");
    folder("dir_1_ab_20240101_000000.patch");
    const ToolResult result = runToolWith({"--update", "--path", dir});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + kFinal, result.out);
    EXPECT_TRUE(fake.calls("Update", "updateSigFiles").empty());
}

TEST_P(CliUpdateDirectoryTest, DirectoryThatCannotBeListed)
{
    // A missing directory, "--path" with no value, and "--path" followed by "--text" all fail with
    // the same error. In the last case "--text" is also taken as an option, so the banner is
    // plain.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--update", "--path", dir + "/missing"}, {"--update", "--path"}, {"--update", "--path", "--text"}}) {
        SCOPED_TRACE(args.back());
        const ToolResult result = runToolWith(args);
        // The run fails; its output is that of any other run.
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(255, result.status);
        EXPECT_EQ(programBanner(args.back() != "--text") + kFinal, result.out);
        EXPECT_EQ("Error reading directory: No such file or directory\n", result.err);
    }
    file("plain_1_ab_20240101_000000.full");
    // A regular file given as the directory fails with "Not a directory", even though its name
    // would match.
    const ToolResult result = runToolWith({"--update", "--path", dir + "/plain_1_ab_20240101_000000.full"});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(programBanner(true) + kFinal, result.out);
    EXPECT_EQ("Error reading directory: Not a directory\n", result.err);
    EXPECT_TRUE(fake.calls("Update", "updateSigFiles").empty());
}

// The date parser reads a month or a day of 00 as 01 and takes a second
// of 60 as the next minute's first: such names are signature files.
TEST_P(CliUpdateDirectoryTest, DateTheParserReadsLenientlyIsRegistered)
{
    // The names sort descending, so zero_3 is printed first. Even year 0000 is accepted and sent
    // as a negative number of seconds.
    file("zero_1_aa_00000000_000000.full");
    file("zero_2_bb_20240300_120000.full");
    file("zero_3_cc_20240101_235960.patch");
    const ToolResult result = runToolWith({"--update", "--path", dir});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + block("zero_3_cc_20240101_235960.patch", false, "20240101_235960", "cc", "3") +
                  block("zero_2_bb_20240300_120000.full", true, "20240300_120000", "bb", "2") +
                  block("zero_1_aa_00000000_000000.full", true, "00000000_000000", "aa", "1") + kFinal,
              result.out);
    expectSent({
        {"zero_3_cc_20240101_235960.patch", 3, 1704153600, "cc", false},  // 2024-01-02T00:00:00
        {"zero_2_bb_20240300_120000.full", 2, 1709294400, "bb", true},    // 2024-03-01T12:00:00
        {"zero_1_aa_00000000_000000.full", 1, -62167219200, "aa", true},  // 0000-01-01T00:00:00
    });
}

TEST_P(CliUpdateDirectoryTest, DateOutOfRangeEndsTheCommandBeforeAnythingIsSent)
{
    // Month 13 and hour 24 both fail. The "zz" file sorts first, so its block is fully printed.
    // The bad file prints only its filepath and isfull lines before the error, and the run exits
    // with 255 without sending any request.
    for (const std::string& name : {std::string("bad_1_ab_20241301_000000.full"), std::string("bad_1_ab_20240101_240000.full")}) {
        SCOPED_TRACE(name);
        file("zz_2_cd_20240101_000000.full");  // sorts first, and is printed
        file(name);
        const ToolResult result = runToolWith({"--update", "--path", dir});
        EXPECT_EQ(255, result.status);
        EXPECT_EQ(programBanner(true) + block("zz_2_cd_20240101_000000.full", true, "20240101_000000", "cd", "2") +
                      "filepath: " + dir + "/" + name + "\nisfull: true\n" +
                      either("Syntax error\n", "Unhandled exception\n"),
                  result.out);
        EXPECT_TRUE(fake.calls("Update", "updateSigFiles").empty());
        // The bad file is deleted after each pass, so the next pass sees only its own bad name
        // next to the rewritten "zz" file.
        std::remove((dir + "/" + name).c_str());
    }
}
