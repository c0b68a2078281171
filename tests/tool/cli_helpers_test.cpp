// The tool's helpers tested in this process: option lookup, numbers, shell
// commands with fake commands first on PATH, text splitting, and the
// conversion between level digits and names.
#include <climits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ArgsParse.h"
#include "FakeCommands.h"
#include "LogLevelCommand.h"
#include "SystemHelpers.h"

using namespace vesk_test;

namespace {

// Sets the process-wide command line from texts that live as long as it.
class CommandLine {
public:
    // The pointers are taken only after _entries holds its final strings, and _entries is never
    // resized or edited afterwards, so every pointer stays valid for as long as this object lives.
    explicit CommandLine(std::vector<std::string> entries) : _entries(std::move(entries))
    {
        for (std::string& e : _entries) {
            // &e[0] gives a writable char* for each entry. For an empty string it points at the
            // terminating null, so "" still becomes a real argv entry.
            _pointers.push_back(&e[0]);
        }
        // The list ends with a null pointer, so it is laid out like a real argv where argv[argc]
        // is null.
        _pointers.push_back(nullptr);
        // Building an ArgsParse is how the command line is set. The local object is thrown away at
        // once, and the tests then read the result only through ArgsParse's static functions.
        ArgsParse args(static_cast<int>(_entries.size()), _pointers.data());
    }
    // Setting a count of zero and a null list puts the tool back in the unset state, so the next
    // test starts with no command line.
    ~CommandLine() { ArgsParse args(0, nullptr); }

private:
    std::vector<std::string> _entries;
    std::vector<char*> _pointers;
};

}  // namespace

// With no command line, findOption gives -1, hasOption gives false, getOption returns the caller's
// default and the process name is empty.
TEST(ArgsParseTest, LookupsBeforeTheCommandLineIsSet)
{
    ArgsParse args(0, nullptr);
    EXPECT_EQ(-1, ArgsParse::findOption("--info"));
    EXPECT_FALSE(ArgsParse::hasOption("--info"));
    EXPECT_EQ("dflt", ArgsParse::getOption("--info", "dflt"));
    EXPECT_EQ("", ArgsParse::getProcessName());
}

// Matching is exact and case-sensitive on whole entries: "--sca" and "--area" (against "--area=")
// do not match. Entry 0 is searched too, so "--info" is found at index 0, and findOption reports
// the first hit (1, not 4).
TEST(ArgsParseTest, OptionsAreWholeEntriesIncludingEntryZero)
{
    CommandLine line({"--info", "--scan", "12", "--SCAN", "--scan", "13", "--area="});
    EXPECT_EQ(0, ArgsParse::findOption("--info"));
    EXPECT_EQ(1, ArgsParse::findOption("--scan"));
    EXPECT_EQ(-1, ArgsParse::findOption("--area"));
    EXPECT_EQ(-1, ArgsParse::findOption("--sca"));
    EXPECT_EQ(-1, ArgsParse::findOption(""));
    EXPECT_TRUE(ArgsParse::hasOption("--SCAN"));
    EXPECT_EQ("12", ArgsParse::getOption("--scan", "ALL"));  // the first occurrence
    EXPECT_EQ("--info", ArgsParse::getProcessName());
}

TEST(ArgsParseTest, ValueRules)
{
    struct Case {
        std::vector<std::string> entries;
        std::string expected;
    };
    // The value is the entry after the option, unless there is no next entry or the next entry
    // begins with '-'. An empty entry counts as a value, and " -x" counts because its first
    // character is a space.
    const std::vector<Case> cases = {
        {{"vesk-tool", "--path", "/tmp"}, "/tmp"},
        {{"vesk-tool", "--path"}, "dflt"},                    // the last entry
        {{"vesk-tool", "--path", ""}, ""},                    // an empty entry is a value
        {{"vesk-tool", "--path", "-5"}, "dflt"},              // begins with "-"
        {{"vesk-tool", "--path", "--text"}, "dflt"},
        {{"vesk-tool", "--path", " -x"}, " -x"},
        {{"vesk-tool", "--other", "x"}, "dflt"},              // missing
        {{"vesk-tool", "--path", "a", "--path", "b"}, "a"},
    };
    for (const Case& c : cases) {
        CommandLine line(c.entries);
        // The entry count is printed on failure to tell the cases apart.
        EXPECT_EQ(c.expected, ArgsParse::getOption("--path", "dflt")) << c.entries.size();
    }
}

