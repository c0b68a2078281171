// Texts the service chose reach the terminal as text: their control
// characters (C0, DEL, C1) print as "?", in colour mode and with "--text",
// while the tool's own styles stay.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_machine.h"

using namespace vesk_test;

namespace {

// Clears the screen, homes the cursor and sets the window title; then a C1
// CSI (U+009B) and a lone 0x9B byte.
const std::string kHostile = "A\x1B[2J\x1B[H\x1B]2;owned\a\xC2\x9B" "1m\x9B" "Z";
const std::string kShown = "A?[2J?[H?]2;owned??1m?Z";

// Everything but the tool's own style sequences: no escape byte may be left.
std::string withoutStyles(std::string text)
{
    for (const std::string& style : {kBold, kUnderline, kGreen, kYellow, kRed, kReset}) {
        for (std::string::size_type at = text.find(style); at != std::string::npos; at = text.find(style, at)) {
            text.erase(at, style.size());
        }
    }
    return text;
}

}  // namespace

class CliHostileTextTest : public CliTest {};
VESK_BOTH_PROGRAMS(CliHostileTextTest);

TEST_P(CliHostileTextTest, ProductInformationTextsPrintAsText)
{
    change([](CannedData& d) {
        for (const char* key : {"product.name", "product.version", "product.build.version", "product.language",
                                "product.country.id"}) {
            d.strings[key] = kHostile;
        }
        d.muid = kHostile;
    });
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "--text");
        const ToolResult result = runInMode({"--info"}, colour);
        EXPECT_EQ(0, result.status) << result.err;
        const Styles s{colour};
        const std::vector<std::string> shown = lines(result.out);
        for (const char* label : {"Product version:            ", "Product build version:      ",
                                  "Product language:           ", "Country ID:                 "}) {
            EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), label + kShown)) << label;
        }
        const std::string nameLine = "Product name:               " + s.bold(kShown);
        bool nameFound = false;
        for (const std::string& line : shown) {
            nameFound = nameFound || line.compare(0, nameLine.size(), nameLine) == 0;
        }
        EXPECT_TRUE(nameFound) << result.out;
        if (!gen1()) {
            EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), "MUID:                       " + kShown));
        }
        const std::string bare = withoutStyles(result.out);
        EXPECT_EQ(std::string::npos, bare.find('\x1B'));
        EXPECT_EQ(std::string::npos, bare.find('\a'));
        EXPECT_EQ(std::string::npos, bare.find("\xC2\x9B"));
        EXPECT_EQ(std::string::npos, bare.find('\x9B'));
    }
}

TEST_P(CliHostileTextTest, LogAreaNamesPrintAsText)
{
    change([](CannedData& d) { d.logLevels = "ok:2,ev\x1B[2Jil:3"; });
    ToolResult result = runToolWith({"--getloglevel", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) +
                  "ok       :INFO\n"
                  "ev?[2Jil :WARN\n" +
                  "\n" + kFinal,
              result.out);

    // The areas that a change names come from the service too.
    result = runToolWith({"--setloglevel", "--area", "ev", "--level", "DEBUG", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("Settings the following log levels: ev?[2Jil:DEBUG\n"))
        << result.out;
    EXPECT_EQ(std::string::npos, result.out.find('\x1B'));
}

TEST_P(CliHostileTextTest, ErrorTextsOfTheServicePrintAsText)
{
    fake.script("Logger", "getModulesLogLevel", Answer::error("refused\x1B]2;owned\a"));
    const ToolResult result = runToolWith({"--getloglevel", "--text"});
    EXPECT_EQ(255, result.status);
    // The current generation shows no error text of the service at all.
    EXPECT_EQ(programBanner(false) + either("EXCEPTION!\n", "refused?]2;owned?\n"), result.out);
}

TEST_P(CliHostileTextTest, RecordTextsPrintAsText)
{
    // Every command that prints records, with the hostile text and a DEL in
    // one of their texts.
    const std::string hostile = kHostile + "\x7F";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(CannedData&)> apply;
        bool firstGeneration;  // the command exists there too
    };
    const std::vector<Case> cases = {
        {"report", {"--report", "--showall"},
         [&](CannedData& d) { d.report.mutable_events(0)->set_name(hostile); }, true},
        {"quarantine", {"--quarantine", "--showall"},
         [&](CannedData& d) { d.quarantine.mutable_items(0)->set_originalpath(hostile); }, true},
        {"scheduler", {"--scheduler", "--listTasks"},
         [&](CannedData& d) { d.tasks.at(0).mutable_schedulerconfig()->set_taskname(hostile); }, false},
        {"signature files", {"--update", "--showsigfilesinfo"},
         [&](CannedData& d) { d.signatureFiles.mutable_infos(0)->set_filename(hostile); }, true},
    };
    // The current generation writes JSON: the controls are JSON escapes
    // (DEL and C1 like the C0 ones), the lone 0x9B byte is no UTF-8 and shows
    // as U+FFFD. The first generation's text maps go through the filter.
    const std::string shown =
        either("\"A\\u001b[2J\\u001b[H\\u001b]2;owned\\u0007\\u009b1m\xEF\xBF\xBDZ\\u007f\"", kShown + "?");
    for (const Case& k : cases) {
        if (gen1() && !k.firstGeneration) {
            continue;
        }
        SCOPED_TRACE(k.name);
        change(k.apply);
        std::vector<std::string> args = k.args;
        args.push_back("--text");
        const ToolResult result = runToolWith(args);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_NE(std::string::npos, result.out.find(shown)) << result.out;
        for (const std::string& raw : {std::string("\x1B"), std::string("\a"), std::string("\x7F"),
                                       std::string("\xC2\x9B"), std::string("\x9B")}) {
            EXPECT_EQ(std::string::npos, result.out.find(raw)) << result.out;
        }
    }
}

