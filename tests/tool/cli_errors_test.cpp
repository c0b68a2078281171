// How vesk-tool ends on errors: one error line (after the facade's own line
// for a configuration read), no final empty line, exit status 255.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

class CliErrorsTest : public CliTest {};
VESK_CURRENT_PROGRAM(CliErrorsTest);

TEST_P(CliErrorsTest, FailingManagedReadPrintsTheFacadeLineThenException)
{
    fake.script("Configuration", "getBool", Answer::error("option store unavailable"));
    const std::vector<std::vector<std::string>> argumentLists = {{}, {"--info"}, {"--version", "--json"}};
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
        const ToolResult result = runToolWith(args);
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(255, result.status);
        // No banner: the managed flag is read before any command runs.
        EXPECT_EQ("ERROR calling Configuration.getBool('DEFAULT','product.managed')\nEXCEPTION!\n", result.out);
        EXPECT_EQ("", result.err);
    }
}

TEST_P(CliErrorsTest, CommandErrorAfterOutputEndsWithExceptionLine)
{
    // The service refuses the write of "--disable": no status line follows.
    fake.script("Configuration", "setBool", Answer::error("read-only option"));
    const ToolResult result = runToolWith({"--disable", "av-protection", "--text"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(banner(false) + "ERROR calling Configuration.setBool('DEFAULT','protection.av.enable', ...)\n" +
                  "EXCEPTION!\n",
              result.out);
}

TEST_P(CliErrorsTest, NonConfigurationFailurePrintsOnlyException)
{
    fake.script("Logger", "getModulesLogLevel", Answer::error("logger down"));
    const ToolResult result = runToolWith({"--getloglevel"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(banner(true) + "EXCEPTION!\n", result.out);
}

// Without a service the tool gives up after its connection time-out (about
// ten seconds) and leaves nothing running.
TEST(CliWithoutService, ConnectionTimeoutPrintsException)
{
    FakeCommands commands;
    commands.addPrinting("uname", "Linux\n");
    ToolRun run;
    run.program = VESK_TOOL_PATH;
    run.args = {"--info"};
    run.env["PATH"] = commands.path();
    run.timeout = std::chrono::seconds(60);
    const ToolResult result = runTool(run);

    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("EXCEPTION!\n", result.out);
    EXPECT_TRUE(result.groupGone);
    // The banner is printed only once connected, so uname never ran.
    EXPECT_TRUE(commands.calls("uname").empty());
}
