/*
 * Keeps the argument count and vector in static members that any ArgsParse constructor overwrites,
 * so every instance reads the last pair given. It looks options up by exact match of whole words,
 * and takes an option's value from the word after it. toInt turns text into an int, clamping
 * out-of-range numbers.
 */
#include "ArgsParse.h"

#include <climits>
#include <cstdlib>

#include "Generation.h"
#include "VersionText.h"

// Until a constructor runs, argv is null and every lookup gives -1, false, the default or "".
int ArgsParse::argc = 0;
char** ArgsParse::argv = nullptr;

bool productManaged = false;

const char* const VESK_TOOL_VERSION = kFirstGeneration ? VESK_TOOL_VERSION_GEN1 : VESK_TOOL_VERSION_CURRENT;

ArgsParse::ArgsParse(int count, char** vector)
{
    argc = count;
    argv = vector;
}

int ArgsParse::findOption(std::string option)
{
    if (argv == nullptr) {
        return -1;
    }
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && option == argv[i]) {
            return i;
        }
    }
    return -1;
}

bool ArgsParse::hasOption(std::string option)
{
    return argv != nullptr && findOption(option) != -1;
}

std::string ArgsParse::getOption(std::string option, std::string defaultValue)
{
    if (argv == nullptr) {
        return defaultValue;
    }
    const int index = findOption(option);
    // "--scan 5" gives "5"; "--scan --attach", a trailing "--scan" or "--scan -3" all give
    // defaultValue.
    if (index == -1 || index + 1 >= argc || argv[index + 1] == nullptr || argv[index + 1][0] == '-') {
        return defaultValue;
    }
    return argv[index + 1];
}

std::string ArgsParse::getProcessName()
{
    if (argv == nullptr || argc < 1 || argv[0] == nullptr) {
        return "";
    }
    const std::string path(argv[0]);
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int toInt(const std::string& text)
{
    // strtol reads the same prefix as atoi and, unlike atoi, has a defined
    // result when the number is out of range.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // "99999999999" gives INT_MAX rather than a truncated value.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
