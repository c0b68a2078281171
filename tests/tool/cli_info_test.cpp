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

// The whole "--info" output for the canned data set, of the current
// generation or (gen1) of the first.
std::string expectedInfo(const Styles& s, bool gen1 = false)
{
    // With Styles{false} every helper returns its text unstyled, which lets this one function
    // describe both the colour output and the "--text" output (checked by the missing ESC byte at
    // the call site).
    const std::string enabled = s.bold(s.green("ENABLED"));
    const std::string disabled = s.bold(s.red("DISABLED"));
    const std::string unavailable = s.bold(s.yellow("UNAVAILABLE"));
    const std::string name = "Product name:               " + s.bold("Velmo Endpoint Security for Linux");
    // The current generation prints an empty bold red suffix after the name, which is the
    // working-mode slot. In colour mode that still yields style codes, so the expected line must
    // include them.
    std::string text = s.underline("Product Info") + "\n" +
                       "\n" +
                       (gen1 ? name : name + s.bold(s.red(""))) + "\n" +
                       "Product ID:                 4711\n"
                       "Product type:               2\n"
                       "Custom ID:                  0\n"
                       "Brand ID:                   31\n"
                       "Product version:            4.2.1\n"
                       "Product build version:      4.2.1.1532\n"
                       "\n"
                       "Product language:           en-US\n"
                       "Country ID:                 US\n"
                       "\n";
    // The first generation prints a feature block where the current one prints the MUID and the
    // module states. The interception block below is common to both.
    if (gen1) {
        text += "\n" + s.underline("Product features") + "\n" +
                "\n"
                "on-deman-scan:              " + s.bold(s.green("ON")) + "\n" +
                "av-permanent-protection:    " + s.bold(s.green("ON")) + "\n" +
                "web-protection:             " + s.bold(s.green("ON")) + "\n" +
                "url-filtering-protection:   " + s.bold(s.red("OFF")) + "\n";
    } else {
        text += "MUID:                       5F3C9A1E-7B42-4D0E-9C61-2A8E4B7D10F3\n"
                "\n"
                "\n" +
                s.underline("Modules status") + "\n" +
                "\n"
                "            GUI: Status '" + enabled + "'\n" +
                "             AV: Status '" + enabled + "'\n" +
                " URL-Protection: Status '" + enabled + "'\n" +
                "  URL-Filtering: Status '" + disabled + "'\n" +
                "            VPN: Status '" + unavailable + "'\n" +
                "             QZ: Status '" + disabled + "'\n";
    }
    // "URL interception" really has no colon; the line matches the output byte for byte.
    return text + "\n" +
           s.underline("Interception configuration") + "\n" +
           "\n"
           "File system interception:   " + s.bold(s.green("ON")) + "\n" +
           "   File OP interception:    " + s.bold(s.green("ON")) + "\n" +
           "   Process OP interception: " + s.bold(s.red("OFF")) + "\n" +
           "URL interception            " + s.bold(s.green("ON")) + "\n";
}

// lineStartingWith returns the first line of the output that begins with the prefix. When there is
// none it returns a marker naming the prefix, so a failed EXPECT_EQ shows which line was missing
// instead of an empty string.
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

// CliInfoTest checks current-generation output only, CliInfoFirstTest checks first-generation
// output only, and CliInfoBothTest branches on gen1().
class CliInfoTest : public CliTest {};
VESK_CURRENT_PROGRAM(CliInfoTest);

class CliInfoBothTest : public CliTest {};
VESK_BOTH_PROGRAMS(CliInfoBothTest);

class CliInfoFirstTest : public CliTest {};
VESK_FIRST_PROGRAM(CliInfoFirstTest);

