// The Debian packages as scripts/pack.sh packs them from this build tree
// (the CTest fixture package.pack): what lintian says of them, what they
// hold, their versions, changelogs and relationships, the times of their
// files, and how dpkg installs them side by side, upgrades them over an
// older build, meets files that are there already and removes them, in a
// scratch root of their own; then how pack.sh and setup.sh meet failures.
// Whatever build of the packages this machine has installed, or none,
// changes none of these results: nothing is installed on the machine, and
// no maintainer script runs on it.
#include <algorithm>
#include <csignal>
#include <cstdint>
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

// A field of the top entry of a Debian changelog, as dpkg-parsechangelog
// reads it.
std::string topEntry(const std::string& changelog, const std::string& name)
{
    std::string value = run({"dpkg-parsechangelog", "-l", changelog, "-S", name}).out;
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

// The names of a relationship field ("libc6 (>= 2.34), libcurl4"), without
// their versions.
std::set<std::string> namesIn(const std::string& relationships)
{
    std::set<std::string> names;
    std::istringstream items(relationships);
    std::string item;
    while (std::getline(items, item, ',')) {
        std::istringstream words(item);
        std::string package;
        words >> package;
        names.insert(package);
    }
    return names;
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

// A dpkg root of its own: packages go into it and its database only. A
// maintainer script would have to run inside it, where no shell is, so
// that none runs on this machine. Their dependencies are looked at on this
// machine instead (PackageTest.DependsOnWhatItNeeds).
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
        args.insert(args.begin(), {"dpkg", "--root=" + path(), "--force-depends", "--path-include=/*"});
        return run(args);
    }
    // The package's state and version, "install ok installed 1.0" when it
    // is installed.
    std::string status(const std::string& package) const
    {
        return run({"dpkg-query", "--root=" + path(), "-W", "-f=${Status} ${Version}", package}).out;
    }
    // dpkg-divert in this root.
    ToolResult divert(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"dpkg-divert", "--root=" + path()});
        return run(args);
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
    // The package is installed in the root, every file of it is its own, and
    // nothing of an earlier install is left.
    void expectInstalledWhole(const ScratchRoot& root) const
    {
        EXPECT_EQ("install ok installed " + field(deb, "Version"), root.status(name()));
        const ToolResult verified = run({"dpkg", "--root=" + root.path(), "--verify", name()});
        EXPECT_EQ(0, verified.status) << describe(verified);
        EXPECT_EQ("", verified.out);
        EXPECT_EQ("", run({"find", root.path() + "/usr", "-name", "*.dpkg-*"}).out);
    }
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

TEST_P(PackageTest, LintianReportsNoErrorWarningOrHardeningTag)
{
    // No tag is overridden: the packages carry no lintian overrides. At the
    // level of information too, the program is built with every hardening
    // feature and without sections a package need not ship.
    const ToolResult result = run({"lintian", "--fail-on", "error,warning", "--display-info", deb});
    EXPECT_EQ(0, result.status) << describe(result);
    for (const std::string& line : lines(result.out)) {
        EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
        EXPECT_EQ(std::string::npos, line.find(": hardening-")) << line;
        EXPECT_EQ(std::string::npos, line.find(": binary-has-unneeded-section")) << line;
    }
}

