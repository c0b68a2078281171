// What the tests of the programs' manual pages and completions share: where
// the rendered files are, the page as roff source and as a reader sees it,
// the texts it quotes, and the value lists and options of a program's usage
// text.
#pragma once

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli_machine.h"
#include "cli_support.h"

namespace vesk_test {

// The programs' rendered pages and completions: <dir>/<program>/...
const std::string kDocDir = VESK_DOC_DIR;

inline std::string pagePath(const ToolProgram& program)
{
    return kDocDir + "/" + commandName(program) + "/" + commandName(program) + ".1";
}

inline std::string completionPath(const ToolProgram& program)
{
    return kDocDir + "/" + commandName(program) + "/completions/" + commandName(program);
}

// The option names ("--name") in a text, in their order; in roff "\-"
// stands for "-", and "\fB" and the like switch fonts.
inline std::vector<std::string> optionListIn(std::string text)
{
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), " ");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::vector<std::string> options;
    const std::regex option(R"((^|[^A-Za-z0-9-])(--[A-Za-z][A-Za-z-]*))");
    for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) {
        options.push_back((*i)[2]);
    }
    return options;
}

inline std::set<std::string> optionsIn(const std::string& text)
{
    const std::vector<std::string> options = optionListIn(text);
    return std::set<std::string>(options.begin(), options.end());
}

// The section heading of a roff line (".SH NAME"), unquoted; "" for any
// other line.
inline std::string headingOf(const std::string& line)
{
    if (line.rfind(".SH ", 0) != 0) {
        return "";
    }
    std::string heading = line.substr(4);
    heading.erase(std::remove(heading.begin(), heading.end(), '"'), heading.end());
    return heading;
}

// The lines of a roff page under the section heading, up to the next one;
// or, with but, every line outside that section.
inline std::vector<std::string> section(const std::string& page, const std::string& heading, bool but = false)
{
    std::vector<std::string> result;
    bool inside = false;
    for (const std::string& line : lines(page)) {
        const std::string h = headingOf(line);
        if (!h.empty()) {
            inside = h == heading;
        }
        if (inside != but && h.empty()) {
            result.push_back(line);
        }
    }
    return result;
}

inline std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string result;
    for (const std::string& line : lines) {
        result += line + "\n";
    }
    return result;
}

inline std::string joined(const std::vector<std::string>& items, const std::string& separator = " ")
{
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : separator) + item;
    }
    return text;
}

inline std::string joined(const std::set<std::string>& items)
{
    return joined(std::vector<std::string>(items.begin(), items.end()));
}

inline std::vector<std::string> sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

// The page as groff sets it for a reader, each paragraph on one line (the
// lines are far wider than any paragraph), bold and italics as the
// overstrikes of an old terminal ("x\bx", "_\bx"); the quotes are “ and ”.
std::string formattedPage(const ToolProgram& program);

// The formatted text without its overstrikes.
std::string plainText(const std::string& formatted);

// The texts between “ and ” of a formatted page, in order, each as it reads
// with its italic parts written as <part>: “VERSION: <version>”. A quote
// that is not closed on its line is returned whole, with its “.
std::vector<std::string> quotedTexts(const std::string& formatted);

// The items of the list that follows lead in a plain text ("The features
// are a, b and c;"), up to the first ";", ":" or "." that ends a sentence;
// empty when lead is not found.
std::vector<std::string> listAfter(const std::string& plain, const std::string& lead);

// The value lists of a program's usage text.
struct UsageLists {
    std::vector<std::string> features;  // next to "--enable", in order
    std::vector<std::string> groups;    // "ALL" and the area groups of "--area"
    std::vector<std::string> areas;     // the areas listed after "--area"
    std::vector<std::string> levels;    // of "--level"
    std::vector<std::string> commands;  // of "--cmd"
    std::vector<std::string> targets;   // the upper-case ones of "--scan": ALL
};
UsageLists usageLists(const std::string& usage);

// An option of a usage text and the options shown under it.
struct UsageOption {
    std::string name;
    std::vector<UsageOption> under;
};

// The options of a usage text as it indents them. A line that begins with
// an option shows it under the nearest such line above that is indented
// less, or at the top; an option that the line names in parentheses after
// its own ("--test-url <url>    (--pattern <pattern>)") is under that one.
// An option named otherwise in a line ("with '--scan' parameter") is one
// shown elsewhere.
std::vector<UsageOption> usageOptionTree(const std::string& usage);

// The options of from added to into, level by level: those into lacks
// after its own.
void mergeOptionTrees(std::vector<UsageOption>& into, const std::vector<UsageOption>& from);

// The option named name among options, or null.
const UsageOption* findOption(const std::vector<UsageOption>& options, const std::string& name);

// A test of what a user reads against the program: on a machine where the
// agent runs and filters (MachineTest), whose product offers every
// protection feature.
class ReaderTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        change([](CannedData& d) {
            for (const char* key : {"protection.av.available", "protection.url.malware.available",
                                    "protection.url.filtering.available", "module.vpn.available",
                                    "module.qz.available"}) {
                d.bools[key] = true;
            }
        });
    }

    // The usage text, on a managed product or not.
    std::string usageText(bool managed)
    {
        change([managed](CannedData& d) { d.bools["product.managed"] = managed; });
        const ToolResult result = runToolWith({});
        EXPECT_EQ(0, result.status) << result.err;
        return result.out;
    }

    // The value lists of the usage text on a managed product, where the
    // first generation's fixed list names all of its features.
    UsageLists usage() { return usageLists(usageText(true)); }
};

}  // namespace vesk_test
