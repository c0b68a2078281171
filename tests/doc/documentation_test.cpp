// What a user reads of each program, checked against the program itself:
// every option of its usage text has an entry in its manual page and is
// completed by its bash completion, and neither names an option the
// program does not have; the completion offers the values the program
// knows; the pages render without a warning and name what they must.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CurveKeys.h"
#include "doc_support.h"

using namespace vesk_test;

namespace {

const char* const kBashCompletion = "/usr/share/bash-completion/bash_completion";

// The names in a folder.
std::vector<std::string> entriesOf(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// The tags of the tagged paragraphs (".TP" and the line after it) of a
// section: what a reader looks an entry up by.
std::string tagsOf(const std::vector<std::string>& lines)
{
    std::string tags;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == ".TP") {
            tags += lines[i + 1] + "\n";
        }
    }
    return tags;
}

// What the completion of the program offers for a command line whose last
// word is being completed (a line that ends with a blank completes an empty
// word), in the folder dir; with or without bash-completion loaded. Sorted.
struct Completion {
    bool ran = false;
    std::string error;
    std::vector<std::string> candidates;
};

const char* const kCompleteScript = R"(
[ "$1" = with ] && . "$2"
. "$3" || exit 3
cd "$5" || exit 3
line=$4
read -ra COMP_WORDS <<<"$line"
[[ $line == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
COMP_LINE=$line
COMP_POINT=${#line}
registered=$(complete -p "${COMP_WORDS[0]}") || exit 4
fn=${registered#*-F }
fn=${fn%% *}
COMPREPLY=()
"$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
)";

Completion complete(const ToolProgram& program, const std::string& line, bool withBashCompletion,
                    const std::string& dir = "/")
{
    ToolRun run;
    run.program = "/bin/bash";
    run.args = {"-c",           kCompleteScript, "complete",        withBashCompletion ? "with" : "without",
                kBashCompletion, completionPath(program), commandName(program) + " " + line, dir};
    run.timeout = std::chrono::seconds(20);
    const ToolResult result = runTool(run);
    Completion completion;
    completion.ran = result.exited && result.status == 0;
    completion.error = result.err + (result.timedOut ? " (timed out)" : "");
    completion.candidates = lines(result.out);
    std::sort(completion.candidates.begin(), completion.candidates.end());
    return completion;
}

class DocumentationTest : public ReaderTest {
protected:
    // Every option that the program's usage text shows, managed product or
    // not.
    std::set<std::string> usageOptions()
    {
        std::set<std::string> options;
        for (bool managed : {false, true}) {
            const std::set<std::string> shown = optionsIn(usageText(managed));
            options.insert(shown.begin(), shown.end());
        }
        return options;
    }

    // The options the program reads that its usage text does not show.
    std::set<std::string> unlistedOptions() const
    {
        return gen1() ? std::set<std::string>{"--getItem"} : std::set<std::string>{"--json"};
    }
};
VESK_BOTH_PROGRAMS(DocumentationTest);

TEST_P(DocumentationTest, EveryUsageOptionHasAnEntryInTheManualPage)
{
    const std::set<std::string> usage = usageOptions();
    ASSERT_GT(usage.size(), 30u) << joined(usage);
    const std::string page = readText(pagePath(program()));
    ASSERT_FALSE(page.empty()) << pagePath(program());
    const std::set<std::string> entries = optionsIn(tagsOf(section(page, "OPTIONS")));

    for (const std::string& option : usage) {
        EXPECT_EQ(1u, entries.count(option)) << option << " has no entry under OPTIONS in " << pagePath(program());
    }
    // Anywhere but where the first generation's page tells the current
    // generation's options apart from its own.
    std::set<std::string> known = usage;
    known.merge(unlistedOptions());
    for (const std::string& option : optionsIn(joinedLines(section(page, "FIRST GENERATION", true)))) {
        EXPECT_EQ(1u, known.count(option)) << pagePath(program()) << " names " << option
                                           << ", which the program does not have";
    }
    for (const std::string& option : unlistedOptions()) {
        EXPECT_EQ(1u, entries.count(option)) << option << " has no entry under OPTIONS";
    }
}

TEST_P(DocumentationTest, EveryUsageOptionIsCompleted)
{
    const std::set<std::string> usage = usageOptions();
    ASSERT_GT(usage.size(), 30u) << joined(usage);
    const Completion completion = complete(program(), "--", true);
    ASSERT_TRUE(completion.ran) << completion.error;
    const std::set<std::string> completed(completion.candidates.begin(), completion.candidates.end());

    for (const std::string& option : usage) {
        EXPECT_EQ(1u, completed.count(option)) << option << " is not completed by " << completionPath(program());
    }
    std::set<std::string> known = usage;
    known.merge(unlistedOptions());
    for (const std::string& option : completed) {
        EXPECT_EQ(1u, known.count(option)) << completionPath(program()) << " completes " << option
                                           << ", which the program does not have";
    }
}

TEST_P(DocumentationTest, CompletionOffersWhatTheProgramKnows)
{
    // A folder to complete names in: a directory and a file.
    TempDir dir;
    dir.write("notes.txt", "");
    ASSERT_EQ(0, mkdir((dir.path() + "/sigs").c_str(), 0755));
    const std::vector<std::string> pathsAll = {"notes.txt", "sigs"};
    const std::vector<std::string> dirsOnly = {"sigs"};

    // The values of the usage text, and DETACH, which --cmd takes too.
    const UsageLists values = usage();
    std::vector<std::string> areas = values.groups;
    areas.insert(areas.end(), values.areas.begin(), values.areas.end());
    std::vector<std::string> commands = values.commands;
    commands.push_back("DETACH");
    ASSERT_FALSE(values.features.empty() || values.levels.empty() || values.commands.empty() ||
                 values.areas.size() < 30 || values.groups.size() != 4)
        << "the usage text's lists were not found";

    struct Row {
        std::string line;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"--qua", {"--quarantine"}},
        {"--info --st", {"--status"}},
        {"--enable ", sorted(values.features)},
        {"--disable av", {"av-protection"}},
        {"--scan 3 --cmd ", sorted(commands)},
        {"--setloglevel --level ", sorted(values.levels)},
        {"--setloglevel --area ", sorted(areas)},
        {"--setloglevel --area file", {"file-analysis"}},
        {"--setloglevel --area url_", {"url_intr", "url_tech"}},
        {"--scan ", {"--attach", "--cmd", "--detach", "--path", "--showall", "ALL"}},
        {"--scan A", {"ALL"}},
        {"--scan --path ", pathsAll},
        {"--update --path ", dirsOnly},
        {"--scan 3 --path s --update --path ", pathsAll},  // the scan's path comes first
        {"--report --scanId ", {}},
        {gen1() ? "--quarantine --restoreItem " : "--quarantine --getItem --qid ", pathsAll},
        {gen1() ? "--quarantine --resto" : "--quarantine --res", {gen1() ? "--restoreItem" : "--restored"}},
    };
    for (bool withBashCompletion : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.line + (withBashCompletion ? " (bash-completion loaded)" : " (by itself)"));
            const Completion completion = complete(program(), row.line, withBashCompletion, dir.path());
            EXPECT_TRUE(completion.ran) << completion.error;
            EXPECT_EQ(row.expected, completion.candidates);
        }
    }
}