TEST_P(PackageTest, ProgramIsHardenedAsBuiltAndShippedWithoutComment)
{
    TempDir root;
    ASSERT_EQ(0, run({"dpkg-deb", "--extract", deb, root.path()}).status);
    const std::string shipped = root.path() + "/usr/bin/" + name();
    // The program that the tests run, as built, and the one shipped.
    for (const std::string& binary : {std::string(program().path), shipped}) {
        SCOPED_TRACE(binary);
        const std::string symbols = run({"nm", "-D", "--undefined-only", binary}).out;
        EXPECT_NE(std::string::npos, symbols.find(" __stack_chk_fail@")) << "no stack protector";
        EXPECT_TRUE(std::regex_search(symbols, std::regex(" __[a-z]+_chk@"))) << "no fortified call";
        const std::string dynamic = run({"readelf", "--dynamic", binary}).out;
        EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS_1\) +Flags: NOW PIE)"))) << dynamic;
        const std::string headers = run({"readelf", "--program-headers", binary}).out;
        EXPECT_NE(std::string::npos, headers.find("GNU_RELRO")) << headers;
        EXPECT_NE(std::string::npos, run({"file", "-b", binary}).out.find("pie executable"));
    }
    // The same program: its build-id survives stripping.
    const std::string buildId = "BuildID\\[sha1\\]=([0-9a-f]+)";
    std::smatch built, packed;
    const std::string builtKind = run({"file", "-b", program().path}).out;
    const std::string packedKind = run({"file", "-b", shipped}).out;
    ASSERT_TRUE(std::regex_search(builtKind, built, std::regex(buildId))) << builtKind;
    ASSERT_TRUE(std::regex_search(packedKind, packed, std::regex(buildId))) << packedKind;
    EXPECT_EQ(built[1].str(), packed[1].str());

    const std::string sections = run({"readelf", "--section-headers", "--wide", shipped}).out;
    EXPECT_EQ(std::string::npos, sections.find(" .comment ")) << sections;
    EXPECT_NE(std::string::npos, run({"readelf", "--section-headers", "--wide", program().path}).out.find(" .comment "))
        << "the built program has no .comment to remove: this test checks nothing";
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
        {"/usr/share/doc/" + p + "/changelog.Debian.gz", file},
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

    // The licence, and the package's own changelog as it is kept.
    const std::string copyright = readText(root.path() + "/usr/share/doc/" + p + "/copyright");
    EXPECT_EQ(0u, copyright.find("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_NE(std::string::npos, copyright.find("\nLicense: Expat\n"));
    const std::vector<std::string> licence = lines(readText(kSourceDir + "/LICENSE"));
    ASSERT_GT(licence.size(), 10u);
    for (std::size_t i = 4; i < licence.size(); ++i) {
        EXPECT_NE(std::string::npos, copyright.find("\n " + (licence[i].empty() ? "." : licence[i]) + "\n"))
            << "the licence's line " << i + 1 << ": " << licence[i];
    }
    const std::string kept = readText(kSourceDir + "/packaging/" + p + ".changelog");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept, run({"zcat", root.path() + "/usr/share/doc/" + p + "/changelog.Debian.gz"}).out);
}

TEST_P(PackageTest, VersionIsItsChangelogsTopEntryMadeFromTheProgramsOwn)
{
    const std::string version = field(deb, "Version");
    TempDir root;
    ASSERT_EQ(0, run({"dpkg-deb", "--extract", deb, root.path()}).status);
    const std::string changelog = root.path() + "/changelog";
    ASSERT_EQ(0, run({"sh", "-c", "zcat \"$0\" >\"$1\"",
                      root.path() + "/usr/share/doc/" + name() + "/changelog.Debian.gz", changelog})
                     .status);
    EXPECT_EQ(name(), topEntry(changelog, "Source"));
    EXPECT_EQ(version, topEntry(changelog, "Version"));

    // The upstream part is the program's version text, the Debian revision
    // follows it.
    const std::string printed = printedVersion(root.path() + "/usr/bin/" + name());
    EXPECT_EQ(program().version, printed);
    const std::string::size_type dash = version.rfind('-');
    ASSERT_NE(std::string::npos, dash) << version << " has no Debian revision";
    const std::string upstream = version.substr(0, dash);
    const std::string revision = version.substr(dash + 1);
    EXPECT_EQ(debianVersionOf(printed), upstream);
    EXPECT_TRUE(std::regex_match(revision, std::regex("[1-9][0-9]*"))) << revision;
    EXPECT_EQ(0, run({"dpkg", "--validate-version", version}).status) << version;

    // A release with a fix to the package (the next revision), a later
    // build and the next release sort after it; the package without a
    // revision that came before it sorts before.
    const std::vector<std::string> later = {upstream + "-" + std::to_string(std::stoi(revision) + 1),
                                            debianVersionOf("1.0.0-1000-gffffff") + "-1", "1.0.1-1"};
    for (const std::string& next : later) {
        EXPECT_EQ(0, run({"dpkg", "--compare-versions", version, "lt", next}).status) << next;
    }
    EXPECT_EQ(0, run({"dpkg", "--compare-versions", version, "gt", upstream}).status);
}

