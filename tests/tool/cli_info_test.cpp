// "--info": product information, module states and interception settings, as
// read from the service.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

namespace {

// The whole "--info" output for the canned data set.
std::string expectedInfo(const Styles& s)
{
    const std::string enabled = s.bold(s.green("ENABLED"));
    const std::string disabled = s.bold(s.red("DISABLED"));
    const std::string unavailable = s.bold(s.yellow("UNAVAILABLE"));
    return s.underline("Product Info") + "\n" +
           "\n"
           "Product name:               " + s.bold("Velmo Endpoint Security for Linux") + s.bold(s.red("")) + "\n" +
           "Product ID:                 4711\n"
           "Product type:               2\n"
           "Custom ID:                  0\n"
           "Brand ID:                   31\n"
           "Product version:            4.2.1\n"
           "Product build version:      4.2.1.1532\n"
           "\n"
           "Product language:           en-US\n"
           "Country ID:                 US\n"
           "\n"
           "MUID:                       5F3C9A1E-7B42-4D0E-9C61-2A8E4B7D10F3\n"
           "\n"
           "\n" +
           s.underline("Modules status") + "\n" +
           "\n"
           "            GUI: Status '" + enabled + "'\n" +
           "             AV: Status '" + enabled + "'\n" +
           " URL-Protection: Status '" + enabled + "'\n" +
           "  URL-Filtering: Status '" + disabled + "'\n" +
           "            VPN: Status '" + unavailable + "'\n" +
           "             QZ: Status '" + disabled + "'\n" +
           "\n" +
           s.underline("Interception configuration") + "\n" +
           "\n"
           "File system interception:   " + s.bold(s.green("ON")) + "\n" +
           "   File OP interception:    " + s.bold(s.green("ON")) + "\n" +
           "   Process OP interception: " + s.bold(s.red("OFF")) + "\n" +
           "URL interception            " + s.bold(s.green("ON")) + "\n";
}

std::string lineStartingWith(const std::string& text, const std::string& prefix)
{
    for (const std::string& line : lines(text)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line;
        }
    }
    return "<no line " + prefix + ">";
}

}  // namespace

class CliInfoTest : public CliTest {};
VESK_CURRENT_PROGRAM(CliInfoTest);