// The description that whatis and "man -k" show for a program's page, from
// what lexgrog reads of it ("name - description").
std::string whatisOf(const ToolProgram& program)
{
    ToolRun lexgrog;
    lexgrog.program = "/usr/bin/lexgrog";
    lexgrog.args = {pagePath(program)};
    const ToolResult result = runTool(lexgrog);
    EXPECT_EQ(0, result.status) << result.err;
    const std::string lead = ": \"" + commandName(program) + " - ";
    const std::string::size_type at = result.out.find(lead);
    if (at == std::string::npos) {
        ADD_FAILURE() << result.out;
        return "";
    }
    std::string description = result.out.substr(at + lead.size());
    return description.substr(0, description.rfind('"'));
}

TEST_P(DocumentationTest, ManualPageRendersWithoutWarnings)
{
    // At the width of a terminal, and of a narrower one.
    for (const char* width : {"80", "60"}) {
        SCOPED_TRACE(std::string("width ") + width);
        ToolRun run;
        run.program = "/usr/bin/man";
        run.args = {"--warnings", "-E", "UTF-8", "-l", pagePath(program())};
        run.env["MANWIDTH"] = width;
        run.env["LC_ALL"] = "C.UTF-8";
        run.env["MANPAGER"] = "cat";
        run.timeout = std::chrono::seconds(30);
        const ToolResult result = runTool(run);
        EXPECT_TRUE(result.exited && result.status == 0) << result.err;
        EXPECT_EQ("", result.err);
        EXPECT_NE(std::string::npos, result.out.find("NAME")) << result.out.substr(0, 200);
    }

    // What whatis and "man -k" read of it: the two programs' lines differ
    // early enough to tell them apart in a line of 80 columns.
    const std::string mine = whatisOf(program());
    const std::string other = whatisOf(gen1() ? kCurrentProgram : kFirstProgram);
    EXPECT_EQ(0u, mine.find(gen1() ? "first-generation administration and diagnostic tool"
                                   : "administration and diagnostic tool"))
        << mine;
    EXPECT_NE(mine.substr(0, 40), other.substr(0, 40));
}

