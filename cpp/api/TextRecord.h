// A record as the first generation hands it around: key text to display
// text, listed in key order.
#pragma once

#include <list>
#include <map>
#include <string>

typedef std::map<std::string, std::string> TextRecord;
typedef std::list<TextRecord> TextRecords;
