// Result converters: copy one repeated field of a result message into a
// value that outlives the call. Elements keep the field's order;
// nothing is filtered, sorted or merged. Records become JSON objects
// (JsonAdapters.h) in the current generation and text maps in the first.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <google/protobuf/repeated_field.h>

// Repeated unsigned 64-bit values (option lists).
inline std::vector<uint64_t> toVector(const google::protobuf::RepeatedField<uint64_t>& field)
{
    std::vector<uint64_t> values;
    values.reserve(static_cast<std::size_t>(field.size()));
    for (uint64_t value : field) {
        values.push_back(value);
    }
    return values;
}

// Repeated strings (option lists).
inline std::vector<std::string> toVector(const google::protobuf::RepeatedPtrField<std::string>& field)
{
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(field.size()));
    for (const std::string& value : field) {
        values.push_back(value);
    }
    return values;
}

// Repeated signed 32-bit values (scan ids).
inline std::list<int32_t> toList(const google::protobuf::RepeatedField<int32_t>& field)
{
    std::list<int32_t> values;
    for (int32_t value : field) {
        values.push_back(value);
    }
    return values;
}

// Repeated unsigned 32-bit values (process ids), each widened without sign.
inline std::list<int64_t> toList(const google::protobuf::RepeatedField<uint32_t>& field)
{
    std::list<int64_t> values;
    for (uint32_t value : field) {
        values.push_back(static_cast<int64_t>(value));
    }
    return values;
}
