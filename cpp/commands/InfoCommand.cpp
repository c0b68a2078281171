/*
 * Prints the "--info" report, reading each value from the service in the default profile at the
 * moment its line is written. printInfo runs three blocks in order with a blank line between them.
 * The generation chooses the middle block at compile time; for the current one, that block is
 * handed to the ModulesCommand. Boolean options become coloured "ON"/"OFF" texts, and the
 * product-name and machine-id lines come from the generation's own source.
 */
#include "InfoCommand.h"

#include <cstdint>

#include "CServiceAPI.h"
#include "Console.h"
#include "Generation.h"
#include "ModulesCommand.h"

namespace {

// The ids travel unsigned; they are shown as signed numbers.
std::string signedDecimal(uint64_t value)
{
    // Reinterprets the 64 bits as two's complement: 18446744073709551615 prints as "-1".
    return std::to_string(static_cast<int64_t>(value));
}

}  // namespace

void InfoCommand::printInfo()
{
    printProductInfo();
    printLine("");
    // The first generation shows its product features where the current one
    // shows the module states.
    if constexpr (kFirstGeneration) {
        printProductFeatures();
    } else {
        printModulesStatus();
    }
    printLine("");
    printInterceptionConfig();
}

void InfoCommand::printProductInfo()
{
    printLine(underline("Product Info"));
    printLine("");
    printProductName();
    // Ids are numbers printed through signedDecimal; every text option below goes through
    // terminalSafe before it is printed.
    printLine("Product ID:                 " + signedDecimal(api->getInt(kProfile, "product.id")));
    printLine("Product type:               " + signedDecimal(api->getInt(kProfile, "product.type")));
    printLine("Custom ID:                  " + signedDecimal(api->getInt(kProfile, "product.custom.id")));
    printLine("Brand ID:                   " + signedDecimal(api->getInt(kProfile, "product.brand.id")));
    printLine("Product version:            " + terminalSafe(api->getString(kProfile, "product.version")));
    printLine("Product build version:      " + terminalSafe(api->getString(kProfile, "product.build.version")));
    printLine("");
    printLine("Product language:           " + terminalSafe(api->getString(kProfile, "product.language")));
    printLine("Country ID:                 " + terminalSafe(api->getString(kProfile, "product.country.id")));
    printLine("");
    printMachineId();
}

namespace {

// Labels carry their own padding so the values line up in one column.
const AvailabilityRow kFeatures[] = {
    {"on-deman-scan:              ", "protection.av.ondemand.available", "protection.av.ondemand.enable"},
    {"av-permanent-protection:    ", "protection.av.available", "protection.av.enable"},
    {"web-protection:             ", "protection.url.malware.available", "protection.url.malware.enable"},
    {"url-filtering-protection:   ", "protection.url.filtering.available", "protection.url.filtering.enable"},
};

}  // namespace

void InfoCommand::printProductFeatures()
{
    printLine(underline("Product features"));
    printLine("");
    for (const AvailabilityRow& row : kFeatures) {
        printFeatureStatus(row.label, row.availableKey, row.enabledKey);
    }
}

void InfoCommand::printFeatureStatus(const std::string& label, const std::string& availableKey,
                                     const std::string& enabledKey)
{
    std::string value;
    if (api->getBool(kProfile, availableKey)) {
        value = api->getBool(kProfile, enabledKey) ? green("ON") : red("OFF");
    } else {
        value = yellow("(not available)");
    }
    // The value is bold in each case and its colour tells the state: green ON, red OFF, yellow not
    // available.
    printLine(label + bold(value));
}

void InfoCommand::printModulesStatus()
{
    modules->printModulesStatus();
}

void InfoCommand::printConfigLine(const std::string& label, const std::string& key, const std::string& fixedValue)
{
    std::string value = fixedValue;
    // An empty fixedValue means "read the option", so an empty text can never be shown as a fixed
    // value.
    if (value.empty()) {
        value = api->getBool(kProfile, key) ? green("ON") : red("OFF");
    }
    printLine(label + bold(value));
}

void InfoCommand::printInterceptionConfig()
{
    printLine(underline("Interception configuration"));
    printLine("");
    const bool fileSystem = api->getBool(kProfile, "interception.fs.enable");
    printConfigLine("File system interception:   ", "interception.fs.enable", "");
    // With file-system interception off, the two indented lines show "--" and their options are
    // never read.
    const std::string fixed = fileSystem ? "" : "--";
    printConfigLine("   File OP interception:    ", "interception.file.enable", fixed);
    printConfigLine("   Process OP interception: ", "interception.process.enable", fixed);
    printConfigLine("URL interception            ", "interception.network.enable", "");
}
