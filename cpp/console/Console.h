// Console output shared by every command: the line printer, the five text
// styles (ANSI escapes unless plain text is asked for), the terminal guard
// for the interactive keys, and two small file helpers.
#pragma once

#include <cstddef>
#include <string>

// Set once by main when "--text" is given, before anything is printed.
extern bool plainText;

// Writes the text to standard output, and a flush when asked. Every write to
// standard output goes through here or printLine, so that the first one that
// fails is known with its cause.
void printText(const std::string& text, bool flush = false);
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

// The text with every control character replaced by "?", so that a text
// chosen outside the tool (a service's answer, a fetched page, an error text)
// prints as text and can never drive the terminal: the C0 controls, DEL, and
// the C1 controls, whether encoded in UTF-8 (U+0080 to U+009F, one "?" each)
// or as lone bytes 0x80 to 0x9F outside valid UTF-8. Valid printable text,
// UTF-8 included, and other bytes are kept. Every text of that kind passes
// through here where it is printed; the tool's own escape sequences (the
// styles) are added around it, never through it.
std::string terminalSafe(const std::string& text);
// terminalSafe of each line of a text whose line ends are the tool's own.
std::string terminalSafeLines(const std::string& text);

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
// The content of a regular file, at most maxBytes of it (the whole file by
// default); the empty text otherwise.
std::string readFile(const std::string& path, std::size_t maxBytes = std::string::npos);