// The process name is whatever follows the last '/' of entry 0, so "./a/b/" gives an empty name,
// the same as "".
TEST(ArgsParseTest, ProcessNameIsTheLastPathPart)
{
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {"/usr/local/bin/vesk-tool", "vesk-tool"}, {"vesk-tool", "vesk-tool"}, {"./a/b/", ""}, {"", ""}}) {
        CommandLine line({c.first});
        EXPECT_EQ(c.second, ArgsParse::getProcessName()) << c.first;
    }
}

// toInt skips leading whitespace and reads an optional sign, then digits up to the first
// non-digit. Text with no digits gives 0 ("- 1" gives 0 too). Results outside int are clamped
// rather than wrapped: "2147483648" becomes INT_MAX and "-2147483649" becomes INT_MIN.
TEST(ToIntTest, ReadsLikeAtoiWithinIntRange)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"42", 42},       {"  \t7x", 7},          {"-12", -12},           {"+3", 3},
        {"abc", 0},       {"", 0},                {"- 1", 0},             {"0012", 12},
        {"ALL", 0},       {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, toInt(c.first)) << "[" << c.first << "]";
    }
}

// runCmd returns only standard output, with every line and every byte of a 2000-character line.
// Standard error is not captured, and a failing exit or a missing program just gives empty text.
TEST(SystemHelpersTest, RunCmdReturnsTheWholeStandardOutput)
{
    const std::string longLine(2000, 'x');
    EXPECT_EQ(longLine + "\nsecond\n", runCmd("printf '%s\\nsecond\\n' " + longLine));
    EXPECT_EQ("out\n", runCmd("echo out; echo err >&2"));
    EXPECT_EQ("", runCmd("exit 3"));
    EXPECT_EQ("", runCmd("/nonexistent/command 2>/dev/null"));
}

// FakeCommands puts a scripted "ps" first on PATH, and ScopedEnv swaps PATH for this scope only. A
// name matches as a pattern against the command column, so "squid" also picks up "squid_wtch", and
// matching ids are joined by single spaces.
TEST(SystemHelpersTest, GetProcessPidMatchesCommandNames)
{
    FakeCommands commands;
    commands.addPrinting("ps",
                         "    PID COMMAND\n"
                         "      1 systemd\n"
                         "    812 squid\n"
                         "    845 squid_wtch\n"
                         "   1290 ork_service\n"
                         "   2001 bash\n");
    ScopedEnv path("PATH", commands.path());

    EXPECT_EQ("812 845", getProcessPid("squid"));
    EXPECT_EQ("1290", getProcessPid("ork_service"));
    EXPECT_EQ("812", getProcessPid("^squid$"));  // an awk regular expression
    // The heading row is not skipped, so a name that matches "COMMAND" returns "PID".
    EXPECT_EQ("PID", getProcessPid("COMMAND"));  // the heading goes through the same test
    EXPECT_EQ("", getProcessPid("TrevixDaemon"));
    ASSERT_FALSE(commands.calls("ps").empty());
    // The fake records its arguments, which pins the exact ps options.
    EXPECT_EQ("cax -o pid,comm", commands.calls("ps")[0]);
}

TEST(SystemHelpersTest, GetProcessPidNameCannotChangeTheCommand)
{
    FakeCommands commands;
    commands.addPrinting("ps", "    PID COMMAND\n    812 squid\n");
    ScopedEnv path("PATH", commands.path());
    TempDir dir;
    const std::string marker = dir.path() + "/touched";

    // Each name uses different quoting (shell quote, awk code, $() and backticks). None of them
    // may match a process or run the touch command.
    const std::vector<std::string> names = {
        "x'; touch " + marker + "; echo '",
        "x\"){ system(\"touch " + marker + "\") } #",
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
    };
    for (const std::string& name : names) {
        EXPECT_EQ("", getProcessPid(name)) << name;
        struct stat info;
        // stat fails (non-zero) only while the marker file was never created.
        EXPECT_NE(0, stat(marker.c_str(), &info)) << name;
    }
}

