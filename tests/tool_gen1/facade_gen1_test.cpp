// The first generation's facade against the fake agent service: records as
// text maps with their display texts, the quarantine item operations by one
// text, the signature-file forms, and failures raised as plain texts. One
// facade per TEST (one client per process).
#include <cstdint>
#include <list>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "CServiceAPI.h"
#include "FacadeTestSupport.h"
#include "TextForms.h"
#include "formatString.h"

using namespace Velmo::ServiceAPI;
using vesk_test::Answer;
using vesk_test::CoutCapture;
using vesk_test::FacadeSession;
using vesk_test::ReceivedMessage;

namespace {

const uint64_t kMarch2017 = 137076644960000000ULL;  // 2017-03-01 12:34:56 UTC

// What a call threw, as "kind: text"; "" when it returned.
template <typename F>
std::string thrown(F&& f)
{
    try {
        f();
    } catch (const std::string& text) {
        return "string: " + text;
    } catch (const char* text) {
        return std::string("text: ") + text;
    } catch (...) {
        return "other";
    }
    return "";
}

}  // namespace

TEST(FirstGenerationFacade, EventsBecomeTextMapsWithNamedProperties)
{
    // Each test scripts the fake's answer for a service and method before making the facade call
    // that reads it.
    FacadeSession session;
    ASSERT_TRUE(session.start());
    MsgArgsReport report;
    report.mutable_range()->set_begin(0);
    report.mutable_range()->set_end(0);
    NtfEvent* event = report.add_events();
    // A negative id must come back as the signed text -7.
    event->set_id(-7);
    event->set_date(kMarch2017);
    event->set_name("ScanFinished");
    event->set_sampleid(3);
    NtfEvent_PropertyEntry* path = event->add_properties();
    path->set_key(0x1E000003);
    path->set_value("/home/a.exe");
    // Offset 17 of the first block has no name in this generation.
    NtfEvent_PropertyEntry* old = event->add_properties();
    old->set_key(static_cast<EventKey>(0x1E000011));
    old->set_value("old-name");
    // This event has date 0 and no properties, so its record holds only the four fixed fields,
    // with the date shown as the not-available text.
    NtfEvent* bareEvent = report.add_events();
    bareEvent->set_id(0);
    bareEvent->set_date(0);
    bareEvent->set_name("Bare");
    bareEvent->set_sampleid(0);
    session.fake().script("Reports", "getEvents", Answer::result(report));

    // The argument 12 becomes the scanid of the request checked below, which is sent with no time
    // span.
    const TextRecords events = session.api().getScanEvents(12);
    ASSERT_EQ(2u, events.size());
    // Property keys are named through eventKeyToString, and an unnamed key keeps its decimal text,
    // so 0x1E000011 becomes 503316497. The date uses the same text as formatUtcDateTime.
    const TextRecord expected = {{"EventID", "-7"},
                                 {"Date", "2017-03-01T12:34:56"},
                                 {"Name", "ScanFinished"},
                                 {"SampleID", "3"},
                                 {"FILEPATH", "/home/a.exe"},
                                 {"503316497", "old-name"}};
    EXPECT_EQ(expected, events.front());
    const TextRecord bare = {{"EventID", "0"}, {"Date", "<not available>"}, {"Name", "Bare"}, {"SampleID", "0"}};
    EXPECT_EQ(bare, events.back());

    ReceivedMessage call;
    ASSERT_TRUE(session.onlyCall("Reports", "getEvents", &call));
    MsgArgsReportParameters parameters;
    // The request is parsed back from the envelope, so the test checks what the facade asked for
    // as well as what it showed.
    ASSERT_TRUE(parameters.ParseFromString(call.envelope.data()));
    EXPECT_EQ(TIMESPAN_NONE, parameters.timespan());
    EXPECT_EQ(12, parameters.scanid());
}

