// Message and JSON adapters: record messages to JSON objects
// with the tool's own keys, and JSON to argument messages.
//
// toJson never fails on a parsed message, except for a scheduler task of type
// 0, for which it throws the text "NOT IMPLEMENTED" (a const char*). fromJson
// reports bad input with the JSON library's exceptions (type errors, missing
// keys) and an enumeration number outside its enumeration with
// InvalidEnumValue; in both cases the message may be partly filled.
#pragma once

#include <limits>
#include <stdexcept>
#include <string>

#include <google/protobuf/repeated_field.h>
#include <nlohmann/json.hpp>

#include "service_api.pb.h"

// A JSON value read as the number type T, as the JSON library reads it, except
// that a floating-point value outside T's range (or not a number at all) is
// refused with std::out_of_range: it has no value in T, and converting it
// would be undefined.
template <typename T>
T numberAs(const nlohmann::json& value)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        const double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
        const double beyond = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        if (!(number >= lowest && number < beyond)) {
            throw std::out_of_range("number " + value.dump() + " is out of range");
        }
    }
    return value.get<T>();
}

// The member key of object read by numberAs, or fallback when it is absent;
// an object that is none fails as the JSON library's value() does.
template <typename T>
T numberAs(const nlohmann::json& object, const char* key, T fallback)
{
    if (!object.is_object()) {
        return object.value(key, fallback);
    }
    const auto found = object.find(key);
    return found == object.end() ? fallback : numberAs<T>(*found);
}

// A JSON number that is no member of the enumeration its field takes.
class InvalidEnumValue : public std::out_of_range {
public:
    InvalidEnumValue(const std::string& key, const std::string& enumeration, long long value);
};

nlohmann::json toJson(const Velmo::ServiceAPI::MsgArgsSignatureFilesInfo_SignatureInfoEntry& entry);
nlohmann::json toJson(const Velmo::ServiceAPI::ModuleStatusInfo& status);
nlohmann::json toJson(const Velmo::ServiceAPI::NtfEvent& event);
nlohmann::json toJson(const Velmo::ServiceAPI::QuarantineInfo& item);
nlohmann::json toJson(const Velmo::ServiceAPI::MsgArgsSchedulerTaskConfig& task);
nlohmann::json toJson(const Velmo::ServiceAPI::MsgScanConfig& config);
nlohmann::json toJson(const Velmo::ServiceAPI::MsgArgsStatCounters& counters);
nlohmann::json toJson(const Velmo::ServiceAPI::URLRecord& record);
nlohmann::json toJson(const Velmo::ServiceAPI::EventsCount& count);
nlohmann::json toJson(const Velmo::ServiceAPI::MalwareInfo_MalwareNameInfo& info);
nlohmann::json toJson(const Velmo::ServiceAPI::MsgArgsTrvProxyContent_Metadata& record);

// The record of a signature file as the directory update builds it:
// "filepath", "fileid", "filedatetime", "filehash" (stored in lower case),
// "isfull"; each used only when present and not empty.
void fromJson(const nlohmann::json& file, Velmo::ServiceAPI::MsgArgsSignatureFilesInfo_SignatureInfoEntry* entry);

// The item name (added when not empty) and the discard information (used
// when not empty: "Size", "Crc32", "Hash", with Flags the mask of those
// present).
void fromJson(const std::string& name, const nlohmann::json& discardInfo,
              Velmo::ServiceAPI::MsgArgsQuarantineItem* item);

// A scheduler task in the form toJson gives it.
void fromJson(const nlohmann::json& task, Velmo::ServiceAPI::MsgArgsSchedulerTaskConfig* message);

// --- Repeated record fields to JSON arrays ---------------------------------

// One record: exactly toJson of it.
template <typename T>
nlohmann::json toJsonItem(const T& item)
{
    return toJson(item);
}

// One JSON object per record, in order; an empty field gives an empty array
// (never null).
template <typename T>
nlohmann::json toJsonArray(const google::protobuf::RepeatedPtrField<T>& field)
{
    nlohmann::json array = nlohmann::json::array();
    for (const T& item : field) {
        array.push_back(toJsonItem(item));
    }
    return array;
}
