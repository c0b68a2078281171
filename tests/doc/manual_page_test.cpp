// Each program's manual page held to the program: every text the page
// quotes as the program's output is printed by the program in the situation
// the page names; every example under EXAMPLES, taken from the page, runs
// against the fake service and shows what the page shows; the value lists
// of the page are those of the usage text.
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

// What a terminal shows of an output: escape sequences left out, a carriage
// return going back to the start of its line (later characters overwrite
// earlier ones), tabs to the next multiple of eight, blanks at line ends
// and empty lines at the end dropped.
std::vector<std::string> terminalLines(const std::string& output)
{
    std::vector<std::string> shown;
    for (const std::string& raw : lines(withoutEscapes(output))) {
        std::string line;
        std::size_t column = 0;
        for (char c : raw) {
            if (c == '\r') {
                column = 0;
                continue;
            }
            std::string put(1, c);
            if (c == '\t') {
                put.assign(8 - column % 8, ' ');
            }
            for (char p : put) {
                if (column < line.size()) {
                    line[column] = p;
                } else {
                    line += p;
                }
                ++column;
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        shown.push_back(line);
    }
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
    reach[0] = true;
    for (const std::string& want : expected) {
        std::vector<bool> next(actual.size() + 1, false);
        for (std::size_t j = 0; j <= actual.size(); ++j) {
            if (want == "...") {
                next[j] = reach[j] || (j > 0 && next[j - 1]);
            } else if (j > 0) {
                next[j] = reach[j - 1] && actual[j - 1] == want;
            }
        }
        reach = next;
    }
    return reach[actual.size()];
}

// A quoted text as a regular expression: its italic parts (<part>) stand
// for any text.
std::regex patternOf(const std::string& quoted)
{
    std::string pattern;
    bool inPart = false;
    for (char c : quoted) {
        if (c == '<' && !inPart) {
            inPart = true;
            pattern += "(.+)";
        } else if (c == '>' && inPart) {
            inPart = false;
        } else if (!inPart) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
                pattern += '\\';
            }
            pattern += c;
        }
    }
    return std::regex(pattern);
}

// Which program's page quotes a text.
enum class Page { Both, Current, First };

// One quoted text of a page and a situation in which the program prints it.
struct Quoted {
    std::string text;       // as the page quotes it
    Page page;
    std::string situation;  // what the row shows
    std::function<ToolResult()> run;
    // Found in what the program printed (escape sequences left out,
    // standard output then standard error); the first is the quoted text
    // with its parts filled in.
    std::vector<std::string> shown;
    int status = 0;
    std::vector<std::string> absent = {};
    bool waits = false;  // waits out one of the tool's time limits
};

// A transcript under EXAMPLES: command lines and what follows each.
struct ExampleCommand {
    std::string line;
    std::vector<std::string> output;
};
using Example = std::vector<ExampleCommand>;

// The examples of a roff page: its .EX blocks under EXAMPLES.
std::vector<Example> examplesOf(const std::string& page)
{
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
        if (line.rfind("$ ", 0) == 0) {
            example.push_back({line.substr(2), {}});
        } else if (line.rfind("> ", 0) == 0 && !example.empty() && example.back().output.empty()) {
            example.back().line += "\n" + line.substr(2);
        } else if (example.empty()) {
            ADD_FAILURE() << "an example that does not begin with a command: " << line;
        } else {
            example.back().output.push_back(line.erase(line.find_last_not_of(' ') + 1));
        }
    }
    return examples;
}

