// vesk-tool with arguments: the banner, the one command chosen by the option
// tests, the final empty line and the exit status.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

namespace {

struct DispatchCase {
    std::vector<std::string> args;
    std::string body;  // what follows the banner
    bool finalLine;
};

void PrintTo(const DispatchCase& c, std::ostream* os)
{
    for (const std::string& a : c.args) {
        *os << "[" << a << "]";
    }
}

}  // namespace

class CliDispatchTest : public CliTest {};
VESK_BOTH_PROGRAMS(CliDispatchTest);

TEST_P(CliDispatchTest, ArgumentsRunOneCommandAfterTheBanner)
{
    const Styles colour{true};
    const char* const version = program().version;
    const std::string versionColour = colour.underline("VERSION:") + " " + colour.bold(version) + "\n";
    const std::string versionPlain = std::string("VERSION: ") + version + "\n";
    const std::vector<DispatchCase> cases = {
        {{"--version"}, versionColour, true},
        {{"--version", "--text"}, versionPlain, true},
        {{"--text"}, "Unrecognized parameters\n", true},
        {{"frobnicate"}, "Unrecognized parameters\n", true},
        {{"--Version"}, "Unrecognized parameters\n", true},
        {{"--version=1"}, "Unrecognized parameters\n", true},
        {{"--json"}, "Unrecognized parameters\n", false},
        {{"--json", "--version"}, versionColour, false},
        {{"--text", "--version", "--json"}, versionPlain, false},
        // Options whose sub-options are missing fall through to the last row.
        {{"--scan"}, "Unrecognized parameters\n", true},
        {{"--report"}, "Unrecognized parameters\n", true},
        {{"--update"}, "Unrecognized parameters\n", true},
        {{"--scheduler"}, "Unrecognized parameters\n", true},
        // The first row that holds wins.
        {{"--version", "--enable", "av-protection"}, "av-protection: " + colour.bold(colour.green("ENABLED")) + "\n",
         true},
        {{"--enable", "av-protection", "--disable", "av-protection"},
         "av-protection: " + colour.bold(colour.green("ENABLED")) + "\n", true},
        // The first generation knows no "vpn" feature.
        {{"--disable", "vpn", "--version"}, either("vpn " + colour.red(colour.bold("NOT AVAILABLE")) + "\n", ""),
         true},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        const ToolResult result = runToolWith(c.args);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        bool text = false;
        for (const std::string& a : c.args) {
            text = text || a == "--text";
        }
        // The first generation knows no "--json": its final line always follows.
        const bool finalLine = c.finalLine || gen1();
        EXPECT_EQ(programBanner(!text) + c.body + (finalLine ? kFinal : ""), result.out);
        EXPECT_EQ("", result.err);
    }
}

// The scan rows in their order: the listing, then a new scan, then attaching,
// then the commands; the first that holds runs, whatever the order of the
// arguments. The "d" waiting on standard input ends any following.
TEST_P(CliDispatchTest, ScanRowsComeInTheirOrder)
{
    const std::string hint = "  (built-in commands 'p' PAUSE/RESUME, 'c' CANCEL,  'd' DETACH)\n\n";
    const std::string listing = "Scans in progress\n\nScanID: 4\n";
    const std::string started = "Start on-demand scan\n\nNew scanID: 6\n\n";
    const auto detached = [](const std::string& id) {
        return "\rScan " + id + ": 000000 of 000000 ( 0%) " + std::string(22, ' ') + "DETACHED \n\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string body;  // what follows the banner
        std::vector<std::string> calls;  // the "Scan" operations, in order
    };
    const std::vector<Case> cases = {
        {{"--scan", "4", "--path", "/tmp", "--showall"}, listing, {"list"}},
        {{"--scan", "4", "--attach", "--showall"}, listing, {"list"}},
        {{"--scan", "4", "--cmd", "PAUSE", "--showall"}, listing, {"list"}},
        {{"--scan", "4", "--attach", "--path", "/tmp"}, started + hint + detached("006"), {"start", "detach"}},
        {{"--scan", "4", "--cmd", "PAUSE", "--path", "/tmp", "--detach"}, started, {"start", "detach"}},
        {{"--scan", "4", "--cmd", "PAUSE", "--attach"},
         "Attach to on-demand scan\n\nScanID: 4\n\n" + hint + detached("004"),
         {"attach", "detach"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        change([](CannedData& d) {
            d.runningScans = {4};
            d.nextScanId = 6;
        });
        fake.clearReceived();
        std::vector<std::string> args = c.args;
        args.push_back("--text");
        ToolRun run = toolRun(args);
        run.input = "d";
        const ToolResult result = runTool(run);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(programBanner(false) + c.body + kFinal, result.out);
        std::vector<std::string> calls;
        for (const ReceivedMessage& m : fake.received()) {
            if (m.hasEnvelope && m.envelope.service() == "Scan") {
                calls.push_back(m.envelope.operation());
            }
        }
        EXPECT_EQ(c.calls, calls);
    }
}

TEST_P(CliDispatchTest, ProgramPathIsSearchedForOptionsToo)
{
    // Started under the name "--version" with one other argument.
    ToolRun run = toolRun({"unknown"});
    run.argv0 = "--version";
    const ToolResult result = runTool(run);
    ASSERT_EQ(0, result.status) << result.err;
    const Styles colour{true};
    EXPECT_EQ(programBanner(true) + colour.underline("VERSION:") + " " + colour.bold(program().version) + "\n" + kFinal,
              result.out);
}

TEST_P(CliDispatchTest, BannerNamesTheSystemThatUnameReports)
{
    // Trailing blanks, carriage returns and tabs are not part of the name;
    // the command runs once.
    commands.add("uname", "printf 'Darwin \\t\\r\\n\\n'");
    const ToolResult result = runToolWith({"--text", "--version"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string version = program().version;
    EXPECT_EQ("\nVESK-Tool (Darwin - v" + version + ")\n\nVERSION: " + version + "\n" + kFinal, result.out);
    EXPECT_EQ(std::vector<std::string>{"-s"}, commands.calls("uname"));
}

TEST_P(CliDispatchTest, OptionValuesFollowTheRules)
{
    // A value that begins with "-" is no value: the default (empty) name is
    // unknown and nothing is printed or written.
    ToolResult result = runToolWith({"--enable", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) + kFinal, result.out);

    // The option as the last argument: the default.
    result = runToolWith({"--text", "--disable"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) + kFinal, result.out);
    EXPECT_TRUE(boolWrites().empty());

    // The first occurrence gives the value.
    result = runToolWith({"--text", "--enable", "url-filtering", "--enable", "av-protection"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) + "url-filtering: ENABLED\n" + kFinal, result.out);
    const auto writes = boolWrites();
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ("protection.url.filtering.enable", writes[0].key());
}
