// The log-level texts the service sends, through the tool's conversions:
// the display table of "--getloglevel", level digits to names and names to
// digits, and the area name of an entry. Besides the sanitizers' checks,
// the properties the commands rely on are checked on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LogLevelCommand.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The pieces of text between separators (any of separators), empty ones
// included.
std::vector<std::string> pieces(const std::string& text, const char* separators)
{
    std::vector<std::string> result;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type end = text.find_first_of(separators, start);
        result.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return result;
        }
        start = end + 1;
    }
}

std::string areaPart(const std::string& entry)
{
    return entry.substr(0, entry.find(':'));
}

std::string levelPart(const std::string& entry)
{
    const std::string::size_type colon = entry.find(':');
    return colon == std::string::npos ? std::string() : entry.substr(colon + 1);
}

const char* const kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};

// The conversions of one level part, written plainly: each digit 0 to 6 by
// its name; each name, in the order of the levels, by its digit wherever it
// occurs (leftmost first, without overlaps).
std::string digitsToNames(const std::string& level)
{
    std::string result;
    for (const char c : level) {
        if (c >= '0' && c <= '6') {
            result += kNames[c - '0'];
        } else {
            result += c;
        }
    }
    return result;
}

std::string namesToDigits(std::string level)
{
    for (int i = 0; i < 7; ++i) {
        const std::string name = kNames[i];
        std::string result;
        std::string::size_type start = 0;
        while (true) {
            const std::string::size_type found = level.find(name, start);
            if (found == std::string::npos) {
                result.append(level, start, std::string::npos);
                break;
            }
            result.append(level, start, found - start);
            result += static_cast<char>('0' + i);
            start = found + name.size();
        }
        level = result;
    }
    return level;
}

// Both conversions keep the separators and every area part, and change
// only the level parts: digits 0 to 6 become names, names become digits.
void checkConversions(const std::string& text)
{
    std::string names = text;
    const std::string namesResult = logLevelsToNames(names);
    check(namesResult == names);
    std::string values = text;
    const std::string valuesResult = logLevelsToValues(values);
    check(valuesResult == values);

    const std::vector<std::string> before = pieces(text, ",\n");
    const std::vector<std::string> afterNames = pieces(names, ",\n");
    const std::vector<std::string> afterValues = pieces(values, ",\n");
    check(before.size() == afterNames.size() && before.size() == afterValues.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        check(areaPart(before[i]) == areaPart(afterNames[i]));
        check(areaPart(before[i]) == areaPart(afterValues[i]));
        check(levelPart(afterNames[i]) == digitsToNames(levelPart(before[i])));
        check(levelPart(afterValues[i]) == namesToDigits(levelPart(before[i])));
    }
}

// The table: one line per non-empty entry that has a colon, with the
// entry's area part and level part; the colons of the entries shorter than
// the column limit line up, longer ones get one blank; its size stays
// within a small multiple of the configuration text.
void checkTable(const std::string& configuration)
{
    const std::string table = logLevelTable(configuration);

    std::vector<std::string> entries;
    std::string::size_type width = 0;
    for (const std::string& entry : pieces(configuration, ",")) {
        if (entry.empty()) {
            continue;
        }
        if (entry.size() < kLogLevelColumnLimit && entry.size() > width) {
            width = entry.size();
        }
        if (entry.find(':') != std::string::npos) {
            entries.push_back(entry);
        }
    }
    // A level name is at most five characters for a one-character digit.
    check(table.size() <= 5 * configuration.size() + (kLogLevelColumnLimit + 2) * entries.size());

    // Line ends inside an entry would split its line; the rest holds for
    // every input.
    if (configuration.find('\n') != std::string::npos) {
        return;
    }
    std::vector<std::string> tableLines = pieces(table, "\n");
    check(!tableLines.empty() && tableLines.back().empty());
    tableLines.pop_back();
    check(tableLines.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& line = tableLines[i];
        const std::string area = areaPart(entries[i]);
        const std::string::size_type colon = line.find(':');
        check(colon != std::string::npos && colon > area.size());
        check(line.compare(0, area.size(), area) == 0);
        check(line.find_first_not_of(' ', area.size()) == colon);
        if (entries[i].size() < kLogLevelColumnLimit) {
            check(colon == width - levelPart(entries[i]).size());
        } else {
            check(colon == area.size() + 1);
        }
        check(line.substr(colon + 1) == digitsToNames(levelPart(entries[i])));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkConversions(text);
    checkTable(text);
    for (const std::string& entry : pieces(text, ",")) {
        check(logAreaName(entry) == areaPart(entry));
    }
    return 0;
}
