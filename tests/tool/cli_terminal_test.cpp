// The terminal the tool runs on: commands that read keys put it into raw
// mode, and it is given back however the program ends, by a signal
// included. The program runs on a pseudo-terminal here, as it would in an
// administrator's shell.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_support.h"

extern char** environ;

using namespace vesk_test;

namespace {

const tcflag_t kLineModeFlags = ISIG | ICANON | ECHO | ECHONL | IEXTEN;

// The tool running with a pseudo-terminal as its controlling terminal and
// as standard input, output and error. The test keeps its own descriptor of
// the terminal's slave side, so its settings can be read after the program
// has gone.
class PtyProgram {
public:
    ~PtyProgram()
    {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (master >= 0) {
            close(master);
        }
        if (slave >= 0) {
            close(slave);
        }
    }

    // Opens the terminal (line mode, as a login shell leaves it) and starts
    // the program on it. ignoreSigint starts it with SIGINT ignored, as a
    // shell starts a background job.
    bool start(const ToolRun& run, bool ignoreSigint = false)
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            return false;
        }
        termios attributes;
        tcgetattr(slave, &attributes);
        attributes.c_lflag |= kLineModeFlags;
        attributes.c_lflag &= ~ECHONL;  // a mix of flags on and off
        tcsetattr(slave, TCSANOW, &attributes);
        tcgetattr(slave, &before);

