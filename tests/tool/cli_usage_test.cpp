// vesk-tool without arguments: the usage text, with the features the service
// offers and the lines only an unmanaged product shows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

namespace {

// Width that padded usage lines are filled to with spaces; a line already this long or longer
// stays as it is, and a blank line is this many spaces.
const std::size_t kWidth = 98;

// One row of the expected usage text: the indent gives the leading spaces, and padded says whether
// the row is filled to kWidth.
struct UsageLine {
    int indent;  // -1: a blank line
    std::string text;
    // False for rows the tool prints at their natural length, such as the scan commands' note or
    // the current generation's program name and --enable/--disable rows.
    bool padded;
};

std::string blankLine()
{
    return std::string(kWidth, ' ') + "\n";
}

// The usage text, line by line: of a current-generation product, or with
// gen1 of a first-generation one (whose program name is fixed and whose
// features text does not come from the service).
std::string expectedUsage(const std::string& programName, const std::string& features, bool managed,
                          bool gen1 = false)
{
    // Shared blank row; its padded flag is never read, because the renderer handles a negative
    // indent before it looks at padding.
    const UsageLine B{-1, "", true};
    // Chooses between the two generations' wordings of a row; the first generation's options carry
    // a trailing colon and different column spacing.
    auto pick = [gen1](const std::string& current, const std::string& first) { return gen1 ? first : current; };
    std::vector<UsageLine> table;
    // Only the current generation opens with a blank line, so the program name is its fourth line
    // and the first generation's is its third.
    if (!gen1) {
        table.push_back(B);
    }
    const std::vector<UsageLine> head = {
        {0, "Usage:", true},
        B,
        {4, gen1 ? "vesk-tool" : programName, gen1},
        B,
        {8, pick("--info         Shows product information.", "--info:        Shows product information."), true},
        B,
        {8, pick("--status       Shows product status.", "--status:      Shows product status."), true},
        B,
        {11, "--get-trusted-pids      list product trusted pids", true},
        B,
        // The first generation pads these too.
        {8, pick("--enable       Enable ", "--enable:      Enable protection: ") + features, gen1},
        B,
        {8, pick("--disable      Disable ", "--disable:     Disable protection: ") + features, gen1},
        B,
        {8, pick("--getloglevel  Shows product log levels.", "--getloglevel: Shows product log levels."), true},
        B,
        {8, pick("--setloglevel  Sets the product log levels.", "--setloglevel: Sets the product log levels."), true},
        B,
        {12,
         pick("--area     Log level area (can be ALL, service-api, url-analysis, file-analysis)",
              "--area:    Log level area (can be ALL, service-api, url-analysis, file-analysis)"),
         true},
        B,
        {23, "or one of the following areas:", true},
        B,
        {23, "WQM,ORK_API,HVK,QRNTN,action,auto_diag,cfg_tool,chld_wtch,client,", true},
        {23, "config,db,decision_tree,fp_intr,fw_mngr,main,ntf,trevix,", true},
        {23, "trevix_daemon,trvd_mngr,trvd_wtch,trvproxy,trvtech,trvupdate,", true},
        {23, "sample,scan,scheduler,server,squid,squid_wtch,storage,tech,", true},
        {23, "upd_mngr,upd_strg,url_intr,url_tech", true},
        B,
        {12,
         pick("--level    Log level (can be OFF,FATAL,ERROR,WARN,INFO,DEBUG,TRACE)",
              "--level:   Log level (can be OFF,FATAL,ERROR,WARN,INFO,DEBUG,TRACE)"),
         true},
        B,
        {8, "--scan         [ALL][ScanId]", true},
        B,
        {12, "--showall  Shows all running scan", true},
        {12, "--path     Launch a new on-demand scan", true},
        {12, "--attach   Attach to scan of a target scan with '--scan' parameter", true},
        {12, "--detach   Detach from scan (continues running in background)", true},
        {12, "--cmd      [CANCEL][RESUME][PAUSE]", true},
        {23, "The commands requires the specification of a target scan with '--scan' parameter", false},
        B,
    };
    // The table is built in pieces so the rows that differ can go between them: the scheduler rows
    // appear only in the current generation, the quarantine item rows differ by generation, and
    // the update-now rows appear only when unmanaged.
    table.insert(table.end(), head.begin(), head.end());
    if (!gen1) {
        table.push_back({8, "--scheduler", true});
        table.push_back({12, "--listTasks", true});
        table.push_back(B);
    }
    const std::vector<UsageLine> middle = {
        {8, "--url-filtering", true},
        B,
        {12, "--show-status       Show URL protection status", true},
        {12, "--test-malware-url  Test the malware URL protection", true},
        {12, "--test-phishing-url Test the malware URL protection", true},
        {12, "--test-url <url>    (--pattern <pattern>)", true},
        {32, "The default pattern is the velmo's blockage page", true},
        B,
        {8, "--report", true},
        B,
        {12, "--showall  Shows all reports", true},
        {12, "--scanId   [ScanId] Shows the report fo a scan", true},
        B,
        {8, "--quarantine", true},
        B,
        {12, "--showall      Show all quarantine contents", true},
    };
    table.insert(table.end(), middle.begin(), middle.end());
    if (gen1) {
        table.push_back({12, "--deleteItem   Delete a quarantine item by its original path", true});
        table.push_back({12, "--restoreItem  Restore a quarantine ite mby its original path", true});
    } else {
        table.push_back({12, "--restored     Show all restored elements", true});
        table.push_back({12, "--getItem      Show quarantine element info", true});
        table.push_back({16, "--qid      [optional] InfoDiscard", true});
    }
    // The unmanaged product adds a blank line and the two forced-update rows after the quarantine
    // rows.
    if (!managed) {
        table.push_back(B);
        table.push_back({8, "--updateNow    Perform a signature file update on non managed products", true});
        table.push_back({12, "--force    Force a signature file update on non managed products", true});
    }
    const std::vector<UsageLine> tail = {
        B,
        {8, "--update", true},
        B,
        {12, "--showsigfilesinfo  Show all signature files information", true},
        {12, "--path              Path of signature files to update", true},
        B,
        {8, "--text         Display information in plain text", true},
        B,
        {8, "--version      output version information and exit", true},
        B,
    };
    table.insert(table.end(), tail.begin(), tail.end());

    // Renders the rows. For example, {8, "--scheduler", true} gives 8 spaces plus 11 characters,
    // which is 19, then 79 spaces to reach 98.
    std::string text;
    for (const UsageLine& line : table) {
        if (line.indent < 0) {
            text += blankLine();
            continue;
        }
        std::string l = std::string(line.indent, ' ') + line.text;
        // An unpadded row, or one already at least kWidth long, is emitted unchanged. The note at
        // indent 23 is 80 characters long, so its line is 103 characters.
        if (line.padded && l.size() < kWidth) {
            l.append(kWidth - l.size(), ' ');
        }
        text += l + "\n";
    }
    return text;
}

// Feature list the current generation prints when all five availability options are true. The
// entries follow setAvailable's parameter order, with the space before each comma.
const char* const kAllFeatures = "['av-protection' ,'url-protection' ,'url-filtering' ,'vpn' ,'qz-protection']";

// Writes the five availability options that the tool reads from the canned service data to build
// the --enable and --disable lists.
void setAvailable(CannedData& d, bool av, bool url, bool filtering, bool vpn, bool qz)
{
    d.bools["protection.av.available"] = av;
    d.bools["protection.url.malware.available"] = url;
    d.bools["protection.url.filtering.available"] = filtering;
    d.bools["module.vpn.available"] = vpn;
    d.bools["module.qz.available"] = qz;
}

}  // namespace

