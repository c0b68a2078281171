#include "Console.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

bool plainText = false;

namespace {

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

}  // namespace

void printLine(const std::string& text)
{
    std::cout << text << std::endl;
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

std::string terminalSafe(std::string text)
{
    for (char& c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = '?';
        }
    }
    return text;
}

TerminalGuard::TerminalGuard()
{
    setRawModeFlags(false);
}

TerminalGuard::~TerminalGuard()
{
    setRawModeFlags(true);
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

std::string readFile(const std::string& path)
{
    if (!isRegularFile(path)) {
        return "";
    }
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
