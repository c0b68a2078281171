/*
 * Builds the "--status" report. The constructor looks up the ids of every product process once,
 * into processPids, and copies those of the processes the service must trust into trustCandidates.
 * The print methods read these maps instead of searching again. The exceptions are the squid line
 * when its id text is empty and UrlTester's own checks, which do their own lookups.
 * printProtectionStatus prints every section in a fixed order, while the other print methods can
 * also be called alone.
 */
#include "StatusReport.h"

#include <cstdint>
#include <exception>
#include <list>
#include <vector>

#include "CServiceAPI.h"
#include "Console.h"
#include "Generation.h"
#include "SystemHelpers.h"
#include "TextForms.h"
#include "UrlTester.h"

namespace {

const CServiceAPI::Profile kProfile = Velmo::ServiceAPI::DEFAULT;
const std::string::size_type kLabelWidth = 28;
const std::string kIndent(kLabelWidth, ' ');

// Labels shorter than kLabelWidth are padded with blanks, and longer ones are left as they are.
// For example, "Trusted PIDs:" (13 characters) gets 15 blanks, so its value starts in column 29.
std::string padded(const std::string& label)
{
    return label.size() < kLabelWidth ? label + std::string(kLabelWidth - label.size(), ' ') : label;
}

// The product's processes, in the order in which they are looked up; the
// first generation has no EngineQRXDaemon.
std::vector<std::string> productProcesses()
{
    if constexpr (kFirstGeneration) {
        return {"squid", "ork_service", "TrevixDaemon", "ork_acl_helper", "ork_gui"};
    } else {
        return {"squid", "ork_service", "TrevixDaemon", "EngineQRXDaemon", "ork_acl_helper", "ork_gui"};
    }
}

// The processes whose ids the service must trust.
std::vector<std::string> trustedProcesses()
{
    if constexpr (kFirstGeneration) {
        return {"squid", "ork_service", "TrevixDaemon", "ork_acl_helper"};
    } else {
        return {"squid", "ork_service", "TrevixDaemon"};
    }
}

// Lines of ps whose state column shows a zombie and that name a product
// process.
std::string zombieCommand()
{
    const std::string names = kFirstGeneration
                                  ? "ork_service\\|TrevixDaemon\\|squid\\|ork_acl_helper\\|ork_gui"
                                  : "ork_service\\|TrevixDaemon\\|EngineQRXDaemon\\|squid\\|ork_acl_helper\\|ork_gui";
    // awk keeps the lines whose eighth field (the state column of "ps aux") contains Z or z. grep
    // then keeps those that contain a product process name anywhere on the line, using a
    // basic-regex alternation.
    return "ps aux | awk '$8 ~ \"[Zz]\" { print; }' | grep \"" + names + "\"";
}

}  // namespace

StatusReport::StatusReport(CServiceAPI* api) : api(api)
{
    collectProcessPids();
}

void StatusReport::collectProcessPids()
{
    try {
        for (const std::string& name : productProcesses()) {
            // insert does not overwrite an existing entry, so a second call keeps the ids found
            // first.
            processPids.insert(std::make_pair(name, getProcessPid(name)));
        }
        for (const std::string& name : trustedProcesses()) {
            // Every trusted name is also in productProcesses, so this reads an id text filled by
            // the loop above.
            trustCandidates.insert(std::make_pair(name, processPids[name]));
        }
    } catch (std::exception& error) {
        printLine(std::string("Exception building PIDs list: ") + error.what());
    }
}

