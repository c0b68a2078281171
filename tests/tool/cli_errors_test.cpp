// How vesk-tool ends on errors: one error line (in the current generation
// "EXCEPTION!", after the facade's own line for a configuration read; in the
// first the error's own text), no final empty line, exit status 255.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

class CliErrorsTest : public CliTest {};
VESK_BOTH_PROGRAMS(CliErrorsTest);

TEST_P(CliErrorsTest, FailingManagedReadPrintsTheFacadeLineThenException)
{
    fake.script("Configuration", "getBool", Answer::error("option store unavailable"));
    const std::vector<std::vector<std::string>> argumentLists = {{}, {"--info"}, {"--version", "--json"}};
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
        const ToolResult result = runToolWith(args);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(255, result.status);
        // No banner in the current generation: the managed flag is read
        // before any command runs. The first generation opens with it.
        EXPECT_EQ(either("ERROR calling Configuration.getBool('DEFAULT','product.managed')\nEXCEPTION!\n",
                         programBanner(true) + "option store unavailable\n"),
                  result.out);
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
    EXPECT_EQ(programBanner(false) +
                  either("ERROR calling Configuration.setBool('DEFAULT','protection.av.enable', ...)\nEXCEPTION!\n",
                         "read-only option\n"),
              result.out);
}

TEST_P(CliErrorsTest, NonConfigurationFailurePrintsOnlyException)
{
    fake.script("Logger", "getModulesLogLevel", Answer::error("logger down"));
    const ToolResult result = runToolWith({"--getloglevel"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(programBanner(true) + either("EXCEPTION!\n", "logger down\n"), result.out);
}

TEST_P(CliErrorsTest, EmptyErrorTextOfTheService)
{
    // The current generation takes a present but empty error text for an
    // answer without result; the first throws the empty text.
    fake.script("Logger", "getModulesLogLevel", Answer::error(""));
    const ToolResult result = runToolWith({"--getloglevel", "--text"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(programBanner(false) + either("EXCEPTION!\n", "Unknown error (empty) !!!\n"), result.out);
}

TEST_P(CliErrorsTest, InvalidKeySettingFailsTheConnection)
{
    ToolRun run = toolRun({"--version"});
    run.env["VESK_CLIENT_SECRET_KEY"] = "not a key";
    const ToolResult result = runTool(run);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    // The current generation raises CApiException, the first a plain text.
    EXPECT_EQ(either("EXCEPTION!\n", programBanner(true) + "Create service connection error\n"), result.out);
    EXPECT_NE(std::string::npos, result.err.find("VESK_CLIENT_SECRET_KEY")) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("not a key")) << result.err;
}

// Without a service the tool gives up after its connection time-out (about
// ten seconds) and leaves nothing running.
class CliWithoutService : public ::testing::TestWithParam<ToolProgram> {};
VESK_BOTH_PROGRAMS(CliWithoutService);

TEST_P(CliWithoutService, ConnectionTimeoutPrintsTheError)
{
    const bool gen1 = GetParam().firstGeneration;
    FakeCommands commands;
    commands.addPrinting("uname", "Linux\n");
    ToolRun run;
    run.program = GetParam().path;
    run.args = {"--info"};
    run.env["PATH"] = commands.path();
    run.timeout = std::chrono::seconds(60);
    const ToolResult result = runTool(run);

    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_TRUE(result.groupGone);
    if (gen1) {
        // The first generation's banner comes before the connection.
        EXPECT_EQ(banner(true, GetParam().version) + "Connection timeout\n", result.out);
    } else {
        EXPECT_EQ("EXCEPTION!\n", result.out);
        // The banner is printed only once connected, so uname never ran.
        EXPECT_TRUE(commands.calls("uname").empty());
    }
}
