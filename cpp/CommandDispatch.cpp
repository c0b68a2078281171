#include "CommandDispatch.h"

#include "ArgsParse.h"
#include "CServiceAPI.h"
#include "Console.h"
#include "InfoCommand.h"
#include "LogLevelCommand.h"
#include "ModulesCommand.h"
#include "ProtectionCommand.h"
#include "SystemHelpers.h"

namespace {

const std::string::size_type kUsageWidth = 98;

bool has(const char* option)
{
    return ArgsParse::hasOption(option);
}

std::string option(const char* name, const char* defaultValue)
{
    return ArgsParse::getOption(name, defaultValue);
}

// One line of the usage text: indentation, text and blanks up to the width.
void usageLine(int indent, const std::string& text)
{
    std::string line = std::string(indent, ' ') + text;
    if (line.size() < kUsageWidth) {
        line.append(kUsageWidth - line.size(), ' ');
    }
    printLine(line);
}

// A line that is not padded.
void usageLineAsIs(int indent, const std::string& text)
{
    printLine(std::string(indent, ' ') + text);
}

void usageBlank()
{
    printLine(std::string(kUsageWidth, ' '));
}

}  // namespace

void printBanner()
{
    printLine(bold(std::string("\nVESK-Tool ") + "(" + getOS() + " - v" + VESK_TOOL_VERSION + ")\n"));
}

int runCommand(CServiceAPI* api)
{
#ifndef VESK_GEN1
    printBanner();
#endif

    if (has("--info") || has("--status")) {
        if (has("--info")) {
            ModulesCommand modules(api);
            InfoCommand info(api, &modules);
            info.printInfo();
        }
        return 0;
    }

    TerminalGuard guard;

    if (has("--getloglevel")) {
        LogLevelCommand command(api);
        printLine(command.getLogLevels());
        return 0;
    }
    if (has("--setloglevel")) {
        LogLevelCommand command(api);
        printLine(command.setLogLevels(option("--area", "ALL"), option("--level", "OFF")));
        return 0;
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
    if (has("--version")) {
        printLine(underline("VERSION:") + " " + bold(VESK_TOOL_VERSION));
        return 0;
    }
    printLine("Unrecognized parameters");
    return 0;
}

void printUsage(CServiceAPI* api)
{
#ifdef VESK_GEN1
    (void)api;
    const std::string features = productManaged ? "['av-protection', 'url-protection', 'url-filtering']    "
                                                : "['av-protection', 'url-protection']    ";
    usageLine(0, "Usage:");
    usageBlank();
    usageLine(4, "vesk-tool");
    usageBlank();
    usageLine(8, "--info:        Shows product information.");
    usageBlank();
    usageLine(8, "--status:      Shows product status.");
    usageBlank();
    usageLine(11, "--get-trusted-pids      list product trusted pids");
    usageBlank();
    usageLineAsIs(8, "--enable:      Enable protection: " + features);
    usageBlank();
    usageLineAsIs(8, "--disable:     Disable protection: " + features);
    usageBlank();
    usageLine(8, "--getloglevel: Shows product log levels.");
    usageBlank();
    usageLine(8, "--setloglevel: Sets the product log levels.");
    usageBlank();
    usageLine(12, "--area:    Log level area (can be ALL, service-api, url-analysis, file-analysis)");
#else
    ProtectionCommand protection(api);
    const std::string features = protection.availableFeatures();

    usageBlank();
    usageLine(0, "Usage:");
    usageBlank();
    usageLineAsIs(4, ArgsParse::getProcessName());
    usageBlank();
    usageLine(8, "--info         Shows product information.");
    usageBlank();
    usageLine(8, "--status       Shows product status.");
    usageBlank();
    usageLine(11, "--get-trusted-pids      list product trusted pids");
    usageBlank();
    usageLineAsIs(8, "--enable       Enable " + features);
    usageBlank();
    usageLineAsIs(8, "--disable      Disable " + features);
    usageBlank();
    usageLine(8, "--getloglevel  Shows product log levels.");
    usageBlank();
    usageLine(8, "--setloglevel  Sets the product log levels.");
    usageBlank();
    usageLine(12, "--area     Log level area (can be ALL, service-api, url-analysis, file-analysis)");
#endif
    usageBlank();
    usageLine(23, "or one of the following areas:");
    usageBlank();
    usageLine(23, "WQM,ORK_API,HVK,QRNTN,action,auto_diag,cfg_tool,chld_wtch,client,");
    usageLine(23, "config,db,decision_tree,fp_intr,fw_mngr,main,ntf,trevix,");
    usageLine(23, "trevix_daemon,trvd_mngr,trvd_wtch,trvproxy,trvtech,trvupdate,");
    usageLine(23, "sample,scan,scheduler,server,squid,squid_wtch,storage,tech,");
    usageLine(23, "upd_mngr,upd_strg,url_intr,url_tech");
    usageBlank();
#ifdef VESK_GEN1
    usageLine(12, "--level:   Log level (can be OFF,FATAL,ERROR,WARN,INFO,DEBUG,TRACE)");
#else
    usageLine(12, "--level    Log level (can be OFF,FATAL,ERROR,WARN,INFO,DEBUG,TRACE)");
#endif
    usageBlank();
    usageLine(8, "--scan         [ALL][ScanId]");
    usageBlank();
    usageLine(12, "--showall  Shows all running scan");
    usageLine(12, "--path     Launch a new on-demand scan");
    usageLine(12, "--attach   Attach to scan of a target scan with '--scan' parameter");
    usageLine(12, "--detach   Detach from scan (continues running in background)");
    usageLine(12, "--cmd      [CANCEL][RESUME][PAUSE]");
    usageLineAsIs(23, "The commands requires the specification of a target scan with '--scan' parameter");
    usageBlank();
#ifndef VESK_GEN1
    usageLine(8, "--scheduler");
    usageLine(12, "--listTasks");
    usageBlank();
#endif
    usageLine(8, "--url-filtering");
    usageBlank();
    usageLine(12, "--show-status       Show URL protection status");
    usageLine(12, "--test-malware-url  Test the malware URL protection");
    usageLine(12, "--test-phishing-url Test the malware URL protection");
    usageLine(12, "--test-url <url>    (--pattern <pattern>)");
    usageLine(32, "The default pattern is the velmo's blockage page");
    usageBlank();
    usageLine(8, "--report");
    usageBlank();
    usageLine(12, "--showall  Shows all reports");
    usageLine(12, "--scanId   [ScanId] Shows the report fo a scan");
    usageBlank();
    usageLine(8, "--quarantine");
    usageBlank();
#ifdef VESK_GEN1
    usageLine(12, "--showall      Show all quarantine contents");
    usageLine(12, "--deleteItem   Delete a quarantine item by its original path");
    usageLine(12, "--restoreItem  Restore a quarantine ite mby its original path");
#else
    usageLine(12, "--showall      Show all quarantine contents");
    usageLine(12, "--restored     Show all restored elements");
    usageLine(12, "--getItem      Show quarantine element info");
    usageLine(16, "--qid      [optional] InfoDiscard");
#endif
    if (!productManaged) {
        usageBlank();
        usageLine(8, "--updateNow    Perform a signature file update on non managed products");
        usageLine(12, "--force    Force a signature file update on non managed products");
    }
    usageBlank();
    usageLine(8, "--update");
    usageBlank();
    usageLine(12, "--showsigfilesinfo  Show all signature files information");
    usageLine(12, "--path              Path of signature files to update");
    usageBlank();
    usageLine(8, "--text         Display information in plain text");
    usageBlank();
    usageLine(8, "--version      output version information and exit");
    usageBlank();
}
