// "--enable" and "--disable": a protection feature is switched only when the
// product offers it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

namespace {

// Each feature as the command line names it after "--enable" or "--disable", the option the tool
// writes to switch it, and the option that says whether the product offers it.
struct FeatureKeys {
    std::string name, enabledKey, availableKey;
};

// The order matters: the first-generation run of the switching test walks only the first three
// entries, so a feature both generations offer must stay ahead of "vpn" and "qz-protection".
const std::vector<FeatureKeys> kFeatures = {
    {"av-protection", "protection.av.enable", "protection.av.available"},
    {"url-protection", "protection.url.malware.enable", "protection.url.malware.available"},
    {"url-filtering", "protection.url.filtering.enable", "protection.url.filtering.available"},
    {"vpn", "module.vpn.enable", "module.vpn.available"},
    {"qz-protection", "module.qz.enable", "module.qz.available"},
};

}  // namespace

class CliProtectionTest : public CliTest {};
VESK_BOTH_PROGRAMS(CliProtectionTest);

// For each feature the generation offers and for each state, the run must print the feature with
// its coloured status, send exactly one boolean write to the enabled option with the DEFAULT
// profile, and leave that value in the canned agent data.
TEST_P(CliProtectionTest, SwitchingAnAvailableFeatureWritesItsOption)
{
    const Styles c{true};
    // The first generation offers the first three features only.
    const std::size_t count = gen1() ? 3 : kFeatures.size();
    for (std::size_t i = 0; i < count; ++i) {
        const FeatureKeys& f = kFeatures[i];
        for (bool on : {true, false}) {
            SCOPED_TRACE(f.name + (on ? " on" : " off"));
            change([&](CannedData& d) {
                d.bools[f.availableKey] = true;
                d.bools[f.enabledKey] = on;  // already in the wanted state: written again
            });
            fake.clearReceived();
            const ToolResult result = runToolWith({on ? "--enable" : "--disable", f.name});
            EXPECT_EQ(0, result.status) << result.err;
            // Here bold wraps the colour; the unavailable case below has the opposite nesting, so
            // the two expectations are built differently.
            const std::string status = on ? c.bold(c.green("ENABLED")) : c.bold(c.red("DISABLED"));
            EXPECT_EQ(programBanner(true) + f.name + ": " + status + "\n" + kFinal, result.out);

            const auto writes = boolWrites();
            EXPECT_EQ(1u, writes.size());
            // Skipping on a wrong count keeps writes[0] from being read out of range after the
            // failed expectation.
            if (writes.size() != 1u) {
                continue;
            }
            EXPECT_EQ(f.enabledKey, writes[0].key());
            EXPECT_EQ(on, writes[0].value());
            EXPECT_EQ(Velmo::ServiceAPI::DEFAULT, writes[0].profile());
            // The lock is held to the end of the iteration, while the agent's data is read.
            auto lock = agent.lock();
            EXPECT_EQ(on, agent.data().bools[f.enabledKey]);
        }
    }
}

TEST_P(CliProtectionTest, FeatureThatIsNotAvailableIsLeftAlone)
{
    change([](CannedData& d) {
        d.bools["protection.url.filtering.available"] = false;
        d.bools["protection.url.filtering.enable"] = true;
    });
    // With the feature unavailable no write goes out, even though its enabled option is true.
    ToolResult result = runToolWith({"--disable", "url-filtering"});
    ASSERT_EQ(0, result.status) << result.err;
    // Here the colour comes before the bold sequence.
    EXPECT_EQ(programBanner(true) + "url-filtering " + kRed + kBold + "NOT AVAILABLE" + kReset + kReset + "\n" + kFinal,
              result.out);
    EXPECT_TRUE(boolWrites().empty());

    // The same holds for "--enable"; with "--text" the status carries no escape sequences.
    result = runToolWith({"--text", "--enable", "url-filtering"});
    EXPECT_EQ(programBanner(false) + "url-filtering NOT AVAILABLE\n" + kFinal, result.out);
    EXPECT_TRUE(boolWrites().empty());
}

TEST_P(CliProtectionTest, NewerFeaturesExistInTheCurrentGenerationOnly)
{
    change([](CannedData& d) {
        d.bools["module.vpn.available"] = true;
        d.bools["module.qz.available"] = true;
    });
    const Styles c{true};
    for (const char* name : {"vpn", "qz-protection"}) {
        SCOPED_TRACE(name);
        fake.clearReceived();
        const ToolResult result = runToolWith({"--enable", name});
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + either(std::string(name) + ": " + c.bold(c.green("ENABLED")) + "\n", "") + kFinal,
                  result.out);
        // The first generation prints only the banner and the final text for these names and
        // writes nothing; the current one writes once per name.
        EXPECT_EQ(gen1() ? 0u : 1u, boolWrites().size());
    }
}

// The name must match exactly: another case, a prefix, an empty name, a missing name and a
// trailing blank each leave the output at banner and final text with no write.
TEST_P(CliProtectionTest, UnknownFeatureNameDoesNothing)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--enable", "AV-protection"}, {"--enable", "av"}, {"--disable", ""}, {"--enable"}, {"--disable", "vpn "}}) {
        SCOPED_TRACE(args.size() > 1 ? "[" + args[1] + "]" : "no name");
        fake.clearReceived();
        const ToolResult result = runToolWith(args);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + kFinal, result.out);
        // Only the managed flag was read.
        EXPECT_EQ(std::vector<std::string>{"product.managed"}, boolReads());
        EXPECT_TRUE(boolWrites().empty());
    }
}
