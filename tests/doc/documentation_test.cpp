// What a user reads of each program, checked against the program itself:
// every option of its usage text has an entry in its manual page and is
// completed by its bash completion, and neither names an option the
// program does not have; after a command the completion offers the options
// that the usage text shows under it, and the values the program knows;
// the pages render without a warning and name what they must. The tables
// that the README and HACKING.md keep of the key variables and of the
// tree's folders name what is there.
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

    // The options that go with every command: --text, and in the current
    // generation --json, which the usage text does not show.
    std::vector<std::string> commonOptions() const
    {
        return gen1() ? std::vector<std::string>{"--text"} : std::vector<std::string>{"--text", "--json"};
    }

    // The options of the usage text, managed product or not, as it indents
    // them: at the top the commands and --text, each command's options under
    // it. With the first generation's --getItem, which the program reads
    // under --quarantine and the usage text does not show.
    std::vector<UsageOption> optionTree()
    {
        std::vector<UsageOption> tree;
        for (bool managed : {false, true}) {
            mergeOptionTrees(tree, usageOptionTree(usageText(managed)));
        }
        if (gen1()) {
            mergeOptionTrees(tree, {UsageOption{"--quarantine", {UsageOption{"--getItem", {}}}}});
        }
        return tree;
    }

    // What the completion offers after the options on a line (the values
    // between them left out), by the options of the usage text: with no
    // command among them, the commands; after commands, the options under
    // each, the options under those of these that are on the line, and the
    // other of --info and --status, which run together; with either, the
    // common options; never one that is on the line already.
    std::vector<std::string> offeredAfter(const std::vector<UsageOption>& tree,
                                          const std::vector<std::string>& line) const
    {
        const std::vector<std::string> common = commonOptions();
        const std::set<std::string> onLine(line.begin(), line.end());
        std::set<std::string> offered(common.begin(), common.end());
        bool command = false;
        for (const std::string& word : line) {
            const UsageOption* option = findOption(tree, word);
            if (option == nullptr || std::count(common.begin(), common.end(), word) != 0) {
                continue;
            }
            command = true;
            for (const UsageOption& under : option->under) {
                offered.insert(under.name);
                if (onLine.count(under.name) != 0) {
                    for (const UsageOption& deeper : under.under) {
                        offered.insert(deeper.name);
                    }
                }
            }
            if (word == "--info" || word == "--status") {
                offered.insert(word == "--info" ? "--status" : "--info");
            }
        }
        if (!command) {
            for (const UsageOption& top : tree) {
                offered.insert(top.name);
            }
        }
        for (const std::string& word : onLine) {
            offered.erase(word);
        }
        return std::vector<std::string>(offered.begin(), offered.end());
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

    // Every option that completing "--" offers on some line: from the empty
    // line on, each option offered for the first time is put on the line and
    // "--" completed after it.
    std::set<std::string> completed;
    std::vector<std::string> linesToComplete = {""};
    for (std::size_t i = 0; i < linesToComplete.size(); ++i) {
        const Completion completion = complete(program(), linesToComplete[i] + "--", true);
        EXPECT_TRUE(completion.ran) << linesToComplete[i] << "--: " << completion.error;
        for (const std::string& option : completion.candidates) {
            if (completed.insert(option).second) {
                linesToComplete.push_back(linesToComplete[i] + option + " ");
            }
        }
    }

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
                 values.areas.size() < 30 || values.groups.size() != 4 || values.targets.empty())
        << "the usage text's lists were not found";
    // After "--scan": the scans it names, or the options that go with it.
    std::vector<std::string> afterScan = offeredAfter(optionTree(), {"--scan"});
    afterScan.insert(afterScan.end(), values.targets.begin(), values.targets.end());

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
        {"--scan ", sorted(afterScan)},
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

TEST_P(DocumentationTest, CompletionOffersTheOptionsOfTheCommandOnTheLine)
{
    const std::vector<UsageOption> tree = optionTree();
    ASSERT_NE(nullptr, findOption(tree, "--scan")) << "the usage text's options were not found";
    ASSERT_NE(nullptr, findOption(tree, "--setloglevel"));
    ASSERT_FALSE(findOption(tree, "--setloglevel")->under.empty());
    const std::vector<std::string> common = commonOptions();

    // The options on each line: none, a common option, each command, alone
    // and after the common options, and each command with each option that
    // goes with it.
    std::vector<std::vector<std::string>> optionLines = {{}};
    for (const std::string& option : common) {
        optionLines.push_back({option});
    }
    for (const UsageOption& top : tree) {
        if (std::count(common.begin(), common.end(), top.name) != 0) {
            continue;
        }
        optionLines.push_back({top.name});
        std::vector<std::string> afterCommon = common;
        afterCommon.push_back(top.name);
        optionLines.push_back(afterCommon);
        for (const std::string& with : offeredAfter(tree, {top.name})) {
            if (std::count(common.begin(), common.end(), with) == 0) {
                optionLines.push_back({top.name, with});
            }
        }
    }

    struct Row {
        std::string line;
        std::vector<std::string> options;  // the options on it
    };
    std::vector<Row> rows;
    for (const std::vector<std::string>& options : optionLines) {
        rows.push_back({joined(options) + (options.empty() ? "--" : " --"), options});
    }
    // A word that is no option (a value, or the one being completed) changes
    // nothing.
    rows.push_back({"", {}});
    rows.push_back({"--setloglevel --area ALL ", {"--setloglevel", "--area"}});
    rows.push_back({"--scan 3 --cmd PAUSE ", {"--scan", "--cmd"}});
    rows.push_back({"--enable av-protection ", {"--enable"}});
    rows.push_back({"--url-filtering --test-url http://example.com ", {"--url-filtering", "--test-url"}});
    rows.push_back(gen1() ? Row{"--quarantine --restoreItem /tmp/a ", {"--quarantine", "--restoreItem"}}
                          : Row{"--quarantine --getItem a ", {"--quarantine", "--getItem"}});

    for (bool withBashCompletion : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.line + (withBashCompletion ? " (bash-completion loaded)" : " (by itself)"));
            const Completion completion = complete(program(), row.line, withBashCompletion);
            EXPECT_TRUE(completion.ran) << completion.error;
            EXPECT_EQ(offeredAfter(tree, row.options), completion.candidates);
        }
    }
}

