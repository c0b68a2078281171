// Presence and defaults: explicit schema defaults, fields set to their
// default value, Clear(), absent sub-messages, and the oneof of signature
// file entries.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "schema_test_support.h"
#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;
using namespace schema_test;

namespace {

// Checks one field with an explicit default: read while absent (new, parsed
// without it, cleared), never written while absent, and written once set,
// even to the default itself.
template <class Msg, class T>
void checkExplicitDefault(const char* field, T (Msg::*get)() const, bool (Msg::*has)() const,
                          void (Msg::*set)(T), T defaultValue, T otherValue, const std::string& inputWithout,
                          const std::string& defaultWrittenHex)
{
    // The helper runs once per field inside a single test, so the trace labels each failure with
    // the field it came from.
    SCOPED_TRACE(field);
    Msg fresh;
    EXPECT_EQ((fresh.*get)(), defaultValue);
    EXPECT_FALSE((fresh.*has)());
    // Partial encoding and parsing are used because MsgArgsSchedule.Enable, one of the checked
    // fields, is required, so a message lacking it is incomplete. An absent field with a default
    // writes nothing, so the encoding is empty.
    EXPECT_EQ(encodePartial(fresh), "");

    Msg parsed;
    ASSERT_TRUE(parsed.ParsePartialFromString(bytes(inputWithout)));
    EXPECT_EQ((parsed.*get)(), defaultValue);
    EXPECT_FALSE((parsed.*has)());
    // Re-encoding must return the input unchanged. This shows that reading the default did not
    // make the field present or add it to the output.
    EXPECT_BYTES(encodePartial(parsed), inputWithout);

    Msg changed;
    (changed.*set)(otherValue);
    EXPECT_EQ((changed.*get)(), otherValue);
    // Clear must undo the set value. The getter falls back to the schema default, not to the
    // type's zero, and presence is gone again.
    changed.Clear();
    EXPECT_EQ((changed.*get)(), defaultValue);
    EXPECT_FALSE((changed.*has)());
    EXPECT_EQ(encodePartial(changed), "");

    Msg explicitDefault;
    (explicitDefault.*set)(defaultValue);
    // Setting the default value itself counts as set. Presence, not the value, decides whether the
    // field is written.
    EXPECT_TRUE((explicitDefault.*has)());
    EXPECT_BYTES(encodePartial(explicitDefault), defaultWrittenHex);
}

}  // namespace

TEST(ExplicitDefaults, ReadWhileAbsentRestoredByClearWrittenOnlyWhenSet)
{
    // UsePermanentProtection defaults to true. The input without it holds only field 1 with one
    // byte. The explicit default is written as tag 0x40 (field 8 * 8 + varint 0) with value 1.
    checkExplicitDefault("MsgScanConfig.UsePermanentProtection", &MsgScanConfig::usepermanentprotection,
                         &MsgScanConfig::has_usepermanentprotection, &MsgScanConfig::set_usepermanentprotection, true,
                         false, "0a 01 61", "40 01");
    // The expected bytes show the default AGREGATE_BY_TOTAL as value 1 in field 2 (tag 0x10). The
    // input without it holds only field 1 with value 3.
    checkExplicitDefault("MsgArgsURLStatParameters.Agregation", &MsgArgsURLStatParameters::agregation,
                         &MsgArgsURLStatParameters::has_agregation, &MsgArgsURLStatParameters::set_agregation,
                         MsgArgsURLStatParameters::AGREGATE_BY_TOTAL, MsgArgsURLStatParameters::AGREGATE_BY_DAY,
                         "08 03", "10 01");
    // The template arguments are spelled out because the literals -1 and 5 are int, which would
    // clash with the int64_t deduced from the getter. The explicit -1 in field 7 (tag 0x38) is
    // sign-extended to ten varint bytes.
    checkExplicitDefault<SchedulerTaskConfig, int64_t>(
        "SchedulerTaskConfig.ValidWindowTime", &SchedulerTaskConfig::validwindowtime,
        &SchedulerTaskConfig::has_validwindowtime, &SchedulerTaskConfig::set_validwindowtime, -1, 5,
        "0a 01 74 10 01 18 01 20 02 28 64", "38 ff ff ff ff ff ff ff ff ff 01");
    // The input without Enable carries a field 2 sub-message of two bytes. The default true is
    // written as field 1 with value 1.
    checkExplicitDefault("MsgArgsSchedule.Enable", &MsgArgsSchedule::enable, &MsgArgsSchedule::has_enable,
                         &MsgArgsSchedule::set_enable, true, false, "12 02 08 01", "08 01");
    // NtfUpdate.Result defaults to true and sits in field 2. The input without it holds only field
    // 1 with value 3.
    checkExplicitDefault("NtfUpdate.Result", &NtfUpdate::result, &NtfUpdate::has_result, &NtfUpdate::set_result,
                         true, false, "08 03", "10 01");
}

