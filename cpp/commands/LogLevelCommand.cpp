/*
 * Reads and changes the per-area log levels that the service holds as one text of "area:level"
 * entries separated by commas, with levels as the digits 0 to 6. For display, logLevelTable aligns
 * the colons and replaces digits by level names. For a change, setLogLevels turns a group name or
 * a search into area names, builds "area:LEVEL" entries, converts names back to digits and sends
 * them. Both conversions go through replaceInLevels, which touches only the text after each colon,
 * and through LevelSubstitution objects compiled once in function-local statics.
 */
#include "LogLevelCommand.h"

#include <Poco/RegularExpression.h>
#include <Poco/StringTokenizer.h>

#include <memory>

#include "CServiceAPI.h"
#include "Console.h"

namespace {

// Filled on first use by logAreaGroups and logLevelValues, which hand out copies; empty until
// then.
std::map<std::string, std::vector<std::string>> g_logAreaGroups;
std::map<std::string, std::string> g_logLevelValues;

// Level names and digits in the order in which they are replaced.
const char* const kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};
const char* const kLevelDigits[] = {"0", "1", "2", "3", "4", "5", "6"};
// The length of both arrays above; name i and digit i belong together.
const int kLevelCount = 7;

std::vector<std::string> configurationEntries(const std::string& configuration)
{
    // Empty pieces such as those of ",," are dropped; blanks are not trimmed.
    Poco::StringTokenizer tokens(configuration, ",", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return std::vector<std::string>(tokens.begin(), tokens.end());
}

// Applies replace to the level part of every entry of text.
template <typename Replace>
void replaceInLevels(std::string& text, Replace replace)
{
    std::string result;
    std::string::size_type start = 0;
    // The <= lets the text after the last separator be handled even when it is empty; the loop
    // ends once start passes the end.
    while (start <= text.size()) {
        std::string::size_type end = text.find_first_of(",\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string entry = text.substr(start, end - start);
        const std::string::size_type colon = entry.find(':');
        // Entries without a colon are copied unchanged, and only what follows the first colon is
        // replaced, so area names containing level words stay intact: "INFO:2" becomes
        // "INFO:INFO".
        if (colon != std::string::npos) {
            std::string level = entry.substr(colon + 1);
            replace(level);
            entry = entry.substr(0, colon + 1) + level;
        }
        result += entry;
        if (end < text.size()) {
            // Puts back the separator that ended the entry, keeping commas and line breaks where
            // they were.
            result += text[end];
        }
        start = end + 1;
    }
    text = result;
}

// The expressions of one direction, compiled once: every occurrence of
// literal i is replaced by replacement i, by the regular expression made
// for it. An expression runs only where its literal occurs; elsewhere it
// would change nothing.
class LevelSubstitution {
public:
    LevelSubstitution(const char* const* literals, const std::vector<std::string>& patterns,
                      const char* const* replacements)
        : literals(literals), replacements(replacements)
    {
        for (const std::string& pattern : patterns) {
            // The third argument, true, asks Poco to study each expression once, since it is
            // reused on every call.
            expressions.emplace_back(new Poco::RegularExpression(pattern, 0, true));
        }
    }

    void apply(std::string& text) const
    {
        for (std::size_t i = 0; i < expressions.size(); ++i) {
            // E.g. namesToDigits on "DEBUG" runs only the DEBUG expression and gives "1".
            if (text.find(literals[i]) != std::string::npos) {
                expressions[i]->subst(text, replacements[i], Poco::RegularExpression::RE_GLOBAL);
            }
        }
    }

private:
    const char* const* literals;
    std::vector<std::unique_ptr<Poco::RegularExpression>> expressions;
    const char* const* replacements;
};

const LevelSubstitution& digitsToNames()
{
    // Built on the first call and kept for the program's life; "[1]" matches the digit 1, which is
    // replaced by "DEBUG".
    static const LevelSubstitution substitution(
        kLevelDigits,
        [] {
            std::vector<std::string> patterns;
            for (int i = 0; i < kLevelCount; ++i) {
                patterns.push_back(std::string("[") + kLevelDigits[i] + "]");
            }
            return patterns;
        }(),
        kLevelNames);
    return substitution;
}

const LevelSubstitution& namesToDigits()
{
    static const LevelSubstitution substitution(
        kLevelNames, std::vector<std::string>(kLevelNames, kLevelNames + kLevelCount), kLevelDigits);
    return substitution;
}

}  // namespace

std::string logAreaName(std::string entry)
{
    const std::string::size_type colon = entry.find(':');
    // An entry without a colon is its own area name.
    return colon == std::string::npos ? entry : entry.substr(0, colon);
}

std::map<std::string, std::vector<std::string>> logAreaGroups()
{
    if (g_logAreaGroups.empty()) {
        g_logAreaGroups["service-api"] = {"ORK_API"};
        g_logAreaGroups["url-analysis"] = {"url_intr", "url_tech", "squid", "fw_mngr"};
        g_logAreaGroups["file-analysis"] = {"action", "WQM",     "decision_tree", "trevix",        "trvtech",
                                            "scan",   "sample",  "QRNTN",         "trevix_daemon", "trvproxy"};
    }
    return g_logAreaGroups;
}

std::map<std::string, std::string> logLevelValues()
{
    if (g_logLevelValues.empty()) {
        for (int i = 0; i < kLevelCount; ++i) {
            g_logLevelValues[kLevelNames[i]] = kLevelDigits[i];
        }
    }
    return g_logLevelValues;
}

std::string logLevelsToNames(std::string& text)
{
    replaceInLevels(text, [](std::string& level) { digitsToNames().apply(level); });
    return text;
}

std::string logLevelsToValues(std::string& text)
{
    replaceInLevels(text, [](std::string& level) { namesToDigits().apply(level); });
    return text;
}

std::string logLevelTable(const std::string& configuration)
{
    const std::vector<std::string> entries = configurationEntries(configuration);
    // The column of the colons is set by the entries shorter than
    // kLogLevelColumnLimit; a longer one only gets one blank before its
    // colon. Every line is then at most as long as its entry plus the
    // column, so a hostile answer cannot make the table grow with the number
    // of entries times the longest one.
    std::string::size_type width = 0;
    for (const std::string& entry : entries) {
        if (entry.size() > width && entry.size() < kLogLevelColumnLimit) {
            width = entry.size();
        }
    }
    std::string result;
    for (std::string entry : entries) {
        const std::string::size_type colon = entry.find(':');
        if (colon == std::string::npos) {
            // Entries without a colon are left out of the table.
            continue;
        }
        // E.g. "scan:2" and "WQM:0" give width 6: "scan :2" gets one blank and "WQM  :0" two, and
        // the conversion then yields "scan :INFO" and "WQM  :TRACE".
        const std::string::size_type blanks = entry.size() < width + 1 ? width + 1 - entry.size() : 1;
        entry.insert(colon, blanks, ' ');
        result += entry + "\n";
    }
    return logLevelsToNames(result);
}

std::string LogLevelCommand::getLogLevels()
{
    return logLevelTable(api->getModulesLogLevel());
}

std::string LogLevelCommand::setLogLevels(std::string area, std::string level)
{
    printLine(area + ":" + level);
    printLine("");

    const std::map<std::string, std::vector<std::string>> groups = logAreaGroups();
    const auto group = groups.find(area);
    // A group name wins over the search; any other text goes to findLogAreas.
    const std::vector<std::string> areas = group != groups.end() ? group->second : findLogAreas(area);

    std::string change;
    for (const std::string& name : areas) {
        if (!change.empty()) {
            change += ",";
        }
        change += name + ":" + level;
    }
    // When nothing matched, nothing is sent, but the current table is still returned.
    if (!change.empty()) {
        printLine("Settings the following log levels: " + terminalSafe(change));
        printLine("");
        // logLevelsToValues rewrites change in place, e.g. "scan:DEBUG" into "scan:1".
        api->setModulesLogLevel(logLevelsToValues(change));
    }
    return getLogLevels();
}

std::vector<std::string> LogLevelCommand::findLogAreas(std::string area)
{
    std::vector<std::string> areas;
    for (const std::string& entry : configurationEntries(api->getModulesLogLevel())) {
        // The search runs over the whole entry, level digit included, and "ALL" takes every entry.
        if (area == "ALL" || entry.find(area) != std::string::npos) {
            areas.push_back(logAreaName(entry));
        }
    }
    return areas;
}