// A version names one content: a change to what a package holds comes with
// a new top entry of its changelog, in the same change or before it. So
// every commit that changes a file the package is built from is the commit
// that added the top entry or one before it, and an uncommitted change to
// such a file needs a top entry that is not committed either. Read from
// the source tree's git history; skipped where it has none.
TEST_P(PackageTest, AChangeToWhatItHoldsComesWithANewChangelogEntry)
{
    const std::string changelog = "packaging/" + name() + ".changelog";
    // What the build of this package reads: the program's sources (the
    // first generation's own files only in its build), the schema of its
    // protocol revision, the documents and their templates, the packaging
    // but the other packages' changelogs, the licence, the top-level
    // CMakeLists.txt and the scripts that configure, build and pack. Not the
    // tests, the benchmarks or scripts/setup.sh, which installs the
    // toolchain (the sources do not fix that).
    std::vector<std::string> paths = {"cpp",           "service_api",
                                      "doc",           "packaging",
                                      "LICENSE",       "CMakeLists.txt",
                                      "scripts/configure-build.sh", "scripts/configure.sh",
                                      "scripts/package.sh",         "scripts/pack.sh"};
    if (program().firstGeneration) {
        paths.push_back(":(exclude)service_api/service_api.proto");
    } else {
        paths.push_back(":(exclude)cpp/gen1");
        paths.push_back(":(exclude)service_api/gen1");
    }
    for (const char* other : {"vesk-tool", "vesk-tool-gen1"}) {
        if (other != name()) {
            paths.push_back(std::string(":(exclude)packaging/") + other + ".changelog");
        }
    }
    const auto git = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"git", "--no-optional-locks", "-C", kSourceDir});
        return run(args);
    };
    const auto withPaths = [&paths](std::vector<std::string> args) {
        args.push_back("--");
        args.insert(args.end(), paths.begin(), paths.end());
        return args;
    };

    if (run({"sh", "-c", "command -v git"}).status != 0) {
        GTEST_SKIP() << "git is not installed: the history of " << kSourceDir << " cannot be read";
    }
    const ToolResult top = git({"rev-parse", "--show-toplevel"});
    const ToolResult source = run({"realpath", kSourceDir});
    if (top.status != 0 || top.out != source.out) {
        GTEST_SKIP() << kSourceDir << " is not a git work tree of its own, so it has no history to read: "
                     << top.err;
    }

    // The top entry's first line, in the work tree and in HEAD.
    const std::string entry = lines(readText(kSourceDir + "/" + changelog)).at(0);
    const ToolResult committed = git({"show", "HEAD:" + changelog});
    const std::vector<std::string> committedLines = lines(committed.out);
    const bool entryCommitted = committed.status == 0 && std::find(committedLines.begin(), committedLines.end(),
                                                                   entry) != committedLines.end();

    const ToolResult changed = git(withPaths({"status", "--porcelain", "--untracked-files=all"}));
    ASSERT_EQ(0, changed.status) << describe(changed);
    if (!changed.out.empty()) {
        EXPECT_FALSE(entryCommitted) << "Uncommitted changes to what " << name() << " is built from:\n"
                                     << changed.out << "but the top entry of " << changelog
                                     << " is committed: add an entry on top of it";
    }
    if (!entryCommitted) {
        return;
    }

    // The commit that added the top entry: the oldest of the commits that
    // changed the changelog since, with that entry on top.
    std::string added;
    for (const std::string& commit : lines(git({"log", "--topo-order", "--format=%H", "HEAD", "--", changelog}).out)) {
        const std::vector<std::string> then = lines(git({"show", commit + ":" + changelog}).out);
        if (then.empty() || then[0] != entry) {
            break;
        }
        added = commit;
    }
    ASSERT_FALSE(added.empty()) << "no commit has \"" << entry << "\" on top of " << changelog;
    // In a shallow clone, the commits whose parents it lacks.
    std::string shallow = git({"rev-parse", "--git-path", "shallow"}).out;
    shallow = shallow.substr(0, shallow.find('\n'));
    const std::vector<std::string> cut = lines(readText(shallow[0] == '/' ? shallow : kSourceDir + "/" + shallow));
    if (std::find(cut.begin(), cut.end(), added) != cut.end()) {
        GTEST_SKIP() << "a shallow clone: the history before commit " << added
                     << " is missing, so where the top entry of " << changelog << " was added is unknown";
    }

    const ToolResult after = git(withPaths({"log", "--format=%h %<(72,trunc)%s", added + "..HEAD"}));
    ASSERT_EQ(0, after.status) << describe(after);
    EXPECT_EQ("", after.out) << "These commits change what " << name() << " is built from after commit "
                             << added.substr(0, 7) << " added the top entry of " << changelog
                             << ", so two different packages would carry its version: add an entry on top of it";
}