TEST(ExplicitDefaults, RequiredFieldWithDefaultIsStillMissingUntilSet)
{
    MsgArgsSchedule schedule;
    // The default answers the getter, but the required field stays unset, so the message is
    // incomplete.
    EXPECT_TRUE(schedule.enable());
    EXPECT_FALSE(schedule.IsInitialized());
    schedule.set_enable(true);
    EXPECT_TRUE(schedule.IsInitialized());
    // Clear drops presence but not the default read, so the message becomes incomplete again.
    schedule.Clear();
    EXPECT_TRUE(schedule.enable());
    EXPECT_FALSE(schedule.IsInitialized());

    MsgArgsQuarantineExcludes excludes;
    // OPERATION_CODE_1 is both the default read and the value written below as field 2 value 1.
    // Only setting it explicitly completes the message.
    EXPECT_EQ(excludes.operation(), OPERATION_CODE_1);
    EXPECT_FALSE(excludes.IsInitialized());
    excludes.set_operation(OPERATION_CODE_1);
    EXPECT_TRUE(excludes.IsInitialized());
    // The full encoder can be used here because the message is now complete.
    EXPECT_BYTES(encode(excludes), "10 01");
    excludes.Clear();
    EXPECT_FALSE(excludes.has_operation());
    EXPECT_FALSE(excludes.IsInitialized());
}

TEST(Presence, FieldSetToZeroFalseOrEmptyIsPresentAndWrittenUntilCleared)
{
    MsgArgsReportParameters params;
    params.set_timespan(TIMESPAN_NONE);
    params.set_scanid(0);
    EXPECT_TRUE(params.has_scanid());
    // Field 1 (timespan) and field 3 (scanid) are both written with value 0, since each was set.
    EXPECT_BYTES(encode(params), "08 00 18 00");
    params.clear_scanid();
    EXPECT_FALSE(params.has_scanid());
    // Clearing removes only field 3; field 1 stays.
    EXPECT_BYTES(encode(params), "08 00");

    MsgScanConfig config;
    config.set_pendingshutdown(false);
    config.set_scanname("");
    config.set_scantype(SCAN_TYPE_CRITICAL);
    // Output follows field numbers, not the order of the setters. Scantype (field 5,
    // SCAN_TYPE_CRITICAL as 0) comes before scanname (field 6, length 0) and pendingshutdown
    // (field 7, false).
    EXPECT_BYTES(encode(config), "28 00 32 00 38 00");

    NtfScanStateChanged changed;
    changed.set_scanid(0);
    changed.set_scanstate(NOT_STARTED);
    changed.set_scannameid("");
    // The zero id, NOT_STARTED as 0 and the empty name are all written, as fields 1, 2 and 3.
    EXPECT_BYTES(encode(changed), "08 00 10 00 1a 00");
}

TEST(Presence, AbsentSubMessageReadsAsDefaultConfiguration)
{
    MsgArgsScanConfig args;
    EXPECT_FALSE(args.has_configuration());
    // An unset sub-message reads as its default instance, so its own explicit default for
    // UsePermanentProtection applies.
    EXPECT_TRUE(args.configuration().usepermanentprotection());
    EXPECT_EQ(args.configuration().scanpaths_size(), 0);
    EXPECT_EQ(args.configuration().scantype(), SCAN_TYPE_CRITICAL);
    // The configuration is needed for completeness and is not present yet, even though it can be
    // read.
    EXPECT_FALSE(args.IsInitialized());

    // The first mutable access makes the field present, even left empty.
    args.mutable_configuration();
    EXPECT_TRUE(args.has_configuration());
    EXPECT_TRUE(args.IsInitialized());
    // Field 2 is written with length 0, since the empty configuration carries no fields.
    EXPECT_BYTES(encode(args), "12 00");
}

TEST(Presence, ConfigurationWithIncompleteOptionIsIncomplete)
{
    MsgArgsScanConfig args;
    MsgArgsOptionBool* option = args.mutable_configuration()->add_option();
    option->set_key("k");
    // IsInitialized checks nested messages too, so an option without its value makes the whole
    // argument incomplete.
    EXPECT_FALSE(args.IsInitialized());
    option->set_value(false);
    EXPECT_TRUE(args.IsInitialized());
}

// ---------------------------------------------------------------------------
// The oneof fileinfo of signature file entries: Filename (1) or Filepath (6).

