// Console output and terminal.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Console.h"
#include "FacadeTestSupport.h"

using vesk_test::CoutCapture;

namespace {

const tcflag_t kRawFlags = ISIG | ICANON | ECHO | ECHONL | IEXTEN;

struct PlainText {
    explicit PlainText(bool on) : previous(plainText) { plainText = on; }
    ~PlainText() { plainText = previous; }
    bool previous;
};

// Puts fd on standard input while it lives; the C stream is reset around it.
class StdinReplacement {
public:
    explicit StdinReplacement(int fd) : _saved(dup(STDIN_FILENO))
    {
        clearerr(stdin);
        dup2(fd, STDIN_FILENO);
    }
    ~StdinReplacement()
    {
        dup2(_saved, STDIN_FILENO);
        close(_saved);
        clearerr(stdin);
    }
    bool ok() const { return _saved >= 0; }

private:
    int _saved;
};

tcflag_t localFlags(int fd)
{
    termios attributes;
    EXPECT_EQ(0, tcgetattr(fd, &attributes));
    return attributes.c_lflag;
}

void setLocalFlags(int fd, tcflag_t on, tcflag_t off)
{
    termios attributes;
    ASSERT_EQ(0, tcgetattr(fd, &attributes));
    attributes.c_lflag |= on;
    attributes.c_lflag &= ~off;
    ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &attributes));
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/vesk-console-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    ~TempDir()
    {
        if (!path.empty()) {
            const std::string command = "rm -rf '" + path + "'";
            EXPECT_EQ(0, std::system(command.c_str()));
        }
    }
    std::string path;
};

}  // namespace

