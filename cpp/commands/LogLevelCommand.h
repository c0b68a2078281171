// "--getloglevel" and "--setloglevel": the service's log level per area.
//
// The service keeps its levels as one text of comma-separated entries, each
// an area name, a colon and the level as a digit ("ORK_API:2,url_intr:3");
// the user sees and gives level names.
#pragma once

#include <map>
#include <string>
#include <vector>

class CServiceAPI;

class LogLevelCommand {
public:
    explicit LogLevelCommand(CServiceAPI* api) : api(api) {}

    // One line per area: the name, blanks up to a common column, a colon and
    // the level name; each line ends with "\n".
    std::string getLogLevels();
    // Sets level for the areas that area stands for (a group name, "ALL", or
    // a text contained in the entries) and returns the levels read afresh.
    std::string setLogLevels(std::string area, std::string level);
    // The names of the current entries that contain area ("ALL": every one).
    std::vector<std::string> findLogAreas(std::string area);

private:
    CServiceAPI* api;
};

// Entries of this length or more do not move the column of the colons.
constexpr std::string::size_type kLogLevelColumnLimit = 64;

// The display text of a configuration text: one line per entry that has a
// colon, the name, blanks up to the column of the colons (one blank at
// least), the colon and the level name; each line ends with "\n".
std::string logLevelTable(const std::string& configuration);

// The text of entry before its first ":" (all of it when it has none).
std::string logAreaName(std::string entry);

// Group name -> the areas it stands for, in order.
std::map<std::string, std::vector<std::string>> logAreaGroups();
// Level name -> its digit.
std::map<std::string, std::string> logLevelValues();

// Replace the level digits by their names, and the names by their digits, in
// the level part (after the first ":") of every entry of text; entries are
// separated by "," or a line end. Area names are left as they are. The
// argument is changed too; the result is a copy of it.
std::string logLevelsToNames(std::string& text);
std::string logLevelsToValues(std::string& text);
