// The first generation's record converters: record messages to text maps
// with their display texts already applied (dates as UTC date texts,
// "Restored"/"Quarantined", hexadecimal discard information, numbers in
// decimal, booleans as 1 or 0).
#pragma once

#include <google/protobuf/repeated_field.h>

#include "TextRecord.h"
#include "service_api.pb.h"

// "EventID", "Date", "Name", "SampleID", and one key per property, named by
// eventKeyToString (a later property of the same key replaces the earlier).
TextRecord toTextRecord(const Velmo::ServiceAPI::NtfEvent& event);
// "FileName", "EntryDate", "OriginalPath", "MalwareType", "MalwareSubType",
// "MalwareId", "DetectionId", "RecommendedAction", "IsRestored",
// "QuarantineId", "InfoDiscard.Flags", "InfoDiscard.Size",
// "InfoDiscard.Crc32", "InfoDiscard.Hash".
TextRecord toTextRecord(const Velmo::ServiceAPI::QuarantineInfo& item);
// "Name", "Status" ("1" or "0"), and "Error" when the record has one.
TextRecord toTextRecord(const Velmo::ServiceAPI::ModuleStatusInfo& status);
// The cache record's "Cache.*", "File.*" and "Detection.*" keys.
TextRecord toTextRecord(const Velmo::ServiceAPI::MsgArgsTrvProxyContent_Metadata& record);

// One text map per record, in order.
template <typename T>
TextRecords toTextRecords(const google::protobuf::RepeatedPtrField<T>& field)
{
    TextRecords records;
    for (const T& item : field) {
        records.push_back(toTextRecord(item));
    }
    return records;
}