TEST(FirstGenerationFacade, QuarantineListingAsksForQuarantinedItemsAndShowsDisplayTexts)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    MsgArgsQuarantineItemInfo info;
    QuarantineInfo* item = info.add_items();
    item->set_filename("q-0001");
    item->set_entrydate(kMarch2017);
    item->set_originalpath("/srv/x.bin");
    item->set_malwaretype("Trojan");
    item->set_malwaresubtype("Dropper");
    item->set_malwareid("77");
    item->set_detectionid("1234");
    item->set_recommendedaction("delete");
    // excluded set to true is shown under IsRestored as the word Restored.
    item->set_excluded(true);
    // Above 2^32, so the text 9000000000 shows the id was not cut to 32 bits.
    item->set_quarantineid(9000000000ULL);
    QuarantineItemDiscardInfo* discard = item->mutable_discardinfo();
    discard->set_flags(5);
    discard->set_size(4096);
    discard->set_crc32(255);
    discard->set_hash("abc");
    session.fake().script("Quarantine", "getItems", Answer::result(info));

    const TextRecords items = session.api().getQuarantineItems();
    ASSERT_EQ(1u, items.size());
    // Discard size and CRC are shown in upper-case hex without a prefix, 4096 as 1000 and 255 as
    // FF, while the flags stay decimal.
    const TextRecord expected = {{"FileName", "q-0001"},
                                 {"EntryDate", "2017-03-01T12:34:56"},
                                 {"OriginalPath", "/srv/x.bin"},
                                 {"MalwareType", "Trojan"},
                                 {"MalwareSubType", "Dropper"},
                                 {"MalwareId", "77"},
                                 {"DetectionId", "1234"},
                                 {"RecommendedAction", "delete"},
                                 {"IsRestored", "Restored"},
                                 {"QuarantineId", "9000000000"},
                                 {"InfoDiscard.Flags", "5"},
                                 {"InfoDiscard.Size", "1000"},
                                 {"InfoDiscard.Crc32", "FF"},
                                 {"InfoDiscard.Hash", "abc"}};
    EXPECT_EQ(expected, items.front());

    ReceivedMessage call;
    ASSERT_TRUE(session.onlyCall("Quarantine", "getItems", &call));
    MsgArgsQuarantineFilter filter;
    ASSERT_TRUE(filter.ParseFromString(call.envelope.data()));
    // 2 is what parseQuarantineFilter gives for QUARANTINED, so the listing requests only
    // quarantined items.
    EXPECT_EQ(2u, filter.filter());
}

