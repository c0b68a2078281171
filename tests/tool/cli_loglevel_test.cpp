// "--getloglevel" and "--setloglevel": levels per log area, shown by name and
// sent as digits.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

using namespace vesk_test;

class CliLogLevelTest : public CliTest {
protected:
    void setLevels(const std::string& levels)
    {
        change([&](CannedData& d) { d.logLevels = levels; });
    }

    // The configuration texts the service was sent, in order.
    std::vector<std::string> sentLevels() const
    {
        std::vector<std::string> texts;
        for (const ReceivedMessage& m : fake.calls("Logger", "setModulesLogLevel")) {
            Velmo::ServiceAPI::MsgArgsLogLevels levels;
            levels.ParseFromString(m.envelope.data());
            texts.push_back(levels.logconfigurationstring());
        }
        return texts;
    }

    ToolResult runText(std::vector<std::string> args)
    {
        args.push_back("--text");
        return runToolWith(args);
    }
};

VESK_BOTH_PROGRAMS(CliLogLevelTest);

TEST_P(CliLogLevelTest, GetLogLevelAlignsTheColons)
{
    // The longest entry sets the column; entries without a colon count for it
    // but are not shown; empty entries are skipped; 7 is no level.
    setLevels("ORK_API:2,,trevix_daemon:4,db2:7,url:0,nocolon_but_longest_entry,");
    const ToolResult result = runText({"--getloglevel"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) +
                  "ORK_API" + std::string(26 - 9, ' ') + ":INFO\n" +
                  "trevix_daemon" + std::string(26 - 15, ' ') + ":ERROR\n" +
                  "db2" + std::string(26 - 5, ' ') + ":7\n" +
                  "url" + std::string(26 - 5, ' ') + ":TRACE\n" +
                  "\n" + kFinal,
              result.out);
}

TEST_P(CliLogLevelTest, GetLogLevelWithTheCannedLevels)
{
    setLevels("ORK_API:2,trevix_daemon:4,squid:1,scan:3,main:5,storage:6");
    const ToolResult result = runToolWith({"--getloglevel"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) +
                  "ORK_API       :INFO\n"
                  "trevix_daemon :ERROR\n"
                  "squid         :DEBUG\n"
                  "scan          :WARN\n"
                  "main          :FATAL\n"
                  "storage       :OFF\n"
                  "\n" +
                  kFinal,
              result.out);
}

