// Texts the service chose reach the terminal as text: their control
// characters (C0, DEL, C1) print as "?", in colour mode and with "--text",
// while the tool's own styles stay.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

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
        ASSERT_EQ(0, result.status) << result.err;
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
    change([](CannedData& d) {
        d.report.mutable_events(0)->set_name(kHostile);
    });
    const ToolResult result = runToolWith({"--report", "--showall", "--text"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(std::string::npos, result.out.find('\x1B')) << result.out;
    // The current generation's JSON writer escapes control characters
    // itself; the first generation's text maps go through the filter.
    EXPECT_NE(std::string::npos,
              result.out.find(gen1() ? "    Name: " + kShown + "\n" : std::string("\"A\\u001b[2J\\u001b[H")))
        << result.out;
}
