// Standard output that cannot be written: a run whose output was lost does
// not report success. A reader that went away (a closed pipe) is the
// reader's choice and ends the run as it always has.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

namespace {

const char* const kFullDeviceLine = "Error writing to standard output: No space left on device\n";

}  // namespace

class CliOutputTest : public CliTest {};

VESK_BOTH_PROGRAMS(CliOutputTest);

TEST_P(CliOutputTest, FullDeviceEndsWithOneErrorLineAndTheErrorStatus)
{
    const std::vector<std::vector<std::string>> argumentLists = {
        {},                                                          // the usage text
        {"--version"},                                               // one short line
        {"--getloglevel"},                                           // a table
        {"--setloglevel", "--area", "scan", "--level", "INFO"},      // a change
        {"--json", "--version"},                                     // no final empty line
    };
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(args.empty() ? std::string("no arguments") : args.back());
        ToolRun run = toolRun(args);
        run.stdoutPath = "/dev/full";
        const ToolResult result = runTool(run);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(255, result.status);
        EXPECT_EQ(kFullDeviceLine, result.err);
    }
}

TEST_P(CliOutputTest, FullDeviceAfterAnErrorKeepsTheErrorStatus)
{
    fake.script("Logger", "getModulesLogLevel", Answer::error("logger down"));
    ToolRun run = toolRun({"--getloglevel"});
    run.stdoutPath = "/dev/full";
    const ToolResult result = runTool(run);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(kFullDeviceLine, result.err);
}

TEST_P(CliOutputTest, ClosedPipeEndsAsBefore)
{
    // The reader has gone: no error line and no error status. Whether
    // SIGPIPE ends the program depends on its disposition once the
    // messaging library has started; either way is the run of old.
    for (const bool ignoreSigpipe : {false, true}) {
        SCOPED_TRACE(ignoreSigpipe ? "SIGPIPE ignored" : "SIGPIPE default");
        ToolRun run = toolRun({"--setloglevel", "--area", "scan", "--level", "INFO"});
        run.stdoutClosedPipe = true;
        run.ignoreSigpipe = ignoreSigpipe;
        const ToolResult result = runTool(run);
        if (result.exited) {
            EXPECT_EQ(0, result.status);
            // The command ran to its end.
            EXPECT_EQ(1u, fake.calls("Logger", "setModulesLogLevel").size());
        } else {
            EXPECT_EQ(SIGPIPE, result.signal);
        }
        EXPECT_EQ("", result.err);
        fake.clearReceived();
    }
}
