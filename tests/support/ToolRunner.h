// Runs a program as a subprocess with given arguments, environment and
// standard input, and captures its standard output, standard error and exit
// status.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk_test {

// One step of an interactive run: once standard output shows `after`
// (searched from the end of the previous step's match; the empty text is
// found at once), `action` runs on the runner's thread (for instance to push
// notifications), then `keys` are written to standard input.
struct ToolStep {
    std::string after;
    std::function<void()> action;
    std::string keys;
};

struct ToolRun {
    std::string program;                // path of the executable
    std::vector<std::string> args;      // arguments after entry 0
    std::optional<std::string> argv0;   // entry 0; the program path when unset
    // Changes to the environment inherited from the test process: a value
    // sets the variable, nullopt removes it.
    std::map<std::string, std::optional<std::string>> env;
    std::string input;                  // written to standard input, then closed
    // Taken in order after input; standard input is closed once the last
    // one has written its keys.
    std::vector<ToolStep> steps;
    // Standard input is a pseudo-terminal, the controlling terminal of the
    // program's own session, instead of a pipe; it stays open until the
    // program ends.
    bool terminal = false;
    // Standard output goes to this file (opened for writing, for instance
    // "/dev/full") instead of being captured.
    std::optional<std::string> stdoutPath;
    // Standard output is a pipe that nobody reads: its read end is closed
    // before the program starts.
    bool stdoutClosedPipe = false;
    // The program starts with SIGPIPE ignored (else with its default action).
    bool ignoreSigpipe = false;
    // The program is killed (with its process group) when it runs longer.
    std::chrono::milliseconds timeout = std::chrono::seconds(90);
};

struct ToolResult {
    std::string out;
    std::string err;
    bool exited = false;     // ended by exit (not by a signal)
    int status = -1;         // the exit status (0..255) when exited
    int signal = 0;          // the signal that ended it otherwise
    bool timedOut = false;   // killed because it ran longer than the timeout
    bool groupGone = false;  // nothing of its process group was left afterwards
    std::size_t stepsDone = 0;  // steps of the run that were taken
    // With a terminal: what the program's terminal echoed, and its local
    // mode flags (c_lflag) once the program had ended.
    std::string terminalOutput;
    unsigned long terminalFlags = 0;
    std::chrono::milliseconds elapsed{0};
    // The program's peak resident memory in KiB, as last seen while it ran
    // (read at each turn of the runner, at least every 100 ms).
    long peakMemoryKb = 0;
};

// Starts the program in a process group of its own and waits for it.
ToolResult runTool(const ToolRun& run);

}  // namespace vesk_test
