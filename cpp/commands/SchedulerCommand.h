// "--scheduler": the tasks the service has scheduled.
#pragma once

class CServiceAPI;

class SchedulerCommand {
public:
    explicit SchedulerCommand(CServiceAPI* api) : api(api) {}

    // "Scheduled task list", then per task its id and its display form. Each
    // task is fetched before its id is printed, so a task that cannot be
    // read ends the listing before its "TaskID: " line.
    void listTasks();

private:
    CServiceAPI* api;
};
