// The program's view of its own command line, the managed flag and the
// build version.
#pragma once

#include <string>

// The process-wide command line. Options are whole arguments compared byte
// for byte (no "=" form, no abbreviations); the search covers every entry,
// the program path included. The arguments are not copied.
class ArgsParse {
public:
    // Sets the process-wide command line; called once, first thing in main.
    ArgsParse(int argc, char** argv);

    // Index of the first entry equal to option; -1 when there is none.
    static int findOption(std::string option);
    static bool hasOption(std::string option);
    // The entry after the first occurrence of option, unless option is
    // missing or last, or that entry begins with "-": then defaultValue.
    static std::string getOption(std::string option, std::string defaultValue);
    // The part of entry 0 after its last "/"; "" before the command line is set.
    static std::string getProcessName();

    static int argc;
    static char** argv;
};

// A number as the C library's atoi reads it: leading white space, an
// optional sign and the leading decimal digits; any other text gives 0.
// Values beyond the range of int are clamped to it.
int toInt(const std::string& text);

// True when the product is managed centrally ("product.managed"); set once
// by main before any command runs.
extern bool productManaged;

// The build version shown in the banner and by "--version".
extern const char* const VESK_TOOL_VERSION;