TEST(FirstGenerationFacade, QuarantineItemOperationsSendThePathAsTheOnlyName)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    // An empty item-info answer must give an empty record, which the first case checks inside its
    // lambda.
    session.fake().script("Quarantine", "getItemInfo", Answer::result(MsgArgsQuarantineItemInfo()));
    session.fake().script("Quarantine", "restoreItem", Answer::empty());
    session.fake().script("Quarantine", "deleteItem", Answer::empty());
    struct Case {
        const char* operation;
        std::function<void(CServiceAPI&)> call;
        const char* path;
    };
    const Case cases[] = {
        {"getItemInfo", [](CServiceAPI& api) { EXPECT_TRUE(api.getQuarantineItemInfo("/a/b").empty()); }, "/a/b"},
        {"restoreItem", [](CServiceAPI& api) { api.restoreQuarantineItem("/home/u/doc.pdf"); }, "/home/u/doc.pdf"},
        // An empty path is sent as such.
        {"deleteItem", [](CServiceAPI& api) { api.deleteQuarantineItem(""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Cleared for each case, so onlyCall sees only this case's request and none from an
        // earlier row.
        session.fake().clearReceived();
        EXPECT_EQ("", thrown([&] { c.call(session.api()); }));
        ReceivedMessage call;
        const ::testing::AssertionResult called = session.onlyCall("Quarantine", c.operation, &call);
        EXPECT_TRUE(called);
        // Each step needs the one before it; the continues avoid parsing a missing call or reading
        // filename(0) from an empty list.
        if (!called) {
            continue;
        }
        MsgArgsQuarantineItem sent;
        const bool parsed = sent.ParseFromString(call.envelope.data());
        EXPECT_TRUE(parsed);
        if (!parsed) {
            continue;
        }
        // The path travels as the single entry of the repeated filename field, and an empty path
        // is sent the same way.
        EXPECT_EQ(1, sent.filename_size());
        if (sent.filename_size() != 1) {
            continue;
        }
        EXPECT_EQ(c.path, sent.filename(0));
    }
}

TEST(FirstGenerationFacade, SignatureFilesAsMessagesAndFromTextMaps)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    MsgArgsSignatureFilesInfo current;
    MsgArgsSignatureFilesInfo_SignatureInfoEntry* entry = current.add_infos();
    entry->set_filename("base.sig");
    entry->set_fileid(255);
    entry->set_isfull(true);
    entry->set_filedate(1);
    entry->set_filehash("h1");
    MsgArgsSignatureFilesInfo_SignatureInfoEntry* patch = current.add_infos();
    patch->set_filepath("/opt/sig/p.sig");
    patch->set_fileid(2);
    patch->set_filedate(2);
    patch->set_filehash("h2");
    session.fake().script("Update", "currentFilesInfo", Answer::result(current));
    session.fake().script("Update", "updateSigFiles", Answer::empty());

    // The current files come back as the reply's own entries, in order, rather than as text maps.
    const auto files = session.api().getCurrentFilesInfo();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ("base.sig", files.front().filename());
    EXPECT_EQ(255, files.front().fileid());
    EXPECT_EQ("/opt/sig/p.sig", files.back().filepath());

    // Text maps with lower-case keys; the second record uses odd values to pin down how each field
    // is parsed.
    const TextRecords records = {
        {{"filepath", "/opt/sig/a_b_c_d_e_full.sig"},
         {"fileid", "42"},
         {"filedatetime", "137076644960000000"},
         {"filehash", "ABCdef"},
         {"isfull", "true"}},
        {{"filepath", "/opt/sig/p.sig"},
         {"fileid", "x7"},
         {"filedatetime", "-5"},
         {"filehash", ""},
         {"isfull", "TRUE"}},
    };
    session.api().updateSigFiles(records);
    ReceivedMessage call;
    ASSERT_TRUE(session.onlyCall("Update", "updateSigFiles", &call));
    MsgArgsSignatureFilesInfo sent;
    // Partial parsing accepts the message even when required fields are unset.
    ASSERT_TRUE(sent.ParsePartialFromString(call.envelope.data()));
    ASSERT_EQ(2, sent.infos_size());
    EXPECT_EQ("/opt/sig/a_b_c_d_e_full.sig", sent.infos(0).filepath());
    EXPECT_EQ(42, sent.infos(0).fileid());
    EXPECT_EQ(137076644960000000LL, sent.infos(0).filedate());
    EXPECT_EQ("ABCdef", sent.infos(0).filehash());  // as written
    // isfull is true only for the exact text true; TRUE still sets the field, but to false.
    EXPECT_TRUE(sent.infos(0).isfull());
    EXPECT_TRUE(sent.infos(1).has_isfull());
    EXPECT_FALSE(sent.infos(1).isfull());  // only "true" is true
    // x7 has no leading digits, so atoi gives 0; filedatetime keeps its minus sign.
    EXPECT_EQ(0, sent.infos(1).fileid());  // read as atoi reads it
    EXPECT_EQ(-5, sent.infos(1).filedate());
}

TEST(FirstGenerationFacade, ModuleStatesAndCacheRecords)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    MsgArgsModuleStatus modules;
    ModuleStatusInfo* up = modules.add_items();
    up->set_modulename("orvane");
    up->set_state(true);
    ModuleStatusInfo* down = modules.add_items();
    down->set_modulename("squid");
    down->set_state(false);
    down->set_errormsg("not running");
    session.fake().script("Diagnostic", "getModuleStatus", Answer::result(modules));

    const TextRecords states = session.api().getModuleStatus();
    ASSERT_EQ(2u, states.size());
    // Status is 1 or 0 from the flag; Error appears only on the record whose module set an error
    // message.
    EXPECT_EQ((TextRecord{{"Name", "orvane"}, {"Status", "1"}}), states.front());
    EXPECT_EQ((TextRecord{{"Name", "squid"}, {"Status", "0"}, {"Error", "not running"}}), states.back());

    MsgArgsTrvProxyContent cache;
    cache.set_sequencenumber(1);
    cache.set_signatureversion(1);
    MsgArgsTrvProxyContent_Metadata* record = cache.add_items();
    record->set_type(2);
    record->set_volumeid(3);
    record->set_mtime(4);
    // A size of -1 and a malware id of 4000000000 check signed and unsigned printing; the update
    // time 0 stays 0 instead of becoming the not-available date text.
    record->set_fsize(-1);
    record->set_filename("/tmp/f");
    record->set_ttl(60);
    record->set_creationtime(5);
    record->set_updatetime(0);
    record->set_hasttl(true);
    record->set_incomplete(false);
    MsgArgsTrvProxyContent_DetectionInfo* detection = record->mutable_detinfo();
    detection->set_code(1);
    detection->set_category(2);
    detection->set_detectiontype(3);
    detection->set_recomendedaction(4);
    detection->set_malwareid(4000000000u);
    detection->set_miravoanalyzed(false);
    detection->set_isstored(true);
    session.fake().script("Cache", "dumpCache", Answer::result(cache));
    const TextRecords records = session.api().dumpCache();
    ASSERT_EQ(1u, records.size());
    const TextRecord& r = records.front();
    // Keys are grouped by prefix: Cache., File. and Detection.
    EXPECT_EQ("2", r.at("Cache.Type"));
    EXPECT_EQ("60", r.at("Cache.TTL"));
    EXPECT_EQ("0", r.at("Cache.UpdateTime"));
    EXPECT_EQ("/tmp/f", r.at("File.Name"));
    EXPECT_EQ("-1", r.at("File.Size"));
    EXPECT_EQ("1", r.at("Detection.IsStored"));
    EXPECT_EQ("4000000000", r.at("Detection.MalwareId"));
    // Fields left unset in the message give no key at all, so count is used here where at() would
    // throw.
    EXPECT_EQ(0u, r.count("Cache.SignatureTime"));
    EXPECT_EQ(0u, r.count("File.MD5"));
}

