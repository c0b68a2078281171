/*
 * Lists scheduled tasks: the service returns the ids, and each id's configuration is then fetched
 * and printed under it.
 */
#include "SchedulerCommand.h"

#include "CServiceAPI.h"
#include "Console.h"
#include "DisplayTransforms.h"

void SchedulerCommand::listTasks()
{
    printLine("Scheduled task list\n");
    const nlohmann::json ids = api->listTasks();
    for (const nlohmann::json& id : ids) {
        // get<int32_t> throws when an id is not a number.
        const nlohmann::json task = api->getTaskConfig(id.get<int32_t>());
        printLine("TaskID: " + valueText(id));
        printLine(recordText(taskConfigToDisplay(task)));
        printLine("");
    }
}
