// Type names of every message (they key the dispatch of notifications) and
// how each message behaves with no field at all.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "schema_test_support.h"
#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;
using namespace schema_test;

namespace {

// One row per message type: the shared default instance to create fresh messages from, the name
// the type must report, and whether an empty message of that type counts as complete.
struct CatalogueEntry {
    // Points at the default instance returned by the generated class. The tests only read it or
    // call New() on it and never change it.
    const MessageLite* prototype;
    // The package, then every enclosing message, joined by dots. A nested C++ class such as
    // NtfEvent_PropertyEntry therefore appears here as NtfEvent.PropertyEntry.
    const char* typeName;
    // True when the message has no required field, directly: empty input
    // then parses and a new message is initialized.
    bool completeWhenEmpty;
};

// Builds a row from a generated class without allocating a message. The macro is undefined right
// after catalogue.
#define ENTRY(Type, name, complete) CatalogueEntry{&Type::default_instance(), name, complete}

// Builds the table afresh on each call. Under VESK_GEN1 only the rows shared by both schema
// revisions are returned. Otherwise the current-only rows are appended after them, and both tests
// walk the rows in that order.
std::vector<CatalogueEntry> catalogue()
{
    // The third column must match both what IsInitialized reports for a new message and whether
    // empty input parses, and both tests below check it.
    std::vector<CatalogueEntry> all = {
        // Envelopes and subscription
        ENTRY(ServiceAPIClientMsg, "Velmo.ServiceAPI.ServiceAPIClientMsg", false),
        ENTRY(ServiceAPIServerMsg, "Velmo.ServiceAPI.ServiceAPIServerMsg", true),
        ENTRY(MsgFilterList, "Velmo.ServiceAPI.MsgFilterList", false),
        ENTRY(MsgFilterList_Filter, "Velmo.ServiceAPI.MsgFilterList.Filter", false),
        ENTRY(MsgArgsNone, "Velmo.ServiceAPI.MsgArgsNone", true),
        ENTRY(ServiceAPIResponse, "Velmo.ServiceAPI.ServiceAPIResponse", false),
        ENTRY(ServiceAPINotification, "Velmo.ServiceAPI.ServiceAPINotification", false),
        // Configuration options
        ENTRY(MsgArgsOptionKey, "Velmo.ServiceAPI.MsgArgsOptionKey", false),
        ENTRY(MsgArgsOptionBool, "Velmo.ServiceAPI.MsgArgsOptionBool", false),
        ENTRY(MsgArgsOptionInt, "Velmo.ServiceAPI.MsgArgsOptionInt", false),
        ENTRY(MsgArgsOptionString, "Velmo.ServiceAPI.MsgArgsOptionString", false),
        ENTRY(MsgArgsOptionListInt, "Velmo.ServiceAPI.MsgArgsOptionListInt", false),
        ENTRY(MsgArgsOptionListString, "Velmo.ServiceAPI.MsgArgsOptionListString", false),
        // Scans
        ENTRY(MsgArgsScanId, "Velmo.ServiceAPI.MsgArgsScanId", false),
        ENTRY(MsgArgsScanIdList, "Velmo.ServiceAPI.MsgArgsScanIdList", true),
        ENTRY(MsgScanConfig, "Velmo.ServiceAPI.MsgScanConfig", true),
        ENTRY(MsgArgsScanConfig, "Velmo.ServiceAPI.MsgArgsScanConfig", false),
        ENTRY(MsgArgsScanState, "Velmo.ServiceAPI.MsgArgsScanState", false),
        ENTRY(NtfScanProgress, "Velmo.ServiceAPI.NtfScanProgress", false),
        ENTRY(NtfScanStateChanged, "Velmo.ServiceAPI.NtfScanStateChanged", false),
        ENTRY(NtfScanComplete, "Velmo.ServiceAPI.NtfScanComplete", false),
        // Status and diagnostics
        ENTRY(MsgArgMalwarenameRequest, "Velmo.ServiceAPI.MsgArgMalwarenameRequest", true),
        ENTRY(MalwareInfo, "Velmo.ServiceAPI.MalwareInfo", true),
        ENTRY(MalwareInfo_MalwareNameInfo, "Velmo.ServiceAPI.MalwareInfo.MalwareNameInfo", false),
        ENTRY(MsgArgDiagnosticInfo, "Velmo.ServiceAPI.MsgArgDiagnosticInfo", false),
        ENTRY(ModuleStatusInfo, "Velmo.ServiceAPI.ModuleStatusInfo", false),
        ENTRY(MsgArgsModuleStatus, "Velmo.ServiceAPI.MsgArgsModuleStatus", true),
        ENTRY(MsgArgsPIDsList, "Velmo.ServiceAPI.MsgArgsPIDsList", true),
        ENTRY(MsgArgsMuid, "Velmo.ServiceAPI.MsgArgsMuid", false),
        ENTRY(MsgArgsUpdateNow, "Velmo.ServiceAPI.MsgArgsUpdateNow", false),
        ENTRY(MsgArgsBoolResult, "Velmo.ServiceAPI.MsgArgsBoolResult", false),
        ENTRY(MsgArgsLogLevels, "Velmo.ServiceAPI.MsgArgsLogLevels", false),
        ENTRY(MsgArgsSignatureFilesInfo, "Velmo.ServiceAPI.MsgArgsSignatureFilesInfo", true),
        ENTRY(MsgArgsSignatureFilesInfo_SignatureInfoEntry,
              "Velmo.ServiceAPI.MsgArgsSignatureFilesInfo.SignatureInfoEntry", false),
        // Events and notifications
        ENTRY(MsgArgsWQMAskResponse, "Velmo.ServiceAPI.MsgArgsWQMAskResponse", false),
        ENTRY(NtfModuleStatusEvent, "Velmo.ServiceAPI.NtfModuleStatusEvent", false),
        ENTRY(NtfConnectionEvent, "Velmo.ServiceAPI.NtfConnectionEvent", false),
        ENTRY(NtfProductConfigurationChangedEvent, "Velmo.ServiceAPI.NtfProductConfigurationChangedEvent", true),
        ENTRY(NtfUIChangedEvent, "Velmo.ServiceAPI.NtfUIChangedEvent", true),
        ENTRY(MsgArgsNtfUserEvent, "Velmo.ServiceAPI.MsgArgsNtfUserEvent", false),
        ENTRY(NtfEvent, "Velmo.ServiceAPI.NtfEvent", false),
        ENTRY(NtfEvent_PropertyEntry, "Velmo.ServiceAPI.NtfEvent.PropertyEntry", false),
        ENTRY(NtfAskUser, "Velmo.ServiceAPI.NtfAskUser", false),
        ENTRY(NtfShutdownProcess, "Velmo.ServiceAPI.NtfShutdownProcess", false),
        ENTRY(NtfUpdate, "Velmo.ServiceAPI.NtfUpdate", false),
        ENTRY(NtfUserEvent, "Velmo.ServiceAPI.NtfUserEvent", false),
        ENTRY(NtfUserEvent_Property, "Velmo.ServiceAPI.NtfUserEvent.Property", false),
        // Reports, event counts, URL statistics
        ENTRY(ReportRange, "Velmo.ServiceAPI.ReportRange", false),
        ENTRY(MsgArgsReport, "Velmo.ServiceAPI.MsgArgsReport", false),
        ENTRY(MsgArgsReportParameters, "Velmo.ServiceAPI.MsgArgsReportParameters", false),
        ENTRY(CategoryEventsCount, "Velmo.ServiceAPI.CategoryEventsCount", false),
        ENTRY(EventsCount, "Velmo.ServiceAPI.EventsCount", false),
        ENTRY(MsgArgsURLStatParameters, "Velmo.ServiceAPI.MsgArgsURLStatParameters", false),
        ENTRY(URLCategory, "Velmo.ServiceAPI.URLCategory", false),
        ENTRY(URLRecord, "Velmo.ServiceAPI.URLRecord", true),
        ENTRY(URLStatistics, "Velmo.ServiceAPI.URLStatistics", false),
        ENTRY(MsgArgsEventsCount, "Velmo.ServiceAPI.MsgArgsEventsCount", true),
        ENTRY(MsgArgsStatCounters, "Velmo.ServiceAPI.MsgArgsStatCounters", false),
        // Scheduler
        ENTRY(MsgArgsTaskId, "Velmo.ServiceAPI.MsgArgsTaskId", false),
        ENTRY(MsgArgsTaskIdList, "Velmo.ServiceAPI.MsgArgsTaskIdList", true),
        ENTRY(SchedulerTaskConfig, "Velmo.ServiceAPI.SchedulerTaskConfig", false),
        ENTRY(SchedulerTaskOptions, "Velmo.ServiceAPI.SchedulerTaskOptions", false),
        ENTRY(MsgArgsSchedulerTaskConfig, "Velmo.ServiceAPI.MsgArgsSchedulerTaskConfig", false),
        ENTRY(MsgNtfTaskConfig, "Velmo.ServiceAPI.MsgNtfTaskConfig", false),
        ENTRY(MsgArgsSchedule, "Velmo.ServiceAPI.MsgArgsSchedule", false),
        ENTRY(MsgArgsSchedule_TimeRange, "Velmo.ServiceAPI.MsgArgsSchedule.TimeRange", false),
        ENTRY(MsgArgsSchedule_BaseSchedule, "Velmo.ServiceAPI.MsgArgsSchedule.BaseSchedule", false),
        // Quarantine
        ENTRY(MsgArgsQuarantineItem, "Velmo.ServiceAPI.MsgArgsQuarantineItem", true),
        ENTRY(QuarantineItemDiscardInfo, "Velmo.ServiceAPI.QuarantineItemDiscardInfo", false),
        ENTRY(QuarantineInfo, "Velmo.ServiceAPI.QuarantineInfo", false),
        ENTRY(MsgArgsQuarantineExcludes, "Velmo.ServiceAPI.MsgArgsQuarantineExcludes", false),
        ENTRY(MsgArgsQuarantineItemInfo, "Velmo.ServiceAPI.MsgArgsQuarantineItemInfo", true),
        ENTRY(MsgArgsQuarantineFilter, "Velmo.ServiceAPI.MsgArgsQuarantineFilter", false),
        ENTRY(MsgArgsQuarantineCount, "Velmo.ServiceAPI.MsgArgsQuarantineCount", false),
        // Proxy cache
        ENTRY(MsgArgsCacheSize, "Velmo.ServiceAPI.MsgArgsCacheSize", false),
        ENTRY(MsgArgsTrvProxyContent, "Velmo.ServiceAPI.MsgArgsTrvProxyContent", false),
        ENTRY(MsgArgsTrvProxyContent_DetectionInfo, "Velmo.ServiceAPI.MsgArgsTrvProxyContent.DetectionInfo", false),
        ENTRY(MsgArgsTrvProxyContent_Metadata, "Velmo.ServiceAPI.MsgArgsTrvProxyContent.Metadata", false),
    };
#ifndef VESK_GEN1
    // Messages that exist in the current revision only.
    const std::vector<CatalogueEntry> currentOnly = {
        ENTRY(MsgArgsLoadKernResult, "Velmo.ServiceAPI.MsgArgsLoadKernResult", false),
        ENTRY(MsgArgsSTSCred, "Velmo.ServiceAPI.MsgArgsSTSCred", false),
        ENTRY(MsgArgsSTSRequestResult, "Velmo.ServiceAPI.MsgArgsSTSRequestResult", false),
        ENTRY(NtfSTSRequestComplete, "Velmo.ServiceAPI.NtfSTSRequestComplete", false),
        ENTRY(MsgArgsVPNState, "Velmo.ServiceAPI.MsgArgsVPNState", false),
        ENTRY(MsgArgsVPNCountry, "Velmo.ServiceAPI.MsgArgsVPNCountry", false),
        ENTRY(MsgArgsVPNCountriesList, "Velmo.ServiceAPI.MsgArgsVPNCountriesList", true),
        ENTRY(MsgArgsVPNTrafficStats, "Velmo.ServiceAPI.MsgArgsVPNTrafficStats", false),
        ENTRY(NtfVPNStateChanged, "Velmo.ServiceAPI.NtfVPNStateChanged", false),
        ENTRY(NtfVPNConnectionError, "Velmo.ServiceAPI.NtfVPNConnectionError", false),
        ENTRY(NtfVPNTrafficStatsUpdated, "Velmo.ServiceAPI.NtfVPNTrafficStatsUpdated", false),
        ENTRY(NtfVPNCountriesListUpdated, "Velmo.ServiceAPI.NtfVPNCountriesListUpdated", true),
    };
    // The current-only rows are appended after the shared ones, so the shared rows keep the same
    // positions in both builds.
    all.insert(all.end(), currentOnly.begin(), currentOnly.end());
#endif
    return all;
}

#undef ENTRY

}  // namespace

