// How the first generation prints a record: "{", one "    key: value" line
// per key in key order, "}" and an empty line.
#pragma once

#include "TextRecord.h"

void printTextRecord(const TextRecord& record);