TEST_P(DocumentationTest, ManualPageHasItsSectionsAndNamesTheKeyVariables)
{
    const std::string page = readText(pagePath(program()));
    ASSERT_FALSE(page.empty()) << pagePath(program());
    std::vector<std::string> headings = {"NAME",        "SYNOPSIS",    "DESCRIPTION", "OPTIONS", "FOLLOWING A SCAN",
                                         "ENVIRONMENT", "EXIT STATUS", "DIAGNOSTICS", "FILES",   "EXAMPLES",
                                         "SEE ALSO"};
    if (gen1()) {
        headings.insert(headings.end() - 2, "FIRST GENERATION");
    }
    std::vector<std::string> found;
    for (const std::string& line : lines(page)) {
        if (!headingOf(line).empty()) {
            found.push_back(headingOf(line));
        }
    }
    EXPECT_EQ(headings, found);

    // The variables the program reads its keys from, each an entry.
    const std::string environment = tagsOf(section(page, "ENVIRONMENT"));
    EXPECT_FALSE(environment.empty());
    for (const char* variable : {VESK_SERVER_PUBLIC_KEY_VAR, VESK_CLIENT_PUBLIC_KEY_VAR, VESK_CLIENT_SECRET_KEY_VAR}) {
        EXPECT_NE(std::string::npos, environment.find(variable)) << variable;
    }
    // A real date in the header, and the program's own version, in the
    // header and under --version.
    std::smatch header;
    ASSERT_TRUE(std::regex_search(page, header, std::regex("(^|\n)\\.TH " + commandName(program()) + " 1 (\\S+) ")))
        << page.substr(0, 300);
    const std::string date = header[2];
    ToolRun parse;
    parse.program = "/bin/date";
    parse.args = {"-u", "-d", date, "+%F"};
    EXPECT_EQ(date + "\n", runTool(parse).out) << "not a date: " << date;
    // The day of the top entry of the package's changelog, so the same on
    // every build of the same sources.
    ToolRun changelog;
    changelog.program = "/bin/sh";
    changelog.args = {"-c", "date -u -d \"$(dpkg-parsechangelog -l \"$0\" -S Date)\" +%F",
                      std::string(VESK_PACKAGING_DIR) + "/" + commandName(program()) + ".changelog"};
    EXPECT_EQ(date + "\n", runTool(changelog).out);
    EXPECT_NE(std::string::npos, page.find(program().version));
}

// The templates that serve both programs: a marker or a name that the
// render script does not know fails it, and it writes nothing.
TEST(DocumentationTemplates, AnUnknownMarkerOrNameFailsTheRender)
{
    struct Row {
        std::string name;
        std::string templateText;
        std::string generation;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"good", "# @both\nfor @PROGRAM@\n# @gen1\nfirst only\n# @current\ncurrent only\n", "gen1", ""},
        {"unknown marker", "# @both\nfor @PROGRAM@\n# @gen2\nline\n", "gen1", "unknown marker @gen2"},
        {"unknown name", "# @both\nfor @PROGRAM@ @PROGRAMM@\n", "current", "nothing given for @PROGRAMM@"},
        {"unknown generation", "# @both\nline\n", "gen2", "unknown generation"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string input = dir.write("page.in", row.templateText);
        const std::string output = dir.path() + "/out/page";
        ToolRun run;
        run.program = VESK_RENDER_SCRIPT;
        run.args = {input, output, row.generation, "PROGRAM=vesk-tool-gen1"};
        run.timeout = std::chrono::seconds(20);
        const ToolResult result = runTool(run);
        if (row.error.empty()) {
            EXPECT_EQ(0, result.status) << result.err;
            EXPECT_EQ("for vesk-tool-gen1\nfirst only\n", readText(output));
        } else {
            EXPECT_NE(0, result.status);
            EXPECT_NE(std::string::npos, result.err.find(row.error)) << result.err;
            // Neither the output nor a scratch file beside it.
            EXPECT_EQ(std::vector<std::string>{}, entriesOf(dir.path() + "/out"));
        }
    }
}

}  // namespace