TEST_P(PackageTest, FilesCarryTheTimeOfTheChangelogsTopEntry)
{
    const std::string timestamp = topEntry(kSourceDir + "/packaging/" + name() + ".changelog", "Timestamp");
    ASSERT_FALSE(timestamp.empty());
    const std::map<std::string, std::optional<std::string>> utc = {{"TZ", "UTC0"}, {"LC_ALL", "C"}};
    std::string time = run({"date", "-u", "-d", "@" + timestamp, "+%Y-%m-%d %H:%M:%S"}, utc).out;
    time.pop_back();

    // Every member of both archives.
    for (const char* archive : {"--ctrl-tarfile", "--fsys-tarfile"}) {
        SCOPED_TRACE(archive);
        const ToolResult listed =
            run({"sh", "-c", "dpkg-deb \"$0\" \"$1\" | tar -tv --full-time", archive, deb}, utc);
        ASSERT_EQ(0, listed.status) << describe(listed);
        ASSERT_FALSE(listed.out.empty());
        for (const std::string& line : lines(listed.out)) {
            EXPECT_NE(std::string::npos, line.find(" " + time + " ")) << line;
        }
    }
    // The archives themselves, in the package and in their gzip headers.
    std::string arTime = run({"date", "-u", "-d", "@" + timestamp, "+%b %e %H:%M %Y"}, utc).out;
    arTime.pop_back();
    const std::vector<std::string> members = lines(run({"ar", "tv", deb}, utc).out);
    EXPECT_EQ(3u, members.size());
    for (const std::string& line : members) {
        EXPECT_NE(std::string::npos, line.find(" " + arTime + " ")) << line;
    }
    TempDir work;
    ASSERT_EQ(0, run({"sh", "-c", "cd \"$0\" && ar x \"$1\"", work.path(), deb}).status);
    for (const char* member : {"control.tar.gz", "data.tar.gz"}) {
        SCOPED_TRACE(member);
        const std::string gz = readText(work.path() + "/" + member);
        ASSERT_GT(gz.size(), 10u);
        EXPECT_EQ(0, gz[3] & 0x08) << "a file name in the gzip header";
        const std::uint32_t stamp = static_cast<unsigned char>(gz[4]) | static_cast<unsigned char>(gz[5]) << 8 |
                                    static_cast<unsigned char>(gz[6]) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(gz[7])) << 24;
        EXPECT_TRUE(stamp == 0 || std::to_string(stamp) == timestamp) << stamp;
    }
    // What the package compresses itself: no name, no time.
    ASSERT_EQ(0, run({"dpkg-deb", "--extract", deb, work.path() + "/root"}).status);
    for (const std::string& path :
         {"/usr/share/man/man1/" + name() + ".1.gz", "/usr/share/doc/" + name() + "/changelog.Debian.gz"}) {
        SCOPED_TRACE(path);
        const std::string gz = readText(work.path() + "/root" + path);
        ASSERT_GT(gz.size(), 10u);
        EXPECT_EQ(std::string(5, '\0'), std::string(gz.substr(3, 5))) << "a name or time in the gzip header";
    }
}

