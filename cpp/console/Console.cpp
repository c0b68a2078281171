#include "Console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

bool plainText = false;

namespace {

// The error number of the first failed write to standard output.
std::atomic<int> g_outputWriteError(0);

const char* const kReset = "\033[0;39m";
const tcflag_t kRawModeFlags = ISIG | ICANON | ECHO | ECHONL | IEXTEN;

std::string styled(const char* opening, std::string text)
{
    if (plainText) {
        return text;
    }
    return opening + text + kReset;
}

void setRawModeFlags(bool on)
{
    termios attributes;
    if (tcgetattr(STDIN_FILENO, &attributes) == 0) {
        if (on) {
            attributes.c_lflag |= kRawModeFlags;
        } else {
            attributes.c_lflag &= ~kRawModeFlags;
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &attributes);
    }
    setbuf(stdin, nullptr);
}

// While a guard holds the terminal, the signals that end the program without
// running its destructors give the terminal back first. SIGINT is among them
// for the case where it does not come from the terminal (in raw mode Ctrl-C
// is a key, not a signal).
const int kTerminalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
const int kTerminalSignalCount = sizeof(kTerminalSignals) / sizeof(kTerminalSignals[0]);

// The terminal settings from before raw mode; only valid while
// g_terminalSaved is set. Written before the handlers are installed, read by
// them.
termios g_savedTerminal;
volatile sig_atomic_t g_terminalSaved = 0;

struct sigaction g_previousActions[kTerminalSignalCount];
bool g_handlerInstalled[kTerminalSignalCount];

extern "C" void restoreTerminalAndDie(int signalNumber)
{
    // Only async-signal-safe calls here.
    if (g_terminalSaved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installTerminalSignalHandlers()
{
    for (int i = 0; i < kTerminalSignalCount; ++i) {
        g_handlerInstalled[i] = false;
        struct sigaction previous;
        if (sigaction(kTerminalSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            // A signal the program was started to ignore stays ignored.
            continue;
        }
        struct sigaction action;
        action.sa_handler = restoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        for (int j = 0; j < kTerminalSignalCount; ++j) {
            sigaddset(&action.sa_mask, kTerminalSignals[j]);
        }
        action.sa_flags = 0;
        if (sigaction(kTerminalSignals[i], &action, &g_previousActions[i]) == 0) {
            g_handlerInstalled[i] = true;
        }
    }
}

void removeTerminalSignalHandlers()
{
    for (int i = 0; i < kTerminalSignalCount; ++i) {
        if (g_handlerInstalled[i]) {
            sigaction(kTerminalSignals[i], &g_previousActions[i], nullptr);
            g_handlerInstalled[i] = false;
        }
    }
}

}  // namespace

void printText(const std::string& text, bool flush)
{
    errno = 0;
    std::cout << text;
    if (flush) {
        std::cout << std::flush;
    }
    if (!std::cout) {
        // Only the first failure has its own cause: later writes to the
        // failed stream do not reach the system.
        int expected = 0;
        g_outputWriteError.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
    }
}

void printLine(const std::string& text)
{
    printText(text + "\n", true);
}

int outputWriteError()
{
    return g_outputWriteError.load();
}

std::string underline(std::string text)
{
    return styled("\033[4m", std::move(text));
}

std::string bold(std::string text)
{
    return styled("\033[1m", std::move(text));
}

std::string green(std::string text)
{
    return styled("\033[32m", std::move(text));
}

std::string yellow(std::string text)
{
    return styled("\033[33m", std::move(text));
}

std::string red(std::string text)
{
    return styled("\033[31m", std::move(text));
}

namespace {

// The length of the valid UTF-8 sequence that starts at text[i] (2 to 4
// bytes: no overlong forms, no surrogates, nothing beyond U+10FFFF); 0 when
// none starts there.
std::size_t utf8SequenceLength(const std::string& text, std::size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string terminalSafe(const std::string& text)
{
    std::string safe;
    safe.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            safe += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            // A byte outside valid UTF-8: the C1 range is a control to the
            // terminal, anything else is kept as it came.
            safe += byte <= 0x9F ? '?' : static_cast<char>(byte);
            ++i;
            continue;
        }
        // U+0080 to U+009F are encoded C2 80 to C2 9F.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            safe += '?';
        } else {
            safe.append(text, i, length);
        }
        i += length;
    }
    return safe;
}

std::string terminalSafeLines(const std::string& text)
{
    std::string safe;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find('\n', start);
        safe += terminalSafe(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return safe;
        }
        safe += '\n';
        start = end + 1;
    }
}

TerminalGuard::TerminalGuard()
{
    // Saved and guarded before raw mode goes on, so that there is no moment
    // in which a signal would leave the terminal raw.
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        g_terminalSaved = 1;
        installTerminalSignalHandlers();
    }
    setRawModeFlags(false);
}

TerminalGuard::~TerminalGuard()
{
    setRawModeFlags(true);
    // Handlers off only once the terminal is back.
    if (g_terminalSaved) {
        removeTerminalSignalHandlers();
        g_terminalSaved = 0;
    }
}

int TerminalGuard::keyPressed()
{
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0) {
        return 0;
    }
    return waiting;
}

bool TerminalGuard::readKey(char& key)
{
    if (keyPressed() == 0) {
        return false;
    }
    key = static_cast<char>(getchar());
    return true;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string readFile(const std::string& path, std::size_t maxBytes)
{
    std::string content;
    if (!isRegularFile(path)) {
        return content;
    }
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    char buffer[65536];
    while (in && content.size() < maxBytes) {
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof(buffer), maxBytes - content.size())));
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return content;
}
