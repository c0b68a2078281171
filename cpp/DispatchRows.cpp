#include "DispatchRows.h"

#include <nlohmann/json.hpp>

#include "ArgsParse.h"
#include "Console.h"
#include "QuarantineCommand.h"
#include "SchedulerCommand.h"

bool runSchedulerRow(CServiceAPI* api)
{
    if (!ArgsParse::hasOption("--scheduler") || !ArgsParse::hasOption("--listTasks")) {
        return false;
    }
    SchedulerCommand command(api);
    command.listTasks();
    return true;
}

void runQuarantineRow(CServiceAPI* api)
{
    QuarantineCommand command(api);
    if (ArgsParse::hasOption("--showall")) {
        command.showAll();
    } else if (ArgsParse::hasOption("--restored")) {
        command.showRestored();
    } else if (ArgsParse::hasOption("--getItem")) {
        if (ArgsParse::hasOption("--qid")) {
            // The discard information of an item, as a JSON file; anything
            // but a regular file reads as the empty text, which the parser
            // refuses.
            const std::string discardInfo = readFile(ArgsParse::getOption("--qid", ""));
            command.showItem("", nlohmann::json::parse(discardInfo));
        } else {
            command.showItem(ArgsParse::getOption("--getItem", ""), nlohmann::json());
        }
    }
}