TEST_P(PackageTest, DependsOnWhatItNeeds)
{
    const std::string depends = field(deb, "Depends");
    const std::set<std::string> names = namesIn(depends);
    // What it links, as dpkg-shlibdeps finds it, and the libcurl that the
    // current generation loads at run time.
    for (const char* package :
         {"libc6", "libstdc++6", "libzmq5", "libczmq4", "libprotobuf-lite32", "libpocofoundation80", "libcurl4"}) {
        EXPECT_EQ(1u, names.count(package)) << package << " missing from Depends: " << depends;
    }

    // This machine, which runs the program's tests, has all of it, whatever
    // build of the package it has installed: apt would install nothing more.
    const ToolResult simulated = run({"apt-get", "satisfy", "--simulate", "--no-install-recommends", depends});
    EXPECT_EQ(0, simulated.status) << describe(simulated);
    for (const std::string& line : lines(simulated.out)) {
        EXPECT_NE(0u, line.rfind("Inst ", 0)) << line;
    }
    EXPECT_NE(std::string::npos, simulated.out.find("0 newly installed, 0 to remove")) << simulated.out;
}

TEST_P(PackageTest, RecommendsThePackagesOfTheToolsItRunsAndSuggestsTheKeyMaker)
{
    // --status and --url-filtering run lsmod, iptables and ps.
    EXPECT_EQ((std::set<std::string>{"kmod", "iptables", "procps"}), namesIn(field(deb, "Recommends")));
    // Without a version: any will do.
    EXPECT_EQ(std::string::npos, field(deb, "Recommends").find('('));
    // The manual page makes the client's key pair with Python's zmq module.
    EXPECT_EQ((std::set<std::string>{"python3-zmq"}), namesIn(field(deb, "Suggests")));
}

