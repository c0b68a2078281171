/*
 * Prints one record as a braced block, passing every key and value through terminalSafe.
 */
#include "TextRecordPrint.h"

#include "Console.h"

void printTextRecord(const TextRecord& record)
{
    printLine("{");
    for (const TextRecord::value_type& entry : record) {
        printLine("    " + terminalSafe(entry.first) + ": " + terminalSafe(entry.second));
    }
    printLine("}");
    printLine("");
}