void StatusReport::printProtectionStatus()
{
    // Loads libcurl and reads the URL-protection flags; a failure here ends
    // the command before anything of the report is printed.
    UrlTester tester(api);

    printLine(underline("Protection Status"));
    printLine("");
    printFileInterceptionStatus();

    printLine("");
    // The module is asked first; its process only when it is up.
    const bool serviceUp = getModuleStatusByName("TREVIXModule") && !processPids["ork_service"].empty();
    printLine(padded("ORK-SERVICE daemon:") + UrlTester::processState(serviceUp ? processPids["ork_service"] : ""));

    printLine("");
    printLine(padded("URL interception status:"));
    tester.printFirewallStatus();
    tester.testMalwareUrl();
    tester.testPhishingUrl();

    printLine("");
    printProcessLine("Trevix daemon:", "TrevixDaemon");
    // The QRX line needs both conditions: the current generation, and the QZ module being offered.
    if constexpr (!kFirstGeneration) {
        if (api->getBool(kProfile, "module.qz.available")) {
            printLine("");
            printProcessLine("QRX daemon:", "EngineQRXDaemon");
        }
    }

    printLine("");
    // The squid line is never indented here. An empty id text makes printSquidStatus look squid up
    // again.
    tester.printSquidStatus(processPids["squid"], false);
    printProcessLine("ork_acl_helper:", "ork_acl_helper");
    printLine("");
    printProcessLine("ORK-GUI:", "ork_gui");

    printZombieProcesses();
    printTrustedPids();
    printConnectionStatus();
}

void StatusReport::printProcessLine(const std::string& label, const std::string& process)
{
    printLine(padded(label) + UrlTester::processState(processPids[process]));
}

void StatusReport::printFileInterceptionStatus()
{
    printText(padded("File interception status:"));
    // The driver counts as loaded when the command prints anything at all. Only then is the
    // FPModule status asked for.
    const bool listed = !runCmd(isOSX() ? "kextstat | grep orvane" : "lsmod | grep orvane").empty();
    const bool working = listed && getModuleStatusByName("FPModule");
    printLine(working ? bold(green("OK")) : bold(red("ERROR")));
}

void StatusReport::printZombieProcesses()
{
    const std::string zombies = runCmd(zombieCommand());
    if (zombies.empty()) {
        return;
    }
    printLine("");
    printLine(underline("There are zombie processes:"));
    printLine("");
    // The lines as ps printed them, but process names are anybody's choice:
    // their control characters print as "?".
    printLine(bold(red(terminalSafeLines(zombies))));
}

void StatusReport::printTrustedPids()
{
    printLine("");
    printText(padded("Trusted PIDs:"));
    try {
        const std::list<int64_t> trusted = api->getPIDsList();
        // An empty list is treated as a service failure, and the check of the candidates is
        // skipped.
        if (trusted.empty()) {
            printLine(red("ERROR: couldn't get trusted pids. This should not occur"));
            return;
        }
        for (int64_t id : trusted) {
            printText(std::to_string(id) + " ");
        }
        printLine("");

        // Keyed "<name>_<id>": listed in the byte order of that text.
        std::map<std::string, std::string> untrusted;
        for (const auto& candidate : trustCandidates) {
            // Each blank-separated id of a candidate is compared with every trusted id. stoll
            // throws on a non-numeric token, and the catch below then reports it, which ends the
            // section.
            for (const std::string& id : split(candidate.second, ' ')) {
                const long long value = std::stoll(id, nullptr, 10);
                bool found = false;
                for (int64_t t : trusted) {
                    found = found || t == value;
                }
                if (!found) {
                    // For example, "squid" with ids "812 813", where only 812 is trusted, adds the
                    // key "squid_813" with value "813".
                    untrusted[candidate.first + "_" + id] = id;
                }
            }
        }

        if (!untrusted.empty()) {
            printLine(bold(red(kIndent + "WARNING")));
            printLine(kIndent + underline("The following process-pid are not in the trusted list:"));
            printLine("");
            for (const auto& entry : untrusted) {
                printLine(kIndent + terminalSafe(entry.first) + ": " + terminalSafe(entry.second));
            }
        } else {
            // This is also printed when none of the candidate processes runs, since there is then
            // no id to miss.
            printLine(bold(green(kIndent + "All trusted processes are excluded")));
        }
    } catch (std::exception& error) {
        printLine(red(kIndent + "Exception getting PID list: ") + red(error.what()));
    }
}

void StatusReport::printConnectionStatus()
{
    printLine("");
    printText(padded("Connection status:"));
    const std::string status = diagnosticNetworkStatusToString(api->getConnectionStatus());
    // Only the exact text "ONLINE" is shown in green; every other status text is shown in red.
    printLine(status == "ONLINE" ? bold(green(status)) : bold(red(status)));
    printLine("");
}