TEST_P(PackageTest, HasNoMaintainerScript)
{
    TempDir control;
    ASSERT_EQ(0, run({"dpkg-deb", "--control", deb, control.path()}).status);
    // No maintainer script, no configuration file, no trigger.
    EXPECT_EQ((std::vector<std::string>{"control", "md5sums"}), lines(run({"ls", control.path()}).out));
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

    // man finds its page there and shows what the build's page shows.
    std::map<std::string, std::optional<std::string>> manEnv = {
        {"MANPATH", root.path() + "/usr/share/man"}, {"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"LC_ALL", "C.UTF-8"}};
    EXPECT_EQ(root.path() + "/usr/share/man/man1/" + name() + ".1.gz\n", run({"man", "-w", name()}, manEnv).out);
    const ToolResult page = run({"man", name()}, manEnv);
    EXPECT_EQ(0, page.status) << describe(page);
    const ToolResult built = run({"man", "-l", kBuildDir + "/doc/" + name() + "/" + name() + ".1"}, manEnv);
    ASSERT_EQ(0, built.status) << describe(built);
    EXPECT_EQ(built.out, page.out);
    EXPECT_NE(std::string::npos, page.out.find(name() + " - ")) << page.out;

    // Tab in an interactive login shell, where bash-completion is on and
    // loads the completion from the data folder it is installed in; the
    // completed line is then echoed, and the file that defined the
    // completion function named.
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
    shell.input = "PATH=" + bin + ":$PATH\n" + name() + " " + partial + "\t\x01" + "echo \n" +
                  "shopt -s extdebug; f=$(complete -p " + name() + "); f=${f#*-F }; " +
                  "echo \"defined in: $(declare -F \"${f%% *}\" | cut -d' ' -f3-)\"\n" + "exit\n";
    shell.timeout = std::chrono::seconds(30);
    const ToolResult typed = runTool(shell);
    EXPECT_NE(std::string::npos, typed.out.find(name() + " " + completed + "\n")) << describe(typed);
    EXPECT_NE(std::string::npos,
              typed.out.find("defined in: " + root.path() + "/usr/share/bash-completion/completions/" + name() + "\n"))
        << describe(typed);

    // Removed, nothing of them stays, and there is nothing left to purge.
    const ToolResult removed = root.dpkg({"--remove", name(), field(other, "Package")});
    EXPECT_EQ(0, removed.status) << describe(removed);
    EXPECT_EQ(std::vector<std::string>{}, leftIn(root.path()));
    for (const std::string& package : {name(), field(other, "Package")}) {
        EXPECT_EQ(std::string::npos, root.status(package).find("installed")) << root.status(package);
        EXPECT_EQ(std::string::npos, root.status(package).find("config-files")) << root.status(package);
    }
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

// An install that is interrupted while it unpacks (here the file size limit
// stops dpkg as it writes the program) leaves the package half-installed:
// dpkg refuses to remove it, and "dpkg --configure -a" leaves it so.
// Installing the same package again completes it, over what the interrupted
// install had left, and it can then be removed.
TEST_P(PackageTest, AnInterruptedInstallIsCompletedByInstallingAgain)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "dpkg installs into a scratch root as root only";
    }
    const std::string p = name();
    TempDir extracted;
    ASSERT_EQ(0, run({"dpkg-deb", "--extract", deb, extracted.path()}).status);
    struct stat program;
    ASSERT_EQ(0, stat((extracted.path() + "/usr/bin/" + p).c_str(), &program));
    // In KiB: half the program, far more than any of dpkg's own files in
    // the scratch root. Its log would go to this machine's, so none.
    const std::string limit = std::to_string(program.st_size / 2048);
    ScratchRoot root;
    const ToolResult interrupted =
        run({"bash", "-c", "ulimit -f " + limit + " && exec dpkg --root=\"$0\" --force-depends --path-include=/* "
                                                   "--log=/dev/null --install \"$1\"",
             root.path(), deb});
    ASSERT_EQ(SIGXFSZ, interrupted.signal) << describe(interrupted);
    EXPECT_NE(0u, run({"find", root.path() + "/usr", "-name", "*.dpkg-new"}).out.size());
    const std::string halfInstalled = "install reinstreq half-installed " + field(deb, "Version");
    EXPECT_EQ(halfInstalled, root.status(p));

    const ToolResult removed = root.dpkg({"--remove", p});
    EXPECT_NE(0, removed.status) << describe(removed);
    EXPECT_NE(std::string::npos, removed.err.find("reinstall it before attempting a removal")) << removed.err;
    const ToolResult configured = root.dpkg({"--configure", "-a"});
    EXPECT_EQ(0, configured.status) << describe(configured);
    EXPECT_NE(0u, root.status(p).find("half-installed")) << root.status(p);

    const ToolResult installed = root.dpkg({"--install", deb});
    ASSERT_EQ(0, installed.status) << describe(installed);
    expectInstalledWhole(root);

    const ToolResult removedNow = root.dpkg({"--remove", p});
    EXPECT_EQ(0, removedNow.status) << describe(removedNow);
    EXPECT_EQ("", run({"find", root.path() + "/usr", "-type", "f"}).out);
}

// dpkg's own rules decide what an install may replace: it refuses to
// replace a file of another package, and replaces a file of no package,
// such as a copy of the program put there by hand, or the files that an
// interrupted install left behind where dpkg keeps no record of it (with
// its record, see above). A copy of the administrator's own stays where
// dpkg-divert keeps it.
TEST_P(PackageTest, InstallsOverWhatIsThereAsDpkgsRulesSay)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "dpkg installs into a scratch root as root only";
    }
    const std::string p = name();
    const std::string bin = "/usr/bin/" + p;
    const std::string page = "/usr/share/man/man1/" + p + ".1.gz";
    const std::string completion = "/usr/share/bash-completion/completions/" + p;
    enum class Before { File, Symlink, OtherPackage, Diverted };
    struct Row {
        std::string what;
        Before before;
        std::vector<std::string> paths;  // below the root
        bool installs;
    };
    const std::vector<Row> rows = {
        {"a copy installed by hand", Before::File, {bin, page}, true},
        {"what an interrupted install left, without its record", Before::File,
         {bin, page + ".dpkg-new", completion + ".dpkg-new", "/usr/share/doc/" + p + "/copyright.dpkg-new"}, true},
        {"a link of the administrator's", Before::Symlink, {completion}, true},
        {"a file of another package", Before::OtherPackage, {page}, false},
        {"a copy of the administrator's kept by dpkg-divert", Before::Diverted, {bin}, true},
    };
    TempDir extracted;
    ASSERT_EQ(0, run({"dpkg-deb", "--extract", deb, extracted.path()}).status);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchRoot root;
        TempDir work;
        for (const std::string& path : row.paths) {
            ASSERT_EQ(0, run({"mkdir", "-p", root.path() + path.substr(0, path.rfind('/'))}).status);
        }
        if (row.before == Before::OtherPackage) {
            const std::string tree = work.path() + "/other";
            work.write("other/DEBIAN/control", "Package: other-owner\nVersion: 1\nArchitecture: all\n"
                                               "Maintainer: Nobody <nobody@velmo.example>\nDescription: test\n");
            for (const std::string& path : row.paths) {
                work.write("other" + path, "theirs\n");
            }
            ASSERT_EQ(0, run({"dpkg-deb", "--root-owner-group", "--build", tree, work.path() + "/other.deb"}).status);
            ASSERT_EQ(0, root.dpkg({"--install", work.path() + "/other.deb"}).status);
        } else if (row.before == Before::Symlink) {
            for (const std::string& path : row.paths) {
                ASSERT_EQ(0, symlink("/etc/hostname", (root.path() + path).c_str()));
            }
        } else {
            for (const std::string& path : row.paths) {
                // What an interrupted install left is the package's own.
                const std::string own = extracted.path() + path.substr(0, path.find(".dpkg-new"));
                const bool interrupted = row.what.find("interrupted") != std::string::npos;
                std::ofstream(root.path() + path) << (interrupted ? readText(own) : "theirs\n");
            }
            if (row.before == Before::Diverted) {
                const ToolResult diverted = root.divert({"--local", "--add", bin});
                ASSERT_EQ(0, diverted.status) << describe(diverted);
            }
        }

        const ToolResult result = root.dpkg({"--install", deb});
        if (!row.installs) {
            EXPECT_NE(0, result.status) << describe(result);
            EXPECT_NE(std::string::npos, result.err.find("trying to overwrite '" + row.paths[0] + "'")) << result.err;
            EXPECT_NE(0u, root.status(p).find("install ok installed")) << root.status(p);
            EXPECT_EQ("theirs\n", readText(root.path() + row.paths[0]));
            continue;
        }
        ASSERT_EQ(0, result.status) << describe(result);
        expectInstalledWhole(root);
        if (row.before == Before::Symlink) {
            EXPECT_EQ(readText(extracted.path() + completion), readText(root.path() + completion));
            EXPECT_EQ("", run({"find", root.path() + "/usr", "-type", "l"}).out);
        }
        if (row.before == Before::Diverted) {
            // The administrator's copy stays where it is, the package's
            // program goes beside it.
            EXPECT_EQ("theirs\n", readText(root.path() + bin));
            EXPECT_EQ(readText(extracted.path() + bin), readText(root.path() + bin + ".distrib"));
            ASSERT_EQ(0, root.dpkg({"--purge", p}).status);
            EXPECT_EQ("theirs\n", readText(root.path() + bin));
            continue;
        }
        ASSERT_EQ(0, root.dpkg({"--purge", p}).status);
        EXPECT_EQ(std::vector<std::string>{}, leftIn(root.path()));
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

