/*
 * Turns a program's manual page and usage text into values the documentation tests compare. The
 * page is set by groff with terminal overstrikes, which glyphsOf resolves into characters with an
 * italic flag; plainText and quotedTexts build on that. splitList reads "a, b and c" lists for
 * listAfter and usageLists. usageOptionTree nests the usage text's options by indentation, and
 * mergeOptionTrees and findOption combine and search those trees one level at a time.
 */
#include "doc_support.h"

#include <chrono>
#include <sstream>
#include <utility>

namespace vesk_test {

namespace {

const std::string kOpenQuote = "\xE2\x80\x9C";   // “
const std::string kCloseQuote = "\xE2\x80\x9D";  // ”

// The length of the UTF-8 character that starts with byte.
std::size_t characterLength(unsigned char byte)
{
    // Counts from the lead byte: below 0xC0 (ASCII, and any stray continuation byte) is 1, up to
    // 0xDF is 2, up to 0xEF is 3, else 4; the quotes' lead byte 0xE2 gives 3.
    return byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// One character of formatted text and whether it is set in italics.
struct Glyph {
    std::string text;
    bool italic = false;
};

// The characters of a formatted line with its overstrikes resolved: "_\bx"
// is an italic x, "x\bx" a bold one (bold is not told apart here).
std::vector<Glyph> glyphsOf(const std::string& line)
{
    std::vector<Glyph> glyphs;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t length = characterLength(static_cast<unsigned char>(line[i]));
        Glyph glyph{line.substr(i, length), false};
        i += length;
        // Each backspace overstrikes the glyph with the next character, so the last character
        // wins; an underscore before it marks italics, so "_\bx" is an italic x and "x\bx" a plain
        // x.
        while (i < line.size() && line[i] == '\b') {
            ++i;
            // A backspace at the very end of the line is dropped.
            if (i >= line.size()) {
                break;
            }
            const std::size_t next = characterLength(static_cast<unsigned char>(line[i]));
            if (glyph.text == "_") {
                glyph.italic = true;
            }
            glyph.text = line.substr(i, next);
            i += next;
        }
        glyphs.push_back(glyph);
    }
    return glyphs;
}

std::vector<std::string> splitList(const std::string& text)
{
    // "a, b and c", "a, b, and c", "a and b", "a".
    std::vector<std::string> items;
    // Matches ", and ", " and " or ", ", so "a, b, and c" and "a, b and c" both give a, b, c.
    const std::regex separator(R"(,? and |, )");
    std::sregex_token_iterator i(text.begin(), text.end(), separator, -1), end;
    for (; i != end; ++i) {
        // Drops the empty pieces that a separator at either end leaves.
        if (!i->str().empty()) {
            items.push_back(i->str());
        }
    }
    return items;
}

}  // namespace

std::string formattedPage(const ToolProgram& program)
{
    ToolRun run;
    run.program = "/usr/bin/groff";
    // The huge line length keeps each paragraph on one line, and -P-c makes grotty write
    // overstrikes rather than colour escapes.
    run.args = {"-man", "-Tutf8", "-rLL=5000n", "-P-c", pagePath(program)};
    run.env["LC_ALL"] = "C.UTF-8";
    run.timeout = std::chrono::seconds(30);
    const ToolResult result = runTool(run);
    // A failed or noisy run is recorded as a test failure, but its output is still returned.
    EXPECT_TRUE(result.exited && result.status == 0 && result.err.empty()) << result.err;
    return result.out;
}

std::string plainText(const std::string& formatted)
{
    std::string plain;
    for (const std::string& line : lines(formatted)) {
        for (const Glyph& glyph : glyphsOf(line)) {
            plain += glyph.text;
        }
        plain += "\n";
    }
    return plain;
}

std::vector<std::string> quotedTexts(const std::string& formatted)
{
    std::vector<std::string> quoted;
    for (const std::string& line : lines(formatted)) {
        const std::vector<Glyph> glyphs = glyphsOf(line);
        // The state is reset for each line, so a quote never spans two lines.
        bool inside = false;
        bool italic = false;
        std::string text;
        for (const Glyph& glyph : glyphs) {
            if (!inside) {
                if (glyph.text == kOpenQuote) {
                    inside = true;
                    italic = false;
                    text.clear();
                }
                continue;
            }
            if (glyph.text == kCloseQuote) {
                // A quote that ends in italics gets its closing ">" here.
                quoted.push_back(text + (italic ? ">" : ""));
                inside = false;
                continue;
            }
            // A marker is written at each switch: plain to italic gives "<", back gives ">".
            if (glyph.italic != italic) {
                text += glyph.italic ? "<" : ">";
                italic = glyph.italic;
            }
            text += glyph.text;
        }
        if (inside) {
            // The opening quote is kept so a caller can tell an unclosed quote from a closed one.
            quoted.push_back(kOpenQuote + text);
        }
    }
    return quoted;
}

std::vector<std::string> listAfter(const std::string& plain, const std::string& lead)
{
    // Only the first occurrence of lead counts.
    const std::string::size_type at = plain.find(lead);
    if (at == std::string::npos) {
        return {};
    }
    const std::string rest = plain.substr(at + lead.size());
    std::smatch end;
    // A sentence ends at ";" or ":", or at a "." that ends a word.
    const std::string::size_type stop =
        std::regex_search(rest, end, std::regex(R"([;:\n]|\.(\s|$))")) ? static_cast<std::string::size_type>(end.position(0))
                                                                     : rest.size();
    return splitList(rest.substr(0, stop));
}

namespace {

// The upper-case words of a text that each stand in brackets: "[ALL][ScanId]"
// gives ALL.
std::vector<std::string> upperCaseInBrackets(const std::string& text)
{
    std::vector<std::string> words;
    // Lower-case letters fail the match, so "[ScanId]" gives nothing.
    const std::regex word(R"(\[([A-Z]+)\])");
    for (std::sregex_iterator i(text.begin(), text.end(), word), end; i != end; ++i) {
        words.push_back((*i)[1]);
    }
    return words;
}

}  // namespace

UsageLists usageLists(const std::string& usage)
{
    UsageLists found;
    bool inAreas = false;
    for (const std::string& line : lines(usage)) {
        std::smatch match;
        // The branches are tried in order and the first that matches decides the line.
        if (line.find("--enable") != std::string::npos) {
            const std::regex quoted("'([a-z-]+)'");
            for (std::sregex_iterator i(line.begin(), line.end(), quoted), end; i != end; ++i) {
                found.features.push_back((*i)[1]);
            }
        } else if (std::regex_search(line, match, std::regex(R"(--area:? .*\(can be ([^)]*)\))"))) {
            for (const std::string& group : splitList(match[1])) {
                found.groups.push_back(group);
            }
        } else if (line.find("or one of the following areas:") != std::string::npos) {
            // Skips the header line itself, which holds no area.
            inAreas = true;
            continue;
        } else if (std::regex_search(line, match, std::regex(R"(--level:? .*\(can be ([^)]*)\))"))) {
            std::string levels = match[1];
            // Levels may be split by commas, blanks or both.
            std::replace(levels.begin(), levels.end(), ',', ' ');
            std::istringstream words(levels);
            for (std::string level; words >> level;) {
                found.levels.push_back(level);
            }
        } else if (std::regex_search(line, match, std::regex(R"(--scan +((\[[A-Za-z]+\])+))"))) {
            // The rest ("[ScanId]") names what the user gives.
            found.targets = upperCaseInBrackets(match[1]);
        } else if (std::regex_search(line, match, std::regex(R"(--cmd +((\[[A-Z]+\])+))"))) {
            found.commands = upperCaseInBrackets(match[1]);
        }
        // Once on, every line is read as area names, even one that matched a branch above.
        if (inAreas) {
            // The area lines follow an empty one, up to the next empty one.
            std::string names = line;
            names.erase(0, names.find_first_not_of(' '));
            // On a line of blanks the first erase empties the string, and npos + 1 wraps to 0, so
            // this second erase removes nothing.
            names.erase(names.find_last_not_of(' ') + 1);
            // The blank line right after the header comes before any area, so it does not end the
            // list.
            if (names.empty() && !found.areas.empty()) {
                inAreas = false;
            }
            std::replace(names.begin(), names.end(), ',', ' ');
            std::istringstream words(names);
            for (std::string area; words >> area;) {
                found.areas.push_back(area);
            }
        }
    }
    return found;
}

std::vector<UsageOption> usageOptionTree(const std::string& usage)
{
    std::vector<UsageOption> top;
    // The options above the current line that a more indented one would go
    // under, each with its indentation; only the last one's list grows, so
    // the others stay where they are.
    std::vector<std::pair<std::string::size_type, UsageOption*>> open;
    const std::regex leading(R"(^( *)(--[A-Za-z][A-Za-z-]*)(.*)$)");
    const std::regex inParentheses(R"(\((--[A-Za-z][A-Za-z-]*))");
    for (const std::string& line : lines(usage)) {
        std::smatch match;
        if (!std::regex_match(line, match, leading)) {
            continue;
        }
        const std::string::size_type indent = match[1].length();
        // Options indented as much as this line or more are closed, so the line goes under the
        // nearest less indented one.
        while (!open.empty() && open.back().first >= indent) {
            open.pop_back();
        }
        std::vector<UsageOption>& siblings = open.empty() ? top : open.back().second->under;
        siblings.push_back(UsageOption{match[2], {}});
        UsageOption& option = siblings.back();
        const std::string rest = match[3];
        for (std::sregex_iterator i(rest.begin(), rest.end(), inParentheses), end; i != end; ++i) {
            // Options named in parentheses on the line, such as --pattern in "--test-url <url>
            // (--pattern <pattern>)", become children of this line's option.
            option.under.push_back(UsageOption{(*i)[1], {}});
        }
        // Lines indented further go under this option.
        open.emplace_back(indent, &option);
    }
    return top;
}

void mergeOptionTrees(std::vector<UsageOption>& into, const std::vector<UsageOption>& from)
{
    for (const UsageOption& option : from) {
        bool found = false;
        for (UsageOption& mine : into) {
            // Options match by name at each level, only the first match in into counts, and their
            // children are merged the same way.
            if (mine.name == option.name) {
                mergeOptionTrees(mine.under, option.under);
                found = true;
                break;
            }
        }
        if (!found) {
            // An unmatched option is copied whole with its subtree, keeping from's order.
            into.push_back(option);
        }
    }
}

const UsageOption* findOption(const std::vector<UsageOption>& options, const std::string& name)
{
    // Searches this level only, not the children.
    for (const UsageOption& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace vesk_test