TEST_P(CliLogLevelTest, SetLogLevelDefaultsTurnEveryAreaOff)
{
    setLevels("ORK_API:2,squid:4,scan:1");
    const ToolResult result = runText({"--setloglevel"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(false) +
                  "ALL:OFF\n"
                  "\n"
                  "Settings the following log levels: ORK_API:OFF,squid:OFF,scan:OFF\n"
                  "\n"
                  "ORK_API :OFF\n"
                  "squid   :OFF\n"
                  "scan    :OFF\n"
                  "\n" +
                  kFinal,
              result.out);
    EXPECT_EQ(std::vector<std::string>{"ORK_API:6,squid:6,scan:6"}, sentLevels());
}

TEST_P(CliLogLevelTest, SetLogLevelAreaSelection)
{
    struct Case {
        std::string area, level;
        std::string sent;  // "" when nothing is sent
    };
    const std::string levels = "ORK_API:2,url_intr:3,squid:4,url_tech:3,curl_wrap:2,scan:1";
    const std::vector<Case> cases = {
        // A group: its areas in its order, listed in the configuration or not.
        {"file-analysis", "DEBUG",
         "action:1,WQM:1,decision_tree:1,trevix:1,trvtech:1,scan:1,sample:1,QRNTN:1,trevix_daemon:1,trvproxy:1"},
        {"url-analysis", "ERROR", "url_intr:4,url_tech:4,squid:4,fw_mngr:4"},
        {"service-api", "TRACE", "ORK_API:0"},
        // A text contained in the entries.
        {"url", "WARN", "url_intr:3,url_tech:3,curl_wrap:3"},
        // A group name in another case is searched for as a text.
        {"Service-API", "INFO", ""},
        // The level part is searched too.
        {"3", "FATAL", "url_intr:5,url_tech:5"},
        // Level texts that are no level names are sent as they are.
        {"squid", "debug", "squid:debug"},
        {"squid", "2", "squid:2"},
        {"nomatch", "INFO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area + ":" + c.level);
        setLevels(levels);
        fake.clearReceived();
        const ToolResult result = runText({"--setloglevel", "--area", c.area, "--level", c.level});
        EXPECT_EQ(0, result.status) << result.err;
        const std::string head = programBanner(false) + c.area + ":" + c.level + "\n\n";
        EXPECT_EQ(head, result.out.substr(0, head.size()));
        if (c.sent.empty()) {
            EXPECT_TRUE(sentLevels().empty());
            EXPECT_EQ(std::string::npos, result.out.find("Settings the following log levels"));
        } else {
            EXPECT_EQ(std::vector<std::string>{c.sent}, sentLevels());
        }
    }
}

TEST_P(CliLogLevelTest, LevelNamesInsideAreaNamesStayAsTheyAre)
{
    // Only the level after the colon is converted, in both directions.
    setLevels("INFO_bridge:2,db2:3,ERRORS:4");
    const ToolResult result = runText({"--setloglevel", "--level", "ERROR"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(std::vector<std::string>{"INFO_bridge:4,db2:4,ERRORS:4"}, sentLevels());
    EXPECT_EQ(programBanner(false) +
                  "ALL:ERROR\n"
                  "\n"
                  "Settings the following log levels: INFO_bridge:ERROR,db2:ERROR,ERRORS:ERROR\n"
                  "\n"
                  "INFO_bridge :ERROR\n"
                  "db2         :ERROR\n"
                  "ERRORS      :ERROR\n"
                  "\n" +
                  kFinal,
              result.out);
}

TEST_P(CliLogLevelTest, FailedWriteLeavesTheAnnouncedChange)
{
    setLevels("ORK_API:2");
    fake.script("Logger", "setModulesLogLevel", Answer::error("refused"));
    const ToolResult result = runText({"--setloglevel", "--area", "ORK_API", "--level", "WARN"});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(programBanner(false) + "ORK_API:WARN\n\nSettings the following log levels: ORK_API:WARN\n\n" +
                  either("EXCEPTION!\n", "refused\n"),
              result.out);
}

TEST_P(CliLogLevelTest, EntriesOf64CharactersOrMoreDoNotMoveTheColumn)
{
    // Up to 63 characters an entry sets the column as any other; from 64
    // on it only gets one blank before its colon, and the column is that of
    // the shorter entries.
    struct Case {
        std::string::size_type longLength;
        std::string::size_type width;  // the column the short entries get
    };
    const std::vector<Case> cases = {{63, 63}, {64, 9}, {200, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longLength);
        const std::string longName(c.longLength - 2, 'x');
        setLevels("ORK_API:2," + longName + ":3,scan:1");
        const ToolResult result = runText({"--getloglevel"});
        EXPECT_EQ(0, result.status) << result.err;
        const std::string longLine =
            c.longLength < 64 ? longName + std::string(c.width + 1 - c.longLength, ' ') + ":WARN\n"
                              : longName + " :WARN\n";
        EXPECT_EQ(programBanner(false) + "ORK_API" + std::string(c.width + 1 - 9, ' ') + ":INFO\n" + longLine +
                      "scan" + std::string(c.width + 1 - 6, ' ') + ":DEBUG\n" + "\n" + kFinal,
                  result.out);
    }
}

TEST_P(CliLogLevelTest, HugeAnswerGivesOutputOfItsOwnOrder)
{
    // One very long entry among many short ones: the table stays within a
    // small multiple of the answer instead of entries times the longest.
    std::string levels = std::string(20000, 'x') + ":2";
    for (int i = 0; i < 5000; ++i) {
        levels += ",a:1";
    }
    setLevels(levels);
    const ToolResult result = runText({"--getloglevel"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_LT(result.out.size(), 4 * levels.size());
    const std::vector<std::string> shown = lines(result.out);
    ASSERT_GE(shown.size(), 5004u);
    EXPECT_EQ(std::string(20000, 'x') + " :INFO", shown[3]);
    EXPECT_EQ("a :DEBUG", shown[4]);
    EXPECT_EQ("a :DEBUG", shown[5003]);
}