// Text that local processes chose reaches the terminal as text too: any user
// can name a process, and the machine's commands print those names.
class CliHostileMachineTest : public MachineTest {};
VESK_BOTH_PROGRAMS(CliHostileMachineTest);

TEST_P(CliHostileMachineTest, BannerShowsTheSystemNameAsText)
{
    commands.add("uname", "printf 'Li\\033]2;owned\\007nux\\033[2J\\n'");
    const ToolResult result = run({"--version", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string version = program().version;
    EXPECT_EQ("\nVESK-Tool (Li?]2;owned?nux?[2J - v" + version + ")\n\nVERSION: " + version + "\n" + kFinal,
              result.out);
}

TEST_P(CliHostileMachineTest, StatusShowsProcessIdsAndNamesAsText)
{
    const std::string hostile = "\x1B]2;owned\a\x1B[2J";
    const std::string shown = "?]2;owned??[2J";
    std::vector<FakeProcess> processes = kHealthy;
    processes[1].pid = "812" + hostile;  // squid
    processes[2].pid = "845" + hostile;  // ork_service, not on the trusted list below
    processes.push_back({"1333", "ork_gui" + hostile, "Z"});
    fakeProcesses(commands, processes);
    change([](CannedData& d) {
        d.trustedPids.clear_pidslist();
        for (int id : {812, 1290, 1302}) {
            d.trustedPids.add_pidslist(id);
        }
    });
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "--text");
        const ToolResult result = run(colour ? std::vector<std::string>{"--status"}
                                             : std::vector<std::string>{"--status", "--text"});
        EXPECT_EQ(0, result.status) << result.err;
        const Styles s{colour};
        const std::vector<std::string> shownLines = lines(result.out);
        const auto has = [&](const std::string& line) {
            return std::find(shownLines.begin(), shownLines.end(), line) != shownLines.end();
        };
        EXPECT_TRUE(has("ORK-SERVICE daemon:         " + s.bold(s.green("running (845" + shown + ")"))))
            << result.out;
        EXPECT_TRUE(has("Squid daemon:               " + s.bold(s.green("running (812" + shown + ")"))))
            << result.out;
        EXPECT_TRUE(has(std::string(28, ' ') + "ork_service_845" + shown + ": 845" + shown)) << result.out;
        const std::string zombie = "[ork_gui" + shown + "] <defunct>";
        bool zombieShown = false;
        for (const std::string& line : shownLines) {
            zombieShown = zombieShown || line.find(zombie) != std::string::npos;
        }
        EXPECT_TRUE(zombieShown) << result.out;
        const std::string bare = withoutStyles(result.out);
        EXPECT_EQ(std::string::npos, bare.find('\x1B')) << result.out;
        EXPECT_EQ(std::string::npos, bare.find('\a')) << result.out;
    }
}
