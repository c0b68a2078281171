// Report events as the first generation prints them: text maps, with the
// event's properties among the keys.
#include "ReportCommand.h"

#include "TextRecordPrint.h"

void ReportCommand::printEvents(const RecordList& events)
{
    for (const TextRecord& event : events) {
        printTextRecord(event);
    }
}
