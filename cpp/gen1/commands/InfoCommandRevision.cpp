// The first generation's lines of "--info" that differ: its name line knows
// the development mode only, and it has no machine id.
#include "InfoCommand.h"

#include "Console.h"

void InfoCommand::printProductName()
{
    const bool development = api->getBool(kProfile, "debug.dev.mode.enabled");
    const std::string name = api->getString(kProfile, "product.name");
    printLine("Product name:               " + bold(terminalSafe(name)) + (development ? " (working in DEVELOPMENT MODE !!!)" : ""));
}

void InfoCommand::printMachineId()
{
}
