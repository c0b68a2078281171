/*
 * Converts service record messages into TextRecord maps of display strings, with one overload per
 * message type. Each overload fills a fresh map key by key. Signed numbers go through decimal and
 * unsigned ones through unsignedDecimal, both via formatString. Dates go through
 * formatUtcDateTime, and flags become "1"/"0" or a word. The header's toTextRecords template
 * applies these overloads to each element of a repeated field.
 */
#include "RecordMaps.h"

#include <cinttypes>

#include "TextForms.h"
#include "formatString.h"

using namespace Velmo::ServiceAPI;

namespace {

// Widens any signed field to long long so that one "%lld" format serves every width; for example,
// -5 gives "-5".
std::string decimal(long long value)
{
    return formatString("%lld", value);
}

// Unsigned counterpart of decimal, so 4294967295 prints as that number and not as a negative one.
std::string unsignedDecimal(unsigned long long value)
{
    return formatString("%llu", value);
}

}  // namespace

TextRecord toTextRecord(const NtfEvent& event)
{
    TextRecord record;
    record["EventID"] = decimal(event.id());
    record["Date"] = formatUtcDateTime(static_cast<uint64_t>(event.date()));
    record["Name"] = event.name();
    record["SampleID"] = decimal(event.sampleid());
    // Properties are written after the fixed keys, so a property whose eventKeyToString name
    // equals a fixed key such as "Name" replaces that fixed value.
    for (const NtfEvent_PropertyEntry& property : event.properties()) {
        record[eventKeyToString(static_cast<int>(property.key()))] = property.value();
    }
    return record;
}

TextRecord toTextRecord(const QuarantineInfo& item)
{
    const QuarantineItemDiscardInfo& discard = item.discardinfo();
    TextRecord record;
    record["FileName"] = item.filename();
    record["EntryDate"] = formatUtcDateTime(item.entrydate());
    record["OriginalPath"] = item.originalpath();
    record["MalwareType"] = item.malwaretype();
    record["MalwareSubType"] = item.malwaresubtype();
    record["MalwareId"] = item.malwareid();
    record["DetectionId"] = item.detectionid();
    record["RecommendedAction"] = item.recommendedaction();
    // The restored state is read from excluded(): true gives "Restored", false gives
    // "Quarantined".
    record["IsRestored"] = item.excluded() ? "Restored" : "Quarantined";
    record["QuarantineId"] = formatString("%ld", static_cast<long>(item.quarantineid()));
    // Hexadecimal, uppercase and without a prefix: flags 255 give "FF", and a size of 4096 gives
    // "1000".
    record["InfoDiscard.Flags"] = formatString("%X", static_cast<unsigned>(discard.flags()));
    record["InfoDiscard.Size"] = formatString("%lX", static_cast<unsigned long>(discard.size()));
    record["InfoDiscard.Crc32"] = formatString("%X", static_cast<unsigned>(discard.crc32()));
    record["InfoDiscard.Hash"] = discard.hash();
    return record;
}

TextRecord toTextRecord(const ModuleStatusInfo& status)
{
    TextRecord record;
    record["Name"] = status.modulename();
    // StatusReport compares this value with "1" to decide whether a module is up.
    record["Status"] = status.state() ? "1" : "0";
    // Without an error message the key is absent, not empty, so readers must look it up with find.
    if (status.has_errormsg()) {
        record["Error"] = status.errormsg();
    }
    return record;
}

TextRecord toTextRecord(const MsgArgsTrvProxyContent_Metadata& content)
{
    const MsgArgsTrvProxyContent_DetectionInfo& detection = content.detinfo();
    TextRecord record;
    record["Cache.Type"] = decimal(content.type());
    record["Cache.CreationTime"] = decimal(content.creationtime());
    // TTL and UpdateTime appear together and only when hasttl() is set; otherwise neither key
    // exists.
    if (content.hasttl()) {
        record["Cache.TTL"] = decimal(content.ttl());
        record["Cache.UpdateTime"] = decimal(content.updatetime());
    }
    record["File.VolumeID"] = decimal(content.volumeid());
    record["File.Name"] = content.filename();
    record["File.Size"] = decimal(content.fsize());
    record["File.MTime"] = unsignedDecimal(content.mtime());
    record["Detection.FurtherAnalysisRequired"] = content.incomplete() ? "1" : "0";
    record["Detection.RecomendedAction"] = unsignedDecimal(detection.recomendedaction());
    record["Detection.Code"] = unsignedDecimal(detection.code());
    record["Detection.Category"] = unsignedDecimal(detection.category());
    record["Detection.DetectionType"] = unsignedDecimal(detection.detectiontype());
    record["Detection.MiravoAnalyzed"] = detection.miravoanalyzed() ? "1" : "0";
    record["Detection.IsStored"] = detection.isstored() ? "1" : "0";
    record["Detection.MalwareId"] = unsignedDecimal(detection.malwareid());
    return record;
}
