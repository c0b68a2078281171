// The Debian packages as scripts/pack.sh packs them from this build tree
// (the CTest fixture package.pack): what lintian says of them, what they
// hold, their versions and dependencies, and how dpkg installs them side
// by side, upgrades them over an older build and removes them, in a
// scratch root of their own; then how pack.sh and setup.sh meet failures.
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

namespace {

const std::string kPackageDir = VESK_TEST_PACKAGE_DIR;
const std::string kSourceDir = VESK_SOURCE_DIR;
const std::string kBuildDir = VESK_BUILD_DIR;

std::vector<std::string> globbed(const std::string& pattern)
{
    std::vector<std::string> paths;
    glob_t found = {};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) {
            paths.push_back(found.gl_pathv[i]);
        }
    }
    globfree(&found);
    return paths;
}

// The package of the program that the fixture packed: "" when there is
// not exactly one.
std::string packageOf(const std::string& name, const std::string& dir = kPackageDir)
{
    const std::vector<std::string> found = globbed(dir + "/" + name + "_*.deb");
    return found.size() == 1 ? found[0] : "";
}

// Runs a command (a path, or a name looked up on PATH by /bin/sh) with its
// arguments; env changes the environment.
ToolResult run(const std::vector<std::string>& command,
               const std::map<std::string, std::optional<std::string>>& env = {},
               std::chrono::seconds timeout = std::chrono::seconds(120))
{
    ToolRun r;
    r.program = "/bin/sh";
    r.args = {"-c", "exec \"$@\"", "sh"};
    r.args.insert(r.args.end(), command.begin(), command.end());
    r.env = env;
    r.timeout = timeout;
    return runTool(r);
}

std::string describe(const ToolResult& result)
{
    std::ostringstream text;
    text << "status " << result.status << (result.timedOut ? " (timed out)" : "") << "\nout:\n"
         << result.out << "\nerr:\n"
         << result.err;
    return text.str();
}

std::string field(const std::string& deb, const std::string& name)
{
    std::string value = run({"dpkg-deb", "--field", deb, name}).out;
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

// What the package holds: path ("/usr/bin/vesk-tool", directories with a
// final "/") to mode and owner ("-rwxr-xr-x root/root").
std::map<std::string, std::string> contentsOf(const std::string& deb)
{
    std::map<std::string, std::string> contents;
    for (const std::string& line : lines(run({"dpkg-deb", "--contents", deb}).out)) {
        std::istringstream words(line);
        std::string mode, owner, size, date, time, path;
        words >> mode >> owner >> size >> date >> time >> path;
        if (path.rfind("./", 0) == 0) {
            contents[path.substr(1)] = mode + " " + owner;
        }
    }
    return contents;
}

// The Debian version made from a version text: its first "-" a "+", the
// others ".".
std::string debianVersionOf(std::string text)
{
    const std::string::size_type dash = text.find('-');
    if (dash != std::string::npos) {
        text[dash] = '+';
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(dash), text.end(), '-', '.');
    }
    return text;
}

// Every path below root, but dpkg's own database.
std::vector<std::string> leftIn(const std::string& root)
{
    std::vector<std::string> paths;
    for (const std::string& path : lines(run({"find", root, "-mindepth", "1"}).out)) {
        const std::string inside = path.substr(root.size());
        if (inside != "/var" && inside != "/var/lib" && inside.rfind("/var/lib/dpkg", 0) != 0) {
            paths.push_back(inside);
        }
    }
    return paths;
}

// A dpkg root of its own: packages go into it and its database only, and
// their scripts run with DPKG_ROOT naming it. Their dependencies are
// looked at on this machine instead (PackageTest.DependsOnWhatItNeeds).
class ScratchRoot {
public:
    ScratchRoot()
    {
        _dir.write("var/lib/dpkg/status", "");
        _dir.write("var/lib/dpkg/available", "");
        for (const char* dir : {"info", "updates", "triggers"}) {
            mkdir((path() + "/var/lib/dpkg/" + dir).c_str(), 0755);
        }
    }
    const std::string& path() const { return _dir.path(); }