// Each form of the manual page's synopsis can be typed with the completion:
// it offers each option of the form after those before it, and the common
// options after the whole form ("Every form but the first also takes ...").
TEST_P(DocumentationTest, CompletionFollowsTheSynopsis)
{
    const std::string page = readText(pagePath(program()));
    ASSERT_FALSE(page.empty()) << pagePath(program());
    std::vector<std::vector<std::string>> forms;
    bool inForm = false;
    for (const std::string& line : section(page, "SYNOPSIS")) {
        if (line.rfind(".SY", 0) == 0) {
            forms.emplace_back();
            inForm = true;
        } else if (line.rfind(".YS", 0) == 0) {
            inForm = false;
        } else if (inForm) {
            // An option that two alternatives of a form share is typed once.
            for (const std::string& option : optionListIn(line)) {
                if (std::find(forms.back().begin(), forms.back().end(), option) == forms.back().end()) {
                    forms.back().push_back(option);
                }
            }
        }
    }
    ASSERT_GT(forms.size(), 10u);

    for (const std::vector<std::string>& form : forms) {
        if (form.empty()) {
            continue;  // the usage text
        }
        for (std::size_t typed = 0; typed <= form.size(); ++typed) {
            std::vector<std::string> before(form.begin(), form.begin() + static_cast<std::ptrdiff_t>(typed));
            const std::string line = joined(before) + (before.empty() ? "--" : " --");
            SCOPED_TRACE(line);
            const Completion completion = complete(program(), line, true);
            EXPECT_TRUE(completion.ran) << completion.error;
            const std::vector<std::string> next =
                typed < form.size() ? std::vector<std::string>{form[typed]} : commonOptions();
            for (const std::string& option : next) {
                EXPECT_EQ(1, std::count(completion.candidates.begin(), completion.candidates.end(), option))
                    << option << " is not offered";
            }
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
    std::vector<std::string> headings = {"NAME",        "SYNOPSIS",         "DESCRIPTION",
                                         "OPTIONS",     "FOLLOWING A SCAN", "SCRIPTS AND BACKGROUND RUNS",
                                         "NOTES",       "ENVIRONMENT",      "EXIT STATUS",
                                         "DIAGNOSTICS", "FILES",            "EXAMPLES",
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

// The source tree: the folder above packaging/.
std::string sourceDir()
{
    return std::string(VESK_PACKAGING_DIR) + "/..";
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The first cells of the rows of the tables in a Markdown section ("## "
// heading), where they are a path or name in backquotes.
std::set<std::string> tableKeys(const std::string& file, const std::string& heading)
{
    std::set<std::string> keys;
    bool inSection = false;
    for (const std::string& line : lines(readText(file))) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## " + heading;
        }
        std::smatch row;
        if (inSection && std::regex_match(line, row, std::regex("\\| `([^`]+)` \\|.*"))) {
            keys.insert(row[1]);
        }
    }
    return keys;
}

// The developers' guide keeps a table of the tree's folders: every folder
// down to the second level has its row, and every row names a folder that
// is there. Hidden folders and the build trees at the top (build*/, which
// git ignores) are not the tree's.
TEST(DeveloperGuide, LayoutTableNamesEveryFolder)
{
    const std::string source = sourceDir();
    std::set<std::string> folders;
    for (const std::string& top : entriesOf(source)) {
        if (top[0] == '.' || top.rfind("build", 0) == 0 || !isDirectory(source + "/" + top)) {
            continue;
        }
        folders.insert(top + "/");
        for (const std::string& below : entriesOf(source + "/" + top)) {
            if (below[0] != '.' && isDirectory(source + "/" + top + "/" + below)) {
                folders.insert(top + "/" + below + "/");
            }
        }
    }
    ASSERT_GT(folders.size(), 10u) << source;
    EXPECT_EQ(folders, tableKeys(source + "/HACKING.md", "Layout"));
}

// The README's table of the variables that hold the CURVE keys names those
// that the program reads.
TEST(ReaderDocuments, ReadmeNamesTheKeyVariables)
{
    EXPECT_EQ((std::set<std::string>{VESK_SERVER_PUBLIC_KEY_VAR, VESK_CLIENT_PUBLIC_KEY_VAR, VESK_CLIENT_SECRET_KEY_VAR}),
              tableKeys(sourceDir() + "/README.md", "The service and its keys"));
}

}  // namespace
