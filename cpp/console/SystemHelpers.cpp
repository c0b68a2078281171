#include "SystemHelpers.h"

#include <cstdio>

#include <sys/stat.h>

namespace {

std::string g_OS;

}  // namespace

std::string runCmd(std::string command)
{
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        result += buffer;
    }
    pclose(pipe);
    return result;
}

std::string getOS()
{
    if (g_OS.empty()) {
        g_OS = runCmd("uname -s");
        const std::string::size_type last = g_OS.find_last_not_of(" \n\r\t");
        if (last != std::string::npos) {
            g_OS.erase(last + 1);
        }
    }
    return g_OS;
}

bool isOSX()
{
    return getOS() == "Darwin";
}

bool isLINUX()
{
    return getOS() == "Linux";
}

std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return quoted;
}

std::string getProcessPid(std::string name)
{
    // The name reaches awk as a variable, never as program or shell text:
    // awk reads it as it would read the same text between double quotes, so
    // it is still a regular expression, but no quote in it can end the
    // program or the command.
    const std::string command = "ps cax -o pid,comm| awk -v name=" + shellQuote(name) +
                                " '{ if ($2 ~ name){ printf \"%s \", $1 } }'";
    std::string output = runCmd(command);
    if (output.empty()) {
        return "";
    }
    output.erase(output.size() - 1);
    return output;
}

std::vector<std::string> split(std::string text, char delimiter)
{
    std::vector<std::string> tokens;
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        const std::string::size_type start = text.find_first_not_of(delimiter, pos);
        if (start == std::string::npos) {
            break;
        }
        std::string::size_type end = text.find(delimiter, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        tokens.push_back(text.substr(start, end - start));
        pos = end;
    }
    return tokens;
}

int file_exists(std::string path)
{
    struct stat info;
    return stat(path.c_str(), &info);
}
