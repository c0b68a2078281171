// The first generation's rows: no scheduler, and a quarantine that restores
// and deletes items by the path they had.
#include "DispatchRows.h"

#include "ArgsParse.h"
#include "QuarantineCommand.h"

bool runSchedulerRow(CServiceAPI*)
{
    return false;
}

void runQuarantineRow(CServiceAPI* api)
{
    QuarantineCommand command(api);
    if (ArgsParse::hasOption("--showall")) {
        command.showAll();
    } else if (ArgsParse::hasOption("--getItem")) {
        command.showItem(ArgsParse::getOption("--getItem", ""));
    } else if (ArgsParse::hasOption("--restoreItem")) {
        command.restoreQuarantineItemByPath(ArgsParse::getOption("--restoreItem", ""));
    } else if (ArgsParse::hasOption("--deleteItem")) {
        command.deleteQuarantineItemByPath(ArgsParse::getOption("--deleteItem", ""));
    }
}