TEST_P(CliInfoBothTest, InfoPrintsTheThreeBlocksInColourAndPlainText)
{
    ToolResult result = runToolWith({"--info"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(programBanner(true) + expectedInfo(Styles{true}, gen1()) + kFinal, result.out);

    // "--text" takes effect even when it comes before "--info".
    result = runToolWith({"--text", "--info"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(programBanner(false) + expectedInfo(Styles{false}, gen1()) + kFinal, result.out);
    EXPECT_EQ(std::string::npos, result.out.find('\033'));
    // The first generation asks for no machine id.
    EXPECT_EQ(gen1() ? 0u : 2u, fake.calls("SystemInfo", "getMUID").size());
}

// In the first generation only the development flag changes the name line. The safe-mode option is
// never read, even when it is set.
TEST_P(CliInfoFirstTest, NameLineKnowsOnlyTheDevelopmentMode)
{
    const Styles c{true};
    for (bool development : {false, true}) {
        SCOPED_TRACE(development);
        change([&](CannedData& d) {
            d.bools["debug.dev.mode.enabled"] = development;
            d.bools["diagnostic.safemode.status"] = true;
            d.bools["product.managed"] = true;
        });
        // Clearing the received calls makes boolReads count only this run's reads.
        fake.clearReceived();
        const ToolResult result = runToolWith({"--info"});
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("Product name:               " + c.bold("Velmo Endpoint Security for Linux") +
                      (development ? " (working in DEVELOPMENT MODE !!!)" : ""),
                  lineStartingWith(result.out, "Product name:"));
        const std::vector<std::string> reads = boolReads();
        EXPECT_EQ(0, std::count(reads.begin(), reads.end(), "diagnostic.safemode.status"));
        // The managed flag is read once, by main.
        EXPECT_EQ(1, std::count(reads.begin(), reads.end(), "product.managed"));
    }
}

// The web-protection line depends on "available" and "enable". When the feature is not available,
// the enable option is never read and the line reads "(not available)" in yellow.
TEST_P(CliInfoFirstTest, ProductFeatureLines)
{
    struct Case {
        bool available, enabled;
        std::string colour, plain;
        bool enabledRead;
    };
    const Styles c{true};
    const std::vector<Case> cases = {
        {true, true, c.bold(c.green("ON")), "ON", true},
        {true, false, c.bold(c.red("OFF")), "OFF", true},
        // Not offered: whatever the enabled option says, it is not read.
        {false, true, c.bold(c.yellow("(not available)")), "(not available)", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.available) + std::to_string(k.enabled));
        change([&](CannedData& d) {
            d.bools["protection.url.malware.available"] = k.available;
            d.bools["protection.url.malware.enable"] = k.enabled;
        });
        fake.clearReceived();
        ToolResult result = runToolWith({"--info"});
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("web-protection:             " + k.colour, lineStartingWith(result.out, "web-protection:"));
        const std::vector<std::string> reads = boolReads();
        EXPECT_EQ(k.enabledRead ? 1 : 0, std::count(reads.begin(), reads.end(), "protection.url.malware.enable"));

        result = runToolWith({"--info", "--text"});
        EXPECT_EQ("web-protection:             " + k.plain, lineStartingWith(result.out, "web-protection:"));
    }
}

// Erasing an option makes the fake answer its read with an error. The tool exits with 255 and
// stops at that point.
TEST_P(CliInfoFirstTest, FeatureReadFailureEndsTheCommandThere)
{
    change([](CannedData& d) { d.bools.erase("protection.av.available"); });
    const ToolResult result = runToolWith({"--info", "--text"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    const std::string out = result.out;
    // The first feature line was printed before the failing read (protection.av.available) came
    // up.
    const std::string tail = "Product features\n\non-deman-scan:              ON\n";
    ASSERT_NE(std::string::npos, out.find(tail)) << out;
    // No interception block; the service's error text is the last line.
    EXPECT_EQ(std::string::npos, out.find("Interception configuration"));
    const std::vector<std::string> all = lines(out);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ("Unknown configuration option 'protection.av.available'", all.back());
}

// A bold " (MANAGED)" comes first, then the bold red working-mode suffix, which joins DEVELOPMENT
// and SAFE with '|' and is empty when neither is set. The name "Velmo %s%n" must come out
// literally.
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
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("Product name:               " + c.bold("Velmo %s%n") + k.suffixes,
                  lineStartingWith(result.out, "Product name:"));

        result = runToolWith({"--info", "--text"});
        // Builds the plain-text form of the same suffixes. For example, development, safe and
        // managed all true give " (MANAGED) (Working mode: 'DEVELOPMENT|SAFE')".
        std::string plainSuffixes = k.managed ? " (MANAGED)" : "";
        if (k.development || k.safeMode) {
            plainSuffixes += std::string(" (Working mode: '") + (k.development ? "DEVELOPMENT" : "") +
                             (k.safeMode ? (k.development ? "|SAFE" : "SAFE") : "") + "')";
        }
        EXPECT_EQ("Product name:               Velmo %s%n" + plainSuffixes,
                  lineStartingWith(result.out, "Product name:"));
    }
}

// The stored values are unsigned 64-bit but print as signed: UINT64_MAX shows as -1 and 2^63 as
// -9223372036854775808. 2^63-1 and 2^32 show unchanged, so nothing is cut to 32 bits.
TEST_P(CliInfoBothTest, InfoShowsIdsAsSignedDecimals)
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

// GUI is enabled but not available and shows UNAVAILABLE. Each module's two options are read
// exactly once.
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

TEST_P(CliInfoBothTest, InfoWithFileSystemInterceptionOff)
{
    change([](CannedData& d) {
        d.bools["interception.fs.enable"] = false;
        d.bools["interception.network.enable"] = false;
    });
    const ToolResult result = runToolWith({"--info"});
    ASSERT_EQ(0, result.status) << result.err;
    const Styles c{true};
    // When the file-system layer is off, its two sub-lines show a bold "--" instead of a state.
    const std::string block = c.underline("Interception configuration") + "\n\n" +
                              "File system interception:   " + c.bold(c.red("OFF")) + "\n" +
                              "   File OP interception:    " + c.bold("--") + "\n" +
                              "   Process OP interception: " + c.bold("--") + "\n" +
                              "URL interception            " + c.bold(c.red("OFF")) + "\n" + kFinal;
    ASSERT_GE(result.out.size(), block.size());
    // The interception block ends the output, so comparing the tail is enough to check it.
    EXPECT_EQ(block, result.out.substr(result.out.size() - block.size()));

    // The switched-off layer's two options are not read; its own twice.
    const std::vector<std::string> reads = boolReads();
    EXPECT_EQ(0, std::count(reads.begin(), reads.end(), "interception.file.enable"));
    EXPECT_EQ(0, std::count(reads.begin(), reads.end(), "interception.process.enable"));
    // fs.enable is read twice, while the two options under it are not read at all.
    EXPECT_EQ(2, std::count(reads.begin(), reads.end(), "interception.fs.enable"));
}

// "--info" wins over every other request: its output is unchanged and no option is written, so
// "--enable" did nothing.
TEST_P(CliInfoBothTest, InfoRunsAloneWhateverElseIsAsked)
{
    const ToolResult result = runToolWith({"--enable", "av-protection", "--info", "--version"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + expectedInfo(Styles{true}, gen1()) + kFinal, result.out);
    EXPECT_TRUE(boolWrites().empty());
}

// A missing product.version stops the output at that line. Everything before it stays, followed by
// the failed call and "EXCEPTION!", with exit status 255.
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
    // The MUID is read after the product version, so the failure comes before any getMUID call.
    EXPECT_TRUE(fake.calls("SystemInfo", "getMUID").empty());
}