TEST(FirstGenerationFacade, FailuresArePlainTextsAndConfigurationPrintsNoLine)
{
    FacadeSession session;
    ASSERT_TRUE(session.start());
    // An error answer is thrown as a std::string holding the error text alone.
    session.fake().script("Configuration", "getBool", Answer::error("refused"));
    session.fake().script("Scan", "start", Answer::error("busy"));
    // An answer with neither error nor result still gives the result's
    // defaults.
    session.fake().script("Scan", "list", Answer::empty());

    // Captures standard output to show that none of the three calls prints a line of its own.
    CoutCapture out;
    EXPECT_EQ("string: refused", thrown([&] { session.api().getBool(DEFAULT, "product.managed"); }));
    EXPECT_EQ("string: busy", thrown([&] { session.api().startScan("/"); }));
    std::list<int32_t> scans;
    // An empty answer is not a failure: listScans returns the result's default, an empty list.
    EXPECT_EQ("", thrown([&] { scans = session.api().listScans(); }));
    EXPECT_TRUE(scans.empty());
    EXPECT_EQ("", out.text());
}

TEST(FirstGenerationFacade, ClientIdentityAndTextForms)
{
    // The identity is a fixed prefix plus the process id.
    EXPECT_EQ("vesk-tool-" + std::to_string(getpid()), CServiceAPI::clientIdentity());
    // Results are cut at 1,023 characters.
    const std::string longText(5000, 'x');
    // A 5000-character argument shows the cap on formatString's result.
    EXPECT_EQ(std::string(1023, 'x'), formatString("%s", longText.c_str()));
    // The event-key table ends at offset 16 of its first block.
    EXPECT_EQ("QUAR_REASON", eventKeyToString(0x1E000010));
    // 0x1E000011 is 503316497, the decimal key also expected in the event record test above.
    EXPECT_EQ("503316497", eventKeyToString(0x1E000011));
    EXPECT_EQ("503316498", eventKeyToString(0x1E000012));
    EXPECT_EQ("MALWARE_TECHNOLOGY_ID", eventKeyToString(0x5E000019));
}
