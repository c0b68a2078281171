// Report events as JSON: one indented object per event.
#include "ReportCommand.h"

#include "Console.h"
#include "DisplayTransforms.h"

void ReportCommand::printEvents(const RecordList& events)
{
    for (const nlohmann::json& event : events) {
        printLine(recordText(reportEventToDisplay(event)));
    }
}