using Entry = MsgArgsSignatureFilesInfo_SignatureInfoEntry;

TEST(SignatureEntryOneof, LastMemberOnTheWireWins)
{
    struct Case {
        const char* input;
        int expectedCase;
        const char* output;
    };
    // Each row lists an input, the fileinfo case that must result and the re-encoding. Row one has
    // Filename then Filepath, so Filepath (6) wins and is written after field 4. Row two reverses
    // them, so Filename (1) wins and is written first. Row three repeats Filename and keeps the
    // later value.
    const Case cases[] = {
        {"0a 01 61 32 01 62 10 01 18 02 22 01 68", 6, "10 01 18 02 22 01 68 32 01 62"},
        {"32 01 62 0a 01 61 10 01 18 02 22 01 68", 1, "0a 01 61 10 01 18 02 22 01 68"},
        {"0a 01 61 0a 01 63 10 01 18 02 22 01 68", 1, "0a 01 63 10 01 18 02 22 01 68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // A new entry per row keeps one row's oneof state out of the next.
        Entry e;
        const bool parsed = e.ParseFromString(bytes(c.input));
        EXPECT_TRUE(parsed);
        // A failed parse skips the remaining checks for that row, which would only repeat the
        // failure.
        if (!parsed) {
            continue;
        }
        EXPECT_EQ(e.fileinfo_case(), c.expectedCase);
        // Each member's has_ must agree with the case: it is true only for the chosen member.
        EXPECT_EQ(e.has_filename(), c.expectedCase == 1);
        EXPECT_EQ(e.has_filepath(), c.expectedCase == 6);
        EXPECT_BYTES(encode(e), c.output);
    }
}

TEST(SignatureEntryOneof, SettersSwitchTheMemberAndTheOtherReadsEmpty)
{
    Entry e;
    // Case 0 means neither member is set.
    EXPECT_EQ(e.fileinfo_case(), 0);
    e.set_fileid(1);
    e.set_filedate(2);
    e.set_filehash("h");

    e.set_filename("f");
    EXPECT_EQ(e.fileinfo_case(), 1);
    // The member that is not chosen reads as the empty string.
    EXPECT_EQ(e.filepath(), "");

    // Setting the other member switches the case and drops Filename. Only Filepath is then
    // written, as field 6 after fields 2 to 4.
    e.set_filepath("/p");
    EXPECT_EQ(e.fileinfo_case(), 6);
    EXPECT_FALSE(e.has_filename());
    EXPECT_EQ(e.filename(), "");
    EXPECT_BYTES(encode(e), "10 01 18 02 22 01 68 32 02 2f 70");

    // mutable access starts the newly chosen member from the empty string.
    EXPECT_EQ(*e.mutable_filename(), "");
    // Mutable access alone chose Filename and dropped Filepath. The empty name is still written,
    // as "0a 00".
    EXPECT_EQ(e.fileinfo_case(), 1);
    EXPECT_FALSE(e.has_filepath());
    EXPECT_BYTES(encode(e), "0a 00 10 01 18 02 22 01 68");

    // Clearing the oneof leaves the fields outside it intact.
    e.clear_fileinfo();
    EXPECT_EQ(e.fileinfo_case(), 0);
    EXPECT_BYTES(encode(e), "10 01 18 02 22 01 68");

    e.set_filepath("/p");
    // Clear resets the oneof case along with the other fields.
    e.Clear();
    EXPECT_EQ(e.fileinfo_case(), 0);
}

TEST(SignatureEntryOneof, MergeAndCopyTakeTheSourceMemberOnlyWhenSet)
{
    Entry withPath;
    withPath.set_filepath("/p");
    Entry withName;
    withName.set_filename("f");
    Entry withNone;
    withNone.set_fileid(3);

    // The copy constructor keeps the source's chosen member.
    Entry target(withName);
    EXPECT_EQ(target.fileinfo_case(), 1);
    // A source with a member set replaces the target's member, so Filename is dropped and Filepath
    // is taken.
    target.MergeFrom(withPath);
    EXPECT_EQ(target.fileinfo_case(), 6);
    EXPECT_EQ(target.filepath(), "/p");
    EXPECT_EQ(target.filename(), "");

    // A source without a member leaves the target's choice alone, while its other fields, here
    // fileid, are merged in.
    target.MergeFrom(withNone);
    EXPECT_EQ(target.fileinfo_case(), 6);
    EXPECT_EQ(target.filepath(), "/p");
    EXPECT_EQ(target.fileid(), 3);

    // CopyFrom replaces everything, so the member chosen before is gone.
    target.CopyFrom(withNone);
    EXPECT_EQ(target.fileinfo_case(), 0);
}