// For each row, both the shared default instance and a separately allocated message from New()
// must report the expected name.
TEST(TypeNames, EveryMessageCarriesPackageAndNestedNamesJoinedByDots)
{
    for (const CatalogueEntry& e : catalogue()) {
        // Comparing a std::string with a const char* compares the characters, not the pointers.
        EXPECT_EQ(e.prototype->GetTypeName(), e.typeName);
        // A fresh message of the type answers the same name as the shared
        // default instance.
        std::unique_ptr<MessageLite> fresh(e.prototype->New());
        EXPECT_EQ(fresh->GetTypeName(), e.typeName);
    }
}

TEST(TypeNames, DefaultInstanceIsOneSharedObjectPerType)
{
    // Two calls return the same address, showing that default_instance() yields one object rather
    // than building a new one per call.
    EXPECT_EQ(&ServiceAPIClientMsg::default_instance(), &ServiceAPIClientMsg::default_instance());
    // The casts to const void* let the addresses of unrelated types be compared. An outer message
    // and its nested type have distinct default instances.
    EXPECT_NE(static_cast<const void*>(&NtfUserEvent::default_instance()),
              static_cast<const void*>(&NtfUserEvent_Property::default_instance()));
    // Sub-message fields of a default instance are the default instances of
    // their types.
    EXPECT_EQ(&MsgArgsScanConfig::default_instance().configuration(), &MsgScanConfig::default_instance());
    EXPECT_EQ(&SchedulerTaskOptions::default_instance().scanoptions(), &MsgScanConfig::default_instance());
    EXPECT_EQ(&QuarantineInfo::default_instance().discardinfo(), &QuarantineItemDiscardInfo::default_instance());
    // The same holds for the server envelope: its unset notification reads as the
    // ServiceAPINotification default instance.
    EXPECT_EQ(&ServiceAPIServerMsg::default_instance().notification(),
              &ServiceAPINotification::default_instance());
    EXPECT_EQ(&MsgArgsTrvProxyContent_Metadata::default_instance().detinfo(),
              &MsgArgsTrvProxyContent_DetectionInfo::default_instance());
}

