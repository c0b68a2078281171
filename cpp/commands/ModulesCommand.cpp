/*
 * Prints the "Modules status" block: a heading, then one line per row of kModules in table order.
 * Each line is built from two boolean options read from the service's default profile. The label
 * is right-aligned in fifteen columns and is followed by one of three coloured, bold status words.
 */
#include "ModulesCommand.h"

#include "CServiceAPI.h"
#include "Console.h"
#include "formatString.h"

namespace {

const AvailabilityRow kModules[] = {
    {"GUI", "module.gui.available", "module.gui.enable"},
    {"AV", "protection.av.available", "protection.av.enable"},
    {"URL-Protection", "protection.url.malware.available", "protection.url.malware.enable"},
    {"URL-Filtering", "protection.url.filtering.available", "protection.url.filtering.enable"},
    {"VPN", "module.vpn.available", "module.vpn.enable"},
    {"QZ", "module.qz.available", "module.qz.enable"},
};

}  // namespace

void ModulesCommand::printModulesStatus()
{
    printLine("");
    printLine(underline("Modules status"));
    printLine("");
    for (const AvailabilityRow& row : kModules) {
        printModuleLine(row.label, row.availableKey, row.enabledKey);
    }
}

void ModulesCommand::printModuleLine(const std::string& label, const std::string& availableKey,
                                     const std::string& enabledKey)
{
    const CServiceAPI::Profile profile = Velmo::ServiceAPI::DEFAULT;
    const bool available = api->getBool(profile, availableKey);
    const bool enabled = api->getBool(profile, enabledKey);
    std::string status;
    // Availability is checked first, so a module that is not offered shows UNAVAILABLE whatever
    // its enable option holds; ENABLED and DISABLED appear only for offered modules.
    if (!available) {
        status = yellow("UNAVAILABLE");
    } else if (enabled) {
        status = green("ENABLED");
    } else {
        status = red("DISABLED");
    }
    status = bold(status);
    printLine(formatString("%15s: Status '%s'", label.c_str(), status.c_str()));
}