// Runs of separators, and leading or trailing ones, give no empty tokens. Empty or all-space input
// gives an empty vector.
TEST(SystemHelpersTest, SplitGivesTheNonEmptyTokens)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"12  34 ", {"12", "34"}},
        {"", {}},
        {"   ", {}},
        {"single", {"single"}},
        {" a b  c", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, split(c.first, ' ')) << "[" << c.first << "]";
    }
    // Only the given separator splits, so the space in "b c" stays inside that token.
    EXPECT_EQ((std::vector<std::string>{"a", "b c"}), split(",a,,b c,", ','));
}

// file_exists returns the stat result: 0 for files and directories alike, and -1 for a missing
// path or an empty one.
TEST(SystemHelpersTest, FileExistsIsTheStatResult)
{
    TempDir dir;
    const std::string file = dir.write("f", "x");
    EXPECT_EQ(0, file_exists(file));
    EXPECT_EQ(0, file_exists(dir.path()));
    EXPECT_EQ(-1, file_exists(dir.path() + "/missing"));
    EXPECT_EQ(-1, file_exists(""));
}

// Only the text after each colon is converted, so an area named "ERROR_x" keeps its name. Padding
// and newlines pass through, and the two functions undo each other on these cases.
TEST(LogLevelConversionTest, DigitsAndNamesOfTheLevelPartOnly)
{
    struct Case {
        std::string digits, names;
    };
    const std::vector<Case> cases = {
        {"a:0,b:1,c:2,d:3,e:4,f:5,g:6", "a:TRACE,b:DEBUG,c:INFO,d:WARN,e:ERROR,f:FATAL,g:OFF"},
        {"db2   :2\nurl5 :6\n", "db2   :INFO\nurl5 :OFF\n"},
        {"ERROR_x:4", "ERROR_x:ERROR"},
        {"", ""},
        {"noColon", "noColon"},
    };
    for (const Case& c : cases) {
        std::string text = c.digits;
        EXPECT_EQ(c.names, logLevelsToNames(text)) << c.digits;
        // Both functions rewrite their argument in place as well as returning it.
        EXPECT_EQ(c.names, text);  // the argument is changed too
        text = c.names;
        EXPECT_EQ(c.digits, logLevelsToValues(text)) << c.names;
        EXPECT_EQ(c.digits, text);
    }
    // What is not a level stays as it is.
    std::string text = "a:7,b:info,c:INFOS";
    // Only the digits 0 to 6 are levels, so "7" stays, and lowercase "info" is not a name.
    EXPECT_EQ("a:7,b:info,c:INFOS", logLevelsToNames(text));
    // A name followed by more letters is still replaced: "INFOS" becomes "2S".
    EXPECT_EQ("a:7,b:info,c:2S", logLevelsToValues(text));
}

TEST(LogLevelConversionTest, Tables)
{
    // There are three area groups, and the level table maps TRACE to "0" up to OFF to "6".
    const auto groups = logAreaGroups();
    ASSERT_EQ(3u, groups.size());
    EXPECT_EQ(std::vector<std::string>{"ORK_API"}, groups.at("service-api"));
    EXPECT_EQ((std::vector<std::string>{"url_intr", "url_tech", "squid", "fw_mngr"}), groups.at("url-analysis"));
    EXPECT_EQ(10u, groups.at("file-analysis").size());
    const auto levels = logLevelValues();
    ASSERT_EQ(7u, levels.size());
    EXPECT_EQ("0", levels.at("TRACE"));
    EXPECT_EQ("6", levels.at("OFF"));
    EXPECT_EQ("ORK_API", logAreaName("ORK_API:2"));
    // logAreaName stops at the first colon and returns the whole text when there is no colon.
    EXPECT_EQ("a", logAreaName("a:b:c"));
    EXPECT_EQ("plain", logAreaName("plain"));
}
