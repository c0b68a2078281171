// Each program's manual page held to the program: every text the page
// quotes as the program's output is printed by the program in the situation
// the page names; every example under EXAMPLES, taken from the page, runs
// against the fake service and shows what the page shows; the value lists
// of the page are those of the usage text.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "doc_support.h"

using namespace vesk_test;
using namespace Velmo::ServiceAPI;

namespace {

const std::string kHint = "(built-in commands 'p' PAUSE/RESUME, 'c' CANCEL,  'd' DETACH)";

// The text without its ANSI escape sequences.
std::string withoutEscapes(const std::string& text)
{
    // The pattern covers ESC, '[', any run of digits and semicolons, and one letter, so sequences
    // such as "\x1b[0;39m" and "\x1b[2J" go. An ESC that is not followed by '[' stays in the text.
    // The product-name rows rely on that, because they expect an escape byte to come out of the
    // program already printed as "?".
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

// What a terminal shows of an output: escape sequences left out, a carriage
// return going back to the start of its line (later characters overwrite
// earlier ones), tabs to the next multiple of eight, blanks at line ends
// and empty lines at the end dropped.
std::vector<std::string> terminalLines(const std::string& output)
{
    std::vector<std::string> shown;
    // Escapes are removed before the columns are counted, so colour codes take up no width. Each
    // raw line is rebuilt from column 0 with an empty buffer.
    for (const std::string& raw : lines(withoutEscapes(output))) {
        std::string line;
        std::size_t column = 0;
        for (char c : raw) {
            // A carriage return moves the column back but keeps the characters already written.
            // Later characters overwrite them in place, so "abc\rX" is shown as "Xbc".
            if (c == '\r') {
                column = 0;
                continue;
            }
            std::string put(1, c);
            if (c == '\t') {
                // A tab becomes as many blanks as reach the next multiple of eight. For "
                // Malware URL: " the column is 17, 17 % 8 is 1, and the tab adds 7 blanks, so the
                // next character lands at column 24.
                put.assign(8 - column % 8, ' ');
            }
            for (char p : put) {
                // Inside the part already written, a character replaces the one at the column.
                // Past the end of the line, it extends the line.
                if (column < line.size()) {
                    line[column] = p;
                } else {
                    line += p;
                }
                ++column;
            }
        }
        // find_last_not_of gives npos for a line made only of blanks, and npos + 1 wraps to 0, so
        // erase then clears the whole line. That turns such a line into an empty one, which the
        // next loop can drop.
        line.erase(line.find_last_not_of(' ') + 1);
        shown.push_back(line);
    }
    // Empty lines at the end are dropped, so a transcript need not show how many blank lines the
    // program prints last. The examples test trims the page's expected lines the same way.
    while (!shown.empty() && shown.back().empty()) {
        shown.pop_back();
    }
    return shown;
}

// Whether the lines match the expected ones, where an expected line "..."
// stands for any number of lines.
bool linesMatch(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    // reach[j]: the expected lines so far can end just before actual line j.
    std::vector<bool> reach(actual.size() + 1, false);
    // Before any expected line is used, only the position before the first actual line is
    // reachable. With no expected lines at all, the result is true only for empty output.
    reach[0] = true;
    // Each pass of this loop consumes one expected line. For expected {"a", "...", "c"} against
    // actual {"a", "b", "c"}, reach goes from {T,F,F,F} to {F,T,F,F}, then {F,T,T,T}, then
    // {F,F,F,T}, and the match succeeds.
    for (const std::string& want : expected) {
        std::vector<bool> next(actual.size() + 1, false);
        for (std::size_t j = 0; j <= actual.size(); ++j) {
            if (want == "...") {
                // "..." can match zero lines, taking the position as it is in reach[j]. It can
                // also take one more line after a position it already reached, in next[j - 1].
                // Scanning j upwards therefore lets it swallow any number of lines.
                next[j] = reach[j] || (j > 0 && next[j - 1]);
            } else if (j > 0) {
                // An ordinary expected line must equal exactly one actual line, the one just
                // before position j.
                next[j] = reach[j - 1] && actual[j - 1] == want;
            }
        }
        reach = next;
    }
    // The match holds only when the expected lines end exactly after the last actual line. No
    // trailing actual line may be left over.
    return reach[actual.size()];
}

// A quoted text as a regular expression: its italic parts (<part>) stand
// for any text.
std::regex patternOf(const std::string& quoted)
{
    // The pattern is built character by character. Text inside angle brackets becomes a capture,
    // and everything else is matched literally.
    std::string pattern;
    bool inPart = false;
    for (char c : quoted) {
        // A part opens at the first '<' outside a part and becomes "(.+)", so it must stand for at
        // least one character. A '<' inside a part is ignored, so parts do not nest. For
        // "<WARNING: some URL protection is not activated (Malware: <state>, url filtering:
        // <state>)", the first part runs up to the first '>'. The pattern is therefore "(.+), url
        // filtering: (.+)\)".
        if (c == '<' && !inPart) {
            inPart = true;
            pattern += "(.+)";
        } else if (c == '>' && inPart) {
            inPart = false;
        } else if (!inPart) {
            // Regex metacharacters are escaped, so "(<percent>%)" becomes "\((.+)%\)". The
            // program's literal parentheses, dots and question marks are then matched as they are.
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
                pattern += '\\';
            }
            pattern += c;
        }
    }
    // check applies the pattern with std::regex_match, so the filled-in text must match it as a
    // whole. For example, "Scan 003: 000500 of 001000 (50%) RUNNING" matches "Scan (.+): (.+) of
    // (.+) \((.+)%\) (.+)".
    return std::regex(pattern);
}

// Which program's page quotes a text.
enum class Page { Both, Current, First };

// One quoted text of a page and a situation in which the program prints it.
struct Quoted {
    // In rows(), this must be exactly a text that the formatted page quotes. In statements(), it
    // is a free summary and is never matched against a pattern. Several rows may share one text,
    // each for another situation.
    std::string text;       // as the page quotes it
    // rowsOfPage keeps a Both row for either program. It keeps a First row only for the first
    // generation and a Current row only for the other.
    Page page;
    std::string situation;  // what the row shows
    // The callback is called only after the fixture has been reset, so the changes it makes to the
    // fake, the canned data or the proxy happen at run time. Rows may join several runs into one
    // result.
    std::function<ToolResult()> run;
    // Found in what the program printed (escape sequences left out,
    // standard output then standard error); the first is the quoted text
    // with its parts filled in.
    std::vector<std::string> shown;
    // The exit status must equal this exactly. Failing runs in these rows end with 255.
    int status = 0;
    // None of these texts may appear anywhere in the printed output or on standard error. Rows use
    // this, for example, to prove that no "sent: Quarantine" request went out.
    std::vector<std::string> absent = {};
    // Waiting rows are left out of the quick tests. They run side by side in
    // QuotedTextsThatWaitOutATimeLimit, each with a timeout above the limit it waits for.
    bool waits = false;  // waits out one of the tool's time limits
};

// Two runs read as one row's: next's output after that of into, and the
// first status that is not 0.
void joinRuns(ToolResult& into, const ToolResult& next)
{
    // The outputs are appended, so texts searched for in one row may come from any of the joined
    // runs.
    into.out += next.out;
    into.err += next.err;
    // The first non-zero status is kept, so a failure cannot be hidden by a later success. 255
    // followed by 0 gives 255, and 0 followed by 255 gives 255 as well.
    into.status = into.status != 0 ? into.status : next.status;
}

// What a row found out over several runs, as a run that ended with 0 and
// wrote notes on standard error.
ToolResult noted(const std::string& notes)
{
    ToolResult result;
    // exited is set and the status is 0, so check's expectations about a run's ending pass. The
    // row's shown texts are then searched in the notes alone.
    result.exited = true;
    result.status = 0;
    result.err = notes;
    return result;
}

// A transcript under EXAMPLES: command lines and what follows each.
struct ExampleCommand {
    // Holds the text after "$ ". "> " lines that follow it before any output are appended after a
    // line feed, so bash gets a command that spans several lines.
    std::string line;
    // Holds the lines after the command up to the next "$ ", each with its trailing blanks
    // removed. An empty entry stands for a blank line of the transcript.
    std::vector<std::string> output;
};
using Example = std::vector<ExampleCommand>;

// The examples of a roff page: its .EX blocks under EXAMPLES.
std::vector<Example> examplesOf(const std::string& page)
{
    // Each .EX opens a new Example, so one block gives one transcript. Lines outside blocks, and
    // those under other headings, are skipped.
    std::vector<Example> examples;
    bool inside = false;
    for (std::string line : section(page, "EXAMPLES")) {
        if (line == ".EX") {
            inside = true;
            examples.emplace_back();
            continue;
        }
        if (line == ".EE") {
            inside = false;
            continue;
        }
        if (!inside) {
            continue;
        }
        // Inside a block only \-, \e and \& are written.
        line = std::regex_replace(line, std::regex(R"(\\&)"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        line = std::regex_replace(line, std::regex(R"(\\e)"), "\x01");
        EXPECT_EQ(std::string::npos, line.find('\\')) << "another escape in an example: " << line;
        std::replace(line.begin(), line.end(), '\x01', '\\');
        Example& example = examples.back();
        // Only "$ " at the very start of a line begins a command, and its prompt is stripped.
        if (line.rfind("$ ", 0) == 0) {
            example.push_back({line.substr(2), {}});
        } else if (line.rfind("> ", 0) == 0 && !example.empty() && example.back().output.empty()) {
            example.back().line += "\n" + line.substr(2);
        } else if (example.empty()) {
            // A block whose first line is not a command has no command to attach its lines to, so
            // it is reported and the line is dropped.
            ADD_FAILURE() << "an example that does not begin with a command: " << line;
        } else {
            // For a line made only of blanks, find_last_not_of gives npos, and npos + 1 is 0, so
            // the line becomes empty.
            example.back().output.push_back(line.erase(line.find_last_not_of(' ') + 1));
        }
    }
    return examples;
}

// Parameterised fixture over the two programs. The tests below read the program under test through
// program() and gen1(). It adds to ReaderTest a snapshot of the canned data, plus helpers that
// build runs with changed PATH, environment, namespaces or proxy answers.
class ManualPageTest : public ReaderTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, so the agent's data exists before it is copied.
        ReaderTest::SetUp();
        // initial is the data that every reset() writes back. Changes made by one row through
        // change() therefore never reach the next row.
        initial = agent.data();
    }

    // The situation every row starts from: the machine and the data of
    // SetUp, no script, nothing received.
    void reset()
    {
        // The examples test stops the fake, and so does the row that takes the service away while
        // a scan is followed. A later reset has to start it again.
        if (!fake.running()) {
            startFake();
        }
        fake.clearScripts();
        change([this](CannedData& d) { d = initial; });
        fakeProcesses(commands, kHealthy);
        fakeFirewall(commands, true);
        fakeKernelModules(commands, true);
        setProxy(blockingProxy);
        fake.clearReceived();
    }

    // A run of the program with args, through the local proxy, as run(args)
    // runs it.
    ToolRun toolRunVia(const std::vector<std::string>& args) const { return proxiedRun(args, proxy.address()); }

    // Attaches to scan 3, runs during once the keys' hint is out, then
    // detaches once `until` is shown.
    ToolResult attachAndDetach(const std::function<void()>& during = nullptr, const std::string& until = kHint,
                               const std::vector<std::string>& more = {})
    {
        // Extra arguments such as --text go after "--attach", so the scan id and --attach stay
        // first.
        std::vector<std::string> args = {"--scan", "3", "--attach"};
        args.insert(args.end(), more.begin(), more.end());
        ToolRun r = toolRunVia(args);
        // When until is the hint itself, one step does everything: at the hint it calls during and
        // types "d". Otherwise the hint step calls during and types nothing, and a second step
        // waits for until before typing "d". That way the progress pushed by during is on screen
        // before detaching.
        if (until == kHint) {
            r.steps = {{kHint, during, "d"}};
        } else {
            r.steps = {{kHint, during, ""}, {until, nullptr, "d"}};
        }
        return runTool(r);
    }

    // A run of args whose PATH holds only the stand-ins of those of uname,
    // ps, iptables and lsmod that are named (each as SetUp's machine has it)
    // and the real awk and grep.
    ToolResult runWithOnly(const std::set<std::string>& present, const std::vector<std::string>& args)
    {
        FakeCommands only;
        if (present.count("uname") != 0) {
            // uname prints only "Linux", as the machine of SetUp does.
            only.addPrinting("uname", "Linux\n");
        }
        if (present.count("ps") != 0) {
            fakeProcesses(only, kHealthy);
        }
        if (present.count("iptables") != 0) {
            fakeFirewall(only, true);
        }
        if (present.count("lsmod") != 0) {
            fakeKernelModules(only, true);
        }
        // awk and grep stay real, through symbolic links in the same directory, because the
        // program's checks pipe through them. A failed link fails the expectation.
        for (const char* tool : {"awk", "grep"}) {
            const std::string target = "/usr/bin/" + std::string(tool);
            EXPECT_EQ(0, symlink(target.c_str(), (only.dir() + "/" + tool).c_str()));
        }
        ToolRun r = toolRunVia(args);
        // PATH is this one directory alone, so a command left out of present is missing. The shell
        // then reports "<name>: not found", which rows such as "lsmod: not found" look for.
        r.env["PATH"] = only.dir();
        return runTool(r);
    }

    // The run, with the requests that the service received from it added to
    // its standard error, one "sent: <service>.<operation>" line each.
    ToolResult sending(const std::function<ToolResult()>& run)
    {
        // Requests received before the run are cleared first, so the lines added afterwards are
        // this run's alone. A row that calls sending twice sees only the second run's requests.
        fake.clearReceived();
        ToolResult result = run();
        for (const std::string& call : serviceCalls()) {
            // The "sent: " prefix lets an absent entry like "sent: Quarantine" match any operation
            // of that service.
            result.err += "\nsent: " + call;
        }
        return result;
    }

    // "--quarantine --getItem --qid" with a file that holds text, and the
    // requests it sent.
    ToolResult lookUpWithFile(const std::string& text)
    {
        TempDir dir;
        const std::string file = dir.write("item.json", text);
        // --text is passed so the output has no colour codes. The request list is added by
        // sending.
        return sending([&] { return run({"--quarantine", "--getItem", "--qid", file, "--text"}); });
    }

    // "--quarantine --getItem --qid" with a file that holds text, and what
    // the request held: one "asked: size S, crc32 C, hash H" line each, with
    // "none" for what it did not hold, or "asked: no discard information".
    ToolResult askedDiscardInfo(const std::string& text)
    {
        // The lookup runs first. The loop then reads every getItemInfo request the fake received
        // during it.
        ToolResult result = lookUpWithFile(text);
        for (const auto& asked : requests<MsgArgsQuarantineItem>("Quarantine", "getItemInfo")) {
            // A request that carries no discard information at all gets a line of its own, so it
            // cannot be confused with one that holds every value as "none".
            if (!asked.has_discardinfo()) {
                result.err += "\nasked: no discard information";
                continue;
            }
            const QuarantineItemDiscardInfo& info = asked.discardinfo();
            // A value counts only where its flag bit is set. Otherwise the line says "none" even
            // when the field holds a number. {"Crc32": true} therefore gives "asked: size none,
            // crc32 1, hash none".
            const auto shown = [&info](uint32_t flag, const std::string& value) {
                return (info.flags() & flag) != 0 ? value : std::string("none");
            };
            result.err += "\nasked: size " + shown(DISCARD_INFO_SIZE, std::to_string(info.size())) + ", crc32 " +
                          shown(DISCARD_INFO_CRC32, std::to_string(info.crc32())) + ", hash " +
                          shown(DISCARD_INFO_HASH, info.hash());
        }
        return result;
    }

    // The program in a network of its own, where what the shell text
    // listener starts in the background listens on the service's port.
    ToolResult againstListener(const std::string& listener, const std::vector<std::string>& args)
    {
        ToolRun r = toolRunVia(args);
        // The program's path is kept, because the shell text starts it as "$0".
        const std::string tool = r.program;
        r.program = "/usr/bin/unshare";
        // unshare -n puts the shell in a new network namespace. "ip link set lo up" brings up the
        // loopback interface there, and exit 99 marks a setup failure rather than a result of the
        // tool. The listener starts in the background with its output discarded. After the tool
        // ends, the listener is killed and reaped, and the shell exits with the tool's status.
        // tool becomes $0, and the original arguments follow as "$@".
        r.args.insert(r.args.begin(), {"-n", "sh", "-c",
                                       "ip link set lo up || exit 99\n" + listener +
                                           " >/dev/null 2>&1 & listener=$!\n"
                                           "\"$0\" \"$@\"; status=$?\n"
                                           "kill $listener; wait $listener; exit $status",
                                       tool});
        // The listener text reaches the fake agent's binary through this variable. No path has to
        // be quoted into the shell text.
        r.env["FAKE_AGENT"] = std::string(VESK_FAKE_AGENT_PATH);
        return runTool(r);
    }

    // The program run by a bash script, in which it is "$0"; on a terminal,
    // the script's session has a pseudo-terminal of its own as standard
    // input and controlling terminal.
    ToolResult inShell(const std::string& script, int timeoutSeconds = 60, bool terminal = false)
    {
        // toolRunVia({}) is used only for the program's path and the proxied environment. The
        // arguments are replaced by bash's.
        ToolRun r = toolRunVia({});
        const std::string tool = r.program;
        r.program = "/bin/bash";
        // bash -c takes the word after the script as $0, so scripts start the program as "$0".
        r.args = {"-c", script, tool};
        r.terminal = terminal;
        r.timeout = std::chrono::seconds(timeoutSeconds);
        return runTool(r);
    }

    // "--update --path" on a directory that holds the files named, and what
    // the service was sent: one "sent: <id> <hash> <date> <path>" line each,
    // the date in seconds since 1970, the directory as DIR.
    ToolResult registeredFiles(const std::vector<std::string>& names)
    {
        TempDir dir;
        for (const std::string& name : names) {
            // The files are empty, because only their names carry the fields sent to the service.
            dir.write(name, "");
        }
        // The trailing "/" is part of the typed path. The expected "DIR/<name>" paths show that it
        // is not doubled.
        ToolResult result = run({"--update", "--path", dir.path() + "/", "--text"});
        for (const auto& asked : requests<MsgArgsSignatureFilesInfo>("Update", "updateSigFiles")) {
            for (const auto& info : asked.infos()) {
                // The dates sent are in ten-millionths of a second, counted from the value
                // utcTimeValue(0) gives. Subtracting that value and dividing by 10000000 gives
                // Unix seconds: 2024-03-01T08:30:00 comes out as 1709281800.
                const int64_t seconds = (info.filedate() - static_cast<int64_t>(utcTimeValue(0))) / 10000000;
                result.err += "\nsent: " + std::to_string(info.fileid()) + " " + info.filehash() + " " +
                              std::to_string(seconds) + " " + info.filepath();
            }
        }
        // The temporary directory's path is replaced by DIR in both streams, so the expected lines
        // do not depend on where the directory was made.
        result.err = std::regex_replace(result.err, std::regex(dir.path()), "DIR");
        result.out = std::regex_replace(result.out, std::regex(dir.path()), "DIR");
        return result;
    }

    // The program against a service that does not use CURVE.
    ToolResult againstPlainService(const std::vector<std::string>& args)
    {
        // The fake agent started with --plain accepts connections without CURVE, so the tool's key
        // exchange with it fails.
        return againstListener("\"$FAKE_AGENT\" --plain", args);
    }

    // The program against another program on the service's port, which takes
    // each connection and says nothing.
    ToolResult againstSilentListener(const std::vector<std::string>& args)
    {
        // Every accepted socket is kept in held and never closed or answered, so the tool waits
        // until its own time limit. The row is marked waits for that reason.
        return againstListener("/usr/bin/python3 -c 'import socket\n"
                               "s = socket.create_server((\"127.0.0.1\", 4575))\n"
                               "held = []\n"
                               "while True: held.append(s.accept()[0])'",
                               args);
    }

    // The program against another program on the service's port, which ends
    // every connection at once.
    ToolResult againstClosingListener(const std::vector<std::string>& args)
    {
        // Each connection is accepted and closed at once. The tool sees its peer go away during
        // the key exchange, not silence.
        return againstListener("/usr/bin/python3 -c 'import socket\n"
                               "s = socket.create_server((\"127.0.0.1\", 4575))\n"
                               "while True: s.accept()[0].close()'",
                               args);
    }

    // A signature directory holding the file name, and the run of
    // "--update --path" on it.
    ToolResult registerSignatureFile(const std::string& name)
    {
        TempDir dir;
        // The content does not matter. The row tests how the file name is read, for example a date
        // field of 20240230.
        dir.write(name, "signatures");
        return run({"--update", "--path", dir.path(), "--text"});
    }

    // "--info" with the product's name set to name.
    ToolResult infoNamed(const std::string& name)
    {
        // The change is made at run time, after the row's reset, so it lasts only for this row.
        change([&](CannedData& d) { d.strings["product.name"] = name; });
        return run({"--info", "--text"});
    }

    // A run of the first generation's "--quarantine --restoreItem" for an
    // item whose original path is path.
    ToolResult restore(const std::string& path)
    {
        // The second canned item gets the path, and the restore names that same path, so it is the
        // item the first generation's restore looks up.
        change([&](CannedData& d) { d.quarantine.mutable_items(1)->set_originalpath(path); });
        return run({"--quarantine", "--restoreItem", path, "--text"});
    }

    // The program run in a mount namespace of its own, where
    // /usr/local/orvane/lostandfound/ holds a file of the name (nothing for
    // an empty name), restoring
    // the item whose original path is that name in folder: a restored file
    // there is what the agent left after a restore whose original folder was
    // gone.
    ToolResult restoreIntoLostAndFound(const std::string& name, const std::string& folder = "/nonexistent-folder/")
    {
        // With the default folder the path does not exist, so the agent's restore would have left
        // the file in lostandfound. This helper places it there.
        const std::string path = folder + name;
        change([&](CannedData& d) { d.quarantine.mutable_items(1)->set_originalpath(path); });
        // The run is built with its own arguments, then wrapped so that the mount namespace is set
        // up first.
        ToolRun r = toolRunVia({"--quarantine", "--restoreItem", path, "--text"});
        const std::string tool = r.program;
        r.program = "/usr/bin/unshare";
        // unshare -m gives the shell a private mount namespace. The tmpfs over /usr/local hides
        // the real tree there, so the lostandfound directory made is new and nothing is written
        // outside. ": >file" creates the empty file, and exec makes the tool's status the run's.
        r.args.insert(r.args.begin(),
                      {"-m", "sh", "-c",
                       "mount -t tmpfs tmpfs /usr/local && mkdir -p /usr/local/orvane/lostandfound && " +
                           (name.empty() ? std::string() : ": >/usr/local/orvane/lostandfound/" + name + " && ") +
                           "exec \"$0\" \"$@\"",
                       tool});
        return runTool(r);
    }

    // How the rows run the program: as run(args) runs it, after scripting
    // the service's answer to an operation, with changes to the environment
    // (and a time limit), after a change to the canned data.
    std::function<ToolResult()> argsRun(std::vector<std::string> args)
    {
        // The arguments are copied into the callback. rows() builds every callback up front, but
        // none runs before checkRows has reset the fixture.
        return [this, args] { return run(args); };
    }
    std::function<ToolResult()> failing(const std::string& service, const std::string& operation, const Answer& answer,
                                        std::vector<std::string> args)
    {
        // The answer is scripted inside the callback, after reset has cleared the scripts. It is
        // then in force for this run only.
        return [=] {
            fake.script(service, operation, answer);
            return run(args);
        };
    }
    std::function<ToolResult()> withEnv(std::map<std::string, std::optional<std::string>> env,
                                        std::vector<std::string> args, int timeoutSeconds = 60)
    {
        // Each entry overrides the run's variable of that name, on top of what toolRunVia set up.
        // The timeout is set per run, so rows that wait can raise it.
        return [=] {
            ToolRun r = toolRunVia(args);
            for (const auto& entry : env) {
                r.env[entry.first] = entry.second;
            }
            r.timeout = std::chrono::seconds(timeoutSeconds);
            return runTool(r);
        };
    }
    std::function<ToolResult()> changed(std::function<void(CannedData&)> apply, std::vector<std::string> args)
    {
        // The change is applied when the row runs. The edit therefore starts from the data that
        // reset restored.
        return [=] {
            change(apply);
            return run(args);
        };
    }

    // A page that links to address, as a block page links to the page
    // that names the classification.
    static std::string linkTo(const std::string& address) { return "<a href=\"" + address + "\">blocked</a>\n"; }
    // The proxy answers every page with a link to address.
    void proxyLinksTo(const std::string& address)
    {
        // Every request, whatever its target, gets the same 200 page holding the link.
        setProxy([page = linkTo(address)](const HttpRequest&) { return LocalHttpServer::ok(page); });
    }

    // A run of args while the proxy answers every page with a block page
    // whose text holds a % that two hexadecimal digits do not follow.
    std::function<ToolResult()> withBarePercent(std::vector<std::string> args)
    {
        return [this, args] {
            // "100%" is followed by " (", so the % has no two hexadecimal digits after it when the
            // tool decodes the classification text of the block page's address.
            proxyLinksTo(blockPage("cat=risk score 100% (see policy)&url=" + kMalwareAddress));
            return run(args);
        };
    }

    // The rows of both pages.
    std::vector<Quoted> rows();
    // Rows of the statements that quote no text, each named by its gist.
    std::vector<Quoted> statements();

    CannedData initial;
};
VESK_BOTH_PROGRAMS(ManualPageTest);

std::vector<Quoted> ManualPageTest::rows()
{
    // The expected banner and VERSION lines are built from the version of the program under test.
    const std::string version = program().version;
    const std::string name = commandName(program());
    // The program in a network of its own, where nothing listens.
    const auto withoutService = [this](std::vector<std::string> args) {
        return [=] {
            ToolRun r = toolRunVia(args);
            // "-n" and the original program go in front of the original arguments, so unshare runs
            // the program with them.
            r.args.insert(r.args.begin(), {"-n", r.program});
            r.program = "/usr/bin/unshare";
            return runTool(r);
        };
    };
    // The two generations spell the same failure differently, "URL" against "Url". Rows that are
    // shared between pages use this value for the quoted text.
    const std::string bad = gen1() ? "ERROR (URL not filtered)" : "ERROR (Url not filtered)";
    // This is the label as the program prints it: the colon, a tab and four blanks, followed by
    // the state.
    const std::string notActivated = "<URL Malware and Phishing protection not activated>: \t    ";

    // Each row gives the quoted text, its page, a description of the situation, the run, and the
    // texts to find, whose first entry is the quoted text filled in. After those come the expected
    // status, the texts that must be absent and, where a time limit is waited out, true.
    return {
        // Description and dispatch.
        {"VESK-Tool (<system> - v<version>)", Page::Both, "any command", argsRun({"--version", "--text"}),
         {"VESK-Tool (Linux - v" + version + ")"}},
        {"?", Page::Both, "a product name with an escape sequence", [this] { return infoNamed("Evil\x1b[2JName"); },
         {"?", "Product name:               Evil?[2JName"}},
        {"\\u001b", Page::Current, "a quarantined file's path with an escape sequence",
         changed([](CannedData& d) { d.quarantine.mutable_items(0)->set_originalpath("/tmp/\x1b[2Jx"); },
                 {"--quarantine", "--showall", "--text"}),
         {"\\u001b", "\"OriginalPath\": \"/tmp/\\u001b[2Jx\""}},
        {"Unrecognized parameters", Page::Both, "--text alone", argsRun({"--text"}), {"Unrecognized parameters"}},
        {"Unrecognized parameters", Page::Both, "--scan alone", argsRun({"--scan", "3"}), {"Unrecognized parameters"}},
        {"Unrecognized parameters", Page::Both, "--report alone", argsRun({"--report"}), {"Unrecognized parameters"}},
        {"Unrecognized parameters", Page::Both, "--update alone", argsRun({"--update"}), {"Unrecognized parameters"}},
        {"Unrecognized parameters", Page::Current, "--scheduler alone", argsRun({"--scheduler"}),
         {"Unrecognized parameters"}},
        {"Unrecognized parameters", Page::Both, "--updateNow on a managed product",
         changed([](CannedData& d) { d.bools["product.managed"] = true; }, {"--updateNow"}),
         {"Unrecognized parameters"}, 0, {"Performing an on-demand update"}},

        // --info
        {"(MANAGED)", Page::Current, "a managed product",
         changed([](CannedData& d) { d.bools["product.managed"] = true; }, {"--info"}),
         {"(MANAGED)", "Product name:               Velmo Endpoint Security for Linux (MANAGED)"}},
        {"Status 'ENABLED'", Page::Current, "an enabled module", argsRun({"--info"}),
         {"Status 'ENABLED'", "             AV: Status 'ENABLED'"}},
        {"Status 'DISABLED'", Page::Current, "a disabled module",
         changed([](CannedData& d) { d.bools["module.qz.enable"] = false; }, {"--info"}),
         {"Status 'DISABLED'", "             QZ: Status 'DISABLED'"}},
        {"Status 'UNAVAILABLE'", Page::Current, "a module the product lacks",
         changed([](CannedData& d) { d.bools["module.vpn.available"] = false; }, {"--info"}),
         {"Status 'UNAVAILABLE'", "            VPN: Status 'UNAVAILABLE'"}},
        {"(working in DEVELOPMENT MODE !!!)", Page::First, "the agent in development mode",
         changed([](CannedData& d) { d.bools["debug.dev.mode.enabled"] = true; }, {"--info"}),
         {"(working in DEVELOPMENT MODE !!!)"}},
        {"Product features", Page::First, "--info", argsRun({"--info"}),
         {"Product features", "on-deman-scan:              ON"}, 0, {"MUID", "(MANAGED)", "Modules status"}},
        {"(not available)", Page::First, "a feature the product lacks",
         changed([](CannedData& d) { d.bools["protection.url.filtering.available"] = false; }, {"--info"}),
         {"(not available)", "url-filtering-protection:   (not available)"}},

        // --status
        {"running (<ids>)", Page::Both, "the service's process runs", argsRun({"--status"}),
         {"running (845)", "ORK-SERVICE daemon:         running (845)"}},
        {"File interception status:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"File interception status:", "File interception status:   OK"}},
        {"ORK-SERVICE daemon:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"ORK-SERVICE daemon:", "ORK-SERVICE daemon:         running (845)"}},
        {"URL interception status:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"URL interception status:", "\nURL interception status:    \n    Firewall rules:"}},
        {"Firewall rules:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"Firewall rules:", "    Firewall rules:         OK"}},
        {"Malware URL:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"Malware URL:", "    Malware URL: \t    OK"}},
        {"Phishing URL:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"Phishing URL:", "    Phishing URL: \t    OK"}},
        {"Trevix daemon:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"Trevix daemon:", "Trevix daemon:              running (1290)"}},
        {"QRX daemon:", Page::Current, "the report", argsRun({"--status", "--text"}),
         {"QRX daemon:", "QRX daemon:                 running (1301)"}},
        {"Squid daemon:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"Squid daemon:", "Squid daemon:               running (812)"}},
        {"ork_acl_helper:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"ork_acl_helper:", "ork_acl_helper:             running (1302)"}},
        {"ORK-GUI:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"ORK-GUI:", "ORK-GUI:                    running (1400)"}},
        {"Connection status:", Page::Both, "the report", argsRun({"--status", "--text"}),
         {"Connection status:", "Connection status:          ONLINE"}},
        {"There are zombie processes:", Page::Both, "a zombie squid",
         [this] {
             // A third process, 901, named squid and in state Z, joins the usual squid and
             // ork_service. The report lists it as "[squid] <defunct>".
             fakeProcesses(commands, {{"812", "squid"}, {"845", "ork_service"}, {"901", "squid", "Z"}});
             // --status alone, without --text, shows that the zombie section is part of the
             // default report.
             return run({"--status"});
         },
         {"There are zombie processes:", "[squid] <defunct>"}},
        {"All trusted processes are excluded", Page::Both, "every product process trusted",
         argsRun({"--status", "--get-trusted-pids"}),
         {"All trusted processes are excluded", "Trusted PIDs:               812 845 1290 1302"}, 0,
         {"Connection status", "Protection Status"}},
        {"lsmod: not found", Page::Both, "no lsmod on PATH",
         [this] { return runWithOnly({"uname", "ps", "iptables"}, {"--status", "--text"}); },
         {"lsmod: not found", "File interception status:   ERROR"}},
        {"All trusted processes are excluded", Page::Both, "no ps on PATH",
         [this] { return runWithOnly({"uname", "iptables", "lsmod"}, {"--status", "--text"}); },
         {"All trusted processes are excluded", "ps: not found", "ORK-SERVICE daemon:         ERROR",
          "Trevix daemon:              ERROR"}},
        {"All trusted processes are excluded", Page::Both, "no agent process running",
         [this] {
             // No product process appears in ps. The trusted ids printed still come from the
             // service's canned list, not from ps, and every listed process is excluded.
             fakeProcesses(commands, {{"1", "systemd"}, {"2001", "bash"}});
             return run({"--status", "--get-trusted-pids", "--text"});
         },
         {"All trusted processes are excluded", "Trusted PIDs:               812 845 1290 1302"}},
        {"All trusted processes are excluded", Page::Current, "--get-trusted-pids without a usable libcurl",
         withEnv({{"LD_LIBRARY_PATH", std::string(VESK_FAKE_LIBCURL_DIR)}}, {"--status", "--get-trusted-pids"}),
         {"All trusted processes are excluded"}, 0, {"libcurl"}},
        {"Trusted PIDs:", Page::Both, "a failed request of the trusted process ids",
         failing("Diagnostic", "getPIDsList", Answer::error("diagnostics down"), {"--status", "--text"}),
         {"Trusted PIDs:", gen1() ? "Trusted PIDs:               diagnostics down\n"
                                  : "Trusted PIDs:               EXCEPTION!\n"},
         255, {"Connection status"}},
        {"ERROR: couldn't get trusted pids. This should not occur", Page::Both, "an empty list of trusted ids",
         changed([](CannedData& d) { d.trustedPids.clear_pidslist(); }, {"--status", "--get-trusted-pids", "--text"}),
         {"ERROR: couldn't get trusted pids. This should not occur",
          "Trusted PIDs:               ERROR: couldn't get trusted pids. This should not occur"}},
        {"ERROR (firewall rules not set)", Page::Both, "no redirection rules",
         [this] {
             fakeFirewall(commands, false);
             return run({"--status", "--text"});
         },
         {"ERROR (firewall rules not set)", "    Firewall rules:         ERROR (firewall rules not set)"}},

        // Log levels
        {"Settings the following log levels: <changes>", Page::Both, "squid set to DEBUG",
         argsRun({"--setloglevel", "--area", "squid", "--level", "DEBUG"}),
         {"Settings the following log levels: squid:DEBUG,squid_wtch:DEBUG", "squid:DEBUG\n"}},
        {"Settings the following log levels: <changes>", Page::Both, "squid without --level",
         argsRun({"--setloglevel", "--area", "squid"}),
         {"Settings the following log levels: squid:OFF,squid_wtch:OFF", "squid:OFF\n"}},

        // Scans
        {"ScanID: <id>", Page::Both, "two running scans", argsRun({"--scan", "--showall"}), {"ScanID: 3", "ScanID: 5"}},
        {"There are no scans in progress", Page::Both, "no running scan",
         changed([](CannedData& d) { d.runningScans.clear(); }, {"--scan", "--showall"}),
         {"There are no scans in progress"}},
        {"New scanID: <id>", Page::Both, "a detached start", argsRun({"--scan", "--path", "/srv", "--detach"}),
         {"New scanID: 6"}},
        {"ScanID: <id>", Page::Both, "an attach", [this] { return attachAndDetach(); }, {"ScanID: 3"}},
        {"Scan <id> <state>", Page::Both, "PAUSE for every scan", argsRun({"--scan", "ALL", "--cmd", "PAUSE"}),
         {"Scan 3 PAUSED", "Scan 5 PAUSED"}},
        {"Scan <id> <state>", Page::Both, "CANCEL for every scan", argsRun({"--scan", "--cmd", "CANCEL"}),
         {"Scan 3 CANCELED", "Scan 5 CANCELED"}},
        {"Scan <id> <state>", Page::Both, "RESUME for one scan", argsRun({"--scan", "5", "--cmd", "RESUME"}),
         {"Scan 5 RUNNING"}, 0, {"Scan 3"}},
        {"Scan <id> <state>", Page::Both, "DETACH for one scan", argsRun({"--scan", "5", "--cmd", "DETACH"}),
         {"Scan 5 DETACHED"}},
        {"Unknown command", Page::Both, "an unknown command for a scan that does not run",
         argsRun({"--scan", "42", "--cmd", "STOP"}), {"Unknown command"}, 0, {"Scan 42"}},
        {"Unknown command", Page::Both, "an unknown command for every scan", argsRun({"--scan", "ALL", "--cmd", "STOP"}),
         {"Unknown command"}, 0, {"Scan 3", "Scan 5"}},
        {"Unknown command", Page::Both, "an unknown command for every scan while none runs",
         changed([](CannedData& d) { d.runningScans.clear(); }, {"--scan", "ALL", "--cmd", "STOP"}), {}, 0,
         {"Unknown command"}},
        {kHint, Page::Both, "an attach", [this] { return attachAndDetach(); }, {kHint}},
        {"Scan <id>: <done> of <total> (<percent>%) <state>", Page::Both, "an attached scan at half its files",
         [this] { return attachAndDetach([this] { pushScanProgress(fake, 3, 500, 1000, 0); }, "RUNNING"); },
         {"Scan 003: 000500 of 001000 (50%) RUNNING"}},
        {"Scan <id>: <done> of <total> (<percent>%) <state>", Page::Both, "the same in plain text",
         [this] {
             // With --text, 24 blanks stand between "(50%)" and "RUNNING". In the coloured run,
             // one blank remains there once the escapes are removed.
             return attachAndDetach([this] { pushScanProgress(fake, 3, 500, 1000, 0); }, "RUNNING", {"--text"});
         },
         {"Scan 003: 000500 of 001000 (50%)" + std::string(24, ' ') + "RUNNING"}},
        {"Scan <id>: <done> of <total> (<percent>%) <state>", Page::Both, "a scan detached with d",
         [this] { return attachAndDetach(); }, {"Scan 003: 000000 of 000000 ( 0%) DETACHED"}},
        {"[Treats detected: <n>]", Page::Both, "an attached scan that found two threats",
         [this] { return attachAndDetach([this] { pushScanProgress(fake, 3, 500, 1000, 2); }, "Treats detected"); },
         {"[Treats detected: 002]", "Scan 003: 000500 of 001000 (50%) RUNNING [Treats detected: 002]"}},
        {"Scan deadlock detected !!!", Page::Both, "an attached scan of which nothing is heard for 120 s",
         [this] {
             // Neither keys nor progress are sent, so nothing is heard of scan 3. The tool gives
             // up after 120 s of silence, and the timeout of 200 s leaves room for that.
             ToolRun r = toolRunVia({"--scan", "3", "--attach"});
             r.timeout = std::chrono::seconds(200);
             return runTool(r);
         },
         {"Scan deadlock detected !!!", "Scan 3 CANCELED"}, 0, {}, true},
        // Scan 5: the row before cancels scan 3 at the same time.
        {"Scan deadlock detected !!!", Page::Both,
         "a scan paused with the p of printf xxp piped in, and left so for 120 s",
         [this] {
             // Standard input is the pipe holding "xxp", so the tool reads its keys from it. The
             // pause requests the fake received are then listed, to show that the p paused scan 5.
             ToolResult result = inShell("printf xxp | \"$0\" --scan 5 --attach --text", 200);
             for (const auto& asked : requests<MsgArgsScanId>("Scan", "pause")) {
                 result.err += "\npaused scan " + std::to_string(asked.scanid());
             }
             return result;
         },
         {"Scan deadlock detected !!!", "Scan 5 CANCELED", "paused scan 5"}, 0, {}, true},

        // Quarantine
        {"\"InfoDiscard.Size\": \"BC55\"", Page::Current, "the quarantine listing",
         argsRun({"--quarantine", "--showall", "--text"}),
         {"\"InfoDiscard.Size\": \"BC55\"", "\"InfoDiscard.Crc32\": \"3A5F19C2\""}},
        {"unexpected end of input", Page::Current, "a --qid file that is not there",
         [this] {
             // A file that is not there reads as an empty text, which the JSON reader refuses with
             // "unexpected end of input". The row also checks that no Quarantine request was sent.
             return sending(
                 [this] { return run({"--quarantine", "--getItem", "--qid", "/nonexistent-folder/item.json"}); });
         },
         {"unexpected end of input"}, 255, {"sent: Quarantine"}},
        {"number <n> is out of range", Page::Current, "a --qid file with a CRC of 1e10",
         [this] { return lookUpWithFile(R"({"Crc32": 1e10})"); }, {"number 10000000000.0 is out of range"}, 255,
         {"sent: Quarantine"}},
        {"type must be number, but is string", Page::Current, "a --qid file with the size in hexadecimal",
         [this] { return lookUpWithFile(R"({"Size": "BC55"})"); }, {"type must be number, but is string"}, 255,
         {"sent: Quarantine"}},

        // Scheduled tasks
        {"Scheduled task list", Page::Current, "the canned tasks", argsRun({"--scheduler", "--listTasks"}),
         {"Scheduled task list"}},
        {"TaskID: <id>", Page::Current, "the canned tasks", argsRun({"--scheduler", "--listTasks"}),
         {"TaskID: 1", "TaskID: 7"}},
        {"NOT IMPLEMENTED", Page::Current, "a task of the notification kind between two others",
         changed([](CannedData& d) { d.tasks[1].mutable_taskoptions()->set_tasktype(SCHEDULER_NTF); },
                 {"--scheduler", "--listTasks", "--text"}),
         {"NOT IMPLEMENTED", "TaskID: 1"}, 255, {"TaskID: 2", "TaskID: 7"}},

        // URL protection
        {"Malware && Phishing URL:", Page::Current, "the URL status", argsRun({"--url-filtering"}),
         {"Malware && Phishing URL:", "    Malware && Phishing URL:         ENABLED"}},
        {"URL Filtering:", Page::Current, "the URL status", argsRun({"--url-filtering"}),
         {"URL Filtering:", "    URL Filtering:                   ENABLED"}},
        {"ERROR (URL not filtered)", Page::Both, "a test page that comes back unblocked",
         [this] {
             // The proxy returns an ordinary page instead of a block page, so the test address
             // reaches its target unfiltered.
             setProxy([](const HttpRequest&) { return LocalHttpServer::ok("<html>an ordinary page</html>\n"); });
             return run({"--url-filtering", "--test-malware-url", "--text"});
         },
         {"ERROR (URL not filtered)", "    Malware URL: \t    ERROR (URL not filtered)"}},
        {bad, Page::Both, "no firewall rules, both protections on",
         [this] {
             // The rule listing lacks the redirection rule while both protections stay on. Both
             // URL lines then report the failure.
             fakeFirewall(commands, false);
             return run({"--url-filtering", "--text"});
         },
         {bad, "    Malware URL: \t    " + bad, "    Phishing URL: \t    " + bad}},
        {gen1() ? bad : "WARNING (Url not filtered)", Page::Both, "the malware and phishing protection off",
         changed([](CannedData& d) { d.bools["protection.url.malware.enable"] = false; },
                 {"--url-filtering", "--test-malware-url", "--text"}),
         {gen1() ? bad : "WARNING (Url not filtered)",
          notActivated + (gen1() ? bad : "WARNING (Url not filtered)")}},
        {"WARNING (Url not filtered)", Page::Current, "no squid, the URL filtering off",
         [this] {
             // Only ork_service runs, so there is no squid process, and URL filtering is switched
             // off. A page that was not filtered then reads as a WARNING, not an ERROR.
             fakeProcesses(commands, {{"845", "ork_service"}});
             change([](CannedData& d) { d.bools["protection.url.filtering.enable"] = false; });
             return run({"--url-filtering", "--test-phishing-url", "--text"});
         },
         {"WARNING (Url not filtered)", "    Phishing URL: \t    WARNING (Url not filtered)"}},

        {"(Testing url, wait...)", Page::Both, "a test page fetched",
         argsRun({"--url-filtering", "--test-malware-url", "--text"}),
         {"(Testing url, wait...)",
          "    (Testing url, wait...)\r" + std::string(34, ' ') + "\r    Malware URL: \t    OK"}},
        {"<URL Malware and Phishing protection not activated>:", Page::Both, "the malware and phishing protection off",
         changed([](CannedData& d) { d.bools["protection.url.malware.enable"] = false; },
                 {"--url-filtering", "--test-phishing-url", "--text"}),
         {"<URL Malware and Phishing protection not activated>:",
          notActivated + (gen1() ? bad : "WARNING (Url not filtered)")},
         0, {"Phishing URL", "Testing url"}},
        {"<WARNING: some URL protection is not activated (Malware: <state>, url filtering: <state>)", Page::Both,
         "--test-url on a managed product whose malware and phishing protection is off",
         changed(
             [](CannedData& d) {
                 // The product is managed and the malware and phishing protection is off.
                 // --test-url then prints the warning about the protections before its result.
                 d.bools["product.managed"] = true;
                 d.bools["protection.url.malware.enable"] = false;
             },
             {"--url-filtering", "--test-url", kMalwareAddress, "--text"}),
         {"<WARNING: some URL protection is not activated (Malware: OFF, url filtering: ON)",
          "Generic URL: \t    OK\n     - Category: Malware"}},

        // Signature updates
        {"Performing an on-demand update ...", Page::Both, "--updateNow", argsRun({"--updateNow"}),
         {"Performing an on-demand update ...", "Performing an on-demand update ...\n"}},
        {"Performing an on-demand update ... (force full update)", Page::Both, "--updateNow --force",
         argsRun({"--updateNow", "--force"}), {"Performing an on-demand update ... (force full update)"}},
        {"{", Page::Both, "the signature files", argsRun({"--update", "--showsigfilesinfo", "--text"}),
         {"{", "\n{\n"}},
        {"}", Page::Both, "the signature files", argsRun({"--update", "--showsigfilesinfo", "--text"}),
         {"}", "\n}\n"}},

        // Protections
        {"<feature>: ENABLED", Page::Both, "an available feature", argsRun({"--enable", "av-protection"}),
         {"av-protection: ENABLED"}},
        {"<feature> NOT AVAILABLE", Page::Both, "a feature the product lacks",
         changed([](CannedData& d) { d.bools["protection.url.filtering.available"] = false; },
                 {"--enable", "url-filtering"}),
         {"url-filtering NOT AVAILABLE"}},
        {"<feature>: DISABLED", Page::Both, "an available feature", argsRun({"--disable", "av-protection"}),
         {"av-protection: DISABLED"}},

        // The first generation's quarantine by path
        {"File restored", Page::First, "the file back where it was",
         [this] {
             // A real file stands at the item's path, so the restore finds it where it was and
             // never mentions lostandfound.
             TempDir dir;
             return restore(dir.write("report.pdf", "restored"));
         },
         {"File restored"}, 0, {"lostandfound"}},
        {"File moved to the lostandfound directory, because its original location does not exist", Page::First,
         "the file in lostandfound", [this] { return restoreIntoLostAndFound("report.pdf"); },
         {"File moved to the lostandfound directory, because its original location does not exist",
          "File moved to the lostandfound directory, because its original location does not exist\nFile restored"}},
        {"File moved to the lostandfound directory, because its original location does not exist", Page::First,
         "the file in lostandfound, its original folder there",
         [this] { return restoreIntoLostAndFound("vesk-doc-test-" + std::to_string(getpid()) + ".pdf", "/tmp/"); },
         {"File moved to the lostandfound directory, because its original location does not exist",
          "File moved to the lostandfound directory, because its original location does not exist\nFile restored"}},
        {"File moved to the lostandfound directory, because its original location does not exist", Page::First,
         "an empty path, the lostandfound folder there",
         [this] { return restoreIntoLostAndFound("", ""); },
         {"File moved to the lostandfound directory, because its original location does not exist",
          "File moved to the lostandfound directory, because its original location does not exist\nFile restored"}},
        {"File moved to the lostandfound directory, because its original location does not exist", Page::First,
         "a path ending in / that does not exist, the lostandfound folder there",
         [this] { return restoreIntoLostAndFound("", "/nonexistent-folder/"); },
         {"File moved to the lostandfound directory, because its original location does not exist",
          "File moved to the lostandfound directory, because its original location does not exist\nFile restored"}},
        {"File NOT restored", Page::First, "the file nowhere",
         [this] { return restore("/nonexistent-folder/vesk-doc-test-" + std::to_string(getpid())); },
         {"File NOT restored"}},
        {"The file has not been found in its original location nor in the lostandfound directory, so the operation "
         "might have failed",
         Page::First, "the file nowhere",
         [this] { return restore("/nonexistent-folder/vesk-doc-test-" + std::to_string(getpid())); },
         {"The file has not been found in its original location nor in the lostandfound directory, so the "
          "operation might have failed",
          "The file has not been found in its original location nor in the lostandfound directory, so the "
          "operation might have failed\nFile NOT restored\n"},
         0, {"File restored"}},
        {"File deleted", Page::First, "a delete", argsRun({"--quarantine", "--deleteItem", "/tmp/.x11-cache/miner"}),
         {"File deleted"}},
        {"    <key>: <value>", Page::First, "the quarantine", argsRun({"--quarantine", "--showall", "--text"}),
         {"    DetectionId: 88213", "{\n    DetectionId: 88213\n"}},

        // Version
        {"VERSION: <version>", Page::Both, "--version", argsRun({"--version"}), {"VERSION: " + version}},

        // Environment
        {"is not a valid 40-character Z85 key", Page::Both, "a key variable that is no key",
         withEnv({{"VESK_CLIENT_SECRET_KEY", "not a key"}}, {"--version"}),
         {"is not a valid 40-character Z85 key", "VESK_CLIENT_SECRET_KEY is not a valid 40-character Z85 key"}, 255,
         {"not a key", "VERSION"}},
        {"vesk-tool:", Page::Both, "a key variable that is no key",
         withEnv({{"VESK_CLIENT_SECRET_KEY", "not a key"}}, {"--version"}),
         {"vesk-tool:", "vesk-tool: VESK_CLIENT_SECRET_KEY is not a valid 40-character Z85 key"}, 255},
        {"are not one key pair", Page::Both, "a client secret key alone",
         withEnv({{"VESK_CLIENT_SECRET_KEY", std::string(OTHER_SECRET_KEY)}}, {"--version"}),
         {"are not one key pair", "VESK_CLIENT_PUBLIC_KEY and VESK_CLIENT_SECRET_KEY are not one key pair"}, 255,
         {OTHER_SECRET_KEY, "VERSION"}},
        {"the service refused the connection's key exchange", Page::Both, "keys that do not match the service's",
         withEnv({{"VESK_SERVER_PUBLIC_KEY", std::string(OTHER_PUBLIC_KEY)}}, {"--info"}),
         {"the service refused the connection's key exchange", gen1() ? "Connection timeout" : "EXCEPTION!",
          "VESK_SERVER_PUBLIC_KEY, VESK_CLIENT_PUBLIC_KEY and VESK_CLIENT_SECRET_KEY"},
         255, {OTHER_PUBLIC_KEY, "Product Info"}, true},
        {"the service refused the connection's key exchange", Page::Both, "a service that does not use CURVE",
         [this] { return againstPlainService({"--version"}); },
         {"the service refused the connection's key exchange", gen1() ? "Connection timeout" : "EXCEPTION!"}, 255,
         {"VERSION"}, true},
        {gen1() ? "Connection timeout" : "EXCEPTION!", Page::Both, "another program on the port that says nothing",
         [this] { return againstSilentListener({"--version"}); },
         {gen1() ? "Connection timeout" : "EXCEPTION!"}, 255, {"VERSION", "vesk-tool:"}, true},
        {"the service refused the connection's key exchange", Page::Both,
         "another program on the port, which ends each connection",
         [this] { return againstClosingListener({"--version"}); },
         {"the service refused the connection's key exchange", gen1() ? "Connection timeout" : "EXCEPTION!"}, 255,
         {"VERSION"}, true},

        // Diagnostics of the current generation
        {"EXCEPTION!", Page::Current, "a request that the service answers with an error",
         failing("Logger", "getModulesLogLevel", Answer::error("logger down"), {"--getloglevel"}), {"EXCEPTION!"},
         255, {"logger down"}},
        {"EXCEPTION!", Page::Current, "a failed request of the trusted process ids",
         failing("Diagnostic", "getPIDsList", Answer::error("diagnostics down"), {"--status", "--text"}),
         {"EXCEPTION!", "Trusted PIDs:               EXCEPTION!"}, 255, {"Connection status"}},
        {"EXCEPTION!", Page::Current, "no service", withoutService({"--version"}), {"EXCEPTION!"}, 255,
         {"VERSION", "vesk-tool", "VESK-Tool"}, true},
        {"EXCEPTION!", Page::Current, "an answer that cannot be read",
         failing("Diagnostic", "getConnectionStatus", Answer::resultBytes(std::string("\x08\x04", 2)),
                 {"--status", "--text"}),
         {"EXCEPTION!", "Connection status:          EXCEPTION!", "libprotobuf"}, 255},
        {"EXCEPTION!", Page::Current, "a scan start answered with the id -1",
         [this] {
             // The service answers the scan start with the id -1, which is not a usable scan id.
             // The tool ends with 255 without printing "New scanID".
             MsgArgsScanId id;
             id.set_scanid(-1);
             fake.script("Scan", "start", Answer::result(id));
             return run({"--scan", "--path", "/srv", "--text"});
         },
         {"EXCEPTION!", "Start on-demand scan\n\nEXCEPTION!\n"}, 255, {"New scanID"}},
        {"EXCEPTION!", Page::Current, "--getItem without a name",
         [this] { return sending([this] { return run({"--quarantine", "--getItem", "--text"}); }); },
         {"EXCEPTION!"}, 255, {"sent: Quarantine"}},
        {"EXCEPTION!", Page::Current, "a --qid file that holds an empty object",
         [this] { return lookUpWithFile("{}"); }, {"EXCEPTION!"}, 255, {"sent: Quarantine"}},
        {"EXCEPTION!", Page::Current, "a --qid file that holds an empty array",
         [this] { return lookUpWithFile("[]"); }, {"EXCEPTION!"}, 255, {"sent: Quarantine"}},
        {"EXCEPTION!", Page::Current, "a --qid file that holds null",
         [this] { return lookUpWithFile("null"); }, {"EXCEPTION!"}, 255, {"sent: Quarantine"}},
        {"EXCEPTION!", Page::Current, "a key variable that is no key",
         withEnv({{"VESK_CLIENT_PUBLIC_KEY", "short"}}, {"--version"}),
         {"EXCEPTION!", "VESK_CLIENT_PUBLIC_KEY is not a valid 40-character Z85 key"}, 255},
        {"EXCEPTION!", Page::Current, "a request that gets no answer",
         failing("Logger", "getModulesLogLevel", Answer::none(), {"--getloglevel"}), {"EXCEPTION!"}, 255, {}, true},
        {"ERROR calling Configuration.", Page::Current, "the managed flag's request failing",
         failing("Configuration", "getBool", Answer::error("option store down"), {"--version"}),
         {"ERROR calling Configuration.",
          "ERROR calling Configuration.getBool('DEFAULT','product.managed')\nEXCEPTION!"},
         255, {"VESK-Tool"}},
        {"Discard-information file larger than 1 MiB: <file>", Page::Current, "a --qid file of 1 MiB and a byte",
         [this] {
             // One byte over 1 MiB, the smallest size the limit refuses. The message names the
             // file, so the temporary directory is replaced by DIR in standard output.
             TempDir dir;
             const std::string file = dir.write("item.json", std::string(1024 * 1024 + 1, ' '));
             ToolResult result = run({"--quarantine", "--getItem", "--qid", file});
             result.out = std::regex_replace(result.out, std::regex(dir.path()), "DIR");
             return result;
         },
         {"Discard-information file larger than 1 MiB: DIR/item.json"}, 255},
        {"Cannot load libcurl.so", Page::Current, "no usable libcurl",
         withEnv({{"LD_LIBRARY_PATH", std::string(VESK_FAKE_LIBCURL_DIR)}}, {"--url-filtering"}),
         {"Cannot load libcurl.so"}, 255, {"URL interception", "Squid daemon"}},
        {"Cannot load libcurl.so", Page::Current, "the full --status without a usable libcurl",
         withEnv({{"LD_LIBRARY_PATH", std::string(VESK_FAKE_LIBCURL_DIR)}}, {"--status", "--text"}),
         {"Cannot load libcurl.so"}, 255, {"Protection Status", "File interception", "Trusted PIDs"}},
        {"Cannot load libcurl.dylib", Page::Current, "no uname on PATH",
         [this] { return runWithOnly({"ps", "iptables", "lsmod"}, {"--url-filtering", "--text"}); },
         {"Cannot load libcurl.dylib", "Error loading libcurl:", "VESK-Tool ( - v"}, 255, {"libcurl.so"}},
        {"Error loading libcurl:", Page::Current, "no usable libcurl",
         withEnv({{"LD_LIBRARY_PATH", std::string(VESK_FAKE_LIBCURL_DIR)}}, {"--url-filtering"}),
         {"Error loading libcurl:", "curl_easy_perform"}, 255},
        {"Bad URI syntax", Page::Current, "a block page whose text has a % without two hexadecimal digits",
         withBarePercent({"--url-filtering", "--test-malware-url", "--text"}),
         {"Bad URI syntax", "    (Testing url, wait...)Bad URI syntax\n"}, 255, {"Malware URL:"}},
        {"Bad URI syntax", Page::Current, "the same block page in the full --status report",
         withBarePercent({"--status", "--text"}),
         {"Bad URI syntax", "Firewall rules:         OK\n    (Testing url, wait...)Bad URI syntax\n"}, 255,
         {"Phishing URL", "Trevix daemon", "Connection status"}},
        {"Syntax error", Page::Current, "a signature file of 30 February",
         [this] { return registerSignatureFile("main_17_0a1b2c_20240230_083000.patch"); }, {"Syntax error"}, 255},

        // Diagnostics of the first generation
        {"Connection timeout", Page::First, "no service", withoutService({"--version"}), {"Connection timeout"}, 255,
         {"VERSION"}, true},
        {"Failed to parse server response", Page::First, "an answer that cannot be read",
         failing("Diagnostic", "getConnectionStatus", Answer::resultBytes(std::string("\x08\x04", 2)),
                 {"--status", "--text"}),
         {"Failed to parse server response", "Connection status:          Failed to parse server response\n"}, 255},
        {"Unknown error (empty) !!!", Page::First, "an error without text",
         failing("Logger", "getModulesLogLevel", Answer::error(""), {"--getloglevel"}), {"Unknown error (empty) !!!"},
         255},
        {"Unknown error (empty) !!!", Page::First, "a request that gets no answer",
         failing("Logger", "getModulesLogLevel", Answer::none(), {"--getloglevel"}), {"Unknown error (empty) !!!"},
         255, {}, true},
        {"Not connected to ServiceAPI", Page::First, "the service gone while a scan is followed",
         [this] {
             // The step fires once the hint is out, so the tool has already connected and is
             // following scan 3 when the service goes away.
             ToolRun r = toolRunVia({"--scan", "3", "--attach"});
             // Once following, the service goes away; "p" then asks it to
             // pause the scan.
             r.steps = {{kHint,
                         [this] {
                             // After the stop, a second's pause gives the tool's connection time
                             // to notice the service has gone before "p" is typed.
                             fake.stop();
                             std::this_thread::sleep_for(std::chrono::seconds(1));
                         },
                         "p"}};
             return runTool(r);
         },
         {"Not connected to ServiceAPI"}, 255},
        {"Invalid response", Page::First, "a scan start answered with the id -1",
         [this] {
             // This is the same scripted start as the current generation's row, for the first
             // generation's message.
             MsgArgsScanId id;
             id.set_scanid(-1);
             fake.script("Scan", "start", Answer::result(id));
             return run({"--scan", "--path", "/srv"});
         },
         {"Invalid response"}, 255, {"New scanID"}},
        {"Create service connection error", Page::First, "a key variable that is no key",
         withEnv({{"VESK_SERVER_PUBLIC_KEY", "short"}}, {"--version"}), {"Create service connection error"}, 255},
        {"Unhandled exception", Page::First, "a block page whose text has a % without two hexadecimal digits",
         withBarePercent({"--status", "--text"}),
         {"Unhandled exception", "    (Testing url, wait...)Unhandled exception\n"}, 255,
         {"Phishing URL", "Connection status"}},
        {"Unhandled exception", Page::First, "a signature file of 30 February",
         [this] { return registerSignatureFile("main_17_0a1b2c_20240230_083000.patch"); }, {"Unhandled exception"},
         255},

        // Both generations' errors of their own
        {"Error reading directory", Page::Both, "a directory that is not there",
         argsRun({"--update", "--path", "/nonexistent-folder/signatures"}),
         {"Error reading directory", "Error reading directory: No such file or directory"}, 255},
        {"Error writing to standard output", Page::Both, "a full device as standard output",
         [this] {
             // Every write to /dev/full fails with ENOSPC. The tool's message carries the system's
             // text for it, "No space left on device".
             ToolRun r = toolRunVia({"--version"});
             r.stdoutPath = "/dev/full";
             return runTool(r);
         },
         {"Error writing to standard output", "Error writing to standard output: No space left on device"}, 255},
    };
}

std::vector<Quoted> ManualPageTest::statements()
{
    // The malware test, while the proxy answers with a link to a block page
    // that has a % without two hexadecimal digits in its path.
    const auto percentInPath = [this] {
        // The % stands in the path of the block page's address, not in its query. The default
        // marking text still leads the tool to decode it.
        proxyLinksTo(std::string("http://") + kBlockPageHost + "/100%zz/?cat=Malware&url=" + kMalwareAddress);
        return run({"--url-filtering", "--test-malware-url", "--text"});
    };
    // The texts of these rows are summaries of the page's prose. checkRows is told they are not
    // quoted, so no pattern is checked against the first shown text.
    return {
        {"the connection status UNKNOWN when the service reports it as unknown", Page::Both,
         "a status of no name", changed([](CannedData& d) { d.networkStatus = NETWORK_STATUS_UNKNOWN; },
                                        {"--status", "--text"}),
         {"Connection status:          UNKNOWN"}},
        {"WARNING and the processes whose ids are missing from the trusted list", Page::Both,
         "a list without TrevixDaemon and ork_acl_helper",
         changed(
             [](CannedData& d) {
                 // The trusted list keeps only 812 and 845, so the running processes 1290 and 1302
                 // are missing from it. The first generation names both in its warning; the other
                 // names only TrevixDaemon_1290, and "1302:" must be absent.
                 d.trustedPids.clear_pidslist();
                 d.trustedPids.add_pidslist(812);
                 d.trustedPids.add_pidslist(845);
             },
             {"--status", "--get-trusted-pids", "--text"}),
         gen1() ? std::vector<std::string>{"WARNING", "TrevixDaemon_1290: 1290", "ork_acl_helper_1302: 1302"}
                : std::vector<std::string>{"WARNING", "TrevixDaemon_1290: 1290"},
         0, gen1() ? std::vector<std::string>{"All trusted"} : std::vector<std::string>{"All trusted", "1302:"}},
        {"a missing iptables fails the check that runs it", Page::Both, "no iptables on PATH",
         [this] { return runWithOnly({"uname", "ps", "lsmod"}, {"--status", "--text"}); },
         {"iptables: not found", "    Firewall rules:         ERROR (firewall rules not set)"}},
        {"a --qid file that holds an array: the JSON library's type error", Page::Current, "[1,2]",
         [this] { return lookUpWithFile("[1,2]"); }, {"type_error"}, 255, {"sent: Quarantine"}},
        {"--detach: a detach that the agent refuses ends the run with status 255 as for any failed request, "
         "although the scan has started",
         Page::Both, "the detach answered with an error",
         [this] {
             // The scan starts and gets id 6, and only the detach that follows fails. The output
             // holds "New scanID: 6", both requests were sent, and the status is still 255.
             return sending(failing("Scan", "detach", Answer::error("Scan 6 not found"),
                                    {"--scan", "--path", "/home", "--detach", "--text"}));
         },
         {"New scanID: 6", gen1() ? "Scan 6 not found" : "EXCEPTION!", "sent: Scan.start", "sent: Scan.detach"}, 255},
        {"--attach prints the number that the scan id is read as", Page::Both, "--scan 05 --attach",
         [this] {
             // "05" is read as the number 5, so the heading shows "ScanID: 5" and never the text
             // as typed.
             ToolRun r = toolRunVia({"--scan", "05", "--attach", "--text"});
             r.steps = {{kHint, nullptr, "d"}};
             return runTool(r);
         },
         {"ScanID: 5\n"}, 0, {"ScanID: 05"}},
        {"a --qid value of another type is refused, but true and false for Crc32 are sent as 1 and 0", Page::Current,
         "Size true; Crc32 true; Crc32 false",
         [this] {
             // The first lookup is refused and sets the status to 255. The two Crc32 runs then add
             // what their requests held, and joinRuns keeps that 255.
             ToolResult result = lookUpWithFile(R"({"Size": true})");
             joinRuns(result, askedDiscardInfo(R"({"Crc32": true})"));
             joinRuns(result, askedDiscardInfo(R"({"Crc32": false})"));
             return result;
         },
         {"type must be number, but is boolean", "asked: size none, crc32 1, hash none",
          "asked: size none, crc32 0, hash none"},
         255},
        {"a --qid number beyond the range of floating-point numbers: the JSON parser's error", Page::Current,
         "a size of 1e400", [this] { return lookUpWithFile(R"({"Size": 1e400})"); },
         {"number overflow parsing '1e400'"}, 255, {"sent: Quarantine", "is out of range"}},
        {"a --qid file that is not JSON: the JSON parser's error", Page::Current, "a key and value in plain text",
         [this] { return lookUpWithFile("Size: 48213\n"); }, {"parse_error"}, 255, {"sent: Quarantine"}},
        {"other members of a --qid file are not used", Page::Current, "a member of another name",
         [this] { return lookUpWithFile(R"({"Hash": "9b1f0c4e2d7a86b35e0f1c2d3a4b5c6d", "Name": 7})"); },
         {"\"OriginalPath\": \"/home/alice/Downloads/invoice.pdf.exe\"", "sent: Quarantine.getItemInfo"}},
        {"a --qid object without any of its members sends discard information that holds none of them",
         Page::Current, "the member names in lower case",
         [this] { return askedDiscardInfo(R"({"hash": "9b1f0c4e2d7a86b35e0f1c2d3a4b5c6d", "Size": null})"); },
         {"asked: size none, crc32 none, hash none"}, 0, {"OriginalPath"}},
        {"the banner comes once the tool has connected and read the managed flag", Page::Current,
         "the managed flag's request failing",
         failing("Configuration", "getBool", Answer::error("option store down"), {"--info", "--text"}),
         {"EXCEPTION!"}, 255, {"VESK-Tool"}},
        {"dates and times are in UTC whatever the local time zone", Page::Both, "TZ set far from UTC",
         withEnv({{"TZ", "Pacific/Kiritimati"}}, {"--report", "--showall", "--text"}),
         {gen1() ? "    Date: 2024-03-01T08:30:00" : "\"Date\": \"2024-03-01T08:30:00\""}},
        {"a name that contains the process's name counts for it", Page::Both, "squid_wtch and no squid",
         [this] {
             // The second healthy process, whose expected line would name 812, is replaced by one
             // named squid_wtch. Its id 1500 appears on the squid line, because that name contains
             // the process's name.
             std::vector<FakeProcess> processes = kHealthy;
             processes[1] = {"1500", "squid_wtch"};
             fakeProcesses(commands, processes);
             return run({"--status", "--text"});
         },
         {"Squid daemon:               running (1500)"}},
        {"the service's process line also needs its module TREVIXModule up", Page::Both,
         "ork_service running, TREVIXModule down",
         changed(
             [](CannedData& d) {
                 // Only the state of TREVIXModule changes. ork_service still runs, yet its line
                 // reads ERROR.
                 for (auto& item : *d.moduleStatus.mutable_items()) {
                     if (item.modulename() == "TREVIXModule") {
                         item.set_state(false);
                     }
                 }
             },
             {"--status", "--text"}),
         {"ORK-SERVICE daemon:         ERROR"}},
        {"the QRX daemon line shows only where the product has the quarantine module", Page::Current,
         "no QZ module", changed([](CannedData& d) { d.bools["module.qz.available"] = false; }, {"--status", "--text"}),
         {"Trevix daemon:"}, 0, {"QRX daemon"}},
        {"--scan --path without a value scans the empty path", Page::Both, "--path last",
         [this] {
             // The scan paths of each start request are listed in brackets. "[]" shows that the
             // empty path was sent.
             ToolResult result = sending([this] { return run({"--scan", "--detach", "--path", "--text"}); });
             for (const auto& asked : requests<MsgArgsScanConfig>("Scan", "start")) {
                 for (const std::string& path : asked.configuration().scanpaths()) {
                     result.err += "\nscan path: [" + path + "]";
                 }
             }
             return result;
         },
         {"New scanID: 6", "scan path: []"}},
        {"--scan ALL --cmd while no scan runs sends no scan command and prints nothing", Page::Both, "no running scan",
         [this] {
             // No scan runs. The output must be exactly the banner and two empty lines, with no
             // "Scan " line and no pause request.
             change([](CannedData& d) { d.runningScans.clear(); });
             return sending([this] { return run({"--scan", "ALL", "--cmd", "PAUSE", "--text"}); });
         },
         {programBanner(false) + "\n\n"}, 0, {"Scan ", "sent: Scan.pause"}},
        {"a directory without signature files sends nothing and prints nothing after the banner", Page::Both,
         "a directory with a README only",
         [this] {
             // The README is not a signature file name, and neither is a name with an empty part,
             // so nothing is sent and nothing follows the banner.
             TempDir dir;
             dir.write("README", "signatures go here\n");
             // Six parts, one of them empty.
             dir.write("main_17__20240301_083000.patch", "");
             return sending([&] { return run({"--update", "--path", dir.path(), "--text"}); });
         },
         {programBanner(false) + "\n\n"}, 0, {"filepath", "sent: Update."}},
        {"the file id is sent as the number its leading digits make after white space and a sign, the nearest "
         "64-bit number beyond that range, then its low 32 bits; the hash in lower case (the first generation: as "
         "it is), the path as the directory was typed",
         Page::Both, "ids zz, 17abc, -5, 99999999999, 4294967313, \" 23\" and beyond 64 bits",
         [this] {
             // The ids are worked through as follows. "zz" has no digits and gives 0; "17abc"
             // gives 17; " 23" gives 23. 99999999999 keeps its low 32 bits, 99999999999 - 23 ×
             // 2^32 = 1215752191, and 4294967313 gives 17. Beyond 64 bits, the positive id becomes
             // 2^63 - 1, whose low 32 bits are all ones, read as -1; the negative one becomes
             // -2^63, whose low 32 bits are 0.
             return registeredFiles({"main_zz_0a1b2c_20240301_083000.patch", "main_17abc_0a1b2c_20240301_083000.patch",
                                     "main_-5_AB_20240301_083000.patch", "main_99999999999_ab_20240301_083000.patch",
                                     "main_4294967313_ab_20240301_083000.patch", "main_ 23_ab_20240301_083000.patch",
                                     "main_99999999999999999999_ab_20240301_083000.patch",
                                     "main_-99999999999999999999_ab_20240301_083000.patch"});
         },
         {"fileid: zz", "fileid: 17abc", "fileid:  23", "sent: 0 0a1b2c 1709281800 DIR/main_zz_0a1b2c_20240301_083000.patch",
          "sent: 17 0a1b2c 1709281800 DIR/main_17abc_0a1b2c_20240301_083000.patch",
          std::string("sent: -5 ") + (gen1() ? "AB" : "ab") + " 1709281800 DIR/main_-5_AB_20240301_083000.patch",
          "sent: 1215752191 ab 1709281800 DIR/main_99999999999_ab_20240301_083000.patch",
          "sent: 17 ab 1709281800 DIR/main_4294967313_ab_20240301_083000.patch",
          "sent: 23 ab 1709281800 DIR/main_ 23_ab_20240301_083000.patch",
          "sent: -1 ab 1709281800 DIR/main_99999999999999999999_ab_20240301_083000.patch",
          "sent: 0 ab 1709281800 DIR/main_-99999999999999999999_ab_20240301_083000.patch"}},
        {"a month or day of 00 is read as 01, a second of 60 as the next minute, 00000000 as the year 0; "
         "filedatetime: shows the name's date and time",
         Page::Both, "days 00, second 60 and the date 00000000",
         [this] {
             // Each name's date is sent as Unix seconds and shown with DIR for the temporary
             // directory. The trailing comments give the moment each number stands for.
             return registeredFiles({"a_1_aa_20240300_083000.full", "b_2_bb_20240001_083000.full",
                                     "c_3_cc_20240301_083060.full", "d_4_dd_00000000_000000.full"});
         },
         {"filedatetime: 20240300_083000", "filedatetime: 20240301_083060",
          "sent: 1 aa 1709281800 DIR/a_1_aa_20240300_083000.full",      // 2024-03-01T08:30:00
          "sent: 2 bb 1704097800 DIR/b_2_bb_20240001_083000.full",      // 2024-01-01T08:30:00
          "sent: 3 cc 1709281860 DIR/c_3_cc_20240301_083060.full",      // 2024-03-01T08:31:00
          "sent: 4 dd -62167219200 DIR/d_4_dd_00000000_000000.full"}},  // 0000-01-01T00:00:00
        {"any other date or time out of range ends the run before anything is sent", Page::Both,
         "a month 13, an hour 24 and a minute 60",
         [this] {
             // Each name runs alone, through its own directory and request list. The loop stops at
             // the first run that does not end with 255 or that sent an update. result keeps only
             // the last run, so "a_1_aa_20240301_086000.full status 255" with nothing sent shows
             // that all three were refused.
             ToolResult result;
             for (const char* name : {"a_1_aa_20241301_083000.full", "a_1_aa_20240301_243000.full",
                                      "a_1_aa_20240301_086000.full"}) {
                 const ToolResult one = sending([&] { return registeredFiles({name}); });
                 result = one;
                 result.err += "\n" + std::string(name) + " status " + std::to_string(one.status);
                 if (one.status != 255 || one.err.find("sent: Update.") != std::string::npos) {
                     break;
                 }
             }
             return result;
         },
         {"a_1_aa_20240301_086000.full status 255"}, 255, {"sent: Update."}},
        {"a test given with --show-status runs instead of the status", Page::Both, "--show-status and a test",
         argsRun({"--url-filtering", "--show-status", "--test-malware-url", "--text"}),
         {"Malware URL: \t    OK"}, 0, {"Squid daemon", "Phishing URL", "Firewall rules"}},
        {"a page that holds the --pattern text reads OK, a classification it lacks WARNING", Page::Both,
         "an ordinary page with the pattern",
         [this] {
             // A managed product, and a page that holds the pattern but no classification. The
             // page reads OK, with a WARNING for each value it lacks.
             change([](CannedData& d) { d.bools["product.managed"] = true; });
             setProxy([](const HttpRequest&) { return LocalHttpServer::ok("<html>MARKER-XYZ</html>\n"); });
             return run({"--url-filtering", "--test-url", "http://pages.example/custom", "--pattern", "MARKER-XYZ",
                         "--text"});
         },
         {"Generic URL: \t    OK", "WARNING: url not classified", "WARNING: language not set",
          "WARNING: product not set"}},
        {"no_proxy names hosts that the tests reach without the proxy", Page::Both, "the test site in no_proxy",
         [this] {
             // The proxy's request count is taken before the run, so the difference is this run's
             // alone. The expected "proxy asked 0 times" shows that the test site bypassed the
             // proxy.
             ToolRun r = toolRunVia({"--url-filtering", "--test-malware-url", "--text"});
             r.env["no_proxy"] = std::string(kUrlTestSite);
             const std::size_t before = proxyRequests().size();
             ToolResult result = runTool(r);
             result.err += "\nproxy asked " + std::to_string(proxyRequests().size() - before) + " times";
             return result;
         },
         {"Malware URL: \t    ERROR (URL not filtered)", "proxy asked 0 times"}},
        {"--restoreItem without a path sends the empty path", Page::First, "--restoreItem last",
         [this] { return sending([this] { return run({"--quarantine", "--restoreItem", "--text"}); }); },
         {"Quarantine item not found", "sent: Quarantine.restoreItem"}, 255},
        {"an answer with neither a result nor an error counts as an empty result", Page::Both,
         "--getloglevel answered so",
         failing("Logger", "getModulesLogLevel", Answer::empty(), {"--getloglevel", "--text"}), {programBanner(false)},
         0, {"EXCEPTION!", ":OFF", ":WARN", "Unknown error"}},
        {"an answer with neither a result nor an error reads ONLINE as the connection status", Page::Both,
         "the connection status answered so",
         failing("Diagnostic", "getConnectionStatus", Answer::empty(), {"--status", "--text"}),
         {"Connection status:          ONLINE"}},
        {"https_proxy names the proxy of https addresses", Page::Both, "--test-url of an https address",
         [this] {
             // https_proxy points at the local proxy. The requests listed show that an https
             // address reaches the proxy as a host:port target, secure.example.test:443.
             change([](CannedData& d) { d.bools["product.managed"] = true; });
             ToolRun r = toolRunVia({"--url-filtering", "--test-url", "https://secure.example.test/", "--text"});
             r.env["https_proxy"] = proxy.address();
             ToolResult result = runTool(r);
             for (const std::string& target : proxyRequests()) {
                 result.err += "\nproxy asked for " + target;
             }
             return result;
         },
         {"proxy asked for secure.example.test:443"}},
        {"the classification is read up to the tested address; without it, three WARNING lines", Page::Both,
         "a block page whose address does not name the tested one",
         [this] {
             // Only the tested address is redirected, to a block page whose query has no url=
             // parameter. Every other target gets an "Access denied" page. The classification is
             // then never read, and the three WARNING lines follow an OK.
             setProxy([](const HttpRequest& request) {
                 if (request.target == kMalwareAddress) {
                     return LocalHttpServer::redirect(blockPage("cat=Malware&lang=en-US&prod=VESK%20Endpoint"));
                 }
                 return LocalHttpServer::ok("<html><body><h1>Access denied</h1></body></html>\n");
             });
             return run({"--url-filtering", "--test-malware-url", "--text"});
         },
         {"Malware URL: \t    OK\n    WARNING: url not classified", "WARNING: language not set",
          "WARNING: product not set"},
         0, {"Category"}},
        {"the pattern is found in the header lines too", Page::Both, "a pattern only the headers hold",
         [this] {
             // The body does not hold "Content-Length:". Only the answer's header lines can, so
             // the OK shows that the headers are searched too.
             change([](CannedData& d) { d.bools["product.managed"] = true; });
             setProxy([](const HttpRequest&) { return LocalHttpServer::ok("<html>an ordinary page</html>\n"); });
             return run({"--url-filtering", "--test-url", "http://pages.example/plain", "--pattern", "Content-Length:",
                         "--text"});
         },
         {"Generic URL: \t    OK"}},
        {"Size and Crc32 out of range are reduced to it", Page::Current, "Size -1, Crc32 2^32 + 1",
         [this] { return askedDiscardInfo(R"({"Size": -1, "Crc32": 4294967297})"); },
         {"asked: size 18446744073709551615, crc32 1, hash none"}},
        {"a fraction is cut off; an empty array is not used", Page::Current, "Size 1.5, Hash []",
         [this] { return askedDiscardInfo(R"({"Size": 1.5, "Hash": []})"); }, {"asked: size 1, crc32 none, hash none"}},
        {"a number with a fraction is read as a double, which holds about 16 digits", Page::Current,
         "Size 9007199254740993.5 (2 to the 53rd, plus 1.5)",
         [this] { return askedDiscardInfo(R"({"Size": 9007199254740993.5})"); },
         {"asked: size 9007199254740994, crc32 none, hash none"}},
        {"a number with a fraction whose double is out of range is refused", Page::Current,
         "Size 18446744073709551615.0, which reads as 2 to the 64th",
         [this] { return lookUpWithFile(R"({"Size": 18446744073709551615.0})"); },
         {"number 1.8446744073709552e+19 is out of range"}, 255, {"sent: Quarantine"}},
        {"zombie lines are those that mention a product process's name anywhere", Page::Both,
         "a zombie sh of the user squid",
         [this] {
             // The zombie's process is named sh and runs as the user squid. Its ps line mentions
             // squid, so it counts as a product zombie.
             fakeProcesses(commands, {{"812", "squid"}, {"845", "ork_service"}, {"901", "sh", "Z", "squid"}});
             return run({"--status", "--text"});
         },
         {"There are zombie processes:", "[sh] <defunct>"}},
        {"the report's lines come in the order of the page's list", Page::Both, "a healthy machine with a zombie",
         [this] {
             // A zombie is added so that the zombie heading appears and takes its place in the
             // order checked.
             std::vector<FakeProcess> processes = kHealthy;
             processes.push_back({"901", "sh", "Z", "squid"});
             fakeProcesses(commands, processes);
             ToolResult result = run({"--status", "--text"});
             std::vector<std::string> labels = {"File interception status:", "ORK-SERVICE daemon:",
                                                "URL interception status:", "    Firewall rules:",
                                                "    Malware URL:", "    Phishing URL:", "Trevix daemon:"};
             if (!gen1()) {
                 labels.push_back("QRX daemon:");
             }
             for (const char* label : {"Squid daemon:", "ork_acl_helper:", "ORK-GUI:", "There are zombie processes:",
                                       "Trusted PIDs:", "Connection status:"}) {
                 labels.push_back(label);
             }
             // Each label is searched from where the previous one was found. A label printed
             // earlier than the one before it is not found, which ends the check with "not in
             // order".
             std::string::size_type at = 0;
             for (const std::string& label : labels) {
                 at = result.out.find(label, at);
                 if (at == std::string::npos) {
                     result.err += "\nnot in order: " + label;
                     return result;
                 }
             }
             result.err += "\nall lines in order";
             return result;
         },
         {"all lines in order"}},
        {"a zombie counts in a process line and in the trusted process check", Page::Both,
         "a running squid and a zombie squid",
         [this] {
             // A zombie squid, 901, runs beside the running one. The squid line lists both ids,
             // and the trusted check warns about squid_901, which is not on the trusted list.
             std::vector<FakeProcess> processes = kHealthy;
             processes.push_back({"901", "squid", "Z"});
             fakeProcesses(commands, processes);
             return run({"--status", "--text"});
         },
         {"Squid daemon:               running (812 901)", "WARNING", "squid_901: 901"}, 0, {"All trusted"}},
        {"a squid that is only a zombie reads as running", Page::Both, "the squid a zombie",
         [this] {
             // The second healthy process is made a zombie, so the only squid is defunct. Its line
             // still reads running, and the zombie heading appears as well.
             std::vector<FakeProcess> processes = kHealthy;
             processes[1].state = "Z";
             fakeProcesses(commands, processes);
             return run({"--status", "--text"});
         },
         {"Squid daemon:               running (812)", "There are zombie processes:"}},
        {"where the locale's characters are UTF-8, grep leaves out the zombie line, module and rule with a byte "
         "that is not UTF-8",
         Page::Both, "a zombie, the module and the rule each with the byte 0xFF, under C.UTF-8 and then C",
         [this] {
             // A byte 0xFF is added to a zombie's name, to the module line of lsmod and to the
             // rule line of iptables. The rule is the known rule with its last character dropped
             // and " \xff" plus a line feed appended.
             std::vector<FakeProcess> processes = kHealthy;
             processes.push_back({"901", "squid\xff", "Z"});
             fakeProcesses(commands, processes);
             commands.addPrinting("lsmod", "Module                  Size  Used by\norvane                 16384  2 \xff\n");
             commands.addPrinting("iptables", "Chain OUTPUT (policy ACCEPT 0 packets, 0 bytes)\n" +
                                                  kSquidRule.substr(0, kSquidRule.size() - 1) + " \xff\n");
             // The same report runs under the locale given in LC_ALL. Only the locale differs
             // between the two runs.
             const auto inLocale = [this](const char* locale) {
                 ToolRun r = toolRunVia({"--status", "--text"});
                 r.env["LC_ALL"] = std::string(locale);
                 return runTool(r);
             };
             // Under C.UTF-8, the lines with the byte are left out, so the module and the rule
             // read as missing and no zombie heading is shown. Under C, after the separator "---
             // C", all three are found.
             ToolResult result = inLocale("C.UTF-8");
             const bool shown = result.out.find("There are zombie processes:") != std::string::npos;
             result.err += std::string("\nunder C.UTF-8 the zombie heading is ") + (shown ? "shown" : "not shown");
             result.out += "\n--- C\n" + inLocale("C").out;
             return result;
         },
         {"File interception status:   ERROR\n", "    Firewall rules:         ERROR (firewall rules not set)\n",
          "under C.UTF-8 the zombie heading is not shown", "--- C\n", "File interception status:   OK\n",
          "    Firewall rules:         OK\n", "There are zombie processes:\n", "[squid\xff] <defunct>\n"}},
        {"a process counts where the first word of its name contains the process's name", Page::Both,
         "processes named \"my squid\" and \"xsquidy\"",
         [this] {
             // "my squid" counts for nothing, because its first word is "my". "xsquidy" contains
             // the name, so only 901 is listed.
             fakeProcesses(commands, {{"845", "ork_service"}, {"900", "my squid"}, {"901", "xsquidy"}});
             return run({"--status", "--text"});
         },
         {"Squid daemon:               running (901)\n"}},
        {"any line of lsmod that contains orvane counts for the kernel module", Page::Both,
         "orvane only in another module's Used by column",
         [this] {
             // No line starts with the module's own name; the name appears only in the Used by
             // column of another module's line. File interception still reads OK.
             commands.addPrinting("lsmod", "Module                  Size  Used by\n"
                                           "nf_nat                 16384  1 orvane_helper\n");
             return run({"--status", "--text"});
         },
         {"File interception status:   OK\n"}},
        {"a result that holds no bytes does not parse where the protocol requires a field: the tool prints its "
         "error line, ends with 255, and libprotobuf says why",
         Page::Both, "--getloglevel, and the connection status, answered with a result of no bytes",
         [this] {
             // The first run's scripted answer must not reach the second, so reset clears the
             // scripts and data between the two runs.
             ToolResult result =
                 failing("Logger", "getModulesLogLevel", Answer::resultBytes(""), {"--getloglevel", "--text"})();
             reset();
             joinRuns(result, failing("Diagnostic", "getConnectionStatus", Answer::resultBytes(""),
                                      {"--status", "--text"})());
             return result;
         },
         {std::string(gen1() ? "Failed to parse server response" : "EXCEPTION!") + "\n",
          std::string("Connection status:          ") + (gen1() ? "Failed to parse server response" : "EXCEPTION!"),
          "missing required fields"},
         255},
        {"a parameter named with an empty value reads WARNING as one not named", Page::Both,
         "a block page whose cat is empty",
         [this] {
             // cat= is present but empty, so the category reads as not classified. The language
             // and product lines are shown as usual.
             proxyLinksTo(blockPage("cat=&lang=en&prod=VESK&url=" + kMalwareAddress));
             return run({"--url-filtering", "--test-malware-url", "--text"});
         },
         {"Malware URL: \t    OK\n    WARNING: url not classified (check the protection status)\n"
          "     - Language: en\n     - Product:  VESK\n"},
         0, {"Category"}},
        {"a scan id is read after white space and a sign; with --cmd, -1 is every scan", Page::Both,
         "--scan \" -1\" --cmd CANCEL",
         [this] {
             // " -1" begins with a blank, so the option parser takes it as a value. Read as -1, it
             // stands for every scan: cancel requests go out for 3 and 5, and none for -1.
             ToolResult result = run({"--scan", " -1", "--cmd", "CANCEL", "--text"});
             for (const auto& asked : requests<MsgArgsScanId>("Scan", "cancel")) {
                 result.err += "\ncancelled scan " + std::to_string(asked.scanid());
             }
             return result;
         },
         {"Scan 3 CANCELED", "Scan 5 CANCELED", "cancelled scan 3", "cancelled scan 5"}, 0, {"cancelled scan -1"}},
        {"without the blank, -1 is no value, and --cmd acts on every running scan", Page::Both,
         "--scan -1 --cmd CANCEL", argsRun({"--scan", "-1", "--cmd", "CANCEL", "--text"}),
         {"Scan 3 CANCELED", "Scan 5 CANCELED"}},
        {"\" 7\" is 7; 12abc is 12; a number beyond the range of a 32-bit integer is the nearest within it",
         Page::Both, "--scan \" 7\", 12abc, 4294967299 and \" -4294967299\" with --cmd PAUSE",
         [this] {
             // The service pauses any scan, known or not.
             fake.script("Scan", "pause", Answer::empty());
             // The values are worked through as follows. " 7" gives 7 and "12abc" gives 12.
             // 4294967299 is beyond 2^31 - 1, so it becomes 2147483647, and " -4294967299" becomes
             // -2147483648. The pause requests are listed in the order received.
             ToolResult result = run({"--scan", " 7", "--cmd", "PAUSE", "--text"});
             for (const char* id : {"12abc", "4294967299", " -4294967299"}) {
                 joinRuns(result, run({"--scan", id, "--cmd", "PAUSE", "--text"}));
             }
             for (const auto& asked : requests<MsgArgsScanId>("Scan", "pause")) {
                 result.err += "\npaused scan " + std::to_string(asked.scanid());
             }
             return result;
         },
         {"paused scan 7\npaused scan 12\npaused scan 2147483647\npaused scan -2147483648"}},
        {"a followed scan takes the characters that a while read loop has not read yet for keys, one at a time: "
         "a c cancels the scan, and the loop does not see what the tool took",
         Page::Both, "the id 3, then c and d, in the loop's pipe",
         [this] {
             // The d detaches from the scan that the c cancelled: the tool
             // ends.
             fake.script("Scan", "detach", Answer::empty());
             // read takes "3\n" from the pipe. The tool then reads c, which cancels, and d, which
             // detaches, from the same pipe. The loop's next read finds the pipe empty and ends,
             // so no second "loop read" line appears.
             return sending([this] {
                 return inShell("printf '3\\ncd' | while read -r id; do echo \"loop read [$id]\"; "
                                "\"$0\" --scan \"$id\" --attach --text; done");
             });
         },
         {"loop read [3]", "ScanID: 3", "sent: Scan.cancel", "sent: Scan.detach"}, 0,
         {"loop read [c", "loop read [d", "loop read []"}},
        {"the header lines of every response and the body of the last one are looked at, not the bodies of "
         "redirections",
         Page::Both, "a block page named only in a redirection's body, then in the last body",
         [this] {
             // The same test runs twice. In the first run, the block page link stands only in the
             // body of a 302 answer whose target is ordinary, so the tool misses it and reports
             // ERROR. In the second, the link is in the final page's body, and the result is OK
             // with Category Malware.
             change([](CannedData& d) { d.bools["product.managed"] = true; });
             const std::string link = linkTo(blockPage(classification("Malware", "http://pages.example/start")));
             setProxy([link](const HttpRequest& request) {
                 if (request.target == "http://pages.example/start") {
                     return "HTTP/1.1 302 Found\r\nLocation: http://pages.example/final\r\nContent-Length: " +
                            std::to_string(link.size()) + "\r\nConnection: close\r\n\r\n" + link;
                 }
                 return LocalHttpServer::ok("<html>the final page</html>\n");
             });
             ToolResult result = run({"--url-filtering", "--test-url", "http://pages.example/start", "--text"});
             setProxy([link](const HttpRequest& request) {
                 return request.target == "http://pages.example/start"
                            ? LocalHttpServer::redirect("http://pages.example/final")
                            : LocalHttpServer::ok(link);
             });
             joinRuns(result, run({"--url-filtering", "--test-url", "http://pages.example/start", "--text"}));
             return result;
         },
         {"Generic URL: \t    ERROR (URL not filtered)", "Generic URL: \t    OK\n     - Category: Malware"}},
        {"a line feed ends a line in the log-level list and shows as ? elsewhere", Page::Both,
         "an area name and a product name with a line feed",
         [this] {
             // The area list holds a line feed inside "ab\ncd". --getloglevel prints it as a real
             // line break, while --info prints the product name's line feed as "?". The outputs of
             // both runs are joined in standard output.
             change([](CannedData& d) { d.logLevels = "ab\ncd:1,ORK_API:2"; });
             ToolResult result = run({"--getloglevel", "--text"});
             const ToolResult info = infoNamed("Evil\nName");
             result.out += info.out;
             return result;
         },
         {"\nab\ncd", "Product name:               Evil?Name"}, 0, {"ab?cd"}},
        {"an attached scan shows RUNNING until the agent reports its state, and p then pauses it", Page::Both,
         "scan 3's progress without a state, then p",
         [this] {
             // The progress is pushed without a state, so the line reads RUNNING. "pd" then pauses
             // and detaches; no resume is sent.
             return sending([this] {
                 ToolRun r = toolRunVia({"--scan", "3", "--attach", "--text"});
                 r.steps = {{kHint, [this] { pushScanProgress(fake, 3, 500, 1000, 0); }, ""},
                            // The pause is answered before the d is read.
                            {"RUNNING", nullptr, "pd"}};
                 return runTool(r);
             });
         },
         {"Scan 003: 000500 of 001000 (50%)" + std::string(24, ' ') + "RUNNING", "sent: Scan.pause"}, 0,
         {"sent: Scan.resume"}},
        {"an empty --pattern is never found", Page::Both, "a block page fetched, with the empty pattern",
         [this] {
             // The empty pattern is never found, even in the block page that the malware address
             // brings. The result is ERROR, with no Category line.
             change([](CannedData& d) { d.bools["product.managed"] = true; });
             return run({"--url-filtering", "--test-url", kMalwareAddress, "--pattern", "", "--text"});
         },
         {"Generic URL: \t    ERROR (URL not filtered)"}, 0, {"Category"}},
        {"a --pattern followed by a blank and the pairs leaves no query; followed by a ?, the pairs are read",
         Page::Both, "a page of its own with MARKER and the pairs, a blank and then a ? between them",
         [this] {
             // The same page is served twice, with " " and then "?" between MARKER and the pairs.
             // With the blank, only the warnings appear; with "?", the pairs are read as a query.
             change([](CannedData& d) { d.bools["product.managed"] = true; });
             const std::string address = "http://pages.example/custom";
             const std::string pairs = "cat=Malware&lang=en&prod=VESK&url=" + address;
             const auto fetched = [&](const std::string& between) {
                 setProxy([=](const HttpRequest&) { return LocalHttpServer::ok("<p>MARKER" + between + pairs + "</p>\n"); });
                 return run({"--url-filtering", "--test-url", address, "--pattern", "MARKER", "--text"});
             };
             ToolResult result = fetched(" ");
             joinRuns(result, fetched("?"));
             return result;
         },
         {"Generic URL: \t    OK\n    WARNING: url not classified (check the protection status)\n"
          "    WARNING: language not set (report to support)\n    WARNING: product not set",
          "Generic URL: \t    OK\n     - Category: Malware\n     - Language: en\n     - Product:  VESK"}},
        {"the blocks of --update --showsigfilesinfo write control characters as JSON escapes and replace bytes "
         "that are not UTF-8",
         Page::Current, "a file name with a line feed and an escape character, a hash with the byte 0xFF",
         changed(
             [](CannedData& d) {
                 d.signatureFiles.mutable_infos(0)->set_filename("a\nb\x1b" "c");
                 d.signatureFiles.mutable_infos(0)->set_filehash("h\xff" "h");
             },
             {"--update", "--showsigfilesinfo", "--text"}),
         {"  file: \"a\\nb\\u001bc\"\n", "  hash: \"h\xEF\xBF\xBDh\"\n"}},
        {"in colour, the banner's first line holds the escape sequence that starts bold, its third the one that "
         "ends it",
         Page::Both, "--version without --text",
         [this] {
             // The first three lines of the coloured output are recorded with ESC spelled out. The
             // first holds the sequence that starts bold, the second the banner text, the third
             // the sequence that ends it.
             ToolResult result = run({"--version"});
             std::istringstream lines(result.out);
             std::string line;
             for (const char* name : {"first", "second", "third"}) {
                 std::getline(lines, line);
                 result.err += std::string("\n") + name + " line: [" +
                               std::regex_replace(line, std::regex("\x1b"), std::string("ESC")) + "]";
             }
             return result;
         },
         {"\nfirst line: [ESC[1m]\nsecond line: [VESK-Tool (", "\nthird line: [ESC[0;39m]"}},
        {"the file module that file interception needs up is FPModule, not the module named orvane", Page::Both,
         "the module orvane down and FPModule up, then orvane up and FPModule down",
         [this] {
             // Each call sets the states of the two modules and runs the report. The module named
             // FPModule alone decides the file interception line.
             const auto states = [this](bool orvane, bool fileModule) {
                 change([=](CannedData& d) {
                     for (auto& item : *d.moduleStatus.mutable_items()) {
                         if (item.modulename() == "orvane") {
                             item.set_state(orvane);
                         } else if (item.modulename() == "FPModule") {
                             item.set_state(fileModule);
                         }
                     }
                 });
                 return run({"--status", "--text"});
             };
             ToolResult result = states(false, true);
             joinRuns(result, states(true, false));
             return result;
         },
         {"File interception status:   OK\n", "File interception status:   ERROR\n"}},
        {"--area \"\" sets every area, as ALL does", Page::Both, "--area \"\", then --area ALL, with --level FATAL",
         [this] {
             // The "Settings the following log levels:" line is cut out of each run's output, or
             // an empty text is used where it is missing. The lines for "" and ALL are then
             // compared.
             const auto settings = [this](const std::string& area) {
                 const ToolResult result = run({"--setloglevel", "--area", area, "--level", "FATAL", "--text"});
                 const std::string::size_type at = result.out.find("Settings the following log levels:");
                 return at == std::string::npos ? std::string() : result.out.substr(at, result.out.find('\n', at) - at);
             };
             const std::string empty = settings("");
             return noted("empty: " + empty + (empty == settings("ALL") ? "\nas ALL" : "\nnot as ALL"));
         },
         {"empty: Settings the following log levels: WQM:FATAL,ORK_API:FATAL,", "\nas ALL"}},
        {"a symbolic link at the restored path whose target is missing counts as not there", Page::First,
         "a dangling link at the item's original path",
         [this] {
             // The link points at a target that does not exist, so its path counts as having no
             // file. The restore reads "File NOT restored".
             TempDir dir;
             const std::string path = dir.path() + "/report.pdf";
             EXPECT_EQ(0, symlink("/nonexistent-target", path.c_str()));
             return restore(path);
         },
         {"File NOT restored"}, 0, {"File restored"}},
        {"each line that grep passes in the loop holds every drawing of the progress line, joined by carriage "
         "returns, with the escape sequences of the colours",
         Page::Both, "scan 3 followed until it completes, its output read line by line as grep COMPLETED reads it",
         [this] {
             // The scan is first pushed to 500 of 1000. Once "(50%)" is shown, it is pushed to the
             // end and then set to COMPLETED. No key is typed, so the tool follows the scan until
             // the end.
             ToolRun r = toolRunVia({"--scan", "3", "--attach"});
             r.steps = {{kHint, [this] { pushScanProgress(fake, 3, 500, 1000, 2); }, ""},
                        {"(50%)",
                         [this] {
                             pushScanProgress(fake, 3, 1000, 1000, 2);
                             pushScanState(fake, 3, COMPLETED);
                         },
                         ""}};
             ToolResult result = runTool(r);
             std::istringstream lines(result.out);
             std::string line;
             // Splitting at line feeds, as grep does, gives the lines grep would pass. Every line
             // holding COMPLETED is checked for more than one carriage return and for an escape
             // sequence.
             while (std::getline(lines, line)) {
                 if (line.find("COMPLETED") != std::string::npos) {
                     const auto returns = std::count(line.begin(), line.end(), '\r');
                     result.err += "\ngrep passes a line with " + std::string(returns > 1 ? "several" : "fewer") +
                                   " carriage returns, " +
                                   (line.find("\x1b[") != std::string::npos ? "with" : "without") + " escapes";
                 }
             }
             return result;
         },
         {"\ngrep passes a line with several carriage returns, with escapes"}, 0, {"without", "fewer"}},
        {"the level names are sent as digits wherever they stand after the colon of a part, a part ends at a comma "
         "or a line feed, and a comma in --level begins another entry",
         Page::Both,
         "--area WQM with --level WARNING, then with \"INFO,squid:TRACE\", \"INFO,OFF\", and a line feed for the "
         "comma",
         [this] {
             // The four joined runs give the requests in order. WARNING becomes "3ING": WARN, its
             // first four letters, is replaced by 3. "INFO,squid:TRACE" gives "2,squid:0". In
             // "INFO,OFF", OFF stands after no colon and stays; the line feed version gives
             // "2\nOFF".
             ToolResult result = run({"--setloglevel", "--area", "WQM", "--level", "WARNING", "--text"});
             joinRuns(result, run({"--setloglevel", "--area", "WQM", "--level", "INFO,squid:TRACE", "--text"}));
             joinRuns(result, run({"--setloglevel", "--area", "WQM", "--level", "INFO,OFF", "--text"}));
             joinRuns(result, run({"--setloglevel", "--area", "WQM", "--level", "INFO\nOFF", "--text"}));
             for (const auto& asked : requests<MsgArgsLogLevels>("Logger", "setModulesLogLevel")) {
                 result.err += "\nsent: " + asked.logconfigurationstring();
             }
             return result;
         },
         {"Settings the following log levels: WQM:WARNING\n",
          "\nsent: WQM:3ING\nsent: WQM:2,squid:0\nsent: WQM:2,OFF\nsent: WQM:2\nOFF"}},
        {"the name the program was started under is compared with the options too", Page::Both,
         "a link named --info, started with --version as --info through PATH, then as ./--info",
         [this] {
             // A link named --info points at the program. Started through PATH, the name the
             // program sees is "--info" and is taken as an option, so Product Info appears. As
             // "./--info" it does not match, so --version wins. Bare "--info" with no other option
             // gives the usage text.
             TempDir dir;
             EXPECT_EQ(0, symlink(program().path, (dir.path() + "/--info").c_str()));
             const auto started = [&](const std::string& how) {
                 const ToolResult one = inShell("cd \"" + dir.path() + "\" && PATH=\"$PWD:$PATH\" && " + how);
                 const bool info = one.out.find("Product Info") != std::string::npos;
                 const bool version = one.out.find("VERSION:") != std::string::npos;
                 const bool usage = one.out.find("Usage:") != std::string::npos;
                 return "\n" + how + ": " + (info ? "info" : "") + (version ? "version" : "") + (usage ? "usage" : "");
             };
             return noted(started("--info --version --text") + started("./--info --version --text") +
                          started("--info"));
         },
         {"\n--info --version --text: info\n./--info --version --text: version\n--info: usage"}},
        {"--quarantine --showall on an empty quarantine prints nothing: in colour, the banner and the two empty "
         "lines end the output",
         Page::Both, "no item in the quarantine, without --text",
         [this] {
             // With no items, nothing follows the banner. In colour, the output ends with the
             // sequence that ends bold and three line ends: one ends the banner's line and two are
             // the empty lines.
             change([](CannedData& d) { d.quarantine.clear_items(); });
             ToolResult result = run({"--quarantine", "--showall"});
             const std::string end = "\x1b[0;39m\n\n\n";
             const bool banner = result.out.size() >= end.size() &&
                                 result.out.compare(result.out.size() - end.size(), end.size(), end) == 0;
             result.err += banner ? "\nends with the banner and two empty lines" : "\nends otherwise";
             return result;
         },
         {"\nends with the banner and two empty lines"}},
        {"a --qid file that the user who runs the tool cannot read reads as an empty text", Page::Current,
         "a file of the discard information, mode 0600 and owned by root, read by the user nobody",
         [this] {
             // The directory is readable by everyone but the file only by its owner. setpriv runs
             // the tool as user and group 65534 with no other groups, so it cannot read the file.
             // It reads an empty text and sends no Quarantine request.
             TempDir dir;
             const std::string file = dir.write("item.json", R"({"Size": 48213})");
             EXPECT_EQ(0, chmod(dir.path().c_str(), 0755));
             EXPECT_EQ(0, chmod(file.c_str(), 0600));
             ToolRun r = toolRunVia({"--quarantine", "--getItem", "--qid", file, "--text"});
             r.args.insert(r.args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", r.program});
             r.program = "/usr/bin/setpriv";
             return sending([&] { return runTool(r); });
         },
         {"unexpected end of input"}, 255, {"sent: Quarantine"}},
        {"with --json, standard output ends after the banner when the directory cannot be listed", Page::Current,
         "--update --path of a folder that is not there, with --json",
         [this] {
             // With --json, the directory error goes to standard error. Standard output must then
             // equal the banner exactly.
             ToolResult result = run({"--update", "--path", "/nonexistent-folder", "--text", "--json"});
             result.err += result.out == programBanner(false) ? "\nthe banner alone" : "\nmore than the banner";
             return result;
         },
         {"Error reading directory: No such file or directory", "\nthe banner alone"}, 255},
        {"--quarantine --showall leaves out a restored item, which --restored (current) or --getItem with its "
         "name (first generation) shows",
         Page::Both, "the canned quarantine, whose Q-0003.bin is restored",
         [this] {
             // Each listing is reduced to yes or no, according to whether Q-0003.bin appears. The
             // first generation asks for the item by name; the other uses --restored.
             const auto lists = [this](std::vector<std::string> args) {
                 args.push_back("--text");
                 return run(args).out.find("Q-0003.bin") != std::string::npos ? "yes" : "no";
             };
             return noted(std::string("\n--showall: ") + lists({"--quarantine", "--showall"}) + "\nthe other: " +
                          lists(gen1() ? std::vector<std::string>{"--quarantine", "--getItem", "Q-0003.bin"}
                                       : std::vector<std::string>{"--quarantine", "--restored"}));
         },
         {"\n--showall: no\nthe other: yes"}},
        {"where uname -s prints Darwin, kextstat and pfctl -s nat stand for lsmod and iptables", Page::Both,
         "a uname that prints Darwin: lsmod and iptables that list the module and the rule, then kextstat and pfctl "
         "that list them while lsmod and iptables do not",
         [this] {
             // This machine's libcurl, under the first name that the tool
             // loads there.
             TempDir lib;
             // The machine's libcurl is linked under the .dylib name in a directory of its own,
             // and LD_LIBRARY_PATH points there.
             EXPECT_EQ(0, symlink(VESK_LIBCURL_FILE, (lib.path() + "/libcurl.dylib").c_str()));
             FakeCommands mac;
             mac.addPrinting("uname", "Darwin\n");
             const auto report = [&] {
                 ToolRun r = toolRunVia({"--status", "--text"});
                 r.env["PATH"] = mac.dir() + ":" + commands.path();
                 r.env["LD_LIBRARY_PATH"] = lib.path();
                 return runTool(r);
             };
             // The first report runs before kextstat and pfctl exist. lsmod and iptables still
             // list the module and the rule, so the check reports ERROR, which shows they are not
             // used here.
             ToolResult result = report();
             // Each says something on standard error too: the tool passes
             // on that of kextstat, and discards that of pfctl.
             mac.add("kextstat", "echo 'kextstat on standard error' >&2\n"
                                 "echo '  120    0 0xffffff7f83a1c000 0x5000 0x5000 com.velmo.orvane (1.0)'");
             mac.add("pfctl", "echo 'pfctl on standard error' >&2\n"
                              "echo 'rdr pass on lo0 inet proto tcp from any to any port 80 -> 127.0.0.1 port 3128 "
                              "label ork_firewall'");
             // In the second report, lsmod and iptables no longer list the module and the rule,
             // while kextstat and pfctl do. The OK lines therefore come from kextstat and pfctl.
             fakeKernelModules(commands, false);
             fakeFirewall(commands, false);
             joinRuns(result, report());
             return result;
         },
         {"File interception status:   ERROR\n", "Firewall rules:         ERROR (firewall rules not set)",
          "File interception status:   OK\n", "Firewall rules:         OK\n", "kextstat on standard error"},
         0, {"pfctl on standard error"}},
        {"with --text, the progress line with the threats is 86 characters long", Page::Both,
         "an attached scan that found two threats",
         [this] {
             // The line is worked out as follows: "Scan 003: 000500 of 001000 (50%)" is 32
             // characters, 24 blanks make 56, "RUNNING" makes 63, and " [Treats detected: 002]"
             // adds 23, for 86. The expected text is bounded by carriage returns on both sides, so
             // it is the whole line.
             return attachAndDetach([this] { pushScanProgress(fake, 3, 500, 1000, 2); }, "Treats detected", {"--text"});
         },
         {"\rScan 003: 000500 of 001000 (50%)" + std::string(24, ' ') + "RUNNING [Treats detected: 002]\r"}},
        {"a pipe whose reader has gone: the rest of the output is left out, without a word, and the status is the "
         "command's",
         Page::Both, "--getloglevel into a pipe whose reader closed it before the tool started",
         [this] {
             // The tool waits on the fifo until the reader has closed its end and written to
             // ready. The pipe is therefore without a reader before the first write. The status
             // that bash reports after the tool goes to standard error.
             return inShell("d=$(mktemp -d) && mkfifo \"$d/ready\" && "
                            "{ read -r _ <\"$d/ready\"; \"$0\" --getloglevel --text; echo \"status $?\" >&2; } | "
                            "{ exec 0<&-; echo >\"$d/ready\"; }; rm -r \"$d\"");
         },
         {"status 0"}, 0, {"Error writing", "VESK-Tool"}},
        {"a pipe whose reader has gone: the rest of the output is left out, without a word, and the status is the "
         "command's",
         Page::Both, "a URL test into a pipe whose reader closed it while the firewall rules were read",
         [this] {
             // The first iptables call lets the reader go and waits until
             // it has: the next write is the test's line in two parts.
             commands.add("iptables", "if mkdir \"$GATE/once\" 2>/dev/null; then echo >\"$GATE/go\"; "
                                      "read -r _ <\"$GATE/closed\"; fi\n"
                                      "printf '%s' " +
                                          shellQuote(firewallListing(true)));
             // The first iptables call creates "once" with mkdir, which succeeds only once. That
             // call signals go and then waits for closed, so the reader closes its end while the
             // rules are read. The test's line is then written into a pipe without a reader.
             return inShell("export GATE=$(mktemp -d) && mkfifo \"$GATE/go\" \"$GATE/closed\" && "
                            "{ \"$0\" --url-filtering --test-malware-url --text; echo \"status $?\" >&2; } | "
                            "{ read -r _ <\"$GATE/go\"; exec 0<&-; echo >\"$GATE/closed\"; }; rm -r \"$GATE\"");
         },
         {"status 0"}, 0, {"Error writing"}},
        {"with the default marking text, a % without two hexadecimal digits in the path is refused too",
         Page::Current, "a block page with 100%zz in its path", percentInPath,
         {"    (Testing url, wait...)Bad URI syntax\n"}, 255, {"Malware URL:"}},
        {"with the default marking text, a % without two hexadecimal digits in the path is refused too",
         Page::First, "a block page with 100%zz in its path", percentInPath,
         {"    (Testing url, wait...)Unhandled exception\n"}, 255, {"Malware URL:"}},
        {"C0 controls, DEL, C1 controls and a lone byte 0x80 to 0x9F print as ?, other bytes as they came",
         Page::Both, "a product name with each kind",
         [this] { return infoNamed("a\x01" "b\x7f" "c\xc2\x85" "d\x9b" "e\xa0" "f\xc3\xa9" "g\xff"); },
         {"Product name:               a?b?c?d?e\xa0" "f\xc3\xa9" "g\xff"}},
        {"--enable with a name that is no feature sends nothing and prints nothing", Page::Both, "--enable bogus",
         [this] { return sending([this] { return run({"--enable", "bogus", "--text"}); }); },
         {programBanner(false) + "\n\n"}, 0, {"sent: Configuration.set"}},
        {"a lookup that finds nothing prints nothing", Page::Both, "--getItem of a name that no item has",
         argsRun({"--quarantine", "--getItem", "no-such-item", "--text"}), {programBanner(false) + "\n\n"}, 0,
         {"{"}},
    };
}

// Whether the program printed the row's texts as the row says; of a quoted
// text, the first of them is that text filled in.
void check(const Quoted& row, const ToolResult& result, bool quoted)
{
    // The trace names the row's text and situation, so a failure in a loop over many rows can be
    // traced to its row.
    SCOPED_TRACE("\"" + row.text + "\" (" + row.situation + ")");
    // The escapes are removed from standard output only. The line feed between the two streams
    // lets a text that ends with "\n" match at the end of standard output.
    const std::string printed = withoutEscapes(result.out) + "\n" + result.err;
    // The run must have ended by itself. A run stopped by its timeout fails here, whatever it
    // printed.
    EXPECT_TRUE(result.exited && !result.timedOut) << "did not end by itself\n" << printed;
    EXPECT_EQ(row.status, result.status) << printed;
    // Only quoted rows with at least one shown text get the pattern check. Statements, and rows
    // such as the unknown command while no scan runs, have no filled-in text.
    if (quoted && !row.shown.empty()) {
        EXPECT_TRUE(std::regex_match(row.shown[0], patternOf(row.text)))
            << "\"" << row.shown[0] << "\" is not the quoted text with its parts filled in";
    }
    for (const std::string& text : row.shown) {
        // Each shown text is searched as a plain substring anywhere in the printed text, not line
        // by line.
        EXPECT_NE(std::string::npos, printed.find(text)) << "missing: " << text << "\n" << printed;
    }
    for (const std::string& text : row.absent) {
        EXPECT_EQ(std::string::npos, printed.find(text)) << "printed: " << text << "\n" << printed;
    }
}

// Runs the rows that wait or not, as wanted. The quick ones run one after
// the other, each from the situation that reset makes; the ones that wait
// out a time limit run side by side, from one reset: none of them changes
// what another meets.
void checkRows(const std::vector<Quoted>& rows, bool waiting, const std::function<void()>& reset,
               bool quoted = true)
{
    std::vector<const Quoted*> chosen;
    for (const Quoted& row : rows) {
        // Only rows whose waits flag equals the one wanted are run. A row thus belongs to either
        // the quick test or the waiting one.
        if (row.waits == waiting) {
            chosen.push_back(&row);
        }
    }
    if (!waiting) {
        for (const Quoted* row : chosen) {
            reset();
            check(*row, row->run(), quoted);
        }
        return;
    }
    // One reset serves all the waiting rows. They then start together, so the test takes about as
    // long as the longest time limit rather than their sum.
    reset();
    std::vector<std::future<ToolResult>> results;
    for (const Quoted* row : chosen) {
        // std::launch::async starts each run on its own thread at once. The results are collected
        // in the rows' order.
        results.push_back(std::async(std::launch::async, row->run));
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        check(*chosen[i], results[i].get(), quoted);
    }
}

// The rows that belong to the program's page.
std::vector<Quoted> rowsOfPage(std::vector<Quoted> rows, bool firstGeneration)
{
    std::vector<Quoted> mine;
    for (Quoted& row : rows) {
        // A Current row is kept when firstGeneration is false, because (Current == First) is false
        // and equals it. A First row is kept only when it is true.
        if (row.page == Page::Both || (row.page == Page::First) == firstGeneration) {
            mine.push_back(std::move(row));
        }
    }
    return mine;
}

TEST_P(ManualPageTest, QuotedTextsArePrintedInTheirSituations)
{
    // The quoted texts come from the formatted page. At least 21 are required, so a page that lost
    // its quotes, or failed to format, fails here first.
    const std::vector<std::string> quoted = quotedTexts(formattedPage(program()));
    ASSERT_GT(quoted.size(), 20u) << pagePath(program());
    const std::vector<Quoted> mine = rowsOfPage(rows(), gen1());

    // Every quoted text has a row, and every row's text is quoted.
    std::set<std::string> withRows;
    for (const Quoted& row : mine) {
        withRows.insert(row.text);
    }
    const std::set<std::string> onPage(quoted.begin(), quoted.end());
    // The check runs in both directions. Each quoted text must have a row, and each row's text
    // must be quoted on this page.
    for (const std::string& text : onPage) {
        EXPECT_EQ(1u, withRows.count(text)) << pagePath(program()) << " quotes \"" << text
                                            << "\", which no row shows the program printing";
    }
    for (const std::string& text : withRows) {
        EXPECT_EQ(1u, onPage.count(text)) << "a row shows \"" << text << "\", which " << pagePath(program())
                                          << " does not quote";
    }

    // Only the quick rows run here. The waiting rows of the same list run in
    // QuotedTextsThatWaitOutATimeLimit.
    checkRows(mine, false, [this] { reset(); });
}

TEST_P(ManualPageTest, StatementsHoldInTheirSituations)
{
    // The same runner is used with quoted set to false, so the summary texts are not checked as
    // patterns.
    checkRows(rowsOfPage(statements(), gen1()), false, [this] { reset(); }, false);
}

TEST_P(ManualPageTest, QuotedTextsThatWaitOutATimeLimit)
{
    // Only the rows whose waits flag is set run here, side by side from one reset.
    checkRows(rowsOfPage(rows(), gen1()), true, [this] { reset(); });
}

// The last line of an output that is not empty (escape sequences left out),
// and how many empty lines follow it.
std::pair<std::string, int> endingOf(const std::string& output)
{
    const std::string text = withoutEscapes(output);
    // Output that does not end with a line feed is reported, and the counting below still runs on
    // it.
    EXPECT_FALSE(text.empty() || text.back() != '\n') << "an output that does not end with a line end:\n" << text;
    std::string::size_type end = text.size();
    int empty = 0;
    // Each pair of trailing line feeds is one empty line. For "x\ny\n\n\n", end goes from 6 to 4,
    // empty is 2, and the last line is "y".
    while (end >= 2 && text[end - 1] == '\n' && text[end - 2] == '\n') {
        ++empty;
        --end;
    }
    // The search starts two places before end, skipping the line feed that ends the last line.
    // With no earlier line feed, the last line starts at 0.
    const std::string::size_type start = end >= 2 ? text.rfind('\n', end - 2) : std::string::npos;
    const std::string::size_type from = start == std::string::npos ? 0 : start + 1;
    // An output that is only line feeds leaves end at 1. Then from is 0, and the length end - 1 -
    // from is 0, so the last line is empty.
    return {end == 0 ? std::string() : text.substr(from, end - 1 - from), empty};
}

TEST_P(ManualPageTest, OutputEndsAsThePageSays)
{
    // Each case gives the last line that is not empty and the exact number of empty lines after
    // it. For example, the banner case ends with "VERSION: " and the version, then two empty
    // lines.
    const std::string version = program().version;
    struct Case {
        std::string situation;
        std::function<ToolResult()> run;
        int status;
        // An empty optional skips the comparison of the last line, and only the count of empty
        // lines is checked.
        std::optional<std::string> last;  // the last line that is not empty
        int empty;                         // the empty lines after it
        // The default is an empty text, which is always found, so only cases that set it check
        // standard error.
        std::string err = "";              // found on standard error
    };
    std::vector<Case> cases = {
        {"a command", [this] { return run({"--version", "--text"}); }, 0, "VERSION: " + version, 2},
        {"a command whose last line is not empty", [this] { return run({"--enable", "av-protection", "--text"}); }, 0,
         "av-protection: ENABLED", 2},
        {"the full --status report", [this] { return run({"--status", "--text"}); }, 0,
         "Connection status:          ONLINE", 3},
        {"--updateNow", [this] { return run({"--updateNow", "--text"}); }, 0, "Performing an on-demand update ...", 3},
        {"--quarantine --showall", [this] { return run({"--quarantine", "--showall", "--text"}); }, 0, "}", 3},
        {"no scans in progress",
         [this] {
             // With no running scans, the listing ends on "There are no scans in progress",
             // followed by three empty lines.
             change([](CannedData& d) { d.runningScans.clear(); });
             return run({"--scan", "--showall", "--text"});
         },
         0, "There are no scans in progress", 3},
        // The usage text ends with a line of blanks.
        {"the usage text", [this] { return run({}); }, 0, std::nullopt, gen1() ? 0 : 2},
        {"an error of the service",
         failing("Logger", "getModulesLogLevel", Answer::error("logger down"), {"--getloglevel", "--text"}), 255,
         gen1() ? "logger down" : "EXCEPTION!", 0},
        {"an error after the start of a line",
         failing("Diagnostic", "getPIDsList", Answer::error("diagnostics down"), {"--status", "--text"}), 255,
         gen1() ? "Trusted PIDs:               diagnostics down" : "Trusted PIDs:               EXCEPTION!", 0},
        {"a directory that cannot be listed",
         [this] { return run({"--update", "--path", "/nonexistent-folder/signatures", "--text"}); }, 255,
         "VESK-Tool (Linux - v" + version + ")", 3, "Error reading directory"},
    };
    // --json applies only to the current generation. The plain banner case ends with no empty line
    // after it, and one that lists records ends with one.
    if (!gen1()) {
        cases.push_back(
            {"--json", [this] { return run({"--version", "--json", "--text"}); }, 0, "VERSION: " + version, 0});
        cases.push_back({"--json with records",
                         [this] { return run({"--quarantine", "--showall", "--text", "--json"}); },
                         0, "}", 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // Each case starts from a reset, so a case's data change does not reach the next.
        reset();
        const ToolResult result = c.run();
        EXPECT_TRUE(result.exited && !result.timedOut) << result.out;
        EXPECT_EQ(c.status, result.status) << result.out << result.err;
        const std::pair<std::string, int> ending = endingOf(result.out);
        // Where the case leaves the last line open, only the count below is compared.
        if (c.last) {
            EXPECT_EQ(*c.last, ending.first) << result.out;
        }
        EXPECT_EQ(c.empty, ending.second) << result.out;
        // An empty err is found at position 0 in any text, so this passes unless the case names
        // something.
        EXPECT_NE(std::string::npos, result.err.find(c.err)) << result.err;
    }
}

// The terminal's settings after a run, as "stty -a" shows them in a
// pseudo-terminal whose echo and echo of newlines were off before; and what
// a signal leaves.
TEST_P(ManualPageTest, TerminalSettingsAfterACommand)
{
    // Each case runs a piece of shell in a pseudo-terminal whose echo and echonl were switched off
    // first. It then reads the flags as "stty -a" reports them.
    struct Case {
        std::string situation;
        std::string run;  // shell text that runs the program, "$0"
        // True means the run turned echo and echonl back on, false that it left them off, as they
        // were set before it.
        bool echo;        // echo and the echo of newlines on afterwards
        // An empty status is found in any output, so only cases that name one check it.
        std::string status = "";  // the status the shell saw, when it matters
    };
    const std::vector<Case> cases = {
        {"a command in raw mode", "\"$0\" --version --text", true},
        {"a command in raw mode that fails", "\"$0\" --scan 42 --attach", true},
        {"a run that ends before it has connected: a key variable that is not usable",
         "VESK_SERVER_PUBLIC_KEY=short \"$0\" --version --text", false, "status 255"},
        {"--info, which leaves the terminal alone", "\"$0\" --info --text", false},
        {"the usage text, which leaves it alone too", "\"$0\"", false},
        // Started in the background of a shell without job control, a
        // command reads /dev/null unless told otherwise.
        {"SIGTERM while a scan is followed",
         "\"$0\" --scan 3 --attach <&0 >\"$out\" 2>&1 & tool=$!\n"
         "for i in $(seq 300); do grep -q 'built-in commands' \"$out\" && break; sleep 0.1; done\n"
         "kill -TERM $tool; wait $tool",
         false, "status 143"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        reset();
        // The script makes a temporary file for cases that need one and switches off echo and the
        // echo of newlines, exiting with 99 if either step fails. It runs the case with its output
        // discarded, prints the status, and ends with "stty -a" so the flags are the last thing on
        // standard output.
        const ToolResult result = inShell("out=$(mktemp) || exit 99\nstty -echo -echonl || exit 99\n{\n" + c.run +
                                              "\n} >/dev/null 2>&1\necho \"status $?\"\nrm -f \"$out\"\nstty -a",
                                          60, true);
        EXPECT_TRUE(result.exited && !result.timedOut) << result.out << result.err;
        std::set<std::string> flags;
        std::istringstream words(result.out);
        // stty prints a flag as its name or with a leading "-". Splitting into words lets either
        // form be looked up exactly.
        for (std::string word; words >> word;) {
            flags.insert(word);
        }
        // Exactly one of "echo" or "-echo" must appear, and the same for echonl. The set holds
        // every word, so a substring such as "echoe" does not count.
        for (const std::string flag : {"echo", "echonl"}) {
            EXPECT_EQ(1u, flags.count(c.echo ? flag : "-" + flag)) << result.out << result.err;
        }
        EXPECT_NE(std::string::npos, result.out.find(c.status)) << result.out;
        // Ended by a signal, it sends nothing more: the followed scan goes on.
        for (const std::string& call : serviceCalls()) {
            EXPECT_TRUE(call != "Scan.cancel" && call != "Scan.detach") << call;
        }
    }
}

// Started with & from a shell with job control, on a terminal: every
// command but --info and --status stops when it sets the terminal, after the
// banner and before the command's own request, until fg brings it to the
// foreground; standard input from /dev/null keeps it from the terminal.
TEST_P(ManualPageTest, BackgroundRunsOnATerminal)
{
    // Each case starts the program in the background of a job-control shell and watches whether it
    // stops.
    struct Case {
        std::string situation;
        std::string args;  // shell words after the program
        bool stops;
        std::string then;  // what the shell does with a stopped job
        std::string shown;                // found in what the shell and the program printed
        // When not empty, this must equal every request the service received, in order. An empty
        // list skips the check.
        std::vector<std::string> sent;    // the requests the service received, all of them
    };
    const std::vector<Case> cases = {
        {"--version, left stopped", "--version --text", true, "kill -KILL %1", "VESK-Tool",
         {"Configuration.getBool"}},
        {"--scan --showall, left stopped", "--scan --showall --text", true, "kill -KILL %1", "", {"Configuration.getBool"}},
        {"--version, then fg", "--version --text", true, "fg %1", std::string("VERSION: ") + program().version, {}},
        {"--info, which does not set the terminal", "--info --text", false, "", "Product Info", {}},
        {"--status --get-trusted-pids", "--status --get-trusted-pids --text", false, "",
         "All trusted processes are excluded", {}},
        {"--version with standard input from /dev/null", "--version --text </dev/null", false, "",
         std::string("VERSION: ") + program().version, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        reset();
        // The script does the following. "exec 2>&0" makes standard error the terminal, and "set
        // -m" turns on job control, so the job runs in a process group of its own. The loop reads
        // the state field of /proc/<pid>/stat until it is T or Z, or until the file is gone, which
        // marks the job as ended. Once stopped, the shell's jobs list is polled until it says
        // Stopped. Then the case's step runs, the shell waits, and the program's output is
        // printed.
        const ToolResult result = inShell(
                  // As in a terminal's shell, standard error is the
                  // terminal too: the one that job control hands over.
                  "exec 2>&0\nset -m\nout=$(mktemp) || exit 99\n"
                  "\"$0\" " + c.args + " >\"$out\" 2>&1 &\npid=$!\n"
                  "for i in $(seq 300); do\n"
                  "  state=$(cut -d' ' -f3 \"/proc/$pid/stat\" 2>/dev/null) || { state=ended; break; }\n"
                  "  case $state in T|Z) break;; esac\n"
                  "  sleep 0.1\n"
                  "done\n"
                  "echo \"state $state\"\n"
                  // The shell learns of the stop once it has reaped the
                  // job's new state, which on a busy machine can come
                  // after /proc shows it.
                  "if [ \"$state\" = T ]; then\n"
                  "  for i in $(seq 300); do\n"
                  "    jobs -l >\"$out.jobs\"; grep -q Stopped \"$out.jobs\" && break; sleep 0.1\n"
                  "  done\n"
                  "  cat \"$out.jobs\"\n"
                  "else\n"
                  "  jobs -l\n"
                  "fi\n"
                  "if [ \"$state\" = T ]; then " + (c.then.empty() ? std::string(":") : c.then) + "; echo \"then $?\"; fi\n"
                  "wait\necho \"status $?\"\ncat \"$out\"\nrm -f \"$out\" \"$out.jobs\"",
            60, true);
        EXPECT_TRUE(result.exited && !result.timedOut) << result.out << result.err;
        if (c.stops) {
            // "Stopped (tty output)" is the shell's name for a job stopped when it touched the
            // terminal from the background.
            EXPECT_NE(std::string::npos, result.out.find("state T")) << result.out << result.err;
            EXPECT_NE(std::string::npos, result.out.find("Stopped (tty output)")) << result.out;
        } else {
            EXPECT_EQ(std::string::npos, result.out.find("state T")) << result.out << result.err;
            // A job that never stopped must not show the state T, nor any Stopped line from the
            // shell.
            EXPECT_EQ(std::string::npos, result.out.find("Stopped")) << result.out;
        }
        EXPECT_NE(std::string::npos, result.out.find(c.shown)) << result.out;
        if (!c.sent.empty()) {
            // Cases left stopped list only Configuration.getBool. The banner's read of the managed
            // flag has happened, and nothing after it.
            EXPECT_EQ(c.sent, serviceCalls());
        }
    }
}

TEST_P(ManualPageTest, ValueListsAreThoseOfTheUsageText)
{
    // The usage text's lists are compared with sentences of the plain formatted page. listAfter is
    // given the words that begin each list.
    const UsageLists values = usage();
    const std::string plain = plainText(formattedPage(program()));

    // Features are compared sorted, because the page may list them in another order than the usage
    // text.
    EXPECT_EQ(sorted(values.features), sorted(listAfter(plain, "The features are ")));
    // For the first generation, the usage text of a product that is not managed lists every
    // feature but the last. The page must say so in the quoted sentence.
    if (gen1()) {
        // Its fixed list leaves the last one out where nothing is managed.
        const std::vector<std::string> unmanaged = usageLists(usageText(false)).features;
        EXPECT_EQ(std::vector<std::string>(values.features.begin(), values.features.end() - 1), unmanaged);
        EXPECT_NE(std::string::npos, plain.find("the usage text lists the first two on a product that is not managed"));
    }
    // Areas and levels are compared in order, as the page and the usage text list them.
    EXPECT_EQ(values.areas, listAfter(plain, "The usage text names these areas: "));
    std::vector<std::string> groups = listAfter(plain, "one of the groups ");
    // The page's sentence leaves out ALL, which the usage text lists first, so ALL is put in front
    // before comparing.
    groups.insert(groups.begin(), "ALL");
    EXPECT_EQ(values.groups, groups);
    EXPECT_EQ(values.levels, listAfter(plain, "the level, one of "));
    std::vector<std::string> commands = values.commands;
    // --cmd also takes DETACH, which the usage text does not list. It is added before both lists
    // are sorted.
    commands.push_back("DETACH");  // which --cmd takes too, unlisted
    EXPECT_EQ(sorted(commands), sorted(listAfter(plain, "The commands are ")));
    // An empty list on both sides would pass the comparisons above, so empty lists are refused
    // here.
    ASSERT_FALSE(values.features.empty() || values.areas.empty() || values.levels.empty() || values.commands.empty());

    // What each group stands for, as the program sets it.
    std::smatch sentence;
    // The sentence is taken up to its first period. It names service-api's areas and then, after
    // semicolons, the other groups with theirs.
    ASSERT_TRUE(std::regex_search(plain, sentence, std::regex(R"(service-api stands for ([^.]*)\.)"))) << plain;
    // The prefix gives the first part the same form as the others, a group name followed by " for
    // " and its areas. "service-api stands for a, b; squid for c." thus gives "service-api for a,
    // b" and " squid for c".
    const std::string members = "service-api for " + sentence[1].str();
    std::vector<std::string> named;
    std::istringstream parts(members);
    for (std::string part; std::getline(parts, part, ';');) {
        // Leading blanks left by the split at semicolons are removed, so the group name is the
        // first word.
        part.erase(0, part.find_first_not_of(' '));
        const std::string group = part.substr(0, part.find(' '));
        named.push_back(group);
        SCOPED_TRACE(group);
        // The period that the regex or the split removed is put back, so listAfter sees each part
        // as a whole sentence.
        const std::vector<std::string> areas = listAfter(part + ".", group + " for ");
        // The group is set to DEBUG. The settings line then says which areas the program expands
        // the group to.
        const ToolResult result = runToolWith({"--setloglevel", "--area", group, "--level", "DEBUG", "--text"});
        EXPECT_EQ(0, result.status) << result.err;
        std::smatch set;
        ASSERT_TRUE(std::regex_search(result.out, set, std::regex("Settings the following log levels: (.*)\n")))
            << result.out;
        std::vector<std::string> setAreas;
        std::istringstream entries(set[1].str());
        // Each comma-separated entry has the form area:level. Only the area before the colon is
        // compared.
        for (std::string entry; std::getline(entries, entry, ',');) {
            setAreas.push_back(entry.substr(0, entry.find(':')));
        }
        EXPECT_EQ(areas, setAreas);
    }
    // The groups named in the sentence must be the usage text's groups after ALL, in the same
    // order.
    EXPECT_EQ(std::vector<std::string>(values.groups.begin() + 1, values.groups.end()), named);
}

TEST_P(ManualPageTest, ExamplesShowWhatTheProgramPrints)
{
    // The examples are read from the roff source, not the formatted page, because the .EX and .EE
    // markers exist only there.
    const std::vector<Example> examples = examplesOf(readText(pagePath(program())));
    // At least five examples are required, so a page whose EXAMPLES section was lost or renamed
    // fails.
    ASSERT_GE(examples.size(), 5u) << pagePath(program());

    // The examples run against the canned service, whose scans go forward by
    // themselves, on the machine of this test; each example against a
    // service of its own, in a folder of its own. The commands of an example
    // run one after the other as in one shell: the key variables that one
    // sets, exported or not, the next has. An example that reads the service's public key from server.key
    // finds there that of a service with a key pair other than the one built
    // into the tool, so that the tool reaches it only with the keys that
    // the example sets.
    fake.stop();
    const std::string path = program().path;
    // The program's directory comes first in PATH, so the examples can name the program without a
    // path.
    const std::string programDir = path.substr(0, path.rfind('/'));
    const char* inherited = std::getenv("PATH");
    for (const Example& example : examples) {
        // An .EX block without a "$ " line gives an empty example, which has nothing to run.
        if (example.empty()) {
            continue;
        }
        SCOPED_TRACE("the example of \"" + example.front().line + "\"");
        bool ownKeys = false;
        for (const ExampleCommand& command : example) {
            // Any command of the example that reads server.key makes the whole example run against
            // a service with the other key pair.
            ownKeys = ownKeys || command.line.find("server.key") != std::string::npos;
            // man shows two empty lines in a row as one.
            for (std::size_t i = 1; i < command.output.size(); ++i) {
                // A transcript with two empty lines in a row cannot match what man shows.
                EXPECT_FALSE(command.output[i - 1].empty() && command.output[i].empty())
                    << "two empty lines in a row after \"" << command.line << "\"";
            }
        }
        CannedAgent canned;
        // Each example starts from the fixture's canned data as SetUp left it.
        canned.data() = agent.data();
        FakeAgentService::Options options;
        if (ownKeys) {
            options.secretKey = OTHER_SECRET_KEY;
        }
        FakeAgentService service(options);
        canned.install(service);
        // The scans go forward by themselves at the pace set below.
        canned.runScans(service);
        // The scans stand still between the commands and while one that
        // starts a scan and leaves it runs, so that a scan that the next
        // command attaches to is there however long a busy machine takes
        // between the two.
        const auto pace = [&canned](int32_t filesPerStep) {
            const auto held = canned.lock();
            canned.data().scanFilesPerStep = filesPerStep;
        };
        // The canned pace is kept here and set again only while a command that does not detach
        // runs.
        const int32_t filesPerStep = canned.data().scanFilesPerStep;
        pace(0);
        ASSERT_TRUE(service.start());
        TempDir work;
        // server.key holds the public key of the other key pair, matching the service started with
        // the other secret key.
        work.write("server.key", std::string(OTHER_PUBLIC_KEY) + "\n");
        TempDir shell;
        const std::string exported = shell.path() + "/exported";
        for (const ExampleCommand& command : example) {
            SCOPED_TRACE(command.line);
            ToolRun r = toolRunVia({});
            r.program = "/bin/bash";
            // The script does the following. It enters the work directory ($0), sources the
            // variables the previous command left in $1, and sends standard error to standard
            // output as a terminal would show it. After the command it records the exit status and
            // saves every VESK_ variable with "declare -p" into $1, exported or not, then exits
            // with the command's status.
            r.args = {"-c",
                      "cd \"$0\" || exit 99\n[ ! -f \"$1\" ] || . \"$1\" || exit 99\nexec 2>&1\n" + command.line +
                          "\nstatus=$?\ndeclare -p | grep '^declare -[-a-zA-Z]* VESK_' >\"$1\"\nexit $status",
                      work.path(), exported};
            // Debian's python3 (with python3-zmq) before any other.
            r.env["PATH"] = programDir + ":" + commands.dir() + ":/usr/bin:/bin:" +
                            (inherited != nullptr ? inherited : "");
            r.timeout = std::chrono::seconds(60);
            // A command that detaches runs with the scans held, so the scan it started is still
            // there for the next command to attach to.
            pace(command.line.find("--detach") == std::string::npos ? filesPerStep : 0);
            const ToolResult result = runTool(r);
            pace(0);
            EXPECT_TRUE(result.exited && !result.timedOut) << result.out;
            // Every command of an example must succeed, whatever it prints.
            EXPECT_EQ(0, result.status) << result.out;
            std::vector<std::string> expected = command.output;
            // Trailing empty lines of the page's output are dropped, as terminalLines drops those
            // of the run. The number of blank lines at the end is then never compared.
            while (!expected.empty() && expected.back().empty()) {
                expected.pop_back();
            }
            const std::vector<std::string> shown = terminalLines(result.out);
            // Lines of "..." in the page's output stand for any number of the terminal's lines.
            EXPECT_TRUE(linesMatch(expected, shown))
                << "the page shows:\n" << joined(expected, "\n") << "\nthe terminal shows:\n" << joined(shown, "\n");
        }
        // The example's service stops before the next example starts its own.
        service.stop();
    }
}

}  // namespace
