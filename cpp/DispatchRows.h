// The rows of the command dispatch whose form depends on the generation.
#pragma once

class CServiceAPI;

// "--scheduler" with "--listTasks": lists the scheduled tasks and gives true;
// false, doing nothing, when the row does not apply (always in the first
// generation, which has no scheduler).
bool runSchedulerRow(CServiceAPI* api);

// "--quarantine": runs the first of its sub-options that is present; none of
// them, nothing.
void runQuarantineRow(CServiceAPI* api);
