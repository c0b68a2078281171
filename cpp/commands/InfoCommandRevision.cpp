// The lines of "--info" that only the current generation's protocol
// revision can fill.
#include "InfoCommand.h"

#include "Console.h"
#include "formatString.h"

void InfoCommand::printProductName()
{
    const bool development = api->getBool(kProfile, "debug.dev.mode.enabled");
    const bool safeMode = api->getBool(kProfile, "diagnostic.safemode.status");
    const bool managed = api->getBool(kProfile, "product.managed");

    // Both flags give "DEVELOPMENT|SAFE", safe mode alone "SAFE", development alone "DEVELOPMENT".
    std::string mode = development ? "DEVELOPMENT" : "";
    if (safeMode) {
        mode += development ? "|SAFE" : "SAFE";
    }
    std::string workingMode;
    // Without either flag, workingMode stays empty and no mode text appears.
    if (development || safeMode) {
        workingMode = formatString(" (Working mode: '%s')", mode.c_str());
    }
    workingMode = bold(red(workingMode));
    const std::string managedSuffix = managed ? bold(" (MANAGED)") : "";

    const std::string name = api->getString(kProfile, "product.name");
    // The line reads name, then " (MANAGED)" when managed, then the working mode, e.g. "X
    // (MANAGED) (Working mode: 'SAFE')".
    printLine("Product name:               " + bold(terminalSafe(name)) + managedSuffix + workingMode);
}

void InfoCommand::printMachineId()
{
    // The machine id comes from its own service call rather than from a profile option.
    printLine("MUID:                       " + terminalSafe(api->getMUID()));
}