class ManualPageTest : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        initial = agent.data();
    }

    // The situation every row starts from: the machine and the data of
    // SetUp, no script, nothing received.
    void reset()
    {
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
    ToolResult attachAndDetach(const std::function<void()>& during = nullptr, const std::string& until = kHint)
    {
        ToolRun r = toolRunVia({"--scan", "3", "--attach"});
        if (until == kHint) {
            r.steps = {{kHint, during, "d"}};
        } else {
            r.steps = {{kHint, during, ""}, {until, nullptr, "d"}};
        }
        return runTool(r);
    }

    // A signature directory holding the file name, and the run of
    // "--update --path" on it.
    ToolResult registerSignatureFile(const std::string& name)
    {
        TempDir dir;
        dir.write(name, "signatures");
        return run({"--update", "--path", dir.path(), "--text"});
    }

    // "--info" with the product's name set to name.
    ToolResult infoNamed(const std::string& name)
    {
        change([&](CannedData& d) { d.strings["product.name"] = name; });
        return run({"--info", "--text"});
    }

    // A run of the first generation's "--quarantine --restoreItem" for an
    // item whose original path is path.
    ToolResult restore(const std::string& path)
    {
        change([&](CannedData& d) { d.quarantine.mutable_items(1)->set_originalpath(path); });
        return run({"--quarantine", "--restoreItem", path, "--text"});
    }

    // The program run in a mount namespace of its own, where
    // /usr/local/orvane/lostandfound/ holds a file of the name: a restored
    // file there is what the agent left after a restore whose original
    // folder was gone.
    ToolResult restoreIntoLostAndFound(const std::string& name)
    {
        const std::string path = "/nonexistent-folder/" + name;
        change([&](CannedData& d) { d.quarantine.mutable_items(1)->set_originalpath(path); });
        ToolRun r = toolRunVia({"--quarantine", "--restoreItem", path, "--text"});
        const std::string tool = r.program;
        r.program = "/usr/bin/unshare";
        r.args.insert(r.args.begin(),
                      {"-m", "sh", "-c",
                       "mount -t tmpfs tmpfs /usr/local && mkdir -p /usr/local/orvane/lostandfound && "
                       ": >/usr/local/orvane/lostandfound/" + name + " && exec \"$0\" \"$@\"",
                       tool});
        return runTool(r);
    }

    // The rows of both pages.
    std::vector<Quoted> rows();

    CannedData initial;
};
VESK_BOTH_PROGRAMS(ManualPageTest);