        std::vector<std::string> argTexts;
        argTexts.push_back(run.program);
        argTexts.insert(argTexts.end(), run.args.begin(), run.args.end());
        std::vector<std::string> envTexts;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (run.env.count(name) == 0) {
                envTexts.push_back(entry);
            }
        }
        for (const auto& change : run.env) {
            if (change.second) {
                envTexts.push_back(change.first + "=" + *change.second);
            }
        }
        std::vector<char*> argv;
        for (std::string& text : argTexts) {
            argv.push_back(&text[0]);
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& text : envTexts) {
            envp.push_back(&text[0]);
        }
        envp.push_back(nullptr);

        pid = fork();
        if (pid < 0) {
            return false;
        }
        if (pid == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            dup2(slave, STDERR_FILENO);
            close(master);
            close(slave);
            const rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT leaves no core file behind
            signal(SIGINT, ignoreSigint ? SIG_IGN : SIG_DFL);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        fcntl(master, F_SETFL, O_NONBLOCK);
        return true;
    }

    // Reads what the program wrote so far, so that it never blocks on a
    // full terminal.
    void drain()
    {
        char buffer[4096];
        while (true) {
            const ssize_t n = read(master, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Waits for the program's end; false when it is still running after the
    // limit (then it is killed).
    bool waitEnd(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            drain();
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                ended = true;
                drain();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits until the terminal's settings satisfy pred.
    template <typename Pred>
    bool waitTerminal(Pred pred, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            drain();
            termios now;
            if (tcgetattr(slave, &now) == 0 && pred(now)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    termios now() const
    {
        termios attributes;
        std::memset(&attributes, 0, sizeof(attributes));
        tcgetattr(slave, &attributes);
        return attributes;
    }

    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
    termios before;
    std::string output;
};

bool sameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof(a.c_cc)) == 0;
}

bool raw(const termios& attributes)
{
    return (attributes.c_lflag & kLineModeFlags) == 0;
}

}  // namespace

class CliTerminalTest : public CliTest {
protected:
    // Starts "--getloglevel" against a service that never answers it, and
    // waits until the program holds the terminal in raw mode.
    void startWaitingCommand(PtyProgram& program, bool ignoreSigint = false)
    {
        fake.script("Logger", "getModulesLogLevel", Answer::none());
        ASSERT_TRUE(program.start(toolRun({"--getloglevel"}), ignoreSigint)) << std::strerror(errno);
        ASSERT_TRUE(fake.waitFor(
            [](const std::vector<ReceivedMessage>& received) {
                for (const ReceivedMessage& m : received) {
                    if (m.isCall("Logger", "getModulesLogLevel")) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(20)))
            << program.output;
        // The guard is in place before the request is sent.
        ASSERT_TRUE(raw(program.now())) << program.output;
    }

    // startWaitingCommand for one row of a table: true when this start
    // failed nowhere, whatever the rows before it did.
    bool startWaitingRow(PtyProgram& program)
    {
        const ::testing::TestResult& reported = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int reportedBefore = reported.total_part_count();
        startWaitingCommand(program);
        for (int i = reportedBefore; i < reported.total_part_count(); ++i) {
            if (reported.GetTestPartResult(i).fatally_failed()) {
                return false;
            }
        }
        return true;
    }
};

VESK_BOTH_PROGRAMS(CliTerminalTest);

TEST_P(CliTerminalTest, SignalWhileRawGivesTheTerminalBackAndEndsByTheSignal)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        fake.clearReceived();
        PtyProgram program;
        if (!startWaitingRow(program)) {
            continue;
        }
        kill(program.pid, signalNumber);
        const bool ended = program.waitEnd(std::chrono::seconds(20));
        EXPECT_TRUE(ended) << program.output;
        if (!ended) {
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(program.status)) << program.output;
        if (!WIFSIGNALED(program.status)) {
            continue;
        }
        EXPECT_EQ(signalNumber, WTERMSIG(program.status));
        EXPECT_TRUE(sameSettings(program.before, program.now()))
            << "local flags before " << std::hex << program.before.c_lflag << ", after " << program.now().c_lflag;
    }
}

TEST_P(CliTerminalTest, CtrlCTypedInRawModeIsAKeyNotASignal)
{
    PtyProgram program;
    startWaitingCommand(program);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(1, write(program.master, "\x03", 1));
    // Once the byte waits to be read, the terminal has taken it as input;
    // with signal keys on it would have sent SIGINT instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int waiting = 0;
    while (waiting == 0 && std::chrono::steady_clock::now() < deadline) {
        ioctl(program.slave, FIONREAD, &waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(1, waiting);
    kill(program.pid, SIGTERM);
    ASSERT_TRUE(program.waitEnd(std::chrono::seconds(20))) << program.output;
    ASSERT_TRUE(WIFSIGNALED(program.status));
    EXPECT_EQ(SIGTERM, WTERMSIG(program.status));
    EXPECT_TRUE(sameSettings(program.before, program.now()));
}

TEST_P(CliTerminalTest, IgnoredSigintStaysIgnored)
{
    // Started as a background job: SIGINT is ignored, also while the
    // terminal is raw. Signals are taken lowest number first, so a SIGINT
    // that was not ignored would end the program before the SIGTERM.
    PtyProgram program;
    startWaitingCommand(program, true);
    if (HasFatalFailure()) {
        return;
    }
    kill(program.pid, SIGINT);
    kill(program.pid, SIGTERM);
    ASSERT_TRUE(program.waitEnd(std::chrono::seconds(20))) << program.output;
    ASSERT_TRUE(WIFSIGNALED(program.status));
    EXPECT_EQ(SIGTERM, WTERMSIG(program.status));
    EXPECT_TRUE(sameSettings(program.before, program.now()));
}

TEST_P(CliTerminalTest, CommandThatEndsNormallyLeavesLineModeOn)
{
    PtyProgram program;
    ASSERT_TRUE(program.start(toolRun({"--getloglevel", "--text"})));
    ASSERT_TRUE(program.waitEnd(std::chrono::seconds(60))) << program.output;
    ASSERT_TRUE(WIFEXITED(program.status)) << program.output;
    EXPECT_EQ(0, WEXITSTATUS(program.status));
    // The guard switches every line-mode flag on, ECHONL included.
    EXPECT_EQ(kLineModeFlags, program.now().c_lflag & kLineModeFlags);
    EXPECT_NE(std::string::npos, program.output.find("ORK_API")) << program.output;
}
