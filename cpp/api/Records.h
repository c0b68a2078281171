// Records as the facade hands them to the commands: JSON values (an array of
// objects, or one object) in the current generation, text maps in the first.
#pragma once

#include <type_traits>

#include <nlohmann/json.hpp>

#include "Generation.h"
#include "TextRecord.h"

typedef std::conditional_t<kFirstGeneration, TextRecord, nlohmann::json> Record;
typedef std::conditional_t<kFirstGeneration, TextRecords, nlohmann::json> RecordList;
