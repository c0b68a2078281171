// Console output shared by every command: the line printer, the five text
// styles (ANSI escapes unless plain text is asked for), the terminal guard
// for the interactive keys, and two small file helpers.
#pragma once

#include <string>

// Set once by main when "--text" is given, before anything is printed.
extern bool plainText;

// Writes the text, a line end and a flush to standard output.
void printLine(const std::string& text);
// The error number of the first write to standard output that failed; 0
// while every write succeeded.
int outputWriteError();

std::string underline(std::string text);
std::string bold(std::string text);
std::string green(std::string text);
std::string yellow(std::string text);
std::string red(std::string text);

// Puts standard input into raw mode (no signal keys, no line editing, no
// echo) for as long as it lives. Standard input that is no terminal is left
// as it is. While it lives, SIGTERM, SIGHUP, SIGQUIT and SIGINT (unless the
// program was started ignoring them) put the terminal settings from before
// raw mode back and then end the program as the signal would have. One guard
// at a time.
class TerminalGuard {
public:
    TerminalGuard();
    ~TerminalGuard();

    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Bytes that can be read from standard input without waiting; 0 when the
    // query fails.
    int keyPressed();
    // Reads one waiting character; false at once when none is waiting.
    bool readKey(char& key);
};

// True when path names a regular file (symbolic links followed).
bool isRegularFile(const std::string& path);
// The whole content of a regular file; the empty text otherwise.
std::string readFile(const std::string& path);