TEST(Console, StylesWrapTextInEscapes)
{
    PlainText colours(false);
    struct Case {
        std::string (*style)(std::string);
        const char* opening;
    };
    const Case cases[] = {
        {underline, "\033[4m"}, {bold, "\033[1m"}, {green, "\033[32m"}, {yellow, "\033[33m"}, {red, "\033[31m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(c.opening) + "text\033[0;39m", c.style("text"));
        EXPECT_EQ(std::string(c.opening) + "\033[0;39m", c.style(""));
    }
    EXPECT_EQ("\033[1m\033[31mx\033[0;39m\033[0;39m", bold(red("x")));
}

TEST(Console, PlainTextLeavesTextUnchanged)
{
    PlainText plain(true);
    EXPECT_EQ("x", bold(red("x")));
    EXPECT_EQ("", green(""));
    EXPECT_EQ("a b", underline("a b"));
    EXPECT_EQ("y", yellow("y"));
}

TEST(Console, TerminalSafeReplacesControlCharactersOnly)
{
    // Every C0 control character and DEL becomes "?", whatever the plain-text
    // setting; so do the C1 controls, encoded or as lone bytes.
    for (bool plain : {false, true}) {
        PlainText mode(plain);
        std::string controls;
        for (int c = 0; c < 0x20; ++c) {
            controls += static_cast<char>(c);
        }
        controls += '\x7f';
        EXPECT_EQ(std::string(33, '?'), terminalSafe(controls));

        std::string printable;
        for (int c = 0x20; c < 0x7f; ++c) {
            printable += static_cast<char>(c);
        }
        EXPECT_EQ(printable, terminalSafe(printable));

        EXPECT_EQ("?[31mred?[0m, caf\xC3\xA9?bell", terminalSafe("\033[31mred\033[0m, caf\xC3\xA9\abell"));
        EXPECT_EQ("", terminalSafe(""));
    }
}

TEST(Console, TerminalSafeTable)
{
    struct Case {
        std::string text, safe;
    };
    const std::vector<Case> cases = {
        // C1 controls in UTF-8: U+0080, U+009B (CSI), U+009F, one "?" each.
        {"a\xC2\x80" "b\xC2\x9B" "2J\xC2\x9F", "a?b?2J?"},
        // The neighbours stay: U+00A0, U+00FF, U+0100.
        {"\xC2\xA0\xC3\xBF\xC4\x80", "\xC2\xA0\xC3\xBF\xC4\x80"},
        // Three- and four-byte characters stay.
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        // Lone bytes 0x80 to 0x9F outside valid UTF-8 become "?"; other
        // invalid bytes are kept as they came.
        {"x\x9By\x80z\x9F", "x?y?z?"},
        {"\xA0\xFE\xFF\xC3", "\xA0\xFE\xFF\xC3"},
        // A truncated or overlong sequence is no character: its bytes are
        // judged one by one.
        {"\xC2", "\xC2"},
        {"\xE2\x82", "\xE2?"},
        {"\xC0\x9B", "\xC0?"},
        {"\xED\xA0\x80", "\xED\xA0?"},
        {"\xF4\x90\x80\x80", "\xF4???"},
        // A lead byte followed by a control keeps neither together.
        {"\xC2\x1B[2J", "\xC2?[2J"},
        {std::string("n\0ul", 4), "n?ul"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(c.safe, terminalSafe(c.text));
    }
    EXPECT_EQ("a?b\nc?\n\n", terminalSafeLines("a\x1B" "b\nc\xC2\x9B\n\n"));
    EXPECT_EQ("x", terminalSafeLines("x"));
}

TEST(Console, PrintLineWritesTextAndLineEnd)
{
    CoutCapture out;
    printLine("first");
    printLine("");
    printLine(std::string("with\0nul", 8));
    EXPECT_EQ(std::string("first\n\nwith\0nul\n", 16), out.text());
}

TEST(Console, RegularFilesAndTheirContent)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.path + "/file.json";
    const std::string content = std::string("{\"Size\": 10}\r\nline\0two\n", 24);
    {
        std::ofstream out(file.c_str(), std::ios::binary);
        out << content;
    }
    const std::string empty = dir.path + "/empty";
    { std::ofstream out(empty.c_str()); }
    const std::string link = dir.path + "/link";
    ASSERT_EQ(0, symlink(file.c_str(), link.c_str()));

    EXPECT_TRUE(isRegularFile(file));
    EXPECT_EQ(content, readFile(file));
    EXPECT_TRUE(isRegularFile(link));  // symbolic links are followed
    EXPECT_EQ(content, readFile(link));
    // A limit takes that many bytes from the start, also one in the middle
    // of a read.
    EXPECT_EQ(content.substr(0, 13), readFile(file, 13));
    EXPECT_EQ(content, readFile(file, content.size()));
    EXPECT_EQ(content, readFile(file, content.size() + 1));
    EXPECT_EQ("", readFile(file, 0));
    const std::string large = dir.path + "/large";
    std::string big(200000, 'x');
    big[70000] = 'y';
    {
        std::ofstream out(large.c_str(), std::ios::binary);
        out << big;
    }
    EXPECT_EQ(big, readFile(large));
    EXPECT_EQ(big.substr(0, 100001), readFile(large, 100001));
    EXPECT_TRUE(isRegularFile(empty));
    EXPECT_EQ("", readFile(empty));

    EXPECT_FALSE(isRegularFile(dir.path));
    EXPECT_EQ("", readFile(dir.path));
    EXPECT_FALSE(isRegularFile(dir.path + "/missing"));
    EXPECT_EQ("", readFile(dir.path + "/missing"));
    EXPECT_FALSE(isRegularFile("/dev/null"));
    EXPECT_EQ("", readFile("/dev/null"));
    EXPECT_FALSE(isRegularFile(""));
    EXPECT_EQ("", readFile(""));
}

TEST(Console, TerminalGuardRawModeOnAPseudoTerminal)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    // Two of the five flags off before, another local flag on: the guard
    // clears the five, then sets all five, and touches nothing else.
    setLocalFlags(slave, ISIG | ICANON | ECHO | ECHOE, ECHONL | IEXTEN);
    const tcflag_t before = localFlags(slave);
    ASSERT_EQ(tcflag_t(ISIG | ICANON | ECHO), before & kRawFlags);
    {
        StdinReplacement input(slave);
        ASSERT_TRUE(input.ok());
        {
            TerminalGuard guard;
            const tcflag_t raw = localFlags(STDIN_FILENO);
            EXPECT_EQ(0u, raw & kRawFlags) << std::hex << raw;
            EXPECT_EQ(before & ~kRawFlags, raw & ~kRawFlags);

            // Without line editing each typed byte can be read at once.
            char key = '?';
            EXPECT_EQ(0, guard.keyPressed());
            EXPECT_FALSE(guard.readKey(key));
            EXPECT_EQ('?', key);
            ASSERT_EQ(2, write(master, "pq", 2));
            for (int i = 0; i < 200 && guard.keyPressed() < 2; ++i) {
                usleep(5000);
            }
            EXPECT_EQ(2, guard.keyPressed());
            EXPECT_TRUE(guard.readKey(key));
            EXPECT_EQ('p', key);
            EXPECT_TRUE(guard.readKey(key));
            EXPECT_EQ('q', key);
            EXPECT_FALSE(guard.readKey(key));
            EXPECT_EQ('q', key);
        }
        const tcflag_t after = localFlags(STDIN_FILENO);
        EXPECT_EQ(kRawFlags, after & kRawFlags) << std::hex << after;
        EXPECT_EQ(before & ~kRawFlags, after & ~kRawFlags);
    }
    close(slave);
    close(master);
}

TEST(Console, TerminalGuardInAForkedChild)
{
    // The same in a child whose standard input is the pty slave, as when
    // the tool runs in a terminal. The child reports through its status.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    setLocalFlags(slave, ISIG | ICANON | ECHO, ECHONL | IEXTEN);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        dup2(slave, STDIN_FILENO);
        int status = 0;
        termios attributes;
        {
            TerminalGuard guard;
            if (tcgetattr(STDIN_FILENO, &attributes) != 0 || (attributes.c_lflag & kRawFlags) != 0) {
                status |= 1;
            }
        }
        if (tcgetattr(STDIN_FILENO, &attributes) != 0 || (attributes.c_lflag & kRawFlags) != kRawFlags) {
            status |= 2;
        }
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: flags not cleared in raw mode, 2: flags not set afterwards";
    EXPECT_EQ(kRawFlags, localFlags(slave) & kRawFlags);
    close(slave);
    close(master);
}

TEST(Console, StandardInputFromAPipe)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ASSERT_EQ(4, write(fds[1], "ab\nc", 4));
    close(fds[1]);
    {
        StdinReplacement input(fds[0]);
        CoutCapture out;
        testing::internal::CaptureStderr();
        {
            TerminalGuard guard;  // not a terminal: nothing changes, no error
            EXPECT_EQ(4, guard.keyPressed());
            std::string keys;
            char key = 0;
            while (guard.readKey(key)) {
                keys += key;
            }
            EXPECT_EQ("ab\nc", keys);
            EXPECT_EQ(0, guard.keyPressed());
            key = '?';
            EXPECT_FALSE(guard.readKey(key));
            EXPECT_EQ('?', key);
        }
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ("", out.text());
    }
    close(fds[0]);
}

TEST(Console, KeyPressedIsZeroWhenTheQueryFails)
{
    // A closed standard input: the query fails, so no key is waiting.
    const int closed = open("/dev/null", O_RDONLY);
    ASSERT_GE(closed, 0);
    StdinReplacement input(closed);
    close(closed);
    close(STDIN_FILENO);
    TerminalGuard guard;
    char key = 'k';
    EXPECT_EQ(0, guard.keyPressed());
    EXPECT_FALSE(guard.readKey(key));
    EXPECT_EQ('k', key);
}