std::vector<Quoted> ManualPageTest::rows()
{
    const std::string version = program().version;
    const std::string name = commandName(program());
    const auto argsRun = [this](std::vector<std::string> args) { return [this, args] { return run(args); }; };
    const auto failing = [this](const std::string& service, const std::string& operation, const Answer& answer,
                                std::vector<std::string> args) {
        return [=] {
            fake.script(service, operation, answer);
            return run(args);
        };
    };
    const auto withEnv = [this](std::map<std::string, std::optional<std::string>> env, std::vector<std::string> args,
                                int timeoutSeconds = 60) {
        return [=] {
            ToolRun r = toolRunVia(args);
            for (const auto& entry : env) {
                r.env[entry.first] = entry.second;
            }
            r.timeout = std::chrono::seconds(timeoutSeconds);
            return runTool(r);
        };
    };
    // The program in a network of its own, where nothing listens.
    const auto withoutService = [this](std::vector<std::string> args) {
        return [=] {
            ToolRun r = toolRunVia(args);
            r.args.insert(r.args.begin(), {"-n", r.program});
            r.program = "/usr/bin/unshare";
            return runTool(r);
        };
    };
    const auto changed = [this](std::function<void(CannedData&)> apply, std::vector<std::string> args) {
        return [=] {
            change(apply);
            return run(args);
        };
    };
    const std::string bad = gen1() ? "ERROR (URL not filtered)" : "ERROR (Url not filtered)";
    const std::string notActivated = "<URL Malware and Phishing protection not activated>: \t    ";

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
        {"There are zombie processes:", Page::Both, "a zombie squid",
         [this] {
             fakeProcesses(commands, {{"812", "squid"}, {"845", "ork_service"}, {"901", "squid", "Z"}});
             return run({"--status"});
         },
         {"There are zombie processes:", "[squid] <defunct>"}},
        {"All trusted processes are excluded", Page::Both, "every product process trusted",
         argsRun({"--status", "--get-trusted-pids"}),
         {"All trusted processes are excluded", "Trusted PIDs:               812 845 1290 1302"}, 0,
         {"Connection status", "Protection Status"}},
        {"lsmod: not found", Page::Both, "no lsmod on PATH",
         [this] {
             FakeCommands only;
             only.addPrinting("uname", "Linux\n");
             fakeProcesses(only, kHealthy);
             fakeFirewall(only, true);
             for (const char* tool : {"awk", "grep"}) {
                 const std::string target = "/usr/bin/" + std::string(tool);
                 EXPECT_EQ(0, symlink(target.c_str(), (only.dir() + "/" + tool).c_str()));
             }
             ToolRun r = toolRunVia({"--status", "--text"});
             r.env["PATH"] = only.dir();
             return runTool(r);
         },
         {"lsmod: not found", "File interception status:   ERROR"}},

        // Log levels
        {"Settings the following log levels: <changes>", Page::Both, "squid set to DEBUG",
         argsRun({"--setloglevel", "--area", "squid", "--level", "DEBUG"}),
         {"Settings the following log levels: squid:DEBUG,squid_wtch:DEBUG", "squid:DEBUG\n"}},

        // Scans
        {"ScanID: <id>", Page::Both, "two running scans", argsRun({"--scan", "--showall"}), {"ScanID: 3", "ScanID: 5"}},
        {"There are no scans in progress", Page::Both, "no running scan",
         changed([](CannedData& d) { d.runningScans.clear(); }, {"--scan", "--showall"}),
         {"There are no scans in progress"}},
        {"New scanID: <id>", Page::Both, "a detached start", argsRun({"--scan", "--path", "/srv", "--detach"}),
         {"New scanID: 6"}},
        {"ScanID: <scan-id>", Page::Both, "an attach", [this] { return attachAndDetach(); }, {"ScanID: 3"}},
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
        {"Scan <id>: <done> of <total> (<percent>%) <state>", Page::Both, "a scan detached with d",
         [this] { return attachAndDetach(); }, {"Scan 003: 000000 of 000000 ( 0%) DETACHED"}},
        {"[Treats detected: <n>]", Page::Both, "an attached scan that found two threats",
         [this] { return attachAndDetach([this] { pushScanProgress(fake, 3, 500, 1000, 2); }, "Treats detected"); },
         {"[Treats detected: 002]", "Scan 003: 000500 of 001000 (50%) RUNNING [Treats detected: 002]"}},
        {"Scan deadlock detected !!!", Page::Both, "an attached scan of which nothing is heard for 120 s",
         [this] {
             ToolRun r = toolRunVia({"--scan", "3", "--attach"});
             r.timeout = std::chrono::seconds(200);
             return runTool(r);
         },
         {"Scan deadlock detected !!!", "Scan 3 CANCELED"}, 0, {}, true},

        // Scheduled tasks
        {"Scheduled task list", Page::Current, "the canned tasks", argsRun({"--scheduler", "--listTasks"}),
         {"Scheduled task list"}},
        {"TaskID: <id>", Page::Current, "the canned tasks", argsRun({"--scheduler", "--listTasks"}),
         {"TaskID: 1", "TaskID: 7"}},

        // URL protection
        {"Malware && Phishing URL:", Page::Current, "the URL status", argsRun({"--url-filtering"}),
         {"Malware && Phishing URL:", "    Malware && Phishing URL:         ENABLED"}},
        {"URL Filtering:", Page::Current, "the URL status", argsRun({"--url-filtering"}),
         {"URL Filtering:", "    URL Filtering:                   ENABLED"}},
        {"ERROR (URL not filtered)", Page::Both, "a test page that comes back unblocked",
         [this] {
             setProxy([](const HttpRequest&) { return LocalHttpServer::ok("<html>an ordinary page</html>\n"); });
             return run({"--url-filtering", "--test-malware-url", "--text"});
         },
         {"ERROR (URL not filtered)", "    Malware URL: \t    ERROR (URL not filtered)"}},
        {bad, Page::Both, "no firewall rules, both protections on",
         [this] {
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
             fakeProcesses(commands, {{"845", "ork_service"}});
             change([](CannedData& d) { d.bools["protection.url.filtering.enable"] = false; });
             return run({"--url-filtering", "--test-phishing-url", "--text"});
         },
         {"WARNING (Url not filtered)", "    Phishing URL: \t    WARNING (Url not filtered)"}},

        // Signature updates
        {"Performing an on-demand update ...", Page::Both, "--updateNow", argsRun({"--updateNow"}),
         {"Performing an on-demand update ..."}},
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
             TempDir dir;
             return restore(dir.write("report.pdf", "restored"));
         },
         {"File restored"}, 0, {"lostandfound"}},
        {"File moved to the lostandfound directory, because its original location does not exist", Page::First,
         "the file in lostandfound", [this] { return restoreIntoLostAndFound("report.pdf"); },
         {"File moved to the lostandfound directory, because its original location does not exist",
          "File moved to the lostandfound directory, because its original location does not exist\nFile restored"}},
        {"File NOT restored", Page::First, "the file nowhere",
         [this] { return restore("/nonexistent-folder/vesk-doc-test-" + std::to_string(getpid())); },
         {"File NOT restored"}},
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
        {"are not one key pair", Page::Both, "a client secret key alone",
         withEnv({{"VESK_CLIENT_SECRET_KEY", std::string(OTHER_SECRET_KEY)}}, {"--version"}),
         {"are not one key pair", "VESK_CLIENT_PUBLIC_KEY and VESK_CLIENT_SECRET_KEY are not one key pair"}, 255,
         {OTHER_SECRET_KEY, "VERSION"}},
        {"the service refused the connection's key exchange", Page::Both, "keys that do not match the service's",
         withEnv({{"VESK_SERVER_PUBLIC_KEY", std::string(OTHER_PUBLIC_KEY)}}, {"--info"}),
         {"the service refused the connection's key exchange", gen1() ? "Connection timeout" : "EXCEPTION!",
          "VESK_SERVER_PUBLIC_KEY, VESK_CLIENT_PUBLIC_KEY and VESK_CLIENT_SECRET_KEY"},
         255, {OTHER_PUBLIC_KEY, "Product Info"}, true},

        // Diagnostics of the current generation
        {"EXCEPTION!", Page::Current, "a request that the service answers with an error",
         failing("Logger", "getModulesLogLevel", Answer::error("logger down"), {"--getloglevel"}), {"EXCEPTION!"},
         255, {"logger down"}},
        {"EXCEPTION!", Page::Current, "a failed request of the trusted process ids",
         failing("Diagnostic", "getPIDsList", Answer::error("diagnostics down"), {"--status", "--text"}),
         {"EXCEPTION!", "Trusted PIDs:               EXCEPTION!"}, 255, {"Connection status"}},
        {"EXCEPTION!", Page::Current, "no service", withoutService({"--version"}), {"EXCEPTION!"}, 255, {"VERSION"},
         true},
        {"EXCEPTION!", Page::Current, "a request that gets no answer",
         failing("Logger", "getModulesLogLevel", Answer::none(), {"--getloglevel"}), {"EXCEPTION!"}, 255, {}, true},
        {"ERROR calling Configuration.", Page::Current, "the managed flag's request failing",
         failing("Configuration", "getBool", Answer::error("option store down"), {"--version"}),
         {"ERROR calling Configuration.",
          "ERROR calling Configuration.getBool('DEFAULT','product.managed')\nEXCEPTION!"},
         255},
        {"Discard-information file larger than 1 MiB: <file>", Page::Current, "a --qid file of 1 MiB and a byte",
         [this] {
             TempDir dir;
             const std::string file = dir.write("item.json", std::string(1024 * 1024 + 1, ' '));
             ToolResult result = run({"--quarantine", "--getItem", "--qid", file});
             result.out = std::regex_replace(result.out, std::regex(dir.path()), "DIR");
             return result;
         },
         {"Discard-information file larger than 1 MiB: DIR/item.json"}, 255},
        {"Cannot load libcurl.so", Page::Current, "no usable libcurl",
         withEnv({{"LD_LIBRARY_PATH", std::string(VESK_FAKE_LIBCURL_DIR)}}, {"--url-filtering"}),
         {"Cannot load libcurl.so"}, 255},
        {"Error loading libcurl:", Page::Current, "no usable libcurl",
         withEnv({{"LD_LIBRARY_PATH", std::string(VESK_FAKE_LIBCURL_DIR)}}, {"--url-filtering"}),
         {"Error loading libcurl:", "curl_easy_perform"}, 255},
        {"Syntax error", Page::Current, "a signature file of 30 February",
         [this] { return registerSignatureFile("main_17_0a1b2c_20240230_083000.patch"); }, {"Syntax error"}, 255},

        // Diagnostics of the first generation
        {"Connection timeout", Page::First, "no service", withoutService({"--version"}), {"Connection timeout"}, 255,
         {"VERSION"}, true},
        {"Unknown error (empty) !!!", Page::First, "an error without text",
         failing("Logger", "getModulesLogLevel", Answer::error(""), {"--getloglevel"}), {"Unknown error (empty) !!!"},
         255},
        {"Unknown error (empty) !!!", Page::First, "a request that gets no answer",
         failing("Logger", "getModulesLogLevel", Answer::none(), {"--getloglevel"}), {"Unknown error (empty) !!!"},
         255, {}, true},
        {"Not connected to ServiceAPI", Page::First, "the service gone while a scan is followed",
         [this] {
             ToolRun r = toolRunVia({"--scan", "3", "--attach"});
             // Once following, the service goes away; "p" then asks it to
             // pause the scan.
             r.steps = {{kHint,
                         [this] {
                             fake.stop();
                             std::this_thread::sleep_for(std::chrono::seconds(1));
                         },
                         "p"}};
             return runTool(r);
         },
         {"Not connected to ServiceAPI"}, 255},
        {"Invalid response", Page::First, "a scan start answered with the id -1",
         [this] {
             MsgArgsScanId id;
             id.set_scanid(-1);
             fake.script("Scan", "start", Answer::result(id));
             return run({"--scan", "--path", "/srv"});
         },
         {"Invalid response"}, 255, {"New scanID"}},
        {"Create service connection error", Page::First, "a key variable that is no key",
         withEnv({{"VESK_SERVER_PUBLIC_KEY", "short"}}, {"--version"}), {"Create service connection error"}, 255},
        {"Unhandled exception", Page::First, "a signature file of 30 February",
         [this] { return registerSignatureFile("main_17_0a1b2c_20240230_083000.patch"); }, {"Unhandled exception"},
         255},

        // Both generations' errors of their own
        {"Error reading directory", Page::Both, "a directory that is not there",
         argsRun({"--update", "--path", "/nonexistent-folder/signatures"}),
         {"Error reading directory", "Error reading directory: No such file or directory"}, 255},
        {"Error writing to standard output", Page::Both, "a full device as standard output",
         [this] {
             ToolRun r = toolRunVia({"--version"});
             r.stdoutPath = "/dev/full";
             return runTool(r);
         },
         {"Error writing to standard output", "Error writing to standard output: No space left on device"}, 255},
    };
}

