/*
 * Fetches the report events, all of them or one scan's, for printEvents.
 */
#include "ReportCommand.h"

#include "CServiceAPI.h"

void ReportCommand::showAll()
{
    printEvents(api->getEvents());
}

void ReportCommand::showScan(int scanId)
{
    printEvents(api->getScanEvents(scanId));
}