    ToolResult dpkg(std::vector<std::string> args) const
    {
        // Every path, whatever this machine's dpkg excludes (man pages, on
        // some slim systems).
        args.insert(args.begin(), {"dpkg", "--root=" + path(), "--force-script-chrootless", "--force-depends",
                                   "--path-include=/*"});
        return run(args);
    }
    // The package's state and version, "install ok installed 1.0" when it
    // is installed.
    std::string status(const std::string& package) const
    {
        return run({"dpkg-query", "--root=" + path(), "-W", "-f=${Status} ${Version}", package}).out;
    }

private:
    TempDir _dir;
};

class PackageTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        deb = packageOf(commandName(program()));
        ASSERT_FALSE(deb.empty()) << "no single package of " << commandName(program()) << " in " << kPackageDir;
    }
    std::string name() const { return commandName(program()); }
    // The version that the program prints, started as command (a path, or
    // a name looked up on PATH, with path first on it).
    std::string printedVersion(const std::string& command, const std::string& path = "")
    {
        ToolRun r = toolRun({});
        r.program = "/bin/sh";
        r.args = {"-c", "exec \"$0\" --version --text", command};
        if (!path.empty()) {
            r.env["PATH"] = path + ":" + *r.env["PATH"];
        }
        const ToolResult result = runTool(r);
        EXPECT_EQ(0, result.status) << describe(result);
        std::smatch match;
        return std::regex_search(result.out, match, std::regex("VERSION: (\\S+)")) ? match[1].str() : "";
    }

    std::string deb;
};
VESK_BOTH_PROGRAMS(PackageTest);

TEST_P(PackageTest, LintianReportsNoErrorOrWarning)
{
    // No tag is overridden: the packages carry no lintian overrides.
    const ToolResult result = run({"lintian", "--fail-on", "error,warning", "--display-info", deb});
    EXPECT_EQ(0, result.status) << describe(result);
    for (const std::string& line : lines(result.out)) {
        EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
    }
}