// A program whose version text is newer than its changelog's top entry is
// not packed: the package would carry the old version.
TEST(CPackConfiguration, PacksNoProgramNewerThanItsChangelog)
{
    TempDir work;
    const std::string projectConfig = kBuildDir + "/packaging/project-config.cmake";
    std::string config = readText(projectConfig);
    const std::string line = "set(_UPSTREAM_vesk-tool \"";
    const std::string::size_type at = config.find(line);
    ASSERT_NE(std::string::npos, at) << config;
    config.replace(at + line.size(), config.find('"', at + line.size()) - at - line.size(), "1.0.0+267.gabcdef0");
    const std::string newer = work.write("project-config.cmake", config);
    std::string cpackConfig = readText(kBuildDir + "/CPackConfig.cmake");
    const std::string::size_type named = cpackConfig.find(projectConfig);
    ASSERT_NE(std::string::npos, named);
    cpackConfig.replace(named, projectConfig.size(), newer);
    const std::string cpackConfigPath = work.write("CPackConfig.cmake", cpackConfig);

    const ToolResult result = run({"cpack", "--config", cpackConfigPath, "-B", work.path() + "/out", "-D",
                                   "CPACK_COMPONENTS_ALL=vesk-tool"});
    EXPECT_NE(0, result.status);
    EXPECT_NE(std::string::npos, (result.out + result.err).find("add an entry of 1.0.0+267.gabcdef0-1 on top"))
        << describe(result);
    EXPECT_EQ(std::vector<std::string>{}, globbed(work.path() + "/out/*.deb"));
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
