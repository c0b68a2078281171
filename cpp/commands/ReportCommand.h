// "--report": the report events the service keeps, all of them or those of
// one scan.
#pragma once

#include "Records.h"

class CServiceAPI;

class ReportCommand {
public:
    explicit ReportCommand(CServiceAPI* api) : api(api) {}

    void showAll();
    void showScan(int scanId);
    // Each event in its display form; nothing at all when there is none.
    void printEvents(const RecordList& events);

private:
    CServiceAPI* api;
};