// Runs over every catalogued type, checking that an untouched message serializes to zero bytes and
// that parsing empty input succeeds or fails exactly as completeWhenEmpty says.
TEST(EmptyMessages, NewMessageEncodesToNothingAndEmptyInputParsesOnlyWithoutRequiredFields)
{
    for (const CatalogueEntry& e : catalogue()) {
        // Tags every failure in this iteration with the type name, since the loop alone would not
        // show which row failed.
        SCOPED_TRACE(e.typeName);
        std::unique_ptr<MessageLite> fresh(e.prototype->New());
        // A message with nothing set has size 0 even when it has required fields, because only
        // present fields are counted.
        EXPECT_EQ(fresh->ByteSizeLong(), 0u);
        // encodePartial is used because encode would fail the test for types whose required fields
        // are unset.
        EXPECT_EQ(encodePartial(*fresh), "");
        EXPECT_EQ(fresh->IsInitialized(), e.completeWhenEmpty);

        // A second fresh message makes the parse start from a message untouched by the checks
        // above.
        std::unique_ptr<MessageLite> parsed(e.prototype->New());
        const ParseOutcome out = parseCapturing(*parsed, "");
        // Empty input is a valid encoding of a message with no fields. The parse therefore fails
        // only on the required-field check that follows decoding.
        EXPECT_EQ(out.ok, e.completeWhenEmpty);
        // A successful parse must write nothing to standard error. A failed one must write exactly
        // one ERROR line whose text starts with the lite missing-fields message for this type.
        if (e.completeWhenEmpty)
            EXPECT_EQ(out.log, "");
        else
            EXPECT_TRUE(isOneLogLine(out.log, "ERROR", missingFieldsText(e.typeName)));
    }
}
