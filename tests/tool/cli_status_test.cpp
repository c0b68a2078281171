// "--status": the health report of the installed agent, and its trusted
// process section alone with "--get-trusted-pids".
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_machine.h"

using namespace vesk_test;

namespace {

// Twenty-eight spaces, the width each label is padded to ("File interception status:" is 25
// characters plus 3 spaces), so the extra lines of the trusted section start in the same column as
// the values.
const std::string kIndent(28, ' ');

// With colour on, running(s, "845") gives kBold + kGreen + "running (845)" + kReset + kReset,
// because each Styles call wraps the text it is given. With colour off, Styles::wrap returns the
// bare text "running (845)".
std::string running(const Styles& s, const std::string& pids)
{
    return s.bold(s.green("running (" + pids + ")"));
}

// The default "ERROR" is the word a missing daemon or a failed check shows. Callers pass a longer
// text where the tool adds a reason, as the URL checks do.
std::string failed(const Styles& s, const std::string& text = "ERROR")
{
    return s.bold(s.red(text));
}

// The report of the machine MachineTest sets up.
std::string healthyReport(const Styles& s, bool firstGeneration)
{
    // The sections are built in the order the tool prints them. The trusted line keeps a space
    // after its last id, and the report ends with a blank line before kFinal is appended.
    std::string r = s.underline("Protection Status") + "\n\n" +
                    "File interception status:   " + s.bold(s.green("OK")) + "\n" +
                    "\nORK-SERVICE daemon:         " + running(s, "845") + "\n" +
                    "\nURL interception status:    \n" +
                    "    Firewall rules:         " + s.bold(s.green("OK")) + "\n" +
                    blockedResult(s, "Malware URL", "Malware", "en-US", "VESK Endpoint") +
                    blockedResult(s, "Phishing URL", "Phishing and Fraud", "en-US", "VESK Endpoint") +
                    "\nTrevix daemon:              " + running(s, "1290") + "\n";
    // The parameter only decides whether the QRX line appears.
    // QrxDaemonOnlyWhenTheModuleIsAvailable passes true for the current program too, because there
    // the module is reported unavailable.
    if (!firstGeneration) {
        r += "\nQRX daemon:                 " + running(s, "1301") + "\n";
    }
    r += "\nSquid daemon:               " + running(s, "812") + "\n\n" +
         "ork_acl_helper:             " + running(s, "1302") + "\n" +
         "\nORK-GUI:                    " + running(s, "1400") + "\n" +
         "\nTrusted PIDs:               812 845 1290 1302 \n" +
         s.bold(s.green(kIndent + "All trusted processes are excluded")) + "\n" +
         "\nConnection status:          " + s.bold(s.green("ONLINE")) + "\n\n";
    return r;
}

// The line of the output that starts with prefix; "" when there is none.
std::string lineStartingWith(const std::string& out, const std::string& prefix)
{
    // lines() strips the '\n', so the whole line, styling included, is compared. The first match
    // wins.
    for (const std::string& line : lines(out)) {
        // rfind with start position 0 can only match at position 0, so this is a starts-with test.
        if (line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return "";
}

// The text std::stoll gives a number text it cannot read.
std::string numberError(const std::string& text)
{
    // The message is taken from the library itself rather than written out, because what() is
    // implementation-defined. "x12" has no leading digits, so std::stoll throws
    // std::invalid_argument. A text that parses returns "".
    try {
        (void)std::stoll(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// The module list is rebuilt without any item called name, and a fresh item is appended when state
// holds a value. std::nullopt therefore means the service no longer reports the module at all. The
// other items keep their order, and the changed one moves to the end.
void setModule(CannedData& d, const std::string& name, std::optional<bool> state)
{
    Velmo::ServiceAPI::MsgArgsModuleStatus modules;
    for (const auto& item : d.moduleStatus.items()) {
        if (item.modulename() != name) {
            *modules.add_items() = item;
        }
    }
    if (state) {
        auto* item = modules.add_items();
        item->set_modulename(name);
        item->set_state(*state);
        // The status code follows the state: 0 for true and 1 for false.
        item->set_statuscode(*state ? 0 : 1);
    }
    // The whole message is replaced, so the loop above is the only way earlier items survive.
    d.moduleStatus = modules;
}

void setTrusted(CannedData& d, const std::vector<int>& ids)
{
    // The list is cleared first, so ids replaces the canned list instead of extending it. An empty
    // vector leaves the list empty, which is the "none returned" case.
    d.trustedPids.clear_pidslist();
    for (int id : ids) {
        d.trustedPids.add_pidslist(id);
    }
}

}  // namespace

class CliStatusTest : public MachineTest {};
// Each TEST_P below runs twice, once with the parameter named "Current" and once with
// "FirstGeneration", and gen1() tells the two apart.
VESK_BOTH_PROGRAMS(CliStatusTest);

TEST_P(CliStatusTest, HealthyMachineReportInColourAndPlainText)
{
    ToolResult result = run({"--status"});
    ASSERT_EQ(0, result.status) << result.err;
    // Without "--text" the output is coloured, so the expectation is built with Styles{true}.
    EXPECT_EQ(programBanner(true) + healthyReport(Styles{true}, gen1()) + kFinal, result.out);
    EXPECT_EQ("", result.err);

    // Both programs ask the configuration three times and the module status twice before anything
    // else. Only the current program then adds the QRX availability read, which is appended after
    // the module queries.
    std::vector<std::string> calls = {"Configuration.getBool", "Configuration.getBool", "Configuration.getBool",
                                      "Diagnostic.getModuleStatus", "Diagnostic.getModuleStatus"};
    std::vector<std::string> keys = {"product.managed", "protection.url.malware.enable",
                                     "protection.url.filtering.enable"};
    if (!gen1()) {
        calls.push_back("Configuration.getBool");
        keys.push_back("module.qz.available");
    }
    calls.push_back("Diagnostic.getPIDsList");
    calls.push_back("Diagnostic.getConnectionStatus");
    EXPECT_EQ(calls, serviceCalls());
    EXPECT_EQ(keys, boolReads());
    // Each test address is fetched, then its block page. The category goes into the block page
    // with its spaces written as %20.
    EXPECT_EQ((std::vector<std::string>{kMalwareAddress, blockPage(classification("Malware", kMalwareAddress)),
                                        kPhishingAddress,
                                        blockPage(classification("Phishing%20and%20Fraud", kPhishingAddress))}),
              proxyRequests());
    // The assertion stops the test before [0] could index an empty list.
    ASSERT_FALSE(commands.calls("iptables").empty());
    EXPECT_EQ("-t nat -L OUTPUT -v", commands.calls("iptables")[0]);

    // "--text" turns colour off, so the same report is expected with no escape sequences.
    result = run({"--text", "--status"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) + healthyReport(Styles{false}, gen1()) + kFinal, result.out);
}

TEST_P(CliStatusTest, ProductProcessesThatDoNotRun)
{
    // Only unrelated processes run, so every product daemon line shows ERROR. The trusted ids
    // still come from the canned service data, so that section stays healthy.
    fakeProcesses(commands, {{"1", "systemd"}, {"2001", "bash"}});
    const ToolResult result = run({"--status"});
    ASSERT_EQ(0, result.status) << result.err;
    const Styles c{true};
    // Without squid the test pages are not fetched.
    const std::string notRun = failed(c, either("ERROR (Url not filtered)", "ERROR (URL not filtered)")) + "\n\n";
    std::string expected = c.underline("Protection Status") + "\n\n" +
                           "File interception status:   " + c.bold(c.green("OK")) + "\n" +
                           "\nORK-SERVICE daemon:         " + failed(c) + "\n" +
                           "\nURL interception status:    \n" +
                           "    Firewall rules:         " + c.bold(c.green("OK")) + "\n" +
                           "    Malware URL: \t    " + notRun + "    Phishing URL: \t    " + notRun +
                           "\nTrevix daemon:              " + failed(c) + "\n";
    if (!gen1()) {
        expected += "\nQRX daemon:                 " + failed(c) + "\n";
    }
    expected += "\nSquid daemon:               " + failed(c) + "\n\n" +
                "ork_acl_helper:             " + failed(c) + "\n" +
                "\nORK-GUI:                    " + failed(c) + "\n" +
                "\nTrusted PIDs:               812 845 1290 1302 \n" +
                c.bold(c.green(kIndent + "All trusted processes are excluded")) + "\n" +
                "\nConnection status:          " + c.bold(c.green("ONLINE")) + "\n\n";
    EXPECT_EQ(programBanner(true) + expected + kFinal, result.out);
    EXPECT_TRUE(proxyRequests().empty());
    // The service is asked about its modules whether or not the processes run.
    EXPECT_EQ(2u, fake.calls("Diagnostic", "getModuleStatus").size());
}

TEST_P(CliStatusTest, KernelModuleAndServiceModules)
{
    struct Case {
        const char* name;
        bool moduleListed;
        std::optional<bool> fpModule, trevixModule;
        bool fileOk, serviceOk;
        // For example, "kernel module not listed" expects 1 query and "all up" expects 2.
        size_t moduleQueries;  // the service is asked about FPModule only when lsmod lists the module
    };
    // The columns show the rule being checked. File interception is OK only when the kernel module
    // is listed and FPModule reports true. The service line is running only when TREVIXModule
    // reports true.
    const std::vector<Case> cases = {
        {"all up", true, true, true, true, true, 2},
        {"kernel module not listed", false, true, true, false, true, 1},
        {"FPModule down", true, false, true, false, true, 2},
        {"FPModule not reported", true, std::nullopt, true, false, true, 2},
        {"TREVIXModule down", true, true, false, true, false, 2},
        {"TREVIXModule not reported", true, true, std::nullopt, true, false, 2},
    };
    const Styles c{true};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fakeKernelModules(commands, k.moduleListed);
        change([&](CannedData& d) {
            setModule(d, "FPModule", k.fpModule);
            setModule(d, "TREVIXModule", k.trevixModule);
        });
        // The received calls are cleared so that the getModuleStatus count below covers this run
        // alone.
        fake.clearReceived();
        const ToolResult result = run({"--status"});
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("File interception status:   " + (k.fileOk ? c.bold(c.green("OK")) : failed(c)),
                  lineStartingWith(result.out, "File interception status:"));
        EXPECT_EQ("ORK-SERVICE daemon:         " + (k.serviceOk ? running(c, "845") : failed(c)),
                  lineStartingWith(result.out, "ORK-SERVICE daemon:"));
        EXPECT_EQ(k.moduleQueries, fake.calls("Diagnostic", "getModuleStatus").size());
    }
}

TEST_P(CliStatusTest, ZombieProcessesOfTheProductAreListed)
{
    std::vector<FakeProcess> processes = kHealthy;
    // The zombie shares its name with the running ork_gui 1400, so its id is appended after 1400
    // on the ORK-GUI line.
    processes.push_back({"1333", "ork_gui", "Z"});
    processes.push_back({"1500", "cron", "Z"});  // a zombie, but not the product's
    fakeProcesses(commands, processes);
    const ToolResult result = run({"--status"});
    ASSERT_EQ(0, result.status) << result.err;
    const Styles c{true};
    const std::string zombie = "root        1333  0.0  0.1  10240  4096 ?        Z    08:00   0:00 [ork_gui] <defunct>\n";
    // The zombie block sits between the ORK-GUI line and the trusted section, and it must be
    // followed directly by "Trusted PIDs". That rules out a line for the cron zombie anywhere
    // inside it.
    const std::string expected = "ORK-GUI:                    " + running(c, "1400 1333") + "\n" + "\n" +
                                 c.underline("There are zombie processes:") + "\n\n" + c.bold(c.red(zombie)) + "\n" +
                                 "\nTrusted PIDs:               ";
    EXPECT_NE(std::string::npos, result.out.find(expected)) << result.out;
    // The last ps call must be "aux", the form whose line format the zombie text above copies.
    EXPECT_EQ("aux", commands.calls("ps").back());
}

TEST_P(CliStatusTest, TrustedProcessIds)
{
    struct Case {
        const char* name;
        std::vector<FakeProcess> processes;
        std::vector<int> trusted;
        std::string current, first;  // the section after "Trusted PIDs:" and its padding
    };
    const Styles c{true};
    const std::string warning = c.bold(c.red(kIndent + "WARNING")) + "\n" + kIndent +
                                c.underline("The following process-pid are not in the trusted list:") + "\n\n";
    const std::string allTrusted = c.bold(c.green(kIndent + "All trusted processes are excluded")) + "\n";
    // A process id that does not parse is reported with the library's own conversion message.
    const std::string notNumber = c.red(kIndent + "Exception getting PID list: ") + c.red(numberError("x12")) + "\n";
    const std::vector<Case> cases = {
        {"all trusted",
         {{"812", "squid"}, {"845", "ork_service"}, {"1290", "TrevixDaemon"}, {"1302", "ork_acl_helper"}},
         {812, 845, 1290, 1302},
         "812 845 1290 1302 \n" + allTrusted,
         "812 845 1290 1302 \n" + allTrusted},
        // Listed in the byte order of "<name>_<id>": upper case first, and
        // id 1000 before id 999.
        {"some untrusted",
         {{"999", "squid"}, {"1000", "squid"}, {"845", "ork_service"}, {"1291", "TrevixDaemon"},
          {"1302", "ork_acl_helper"}, {"1400", "ork_gui"}},
         {845, 1302, 812},
         "845 1302 812 \n" + warning + kIndent + "TrevixDaemon_1291: 1291\n" + kIndent + "squid_1000: 1000\n" +
             kIndent + "squid_999: 999\n",
         "845 1302 812 \n" + warning + kIndent + "TrevixDaemon_1291: 1291\n" + kIndent + "squid_1000: 1000\n" +
             kIndent + "squid_999: 999\n"},
        // Only the first generation must trust ork_acl_helper; nobody ork_gui.
        {"one of two trusted",
         {{"812", "squid"}, {"813", "squid"}, {"845", "ork_service"}, {"1302", "ork_acl_helper"},
          {"1400", "ork_gui"}},
         {812, 845},
         "812 845 \n" + warning + kIndent + "squid_813: 813\n",
         "812 845 \n" + warning + kIndent + "ork_acl_helper_1302: 1302\n" + kIndent + "squid_813: 813\n"},
        {"none returned",
         {{"812", "squid"}},
         {},
         c.red("ERROR: couldn't get trusted pids. This should not occur") + "\n",
         c.red("ERROR: couldn't get trusted pids. This should not occur") + "\n"},
        {"an id that is not a number", {{"x12", "squid"}}, {812}, "812 \n" + notNumber, "812 \n" + notNumber},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fakeProcesses(commands, k.processes);
        change([&](CannedData& d) { setTrusted(d, k.trusted); });
        fake.clearReceived();
        // "--get-trusted-pids" restricts the output to the banner and the trusted section.
        const ToolResult result = run({"--status", "--get-trusted-pids"});
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + "\nTrusted PIDs:               " + either(k.current, k.first) + kFinal,
                  result.out);
        const std::vector<std::string> calls = serviceCalls();
        EXPECT_FALSE(calls.empty());
        // The emptiness check keeps calls.begin() + 1 from going past the end. Whatever the first
        // call is, getPIDsList must be the only call after it.
        if (calls.empty()) {
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{"Diagnostic.getPIDsList"}, std::vector<std::string>(calls.begin() + 1, calls.end()));
    }
}

TEST_P(CliStatusTest, TrustedSectionInPlainTextKeepsItsIndentation)
{
    fakeProcesses(commands, {{"999", "squid"}, {"845", "ork_service"}});
    change([](CannedData& d) { setTrusted(d, {845}); });
    const ToolResult result = run({"--text", "--status", "--get-trusted-pids"});
    ASSERT_EQ(0, result.status) << result.err;
    // Plain text drops every escape sequence but keeps the kIndent padding on the warning lines.
    EXPECT_EQ(programBanner(false) + "\nTrusted PIDs:               845 \n" + kIndent + "WARNING\n" + kIndent +
                  "The following process-pid are not in the trusted list:\n\n" + kIndent + "squid_999: 999\n" + kFinal,
              result.out);
}

TEST_P(CliStatusTest, ReportGoesOnAfterATrustedSectionError)
{
    const Styles c{true};
    const std::string connection = "\nConnection status:          " + c.bold(c.green("ONLINE")) + "\n\n";
    fakeProcesses(commands, {{"x12", "squid"}});
    ToolResult result = run({"--status"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string exception = c.red(kIndent + "Exception getting PID list: ") + c.red(numberError("x12")) + "\n";
    // A trusted section that fails on a bad id still lets the connection status follow, and the
    // run exits 0.
    EXPECT_NE(std::string::npos, result.out.find(exception + connection + kFinal)) << result.out;

    // An empty trusted list gives the "couldn't get trusted pids" line, again followed by the
    // connection status.
    change([](CannedData& d) { setTrusted(d, {}); });
    result = run({"--status"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string none = "Trusted PIDs:               " +
                             c.red("ERROR: couldn't get trusted pids. This should not occur") + "\n";
    EXPECT_NE(std::string::npos, result.out.find(none + connection + kFinal)) << result.out;
}

TEST_P(CliStatusTest, QrxDaemonOnlyWhenTheModuleIsAvailable)
{
    change([](CannedData& d) { d.bools["module.qz.available"] = false; });
    const ToolResult result = run({"--status"});
    ASSERT_EQ(0, result.status) << result.err;
    // The first generation never shows the line nor asks.
    EXPECT_EQ(programBanner(true) + healthyReport(Styles{true}, true) + kFinal, result.out);
    // The first generation makes 3 getBool reads and the current program 4: it still asks whether
    // the module is available, then leaves the line out.
    EXPECT_EQ(gen1() ? 3u : 4u, boolReads().size());
}

TEST_P(CliStatusTest, ConnectionStatus)
{
    const Styles c{true};
    // Only ONLINE is green; both other states are shown in bold red.
    const std::vector<std::pair<Velmo::ServiceAPI::DiagnosticNetworkStatus, std::string>> cases = {
        {Velmo::ServiceAPI::ONLINE, c.bold(c.green("ONLINE"))},
        {Velmo::ServiceAPI::OFFLINE, c.bold(c.red("OFFLINE"))},
        {Velmo::ServiceAPI::NETWORK_STATUS_UNKNOWN, c.bold(c.red("UNKNOWN"))},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.second);
        change([&](CannedData& d) { d.networkStatus = k.first; });
        const ToolResult result = run({"--status"});
        EXPECT_EQ(0, result.status) << result.err;
        const std::string tail = "\nConnection status:          " + k.second + "\n\n" + kFinal;
        EXPECT_GE(result.out.size(), tail.size());
        // This guard skips the substr below, which would throw std::out_of_range on an output
        // shorter than the tail; EXPECT_GE has already recorded that failure.
        if (result.out.size() < tail.size()) {
            continue;
        }
        EXPECT_EQ(tail, result.out.substr(result.out.size() - tail.size()));
    }
}

TEST_P(CliStatusTest, FailedRemoteCallEndsTheReport)
{
    const Styles c{true};
    struct Case {
        const char* operation;
        std::string lastPrinted;  // what the report printed before the call
    };
    const std::vector<Case> cases = {
        {"getModuleStatus", c.underline("Protection Status") + "\n\n" + "File interception status:   "},
        {"getPIDsList", "\nTrusted PIDs:               "},
        {"getConnectionStatus", "\nConnection status:          "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operation);
        // Only the next call of this operation fails, so each case breaks the report at a
        // different point.
        fake.scriptOnce("Diagnostic", k.operation, Answer::error("Diagnostics unavailable"));
        const ToolResult result = run({"--status"});
        EXPECT_EQ(255, result.status);
        // The report stops right after the label it was filling in. The current program prints the
        // service's error text, the first generation "EXCEPTION!", and both exit with 255.
        const std::string tail = k.lastPrinted + either("EXCEPTION!\n", "Diagnostics unavailable\n");
        EXPECT_GE(result.out.size(), tail.size()) << result.out;
        if (result.out.size() < tail.size()) {
            continue;
        }
        EXPECT_EQ(tail, result.out.substr(result.out.size() - tail.size()));
    }
}

TEST_P(CliStatusTest, InformationComesFirstWhenBothAreAsked)
{
    const ToolResult result = run({"--status", "--info"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string::size_type info = result.out.find("Product Info");
    const std::string::size_type status = result.out.find("Protection Status");
    ASSERT_NE(std::string::npos, info);
    ASSERT_NE(std::string::npos, status);
    // The information section comes before the status report even though "--info" is given second
    // on the command line.
    EXPECT_LT(info, status);
    // The two sections share a single kFinal at the very end.
    EXPECT_EQ(kFinal, result.out.substr(result.out.size() - kFinal.size()));
}

TEST_P(CliStatusTest, LibcurlThatCannotBeLoadedEndsTheReportBeforeItStarts)
{
    // A macOS machine: the library names tried are the .dylib ones, which a
    // Linux machine lacks. The first generation links libcurl and reads the
    // rules and the kernel module the macOS way.
    commands.addPrinting("uname", "Darwin\n");
    // The kextstat and pfctl outputs let the first generation find its kernel module and firewall
    // rules on this machine.
    commands.addPrinting("kextstat", "  142    0 0xffffff7f8 0x2000 0x2000 com.velmo.orvane (4.2.1) <5 4 3>\n");
    commands.addPrinting("pfctl", "rdr-anchor \"ork_firewall\" all\n");
    // The banner names Darwin, the fake uname's answer in this test.
    const std::string darwinBanner =
        kBold + "\nVESK-Tool (Darwin - v" + program().version + ")\n" + kReset + "\n";

    ToolResult result = run({"--status"});
    if (gen1()) {
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(darwinBanner + healthyReport(Styles{true}, true) + kFinal, result.out);
        ASSERT_FALSE(commands.calls("pfctl").empty());
        // The first generation reads the firewall rules with "pfctl -s nat" instead of iptables.
        EXPECT_EQ("-s nat", commands.calls("pfctl")[0]);
    } else {
        EXPECT_EQ(255, result.status);
        // The current program stops right after the banner with exit code 255, and its stderr
        // begins with the loader's error.
        EXPECT_EQ(darwinBanner + "Cannot load libcurl.dylib\n", result.out);
        EXPECT_EQ(0u, result.err.rfind("Error loading libcurl: ", 0)) << result.err;
        // Every process was looked up before.
        EXPECT_EQ(std::vector<std::string>(6, "cax -o pid,comm"), commands.calls("ps"));
        // No module status is requested, because the report ends before its first section.
        EXPECT_TRUE(fake.calls("Diagnostic", "getModuleStatus").empty());
    }

    // The trusted-process section needs no libcurl.
    result = run({"--status", "--get-trusted-pids"});
    ASSERT_EQ(0, result.status) << result.err;
    // The trusted section matches the healthy one, Darwin banner aside.
    EXPECT_EQ(darwinBanner + "\nTrusted PIDs:               812 845 1290 1302 \n" +
                  Styles{true}.bold(Styles{true}.green(kIndent + "All trusted processes are excluded")) + "\n" + kFinal,
              result.out);
}