class CliUsageTest : public CliTest {};
// Tests of this fixture are registered through VESK_CURRENT_PROGRAM only, so they never branch on
// gen1().
VESK_CURRENT_PROGRAM(CliUsageTest);

class CliUsageBothTest : public CliTest {};
// Tests of this fixture are registered through VESK_BOTH_PROGRAMS and branch on gen1() where the
// generations differ.
VESK_BOTH_PROGRAMS(CliUsageBothTest);

TEST_P(CliUsageBothTest, UsageTextOfEachGeneration)
{
    // Each case pairs one managed setting with the feature text that each generation should print.
    // The first generation's list has its own comma spacing and four trailing spaces, and it does
    // not follow the availability options.
    struct Case {
        bool managed;
        std::string currentFeatures;
        std::string firstFeatures;
    };
    const std::vector<Case> cases = {
        {false, kAllFeatures, "['av-protection', 'url-protection']    "},
        {true, kAllFeatures, "['av-protection', 'url-protection', 'url-filtering']    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.managed ? "managed" : "unmanaged");
        change([&](CannedData& d) {
            setAvailable(d, true, true, true, true, true);
            d.bools["product.managed"] = c.managed;
        });
        // Clears earlier service traffic, so boolReads() below sees only this run's reads.
        fake.clearReceived();
        ToolRun run = toolRun({});
        // A path with a directory: the current generation prints only the base name "vesk-tool-x",
        // while the first generation prints its fixed name.
        run.argv0 = "/opt/velmo/bin/vesk-tool-x";
        const ToolResult result = runTool(run);

        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        // The first generation opens with its banner and has no final empty
        // line after the usage text; it asks the service for no feature.
        EXPECT_EQ(either(expectedUsage("vesk-tool-x", c.currentFeatures, c.managed) + kFinal,
                         programBanner(true) + expectedUsage("", c.firstFeatures, c.managed, true)),
                  result.out);
        EXPECT_EQ("", result.err);
        if (gen1()) {
            // Although every availability option is set, the first generation asks the service
            // only whether the product is managed.
            EXPECT_EQ(std::vector<std::string>{"product.managed"}, boolReads());
        }
    }
}

TEST_P(CliUsageBothTest, FirstGenerationUsageLinesAreAllPadded)
{
    if (!gen1()) {
        return;  // the current generation's widths have a test of their own
    }
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "managed" : "unmanaged");
        change([&](CannedData& d) { d.bools["product.managed"] = managed; });
        const ToolResult result = runToolWith({});
        EXPECT_EQ(0, result.status) << result.err;
        // A failed run has no usage text to measure, so its lines are skipped rather than reported
        // once per line.
        if (result.status != 0) {
            continue;
        }
        std::vector<std::string> all = lines(result.out);
        // The first three lines of output form the banner, which has no padding rule of its own.
        all.erase(all.begin(), all.begin() + 3);  // the banner
        // No line is shorter than the width; a few are longer by their text
        // alone (the scan commands' note, the managed product's features).
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_LE(kWidth, all[i].size()) << "line " << i + 1 << ": " << all[i];
        }
    }
}