TEST_P(PackageTest, HoldsItsProgramPageCompletionAndDocumentsOnly)
{
    const std::string p = name();
    const std::string file = "-rw-r--r-- root/root";
    const std::string dir = "drwxr-xr-x root/root";
    const std::map<std::string, std::string> expected = {
        {"/usr/", dir},
        {"/usr/bin/", dir},
        {"/usr/bin/" + p, "-rwxr-xr-x root/root"},
        {"/usr/share/", dir},
        {"/usr/share/bash-completion/", dir},
        {"/usr/share/bash-completion/completions/", dir},
        {"/usr/share/bash-completion/completions/" + p, file},
        {"/usr/share/doc/", dir},
        {"/usr/share/doc/" + p + "/", dir},
        {"/usr/share/doc/" + p + "/changelog.gz", file},
        {"/usr/share/doc/" + p + "/copyright", file},
        {"/usr/share/man/", dir},
        {"/usr/share/man/man1/", dir},
        {"/usr/share/man/man1/" + p + ".1.gz", file},
    };
    EXPECT_EQ(expected, contentsOf(deb));

    TempDir root;
    ASSERT_EQ(0, run({"dpkg-deb", "--extract", deb, root.path()}).status);
    const ToolResult kind = run({"file", "-b", root.path() + "/usr/bin/" + p});
    EXPECT_NE(std::string::npos, kind.out.find(", stripped")) << kind.out;

    // The page and the completion of this program, as the build renders them.
    EXPECT_EQ(readText(kBuildDir + "/doc/" + p + "/" + p + ".1"),
              run({"zcat", root.path() + "/usr/share/man/man1/" + p + ".1.gz"}).out);
    EXPECT_EQ(readText(kBuildDir + "/doc/" + p + "/completions/" + p),
              readText(root.path() + "/usr/share/bash-completion/completions/" + p));

    // The licence, and a changelog whose entry is this package's version.
    const std::string copyright = readText(root.path() + "/usr/share/doc/" + p + "/copyright");
    EXPECT_EQ(0u, copyright.find("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_NE(std::string::npos, copyright.find("\nLicense: Expat\n"));
    const std::vector<std::string> licence = lines(readText(kSourceDir + "/LICENSE"));
    ASSERT_GT(licence.size(), 10u);
    for (std::size_t i = 4; i < licence.size(); ++i) {
        EXPECT_NE(std::string::npos, copyright.find("\n " + (licence[i].empty() ? "." : licence[i]) + "\n"))
            << "the licence's line " << i + 1 << ": " << licence[i];
    }
    const std::string changelog = run({"zcat", root.path() + "/usr/share/doc/" + p + "/changelog.gz"}).out;
    EXPECT_EQ(0u, changelog.find(p + " (" + field(deb, "Version") + ") unstable; urgency=medium\n")) << changelog;
}

TEST_P(PackageTest, VersionIsMadeFromTheProgramsOwn)
{
    const std::string version = field(deb, "Version");
    TempDir root;
    ASSERT_EQ(0, run({"dpkg-deb", "--extract", deb, root.path()}).status);
    const std::string printed = printedVersion(root.path() + "/usr/bin/" + name());

    EXPECT_EQ(program().version, printed);
    EXPECT_EQ(debianVersionOf(printed), version);
    EXPECT_EQ(0, run({"dpkg", "--validate-version", version}).status) << version;
    // A later build's version, and the next release's, sort after it.
    EXPECT_EQ(0, run({"dpkg", "--compare-versions", version, "lt", debianVersionOf("1.0.0-1000-gffffff")}).status);
    EXPECT_EQ(0, run({"dpkg", "--compare-versions", version, "lt", "1.0.1"}).status);
}

TEST_P(PackageTest, DependsOnWhatItNeeds)
{
    std::set<std::string> depends;
    std::istringstream items(field(deb, "Depends"));
    std::string item;
    while (std::getline(items, item, ',')) {
        std::istringstream words(item);
        std::string package;
        words >> package;
        depends.insert(package);
    }
    // What it links, as dpkg-shlibdeps finds it, and the libcurl that the
    // current generation loads at run time.
    for (const char* package :
         {"libc6", "libstdc++6", "libzmq5", "libczmq4", "libprotobuf-lite32", "libpocofoundation80", "libcurl4"}) {
        EXPECT_EQ(1u, depends.count(package)) << package << " missing from Depends: " << field(deb, "Depends");
    }

    // This machine has everything it depends on: apt would install it alone.
    const ToolResult simulated = run({"apt-get", "install", "--simulate", "--no-install-recommends", deb});
    EXPECT_EQ(0, simulated.status) << describe(simulated);
    std::vector<std::string> installs;
    for (const std::string& line : lines(simulated.out)) {
        if (line.rfind("Inst ", 0) == 0) {
            installs.push_back(line.substr(5, line.find(' ', 5) - 5));
        }
    }
    EXPECT_EQ(std::vector<std::string>{name()}, installs) << simulated.out;
}

TEST_P(PackageTest, PreinstIsItsOnlyScriptAndNamesEveryFileOfIt)
{
    TempDir control;
    ASSERT_EQ(0, run({"dpkg-deb", "--control", deb, control.path()}).status);
    // No other maintainer script, and no configuration file.
    std::vector<std::string> members = lines(run({"ls", control.path()}).out);
    EXPECT_EQ((std::vector<std::string>{"control", "md5sums", "preinst"}), members);
    const std::string preinst = readText(control.path() + "/preinst");
    struct stat info = {};
    ASSERT_EQ(0, stat((control.path() + "/preinst").c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 07777u);

    std::smatch match;
    ASSERT_TRUE(std::regex_search(preinst, match, std::regex("\nfor path in ([^;\n]*); do\n"))) << preinst;
    std::istringstream words(match[1].str());
    std::set<std::string> named;
    for (std::string path; words >> path;) {
        named.insert(path);
    }
    std::set<std::string> files;
    for (const auto& entry : contentsOf(deb)) {
        if (entry.second[0] == '-') {
            files.insert(entry.first);
        }
    }
    EXPECT_EQ(files, named);
}

TEST_P(PackageTest, InstalledSideBySideItRunsShowsItsPageCompletesAndLeavesNothingWhenRemoved)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "dpkg installs into a scratch root as root only";
    }
    const std::string other = packageOf(program().firstGeneration ? "vesk-tool" : "vesk-tool-gen1");
    ASSERT_FALSE(other.empty());
    ScratchRoot root;
    const ToolResult installed = root.dpkg({"--install", deb, other});
    ASSERT_EQ(0, installed.status) << describe(installed);
    EXPECT_EQ("install ok installed " + field(deb, "Version"), root.status(name()));
    EXPECT_EQ("install ok installed " + field(other, "Version"), root.status(field(other, "Package")));

    // From PATH.
    const std::string bin = root.path() + "/usr/bin";
    const ToolResult which = run({"sh", "-c", "command -v " + name()}, {{"PATH", bin + ":/usr/bin:/bin"}});
    EXPECT_EQ(bin + "/" + name() + "\n", which.out);
    EXPECT_EQ(program().version, printedVersion(name(), bin));

    // man finds and shows its page.
    const std::map<std::string, std::optional<std::string>> manEnv = {
        {"MANPATH", root.path() + "/usr/share/man"}, {"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"LC_ALL", "C.UTF-8"}};
    EXPECT_EQ(root.path() + "/usr/share/man/man1/" + name() + ".1.gz\n", run({"man", "-w", name()}, manEnv).out);
    const ToolResult page = run({"man", name()}, manEnv);
    EXPECT_EQ(0, page.status) << describe(page);
    EXPECT_NE(std::string::npos, page.out.find(name() + " - administration and diagnostic tool")) << page.out;

    // Tab in an interactive login shell, where bash-completion is on and
    // loads the completion from the data folder it is installed in; the
    // completed line is then echoed.
    ToolRun shell;
    shell.program = "/bin/bash";
    shell.args = {"--login", "-i"};
    shell.terminal = true;
    TempDir home;
    shell.env["HOME"] = home.path();
    shell.env["XDG_DATA_DIRS"] = root.path() + "/usr/share:/usr/share";
    shell.env["TERM"] = "dumb";
    const std::string partial = program().firstGeneration ? "--quarantine --resto" : "--qua";
    const std::string completed = program().firstGeneration ? "--quarantine --restoreItem" : "--quarantine";
    shell.input = "PATH=" + bin + ":$PATH\n" + name() + " " + partial + "\t\x01" + "echo \n" + "exit\n";
    shell.timeout = std::chrono::seconds(30);
    const ToolResult typed = runTool(shell);
    EXPECT_NE(std::string::npos, typed.out.find(name() + " " + completed + "\n")) << describe(typed);

    const ToolResult removed = root.dpkg({"--purge", name(), field(other, "Package")});
    EXPECT_EQ(0, removed.status) << describe(removed);
    EXPECT_EQ(std::vector<std::string>{}, leftIn(root.path()));
}

TEST_P(PackageTest, UpgradesOverAnOlderBuild)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "dpkg installs into a scratch root as root only";
    }
    // An older build of the package: a lower version, and a file that the
    // new build no longer has.
    TempDir work;
    const std::string tree = work.path() + "/older";
    ASSERT_EQ(0, run({"dpkg-deb", "--raw-extract", deb, tree}).status);
    const std::string version = field(deb, "Version");
    const std::string older = version + "~older";
    ASSERT_EQ(0, run({"sed", "-i", "s/^Version: .*/Version: " + older + "/", tree + "/DEBIAN/control"}).status);
    work.write("older/usr/share/doc/" + name() + "/NEWS", "what changed\n");
    const std::string olderDeb = work.path() + "/older.deb";
    const ToolResult built = run({"dpkg-deb", "--root-owner-group", "--build", tree, olderDeb});
    ASSERT_EQ(0, built.status) << describe(built);

    ScratchRoot root;
    ASSERT_EQ(0, root.dpkg({"--install", olderDeb}).status);
    ASSERT_EQ("install ok installed " + older, root.status(name()));
    const ToolResult upgraded = root.dpkg({"--install", deb});
    EXPECT_EQ(0, upgraded.status) << describe(upgraded);
    EXPECT_NE(std::string::npos, upgraded.out.find("over (" + older + ")")) << upgraded.out;
    EXPECT_EQ("install ok installed " + version, root.status(name()));
    EXPECT_NE(0, access((root.path() + "/usr/share/doc/" + name() + "/NEWS").c_str(), F_OK));
    // Every file is the new build's.
    const ToolResult verified = run({"dpkg", "--root=" + root.path(), "--verify", name()});
    EXPECT_EQ(0, verified.status) << describe(verified);
    EXPECT_EQ("", verified.out);

    EXPECT_EQ(0, root.dpkg({"--purge", name()}).status);
    EXPECT_EQ(std::vector<std::string>{}, leftIn(root.path()));
}

TEST_P(PackageTest, NeverReplacesAFileItDidNotInstall)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "dpkg installs into a scratch root as root only";
    }
    const std::string p = name();
    struct Row {
        std::string what;
        std::string path;     // below the root
        bool ownedByAnother;  // else it belongs to no package
        bool symlink;
    };
    const std::vector<Row> rows = {
        {"a copy installed by hand", "/usr/bin/" + p, false, false},
        {"a link of the administrator's", "/usr/share/bash-completion/completions/" + p, false, true},
        {"a file of another package", "/usr/share/man/man1/" + p + ".1.gz", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchRoot root;
        TempDir work;
        if (row.ownedByAnother) {
            const std::string tree = work.path() + "/other";
            work.write("other/DEBIAN/control", "Package: other-owner\nVersion: 1\nArchitecture: all\n"
                                               "Maintainer: Nobody <nobody@velmo.example>\nDescription: test\n");
            work.write("other" + row.path, "theirs\n");
            ASSERT_EQ(0, run({"dpkg-deb", "--root-owner-group", "--build", tree, work.path() + "/other.deb"}).status);
            ASSERT_EQ(0, root.dpkg({"--install", work.path() + "/other.deb"}).status);
        } else if (row.symlink) {
            run({"mkdir", "-p", root.path() + row.path.substr(0, row.path.rfind('/'))});
            ASSERT_EQ(0, symlink("/etc/hostname", (root.path() + row.path).c_str()));
        } else {
            run({"mkdir", "-p", root.path() + row.path.substr(0, row.path.rfind('/'))});
            std::ofstream(root.path() + row.path) << "theirs\n";
        }

        const ToolResult result = root.dpkg({"--install", deb});
        EXPECT_NE(0, result.status) << describe(result);
        if (!row.ownedByAnother) {
            EXPECT_NE(std::string::npos,
                      result.err.find(row.path + " is there already and belongs to no package"))
                << result.err;
        }
        EXPECT_NE(0u, root.status(p).find("install ok installed")) << root.status(p);
        if (row.symlink) {
            char target[64] = {};
            EXPECT_EQ(13, readlink((root.path() + row.path).c_str(), target, sizeof(target) - 1));
            EXPECT_EQ(std::string("/etc/hostname"), target);
        } else {
            EXPECT_EQ("theirs\n", readText(root.path() + row.path));
        }
    }
}

