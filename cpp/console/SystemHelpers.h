// Small helpers that inspect the machine through the shell and the file
// system.
#pragma once

#include <string>
#include <vector>

// Runs command through the system shell and returns everything it wrote to
// its standard output; "" when it cannot be started. The exit status is not
// looked at. The command line is run as given: callers put nothing from
// outside into it unquoted.
std::string runCmd(std::string command);

// The operating-system name as "uname -s" prints it, trailing white space
// removed; asked once and cached (an empty answer is asked for again).
std::string getOS();
bool isOSX();
bool isLINUX();

// Ids of the processes whose command name matches the awk regular expression
// name, separated by single blanks; "" when none matches.
std::string getProcessPid(std::string name);

// The non-empty runs of characters between delimiters, in order.
std::vector<std::string> split(std::string text, char delimiter);

// stat() of path: 0 when it exists and can be examined, -1 otherwise.
int file_exists(std::string path);

// text wrapped in single quotes for the shell, so that it stays one word
// whatever it holds.
std::string shellQuote(const std::string& text);
