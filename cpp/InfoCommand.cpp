/*
 * Prints the "--info" report: product information, then, in the current generation only, the
 * module states through the ModulesCommand, then the interception settings, with a blank line
 * between the blocks. Every value is read from the service under one profile at the moment it is
 * printed, so each value costs one remote call, and a failed call propagates and stops the report
 * where it is.
 */
#include "InfoCommand.h"

#include <cstdint>

#include "CServiceAPI.h"
#include "Console.h"
#include "ModulesCommand.h"
#include "formatString.h"

namespace {

// Every option this file reads uses this one profile.
const CServiceAPI::Profile kProfile = Velmo::ServiceAPI::DEFAULT;

// The ids travel unsigned; they are shown as signed numbers.
std::string signedDecimal(uint64_t value)
{
    // A value of 2^64 - 1, for example, prints as "-1"; values up to 2^63 - 1 print unchanged.
    return std::to_string(static_cast<int64_t>(value));
}

}  // namespace

void InfoCommand::printInfo()
{
    printProductInfo();
    printLine("");
#ifdef VESK_GEN1
    // The first generation shows its product features here.
#else
    printModulesStatus();
#endif
    printLine("");
    printInterceptionConfig();
}

void InfoCommand::printProductInfo()
{
    printLine(underline("Product Info"));
    printLine("");

#ifdef VESK_GEN1
    // The first generation flags only development mode, with a fixed warning, and shows neither
    // safe mode nor the managed state.
    const bool development = api->getBool(kProfile, "debug.dev.mode.enabled");
    const std::string name = api->getString(kProfile, "product.name");
    printLine("Product name:               " + bold(name) +
              (development ? " (working in DEVELOPMENT MODE !!!)" : ""));
#else
    const bool development = api->getBool(kProfile, "debug.dev.mode.enabled");
    const bool safeMode = api->getBool(kProfile, "diagnostic.safemode.status");
    const bool managed = api->getBool(kProfile, "product.managed");

    // Development alone gives "DEVELOPMENT", safe mode alone "SAFE", both "DEVELOPMENT|SAFE"; the
    // bar is added only after a development text.
    std::string mode = development ? "DEVELOPMENT" : "";
    if (safeMode) {
        mode += development ? "|SAFE" : "SAFE";
    }
    std::string workingMode;
    // With neither mode set, the parenthesised working-mode text is left out and the name is
    // followed only by the managed suffix, if any.
    if (development || safeMode) {
        workingMode = formatString(" (Working mode: '%s')", mode.c_str());
    }
    workingMode = bold(red(workingMode));
    const std::string managedSuffix = managed ? bold(" (MANAGED)") : "";

    const std::string name = api->getString(kProfile, "product.name");
    printLine("Product name:               " + bold(name) + managedSuffix + workingMode);
#endif

    printLine("Product ID:                 " + signedDecimal(api->getInt(kProfile, "product.id")));
    printLine("Product type:               " + signedDecimal(api->getInt(kProfile, "product.type")));
    printLine("Custom ID:                  " + signedDecimal(api->getInt(kProfile, "product.custom.id")));
    printLine("Brand ID:                   " + signedDecimal(api->getInt(kProfile, "product.brand.id")));
    printLine("Product version:            " + api->getString(kProfile, "product.version"));
    printLine("Product build version:      " + api->getString(kProfile, "product.build.version"));
    printLine("");
    printLine("Product language:           " + api->getString(kProfile, "product.language"));
    printLine("Country ID:                 " + api->getString(kProfile, "product.country.id"));
    printLine("");
#ifndef VESK_GEN1
    // Only the current generation asks the service for the MUID.
    printLine("MUID:                       " + api->getMUID());
#endif
}

void InfoCommand::printModulesStatus()
{
    modules->printModulesStatus();
}

void InfoCommand::printConfigLine(const std::string& label, const std::string& key, const std::string& fixedValue)
{
    // A non-empty fixedValue is printed as it is, and the service is not asked for key.
    std::string value = fixedValue;
    if (value.empty()) {
        value = api->getBool(kProfile, key) ? green("ON") : red("OFF");
    }
    printLine(label + bold(value));
}

void InfoCommand::printInterceptionConfig()
{
    printLine(underline("Interception configuration"));
    printLine("");
    // When file-system interception is off, the file and process sub-lines show "--" without
    // reading their own keys. When it is on, fixed is empty and each sub-line reads its own key.
    // The file-system key is thus read twice: here to choose, and inside the next call to print
    // it.
    const bool fileSystem = api->getBool(kProfile, "interception.fs.enable");
    printConfigLine("File system interception:   ", "interception.fs.enable", "");
    const std::string fixed = fileSystem ? "" : "--";
    printConfigLine("   File OP interception:    ", "interception.file.enable", fixed);
    printConfigLine("   Process OP interception: ", "interception.process.enable", fixed);
    printConfigLine("URL interception            ", "interception.network.enable", "");
}