// Plain cpack packs one program a run, so that each package has its own
// program's version.
TEST(CPackConfiguration, PacksOneProgramARun)
{
    TempDir out;
    const ToolResult result = run({"cpack", "--config", kBuildDir + "/CPackConfig.cmake", "-B", out.path()});
    EXPECT_NE(0, result.status);
    EXPECT_NE(std::string::npos, (result.out + result.err).find("cpack packs one program a run")) << describe(result);
    EXPECT_EQ(std::vector<std::string>{}, globbed(out.path() + "/*.deb"));
}

// pack.sh: a step that fails ends it with its message, and the folder the
// packages go to keeps what it held; a run that succeeds prints the paths
// of its packages and nothing else.
TEST(PackScript, AFailedStepLeavesThePackagesFolderAsItWas)
{
    const std::string current = packageOf("vesk-tool");
    ASSERT_FALSE(current.empty());
    // A fake cpack that writes the first 4 KiB of the package cpack would
    // have written, then ends with the given status.
    const std::string cutCpack =
        "while [ $# -gt 0 ]; do case $1 in -B) dir=$2; shift;; CPACK_COMPONENTS_ALL=*) p=${1#*=};; esac; shift; "
        "done\nmkdir -p \"$dir\" && head -c 4096 " + kPackageDir + "/${p}_*.deb >\"$dir/${p}_1.0_amd64.deb\"\nexit ";
    struct Row {
        std::string what;
        std::string command;
        std::string body;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"dpkg-shlibdeps fails", "dpkg-shlibdeps", "echo 'dpkg-shlibdeps: error: injected failure' >&2; exit 2",
         "injected failure"},
        {"cpack writes half a package and fails", "cpack", cutCpack + "1", "cpack failed to pack vesk-tool"},
        {"cpack writes half a package and says nothing", "cpack", cutCpack + "0", "is no whole package of vesk-tool"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir parent;
        const std::string out = parent.path() + "/debs";
        const std::string kept = parent.write("debs/" + current.substr(current.rfind('/') + 1), readText(current));
        parent.write("debs/notes", "mine\n");
        FakeCommands fakes;
        fakes.add(row.command, row.body);

        const ToolResult result = run({kSourceDir + "/scripts/pack.sh", kBuildDir, out}, {{"PATH", fakes.path()}});
        EXPECT_NE(0, result.status) << describe(result);
        EXPECT_EQ("", result.out);
        EXPECT_NE(std::string::npos, result.err.find(row.message)) << result.err;
        EXPECT_TRUE(readText(current) == readText(kept)) << kept << " changed";
        EXPECT_EQ("mine\n", readText(out + "/notes"));
        EXPECT_EQ(2u, globbed(out + "/*").size());
        EXPECT_EQ(std::vector<std::string>{out}, globbed(parent.path() + "/*")) << "scratch folders left";
    }

    // Into a folder that does not exist yet.
    TempDir parent;
    const std::string out = parent.path() + "/new/debs";
    const ToolResult result = run({kSourceDir + "/scripts/pack.sh", kBuildDir, out});
    ASSERT_EQ(0, result.status) << describe(result);
    const std::vector<std::string> written = globbed(out + "/*");
    EXPECT_EQ(2u, written.size());
    std::vector<std::string> printed = lines(result.out);
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(written, printed);
    EXPECT_EQ(std::vector<std::string>{out}, globbed(parent.path() + "/new/*"));
}

// setup.sh installs what is missing as root, and otherwise says what.
TEST(SetupScript, InstallsWhatIsMissingOrSaysWhat)
{
    struct Row {
        std::string what;
        std::string uid;
        std::string missing;  // the one package dpkg-query does not know
        int status;
        std::vector<std::string> aptCalls;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"not root", "1000", "lintian", 1, {}, "setup: missing packages: lintian (run as root to install them)"},
        {"root", "0", "lintian", 0, {"update", "install -y --no-install-recommends lintian"}, ""},
        {"nothing missing", "0", "", 0, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeCommands fakes;
        fakes.addPrinting("id", row.uid + "\n");
        fakes.add("dpkg-query", "[ \"$3\" = '" + row.missing + "' ] && exit 1; printf 'install ok installed'");
        fakes.add("apt-get", "exit 0");
        const ToolResult result = run({kSourceDir + "/scripts/setup.sh"}, {{"PATH", fakes.path()}});
        EXPECT_EQ(row.status, result.status) << describe(result);
        EXPECT_EQ(row.aptCalls, fakes.calls("apt-get"));
        if (!row.message.empty()) {
            EXPECT_NE(std::string::npos, result.err.find(row.message)) << result.err;
        }
    }
}

}  // namespace
