// Key settings as the administrator meets them: client keys that are not one
// pair fail at once; a service that refuses the keys is named on standard
// error, while standard output and the exit status stay those of the
// connection time-out.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

class CliKeysTest : public CliTest {};
VESK_BOTH_PROGRAMS(CliKeysTest);

TEST_P(CliKeysTest, ASecretKeyAloneFailsAtOnceNamingBothVariables)
{
    ToolRun run = toolRun({"--version"});
    run.env["VESK_CLIENT_SECRET_KEY"] = std::string(OTHER_SECRET_KEY);
    const ToolResult result = runTool(run);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(either("EXCEPTION!\n", programBanner(true) + "Create service connection error\n"), result.out);
    EXPECT_NE(std::string::npos, result.err.find("VESK_CLIENT_PUBLIC_KEY")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("VESK_CLIENT_SECRET_KEY")) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find(OTHER_SECRET_KEY)) << "the key was printed";
    EXPECT_TRUE(fake.received().empty()) << "nothing reached the service";
}

// Waits the connection time-out (about ten seconds) of each program.
class CliWithoutServiceAcceptingTheKeys : public CliTest {};
VESK_BOTH_PROGRAMS(CliWithoutServiceAcceptingTheKeys);

TEST_P(CliWithoutServiceAcceptingTheKeys, TheRefusalIsOneLineOnStandardError)
{
    ToolRun run = toolRun({"--info"});
    run.env["VESK_SERVER_PUBLIC_KEY"] = std::string(OTHER_PUBLIC_KEY);
    run.timeout = std::chrono::seconds(60);
    const ToolResult result = runTool(run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(either("EXCEPTION!\n", programBanner(true) + "Connection timeout\n"), result.out);
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("refused")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("VESK_SERVER_PUBLIC_KEY")) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find(OTHER_PUBLIC_KEY)) << "the key was printed";
}