// Whether the program printed the row's texts as the row says.
void check(const Quoted& row, const ToolResult& result)
{
    SCOPED_TRACE("\"" + row.text + "\" (" + row.situation + ")");
    const std::string printed = withoutEscapes(result.out) + "\n" + result.err;
    EXPECT_TRUE(result.exited && !result.timedOut) << "did not end by itself\n" << printed;
    EXPECT_EQ(row.status, result.status) << printed;
    if (!row.shown.empty()) {
        EXPECT_TRUE(std::regex_match(row.shown[0], patternOf(row.text)))
            << "\"" << row.shown[0] << "\" is not the quoted text with its parts filled in";
    }
    for (const std::string& text : row.shown) {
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
void checkRows(const std::vector<Quoted>& rows, bool waiting, const std::function<void()>& reset)
{
    std::vector<const Quoted*> chosen;
    for (const Quoted& row : rows) {
        if (row.waits == waiting) {
            chosen.push_back(&row);
        }
    }
    if (!waiting) {
        for (const Quoted* row : chosen) {
            reset();
            check(*row, row->run());
        }
        return;
    }
    reset();
    std::vector<std::future<ToolResult>> results;
    for (const Quoted* row : chosen) {
        results.push_back(std::async(std::launch::async, row->run));
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        check(*chosen[i], results[i].get());
    }
}

// The rows that belong to the program's page.
std::vector<Quoted> rowsOfPage(std::vector<Quoted> rows, bool firstGeneration)
{
    std::vector<Quoted> mine;
    for (Quoted& row : rows) {
        if (row.page == Page::Both || (row.page == Page::First) == firstGeneration) {
            mine.push_back(std::move(row));
        }
    }
    return mine;
}

TEST_P(ManualPageTest, QuotedTextsArePrintedInTheirSituations)
{
    const std::vector<std::string> quoted = quotedTexts(formattedPage(program()));
    ASSERT_GT(quoted.size(), 20u) << pagePath(program());
    const std::vector<Quoted> mine = rowsOfPage(rows(), gen1());

    // Every quoted text has a row, and every row's text is quoted.
    std::set<std::string> withRows;
    for (const Quoted& row : mine) {
        withRows.insert(row.text);
    }
    const std::set<std::string> onPage(quoted.begin(), quoted.end());
    for (const std::string& text : onPage) {
        EXPECT_EQ(1u, withRows.count(text)) << pagePath(program()) << " quotes \"" << text
                                            << "\", which no row shows the program printing";
    }
    for (const std::string& text : withRows) {
        EXPECT_EQ(1u, onPage.count(text)) << "a row shows \"" << text << "\", which " << pagePath(program())
                                          << " does not quote";
    }

    checkRows(mine, false, [this] { reset(); });
}

TEST_P(ManualPageTest, QuotedTextsThatWaitOutATimeLimit)
{
    checkRows(rowsOfPage(rows(), gen1()), true, [this] { reset(); });
}

TEST_P(ManualPageTest, ValueListsAreThoseOfTheUsageText)
{
    const UsageLists values = usage();
    const std::string plain = plainText(formattedPage(program()));

    EXPECT_EQ(sorted(values.features), sorted(listAfter(plain, "The features are ")));
    if (gen1()) {
        // Its fixed list leaves the last one out where nothing is managed.
        const std::vector<std::string> unmanaged = usageLists(usageText(false)).features;
        EXPECT_EQ(std::vector<std::string>(values.features.begin(), values.features.end() - 1), unmanaged);
        EXPECT_NE(std::string::npos, plain.find("the usage text lists the first two on a product that is not managed"));
    }
    EXPECT_EQ(values.areas, listAfter(plain, "The usage text names these areas: "));
    std::vector<std::string> groups = listAfter(plain, "one of the groups ");
    groups.insert(groups.begin(), "ALL");
    EXPECT_EQ(values.groups, groups);
    EXPECT_EQ(values.levels, listAfter(plain, "the level, one of "));
    std::vector<std::string> commands = values.commands;
    commands.push_back("DETACH");  // which --cmd takes too, unlisted
    EXPECT_EQ(sorted(commands), sorted(listAfter(plain, "The commands are ")));
    ASSERT_FALSE(values.features.empty() || values.areas.empty() || values.levels.empty() || values.commands.empty());

    // What each group stands for, as the program sets it.
    std::smatch sentence;
    ASSERT_TRUE(std::regex_search(plain, sentence, std::regex(R"(service-api stands for ([^.]*)\.)"))) << plain;
    const std::string members = "service-api for " + sentence[1].str();
    std::vector<std::string> named;
    std::istringstream parts(members);
    for (std::string part; std::getline(parts, part, ';');) {
        part.erase(0, part.find_first_not_of(' '));
        const std::string group = part.substr(0, part.find(' '));
        named.push_back(group);
        SCOPED_TRACE(group);
        const std::vector<std::string> areas = listAfter(part + ".", group + " for ");
        const ToolResult result = runToolWith({"--setloglevel", "--area", group, "--level", "DEBUG", "--text"});
        EXPECT_EQ(0, result.status) << result.err;
        std::smatch set;
        ASSERT_TRUE(std::regex_search(result.out, set, std::regex("Settings the following log levels: (.*)\n")))
            << result.out;
        std::vector<std::string> setAreas;
        std::istringstream entries(set[1].str());
        for (std::string entry; std::getline(entries, entry, ',');) {
            setAreas.push_back(entry.substr(0, entry.find(':')));
        }
        EXPECT_EQ(areas, setAreas);
    }
    EXPECT_EQ(std::vector<std::string>(values.groups.begin() + 1, values.groups.end()), named);
}

TEST_P(ManualPageTest, ExamplesShowWhatTheProgramPrints)
{
    const std::vector<Example> examples = examplesOf(readText(pagePath(program())));
    ASSERT_GE(examples.size(), 5u) << pagePath(program());

    // The examples run against the canned service, whose scans go forward by
    // themselves, on the machine of this test; each example against a
    // service of its own.
    fake.stop();
    const std::string path = program().path;
    const std::string programDir = path.substr(0, path.rfind('/'));
    for (const Example& example : examples) {
        if (example.empty()) {
            continue;
        }
        SCOPED_TRACE("the example of \"" + example.front().line + "\"");
        CannedAgent canned;
        canned.data() = agent.data();
        FakeAgentService service;
        canned.install(service);
        canned.runScans(service);
        ASSERT_TRUE(service.start());
        TempDir work;
        for (const ExampleCommand& command : example) {
            SCOPED_TRACE(command.line);
            ToolRun r = toolRunVia({});
            r.program = "/bin/bash";
            r.args = {"-c", "cd \"$0\" || exit 99\nexec 2>&1\n" + command.line, work.path()};
            r.env["PATH"] = programDir + ":" + commands.path();
            r.timeout = std::chrono::seconds(60);
            const ToolResult result = runTool(r);
            EXPECT_TRUE(result.exited && !result.timedOut) << result.out;
            EXPECT_EQ(0, result.status) << result.out;
            std::vector<std::string> expected = command.output;
            while (!expected.empty() && expected.back().empty()) {
                expected.pop_back();
            }
            const std::vector<std::string> shown = terminalLines(result.out);
            EXPECT_TRUE(linesMatch(expected, shown))
                << "the page shows:\n" << joined(expected, "\n") << "\nthe terminal shows:\n" << joined(shown, "\n");
        }
        service.stop();
    }
}

}  // namespace
