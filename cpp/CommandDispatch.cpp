/*
 * Picks one command from the command line and runs it against the connected service. runCommand
 * tests option combinations in a fixed order, and the first match wins, so an earlier row shadows
 * a later one: for example, "--scan --showall --path /tmp" only lists scans. Every row returns 0
 * except a directory update that fails, which returns -1. Input that matches no row prints
 * "Unrecognized parameters" and still returns 0.
 */
#include "CommandDispatch.h"

#include "ArgsParse.h"
#include "CScan.h"
#include "CServiceAPI.h"
#include "Console.h"
#include "DispatchRows.h"
#include "Generation.h"
#include "InfoCommand.h"
#include "LogLevelCommand.h"
#include "ModulesCommand.h"
#include "ProtectionCommand.h"
#include "ReportCommand.h"
#include "StatusReport.h"
#include "SystemHelpers.h"
#include "UpdateCommand.h"
#include "UrlTester.h"

namespace {

bool has(const char* option)
{
    return ArgsParse::hasOption(option);
}

std::string option(const char* name, const char* defaultValue)
{
    return ArgsParse::getOption(name, defaultValue);
}

}  // namespace

void printBanner()
{
    // What uname printed is shown as text, never as terminal controls.
    printLine(bold(std::string("\nVESK-Tool ") + "(" + terminalSafe(getOS()) + " - v" + VESK_TOOL_VERSION + ")\n"));
}

int runCommand(CServiceAPI* api)
{
    // The first generation's main has printed it already.
    if constexpr (!kFirstGeneration) {
        printBanner();
    }

    // Info and status are handled before the terminal guard exists. When both options are given,
    // both run, info first.
    if (has("--info") || has("--status")) {
        if (has("--info")) {
            ModulesCommand modules(api);
            InfoCommand info(api, &modules);
            info.printInfo();
        }
        if (has("--status")) {
            StatusReport report(api);
            if (has("--get-trusted-pids")) {
                report.printTrustedPids();
            } else {
                report.printProtectionStatus();
            }
        }
        return 0;
    }

    // Every row below runs while the guard is alive, and the scan rows receive its address.
    TerminalGuard guard;

    if (has("--getloglevel")) {
        LogLevelCommand command(api);
        printLine(terminalSafeLines(command.getLogLevels()));
        return 0;
    }
    if (has("--setloglevel")) {
        LogLevelCommand command(api);
        // With these defaults, "--setloglevel" alone asks for level OFF on area ALL.
        printLine(terminalSafeLines(command.setLogLevels(option("--area", "ALL"), option("--level", "OFF"))));
        return 0;
    }
    if (has("--scan") && has("--showall")) {
        CScan scan(api, &guard);
        scan.list();
        return 0;
    }
    if (has("--scan") && has("--path")) {
        CScan scan(api, &guard);
        scan.start(option("--path", ""), has("--detach"));
        return 0;
    }
    if (has("--scan") && has("--attach")) {
        CScan scan(api, &guard);
        // When no usable value follows --scan, the id reads as "" and toInt turns it into 0.
        scan.attach(toInt(option("--scan", "")));
        return 0;
    }
    if (has("--scan") && has("--cmd")) {
        CScan scan(api, &guard);
        // A missing or dash-led value after --scan, as in "--scan --cmd pause", gives "ALL", which
        // is passed as -1. "--scan 7" passes 7.
        const std::string target = option("--scan", "ALL");
        scan.command(target == "ALL" ? -1 : toInt(target), option("--cmd", ""), true);
        return 0;
    }
    // runSchedulerRow reports whether it handled the command line. If it did not, the later rows
    // are tried.
    if (runSchedulerRow(api)) {
        return 0;
    }
    if (has("--url-filtering")) {
        UrlTester tester(api);
        if (has("--test-phishing-url")) {
            tester.testPhishingUrl();
        } else if (has("--test-malware-url")) {
            tester.testMalwareUrl();
        } else if (productManaged && has("--test-url")) {
            tester.testGenericUrl(ArgsParse::getOption("--test-url", tester.malwareTestAddress()),
                                  ArgsParse::getOption("--pattern", tester.blockPagePattern()));
        } else {
            tester.printStatus(true);
        }
        return 0;
    }
    // On managed products --updateNow skips this row, and unless a later row matches, the run ends
    // as unrecognized.
    if (!productManaged && has("--updateNow")) {
        UpdateCommand command(api);
        command.updateNow(has("--force"));
        return 0;
    }
    if (has("--update") && has("--showsigfilesinfo")) {
        UpdateCommand command(api);
        command.showSignatureFilesInfo();
        return 0;
    }
    if (has("--update") && has("--path")) {
        UpdateCommand command(api);
        // A directory that cannot be listed fails the run.
        return command.updateFromDirectory(option("--path", "")) ? 0 : -1;
    }
    if (has("--enable")) {
        ProtectionCommand command(api);
        command.enable(option("--enable", ""));
        return 0;
    }
    if (has("--disable")) {
        ProtectionCommand command(api);
        command.disable(option("--disable", ""));
        return 0;
    }
    if (has("--report") && has("--showall")) {
        ReportCommand command(api);
        command.showAll();
        return 0;
    }
    if (has("--report") && has("--scanId")) {
        ReportCommand command(api);
        command.showScan(toInt(option("--scanId", "")));
        return 0;
    }
    if (has("--quarantine")) {
        runQuarantineRow(api);
        return 0;
    }
    if (has("--version")) {
        printLine(underline("VERSION:") + " " + bold(VESK_TOOL_VERSION));
        return 0;
    }
    printLine("Unrecognized parameters");
    return 0;
}