TEST_P(CliUsageTest, NoArgumentsPrintsTheUsageTextWithoutBanner)
{
    // Without any change to product.managed, the expected text is the unmanaged one, with the
    // --updateNow and --force rows.
    change([](CannedData& d) { setAvailable(d, true, true, true, true, true); });
    ToolRun run = toolRun({});
    run.argv0 = "/opt/velmo/bin/vesk-tool";
    const ToolResult result = runTool(run);

    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(expectedUsage("vesk-tool", kAllFeatures, false) + kFinal, result.out);
    EXPECT_EQ("", result.err);
}

TEST_P(CliUsageTest, UsageLinesArePaddedTo98ColumnsExceptFour)
{
    ToolRun run = toolRun({});
    run.argv0 = "vesk-tool";
    const ToolResult result = runTool(run);
    ASSERT_EQ(0, result.status) << result.err;

    const std::vector<std::string> all = lines(result.out);
    // 75 lines is the unmanaged current-generation text, since this run leaves product.managed
    // unchanged.
    ASSERT_EQ(75u + 2u, all.size());  // the usage text and the two line ends of the final empty line
    for (std::size_t i = 0; i < 75; ++i) {
        const std::size_t number = i + 1;
        if (number == 4 || number == 12 || number == 14 || number == 39) {
            EXPECT_NE(kWidth, all[i].size()) << "line " << number << ": " << all[i];
        } else {
            EXPECT_EQ(kWidth, all[i].size()) << "line " << number << ": " << all[i];
        }
    }
    // The note is the one unpadded line that is longer than kWidth: 23 spaces plus 80 characters.
    EXPECT_EQ(103u, all[38].size());
    // With no directory in argv0, the name is printed as given, with four spaces and no padding.
    EXPECT_EQ("    vesk-tool", all[3]);
}

TEST_P(CliUsageTest, UsageListsOnlyTheAvailableFeatures)
{
    struct Case {
        bool av, url, filtering, vpn, qz;
        std::string list;
    };
    // The list keeps only the true options, in fixed order. With none available it is "[]", not an
    // empty string.
    const std::vector<Case> cases = {
        {true, false, true, false, false, "['av-protection' ,'url-filtering']"},
        {false, false, false, false, false, "[]"},
        {false, false, false, false, true, "['qz-protection']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        change([&](CannedData& d) { setAvailable(d, c.av, c.url, c.filtering, c.vpn, c.qz); });
        const ToolResult result = runToolWith({});
        EXPECT_EQ(0, result.status) << result.err;
        const std::vector<std::string> all = lines(result.out);
        // Indexes 11 and 13 must exist, so a short output is reported once and its case is
        // skipped.
        EXPECT_GT(all.size(), 14u);
        if (all.size() <= 14u) {
            continue;
        }
        // The 12th and 14th lines of the current generation carry the list with no trailing
        // padding.
        EXPECT_EQ("        --enable       Enable " + c.list, all[11]);
        EXPECT_EQ("        --disable      Disable " + c.list, all[13]);
    }
}

TEST_P(CliUsageTest, ManagedProductUsageHasNoUpdateNowLines)
{
    change([](CannedData& d) {
        d.bools["product.managed"] = true;
        // URL filtering, VPN and quarantine are unavailable, so the list shrinks to its first two
        // entries.
        setAvailable(d, true, true, false, false, false);
    });
    ToolRun run = toolRun({});
    // The base name of "./bin/vesk" is "vesk", which is the name the usage text shows.
    run.argv0 = "./bin/vesk";
    const ToolResult result = runTool(run);

    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(expectedUsage("vesk", "['av-protection' ,'url-protection']", true) + kFinal, result.out);
    // Checks the whole output as well as the exact text, so neither forced-update option appears
    // anywhere.
    EXPECT_EQ(std::string::npos, result.out.find("--updateNow"));
    EXPECT_EQ(std::string::npos, result.out.find("--force"));
}

TEST_P(CliUsageTest, UsageAsksForTheFeaturesBeforePrintingAnything)
{
    // The service does not know one of the availability options: nothing of
    // the usage text appears, only the facade's line and the error.
    change([](CannedData& d) { d.bools.erase("module.vpn.available"); });
    // The tool reads every availability option before writing, so one failing read leaves no
    // partial usage text.
    const ToolResult result = runToolWith({});

    ASSERT_TRUE(result.exited);
    // The failure ends the tool with status 255, and the facade's message goes to standard output,
    // not standard error.
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("ERROR calling Configuration.getBool('DEFAULT','module.vpn.available')\nEXCEPTION!\n", result.out);
}