TEST_P(CliInfoTest, InfoPrintsTheThreeBlocksInColourAndPlainText)
{
    ToolResult result = runToolWith({"--info"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(banner(true) + expectedInfo(Styles{true}) + kFinal, result.out);

    result = runToolWith({"--text", "--info"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(banner(false) + expectedInfo(Styles{false}) + kFinal, result.out);
    EXPECT_EQ(std::string::npos, result.out.find('\033'));
}

TEST_P(CliInfoTest, InfoNameLineShowsManagedStateAndWorkingMode)
{
    struct Case {
        bool development, safeMode, managed;
        std::string suffixes;  // after the bold name, colour on
    };
    const Styles c{true};
    const std::vector<Case> cases = {
        {false, false, false, c.bold(c.red(""))},
        {true, false, false, c.bold(c.red(" (Working mode: 'DEVELOPMENT')"))},
        {false, true, false, c.bold(c.red(" (Working mode: 'SAFE')"))},
        {true, true, false, c.bold(c.red(" (Working mode: 'DEVELOPMENT|SAFE')"))},
        {false, false, true, c.bold(" (MANAGED)") + c.bold(c.red(""))},
        {true, true, true, c.bold(" (MANAGED)") + c.bold(c.red(" (Working mode: 'DEVELOPMENT|SAFE')"))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.development) + std::to_string(k.safeMode) + std::to_string(k.managed));
        change([&](CannedData& d) {
            d.bools["debug.dev.mode.enabled"] = k.development;
            d.bools["diagnostic.safemode.status"] = k.safeMode;
            d.bools["product.managed"] = k.managed;
            d.strings["product.name"] = "Velmo %s%n";  // printed as it is
        });
        ToolResult result = runToolWith({"--info"});
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ("Product name:               " + c.bold("Velmo %s%n") + k.suffixes,
                  lineStartingWith(result.out, "Product name:"));

        result = runToolWith({"--info", "--text"});
        std::string plainSuffixes = k.managed ? " (MANAGED)" : "";
        if (k.development || k.safeMode) {
            plainSuffixes += std::string(" (Working mode: '") + (k.development ? "DEVELOPMENT" : "") +
                             (k.safeMode ? (k.development ? "|SAFE" : "SAFE") : "") + "')";
        }
        EXPECT_EQ("Product name:               Velmo %s%n" + plainSuffixes,
                  lineStartingWith(result.out, "Product name:"));
    }
}

TEST_P(CliInfoTest, InfoShowsIdsAsSignedDecimals)
{
    change([](CannedData& d) {
        d.ints["product.id"] = UINT64_MAX;
        d.ints["product.type"] = 9223372036854775808ULL;
        d.ints["product.custom.id"] = 9223372036854775807ULL;
        d.ints["product.brand.id"] = 4294967296ULL;
    });
    const ToolResult result = runToolWith({"--info", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("Product ID:                 -1", lineStartingWith(result.out, "Product ID:"));
    EXPECT_EQ("Product type:               -9223372036854775808", lineStartingWith(result.out, "Product type:"));
    EXPECT_EQ("Custom ID:                  9223372036854775807", lineStartingWith(result.out, "Custom ID:"));
    EXPECT_EQ("Brand ID:                   4294967296", lineStartingWith(result.out, "Brand ID:"));
}

TEST_P(CliInfoTest, InfoModuleLines)
{
    // Not available wins over enabled; both options are always read.
    change([](CannedData& d) {
        d.bools["module.gui.available"] = false;
        d.bools["module.gui.enable"] = true;
        d.bools["module.vpn.available"] = true;
        d.bools["module.vpn.enable"] = true;
    });
    const ToolResult result = runToolWith({"--info"});
    ASSERT_EQ(0, result.status) << result.err;
    const Styles c{true};
    EXPECT_EQ("            GUI: Status '" + c.bold(c.yellow("UNAVAILABLE")) + "'",
              lineStartingWith(result.out, "            GUI:"));
    EXPECT_EQ("            VPN: Status '" + c.bold(c.green("ENABLED")) + "'",
              lineStartingWith(result.out, "            VPN:"));
    const std::vector<std::string> reads = boolReads();
    for (const char* key : {"module.gui.available", "module.gui.enable", "module.qz.available", "module.qz.enable"}) {
        EXPECT_EQ(1, std::count(reads.begin(), reads.end(), key)) << key;
    }
}

TEST_P(CliInfoTest, InfoWithFileSystemInterceptionOff)
{
    change([](CannedData& d) {
        d.bools["interception.fs.enable"] = false;
        d.bools["interception.network.enable"] = false;
    });
    const ToolResult result = runToolWith({"--info"});
    ASSERT_EQ(0, result.status) << result.err;
    const Styles c{true};
    const std::string block = c.underline("Interception configuration") + "\n\n" +
                              "File system interception:   " + c.bold(c.red("OFF")) + "\n" +
                              "   File OP interception:    " + c.bold("--") + "\n" +
                              "   Process OP interception: " + c.bold("--") + "\n" +
                              "URL interception            " + c.bold(c.red("OFF")) + "\n" + kFinal;
    ASSERT_GE(result.out.size(), block.size());
    EXPECT_EQ(block, result.out.substr(result.out.size() - block.size()));

    // The switched-off layer's two options are not read; its own twice.
    const std::vector<std::string> reads = boolReads();
    EXPECT_EQ(0, std::count(reads.begin(), reads.end(), "interception.file.enable"));
    EXPECT_EQ(0, std::count(reads.begin(), reads.end(), "interception.process.enable"));
    EXPECT_EQ(2, std::count(reads.begin(), reads.end(), "interception.fs.enable"));
}

TEST_P(CliInfoTest, InfoRunsAloneWhateverElseIsAsked)
{
    const ToolResult result = runToolWith({"--enable", "av-protection", "--info", "--version"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(banner(true) + expectedInfo(Styles{true}) + kFinal, result.out);
    EXPECT_TRUE(boolWrites().empty());
}

TEST_P(CliInfoTest, InfoReadFailureKeepsWhatWasPrinted)
{
    change([](CannedData& d) { d.strings.erase("product.version"); });
    const ToolResult result = runToolWith({"--info", "--text"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(banner(false) +
                  "Product Info\n"
                  "\n"
                  "Product name:               Velmo Endpoint Security for Linux\n"
                  "Product ID:                 4711\n"
                  "Product type:               2\n"
                  "Custom ID:                  0\n"
                  "Brand ID:                   31\n"
                  "ERROR calling Configuration.getString('DEFAULT','product.version')\n"
                  "EXCEPTION!\n",
              result.out);
    EXPECT_TRUE(fake.calls("SystemInfo", "getMUID").empty());
}
